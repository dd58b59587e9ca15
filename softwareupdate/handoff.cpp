/*
 * Writes and takes the hand-off record, a JSON object whose "source" and "install" keys hold
 * canonical folder paths. write replaces the record in one step, through a ".new" file that is
 * opened exclusively and without following links and then renamed over it. take opens the record
 * without following links, unlinks it at once, and accepts it only when fstat shows a regular file
 * owned by the effective user, with no group or other bits, at most 64 KiB, and an mtime within
 * maxAgeSeconds. allows compares canonicalised arguments with the stored paths.
 */
#include "softwareupdate/handoff.h"

#include "softwareupdate/manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SoftwareUpdate {

namespace {

const QString recordName = QStringLiteral("install-handoff");
const QString sourceKey = QStringLiteral("source");
const QString installKey = QStringLiteral("install");
// A record is a few hundred bytes; anything far larger is not ours.
constexpr qint64 maxRecordSize = 64 * 1024;

// Resolves links, so a folder reached through a link yields its real path; a missing path or a
// non-folder gives an empty string, which write and allows both treat as a refusal.
QString canonical(const QString &directory)
{
    const QFileInfo info(directory);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// Loops over short writes and retries on EINTR; any other error, or a write of zero bytes, returns
// false instead of looping forever.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

HandOff::HandOff(const QString &sourceDirectory, const QString &installDirectory)
    : mSourceDirectory(sourceDirectory)
    , mInstallDirectory(installDirectory)
{
}

QString HandOff::recordPath()
{
    const QString data = Manager::dataDirectory();
    return data.isEmpty() ? QString() : QDir(data).filePath(recordName);
}

bool HandOff::write(const QString &sourceDirectory, const QString &installDirectory)
{
    const QString source = canonical(sourceDirectory);
    const QString install = canonical(installDirectory);
    const QString path = recordPath();
    if (source.isEmpty() || install.isEmpty() || path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // The folder becomes 0700; the result is not checked, so the write goes on even when the mode
    // cannot be set.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);

    const QByteArray bytes =
        QJsonDocument(QJsonObject{{sourceKey, source}, {installKey, install}}).toJson();
    // Written beside the record and renamed over it, so a reader sees a whole record or none.
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // fsync runs before close and rename, so a record that is visible under its name already holds
    // its bytes on disk.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed
        || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

std::optional<HandOff> HandOff::take()
{
    const QString path = recordPath();
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // One time only: whatever it is, the record is gone once looked at.
    ::unlink(name.constData());
    if (fd < 0)
        return std::nullopt;

    struct stat status {};
    QByteArray bytes;
    bool readable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                    && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0
                    && status.st_size <= maxRecordSize;
    if (readable) {
        bytes.resize(static_cast<int>(status.st_size));
        // A single read; a short read counts as unreadable.
        readable = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size())) == bytes.size();
    }
    ::close(fd);
    if (!readable)
        return std::nullopt;

    // Age comes from the mtime: a record written 700 s ago gives 700 > 600 and is refused, and a
    // future mtime gives a negative age.
    const qint64 age = QDateTime::currentSecsSinceEpoch() - qint64(status.st_mtim.tv_sec);
    if (age < 0 || age > maxAgeSeconds)
        return std::nullopt;

    // Malformed JSON or a non-object yields an empty object, so both strings come out empty and
    // the record is refused below.
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    const QString source = record.value(sourceKey).toString();
    const QString install = record.value(installKey).toString();
    if (source.isEmpty() || install.isEmpty())
        return std::nullopt;
    // The stored paths are kept exactly as read; allows canonicalises only its own arguments
    // before comparing.
    return HandOff(source, install);
}

bool HandOff::allows(const QString &sourceDirectory, const QString &installDirectory) const
{
    const QString source = canonical(sourceDirectory);
    const QString install = canonical(installDirectory);
    return !source.isEmpty() && !install.isEmpty() && source == mSourceDirectory
           && install == mInstallDirectory;
}

} // namespace SoftwareUpdate
