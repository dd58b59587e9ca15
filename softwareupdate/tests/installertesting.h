#pragma once

// Folders for installer-mode tests: an unpacked update and the installation it replaces,
// each holding the application's start script.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace InstallerTesting {

inline bool writeFile(const QString &path, const QByteArray &bytes,
                      QFileDevice::Permissions permissions = QFileDevice::ReadOwner
                          | QFileDevice::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && file.setPermissions(permissions);
}

// A start script that writes the arguments it was started with to `marker`, $0 first,
// one a line, and names itself by `tag`.
inline QByteArray recorderScript(const QString &marker, const QString &tag)
{
    const QByteArray path = QFile::encodeName(marker);
    return "#!/bin/sh\n# " + tag.toUtf8() + "\nprintf '%s\\n' \"$0\" \"$@\" > '" + path
        + ".tmp' && mv '" + path + ".tmp' '" + path + "'\n";
}

// Every entry below `folder` with its contents ("<dir>" for folders), sorted.
inline QStringList snapshot(const QString &folder)
{
    QStringList entries;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QString contents = it.fileInfo().isDir()
            ? QStringLiteral("<dir>")
            : (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<unreadable>"));
        entries << root.relativeFilePath(path) + "=" + contents;
    }
    entries.sort();
    return entries;
}

// What an update leaves in the installation, as snapshot lists them: the update's entries,
// and each of the installation's own at a place where the update holds nothing, neither the
// entry nor a file or link on its path.
inline QStringList updated(const QStringList &oldCopy, const QStringList &newCopy)
{
    const auto pathOf = [](const QString &entry) { return entry.section('=', 0, 0); };
    QStringList newFolders;
    QStringList newOthers;
    for (const QString &entry : newCopy)
        (entry.endsWith("=<dir>") ? newFolders : newOthers) << pathOf(entry);
    QStringList result = newCopy;
    for (const QString &entry : oldCopy) {
        const QString path = pathOf(entry);
        if (newFolders.contains(path) || newOthers.contains(path))
            continue;
        const bool underNewFile = std::any_of(newOthers.begin(), newOthers.end(),
                                              [&path](const QString &other) {
                                                  return path.startsWith(other + "/");
                                              });
        if (!underNewFile)
            result << entry;
    }
    result.sort();
    return result;
}

// A file no copy can read: a Unix socket (root reads past any permission bits).
inline bool makeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.size() >= int(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0
        && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

} // namespace InstallerTesting
