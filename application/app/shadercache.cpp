#include "application/app/shadercache.h"

#include "base/launcher.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace AppUtils {

namespace {

// Mesa's index: the cache's size (8 bytes) and 65,536 keys of 20 bytes (Mesa 22.3, Debian 12's).
constexpr off_t IndexSize = 8 + 65536 * 20;

// Mesa's reading of a yes-or-no variable: its words for each, anything else `fallback`.
bool mesaBoolean(const char *name, bool fallback)
{
    const QByteArray word = qgetenv(name).toLower();
    if (word == "1" || word == "true" || word == "y" || word == "yes")
        return true;
    if (word == "0" || word == "false" || word == "n" || word == "no")
        return false;
    return fallback;
}

// The folder in which Mesa makes its cache's folder, as Mesa finds it; "" when there is none.
QByteArray mesaCacheHome()
{
    for (const char *name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"}) {
        if (qEnvironmentVariableIsSet(name))
            return qgetenv(name);
    }
    // Mesa takes the account's home from the password database, whatever HOME says.
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    passwd entry{};
    passwd *found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr)
        return {};
    return QByteArray(found->pw_dir) + "/.cache";
}

// Gives every page of Mesa's index in `home` a block, making the folders (one level each, as
// Mesa does) and the file where they are missing. False where that cannot be done.
bool allocateIndex(const QByteArray &home)
{
    if (home.isEmpty())
        return false;
    const QByteArray folder = home + "/mesa_shader_cache";
    for (const QByteArray &path : {home, folder}) {
        if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    const int fd = ::open((folder + "/index").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Mode 0 fills the holes and keeps every byte already written, by this Mesa or another
    // process's at the same time.
    int result = 0;
    while ((result = ::fallocate(fd, 0, 0, IndexSize)) != 0 && errno == EINTR) { }
    ::close(fd);
    return result == 0;
}

} // namespace

ShaderCache prepareShaderCache()
{
    // Mesa reads the older name only where the newer one is not set. In one file, the cache
    // maps more than the index, and full disks end it too.
    const bool oneFile = mesaBoolean("MESA_DISK_CACHE_SINGLE_FILE", false);
    for (const char *name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"}) {
        if (!qEnvironmentVariableIsSet(name))
            continue;
        if (!oneFile && !mesaBoolean(name, false))
            allocateIndex(mesaCacheHome());
        return ShaderCache::UsersChoice;
    }
    if (!oneFile && allocateIndex(mesaCacheHome()))
        return ShaderCache::On;
    Base::Launcher::setForThisRun("MESA_SHADER_CACHE_DISABLE", "true");
    return ShaderCache::OffForThisRun;
}

} // namespace AppUtils
