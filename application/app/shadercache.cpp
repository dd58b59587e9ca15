#include "application/app/shadercache.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace AppUtils {

namespace {

const char kDisable[] = "MESA_SHADER_CACHE_DISABLE";

// Free bytes of the file system that holds `path`, or of its nearest folder that exists.
bool roomAt(QString path, std::uint64_t &room)
{
    while (!path.isEmpty()) {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(path).constData(), &info) == 0) {
            room = std::uint64_t(info.f_bavail) * info.f_frsize;
            return true;
        }
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return false;
}

} // namespace

QStringList shaderCacheFolders()
{
    for (const char *name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty())
            return {folder};
    }
    // Which of these a given Mesa takes differs between versions: each one counts.
    QStringList folders;
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.isEmpty())
        folders << cache + QStringLiteral("/mesa_shader_cache");
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        folders << home + QStringLiteral("/.cache/mesa_shader_cache");
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        folders << QFile::decodeName(entry->pw_dir) + QStringLiteral("/.cache/mesa_shader_cache");
    return folders;
}

bool keepShaderCacheOffAFullDisk(std::uint64_t minimumRoom)
{
    if (qEnvironmentVariableIsSet(kDisable) || qEnvironmentVariableIsSet("MESA_GLSL_CACHE_DISABLE"))
        return false;
    const QStringList folders = shaderCacheFolders();
    const bool full = std::any_of(folders.begin(), folders.end(), [minimumRoom](const QString &folder) {
        std::uint64_t room = 0;
        return roomAt(folder, room) && room < minimumRoom;
    });
    if (full)
        qputenv(kDisable, "true");
    return full;
}

} // namespace AppUtils
