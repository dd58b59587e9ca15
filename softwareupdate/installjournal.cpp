/*
 * Writes and reads the journal of an in-place replacement. write puts the working folder's mark
 * (file system, serial number, birth time) on the first line, then one line per entry with its
 * serial number and hex-encoded name, creates the file exclusively and syncs it to disk. read
 * loads the file through readBounded and compares its first line with the folder's mark as it is
 * now. Only then are entries taken, and only when every line parses and names a distinct single
 * entry.
 */
#include "softwareupdate/installjournal.h"

#include "softwareupdate/installtree.h"

#include <QList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SoftwareUpdate::InstallJournal {

using namespace InstallTree;

namespace {

const QByteArray MarkField("work");

// What only the folder itself carries: its file system, its serial number and, where the file
// system keeps one, its birth time. A copy is a new folder, with another serial number or
// another birth, and nothing can set them.
bool markOf(const QByteArray &work, QByteArray &mark)
{
    struct statx info {};
    // The birth time is asked for but may not come back: the mask is checked below, and "-" stands
    // in its place, giving marks such as "work 8:1 1234 -".
    const unsigned int wanted = STATX_TYPE | STATX_INO | STATX_BTIME;
    if (::statx(AT_FDCWD, work.constData(), AT_SYMLINK_NOFOLLOW, wanted, &info) != 0
        || !S_ISDIR(info.stx_mode))
        return false;
    const QByteArray birth = (info.stx_mask & STATX_BTIME)
        ? QByteArray::number(qlonglong(info.stx_btime.tv_sec)) + '.'
            + QByteArray::number(info.stx_btime.tv_nsec)
        : QByteArray("-");
    mark = MarkField + ' ' + QByteArray::number(info.stx_dev_major) + ':'
        + QByteArray::number(info.stx_dev_minor) + ' '
        + QByteArray::number(qulonglong(info.stx_ino)) + ' ' + birth;
    return true;
}

bool isLowerHex(const QByteArray &text)
{
    // Only even-length lowercase text is accepted, which is exactly what toHex writes. An empty
    // field is refused here rather than decoded into an empty name.
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isNumber(const QByteArray &text)
{
    // Twenty digits is the width of the largest 64-bit unsigned value.
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The whole file, checked as a regular file of this account no larger than MaxSize before it
// is opened, and opened so that nothing can make the open wait.
bool readBounded(const QByteArray &path, QByteArray &bytes, QString &problem)
{
    struct stat seen {};
    // AT_SYMLINK_NOFOLLOW looks at a link itself, so a link to someone else's file fails the owner
    // check.
    if (::fstatat(AT_FDCWD, path.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        problem = withCause("can't read " + shown(path), errno);
        return false;
    }
    if (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid()) {
        problem = shown(path) + " is not a file of this account";
        return false;
    }
    if (seen.st_size > MaxSize) {
        problem = shown(path) + " is larger than a journal can be";
        return false;
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO was swapped in after the check. O_NOFOLLOW
    // refuses a link swapped in.
    const Descriptor file(
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0) {
        problem = withCause("can't read " + shown(path), errno);
        return false;
    }
    // Comparing device and serial number catches a different file put in place between the check
    // and the open.
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        problem = shown(path) + " changed while it was read";
        return false;
    }
    // What it holds now, never more than the bound however it grew.
    bytes.resize(int(MaxSize) + 1);
    qint64 size = 0;
    // Reading up to MaxSize + 1 bytes lets a file that grew past the bound show as oversize below,
    // instead of being silently cut.
    while (size < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + size, size_t(bytes.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = withCause("can't read " + shown(path), errno);
            return false;
        }
        if (got == 0)
            break;
        size += got;
    }
    if (size > MaxSize) {
        problem = shown(path) + " is larger than a journal can be";
        return false;
    }
    bytes.truncate(int(size));
    return true;
}

} // namespace

bool isEntryName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/')
        && !name.contains('\0');
}

bool write(const QByteArray &work, const QByteArray &path, const Entries &entries, QString &error)
{
    QByteArray text;
    if (!markOf(work, text)) {
        error = withCause("can't read " + shown(work), errno);
        return false;
    }
    text += '\n';
    for (const auto &[name, serial] : entries)
        text += QByteArray::number(qulonglong(serial)) + ' ' + name.toHex() + '\n';
    // The same bound as readBounded applies, so a journal that is written can always be read back.
    if (text.size() > MaxSize) {
        error = "can't write " + shown(path) + ": the update has too many entries at its top";
        return false;
    }
    // O_EXCL fails when the path exists, so an earlier journal is never overwritten. The file is
    // left readable only by its owner.
    const Descriptor file(::open(path.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR));
    if (file.get() < 0) {
        error = withCause("can't write " + shown(path), errno);
        return false;
    }
    for (int done = 0; done < text.size();) {
        const ssize_t put =
            ::write(file.get(), text.constData() + done, size_t(text.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            error = withCause("can't write " + shown(path), errno);
            return false;
        }
        done += int(put);
    }
    // A write error the file system delays can show up here. Success is reported only once the
    // data is on disk.
    if (::fsync(file.get()) != 0) {
        error = withCause("can't write " + shown(path), errno);
        return false;
    }
    return true;
}

Reading read(const QByteArray &work, const QByteArray &path)
{
    Reading reading;
    QByteArray bytes;
    if (!readBounded(path, bytes, reading.problem))
        return reading;
    // Splitting "A\nB\n" gives "A", "B" and an empty last part. An empty file gives one empty
    // part, which leaves it unmarked.
    QList<QByteArray> lines = bytes.split('\n');
    // Its first line whole: written by this installer, whatever came after.
    const QList<QByteArray> markFields = lines.constFirst().split(' ');
    reading.marked =
        lines.size() > 1 && markFields.size() == 4 && markFields.constFirst() == MarkField;
    // Each line ends in a line break: what follows the last is empty.
    if (!lines.last().isEmpty()) {
        reading.problem = shown(path) + " is cut short";
        return reading;
    }
    lines.removeLast();
    QByteArray mark;
    // takeFirst runs only when marked holds, and marked needs at least two lines, so the list
    // still has one after removeLast.
    if (!reading.marked || !markOf(work, mark) || lines.takeFirst() != mark) {
        reading.problem = shown(path) + " was not written for " + shown(work)
            + " (a copy, or from another install)";
        return reading;
    }
    for (const QByteArray &line : std::as_const(lines)) {
        const QList<QByteArray> fields = line.split(' ');
        // A malformed line turns into an empty name, which isEntryName then refuses.
        const QByteArray name = fields.size() == 2 && isNumber(fields.at(0))
                && isLowerHex(fields.at(1))
            ? QByteArray::fromHex(fields.at(1))
            : QByteArray();
        // A repeated name refuses the whole journal. The entries are cleared so that a refused
        // reading offers none.
        if (!isEntryName(name) || reading.entries.count(name) != 0) {
            reading.entries.clear();
            reading.problem = shown(path) + " names something other than an entry of the update";
            return reading;
        }
        reading.entries[name] = ino_t(fields.at(0).toULongLong());
    }
    reading.followable = true;
    return reading;
}

} // namespace SoftwareUpdate::InstallJournal
