#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Base {

// Where one account keeps the files of its single instance: a folder no other account can
// make, fill or replace, so that nothing another account, a crashed copy or the shared
// temporary folder holds ever stands for this account's owner.
namespace InstanceFiles {

// One of the account's folders for them.
struct Folder
{
    QString path;
    // Whether a start takes the owner's lock and channel here. Otherwise it only looks whether a
    // live owner holds them there, and makes nothing: a folder of the account's that is closed
    // to it now (made read-only while a copy ran there), or one of its folders in a temporary
    // folder past the one it takes there, so that a start holds a few places however many
    // folders it finds.
    bool taken = true;
};

// How much of a temporary folder is read: all of it (a start, which looks for an owner wherever
// it may be), or only the account's folder there by name unless that cannot be taken (the
// running owner, which takes up a place there and needs no other).
enum class Walk { Always, Unnamed };

// The account's folders for them, in the order a start takes them. First the one chosen by the
// account alone, whatever its session's environment, so that every session of the account
// finds it alike: "sonvex-instance-<host name>" in the .cache of the home the system gives the
// account (by its uid, not $HOME) when that cache is the account's and writable by no other
// account, else the account's folder in the system's temporary folder /tmp (not $TMPDIR). There
// it is first the one named after the account's uid and name ("sonvex-<uid>-<16 hex digits>"),
// found and made by that name without reading /tmp, so that no names another account puts there
// keep the account's starts apart; then its other folders "sonvex-<uid>-<suffix>" found by
// reading /tmp once and looking further only at names of that form, opening none of another
// account's; past a few thousand such names of another's /tmp is read no further, with a
// warning, so that no other account can make a start slow and large. Only where the name is
// another's or closed to the account is one made under a name no other account can guess.
// Then every other place a session of the account may have chosen, where it is already: the
// instance folder in $XDG_CACHE_HOME and in $HOME's .cache, the account's folders in $TMPDIR as
// in /tmp (for an account without the first two, the first of these is made); last
// $XDG_RUNTIME_DIR and /run/user/<uid> when they are the account's alone. A folder of the
// account's with another mode is made 0700 again; the runtime folders are taken as they are.
// Empty when there is none. Never a folder another account may have made: each is the
// account's, private and no link, and a temporary folder is used only when no other account can
// move what the account makes there (the system's or the account's, and sticky or writable by
// no other). SONVEX_INSTANCE_SYSTEM_ROOT, set by the tests alone, puts the system's folders
// (the home by uid, /tmp, /run/user) under another folder.
// Folders in `unusable` (a full file system's, where no channel can be made whole) are left out
// as if they did not serve: the next place is made in the first one's stead, never another in
// the same temporary folder.
[[nodiscard]] std::vector<Folder> folders(const QStringList &unusable = {},
                                          Walk walk = Walk::Always);

// Whether `folder`, a place of the account's that folders() gave, still is one a start takes at
// that name: the account's, private and writable, in a folder where no other account can move
// it (one open to others again made 0700). A place the owner holds is checked so, without
// reading the folder it lies in.
[[nodiscard]] bool serves(const QString &folder);

// Whether `folder` is one that every session of the account finds alike, whatever its
// environment: the instance folder in the account's cache, or one of the account's in the
// system's temporary folder. A start whose first folder is none of these may miss a copy that a
// session with another HOME, cache or temporary folder started.
[[nodiscard]] bool isMeetingPlace(const QString &folder);

// The instance folder in the account's cache, by name, whether or not it serves: an owner that
// holds it is found there first by every start of the account.
[[nodiscard]] QString accountFolder();

// The account's folder in /tmp by its name, whether or not it is there.
[[nodiscard]] QString temporaryFolder();

// A mark of what decides whether a place the owner does not hold serves, cheap enough for
// every poll: the account's cache, when `named` the account's folder in /tmp by its name (made,
// removed, closed), and when `wide` the system's temporary folder and the runtime folders, each
// with whether its file system has room. It changes when one may have come to serve.
[[nodiscard]] QByteArray placesMark(bool wide, bool named);

// The owner's lock file and the hand-over channel of the instance under `key` in `folder`,
// empty when `folder` is.
[[nodiscard]] QString lockPath(const QString &folder, const QString &key);
[[nodiscard]] QString channelPath(const QString &folder, const QString &key);
// The same in the first of folders().
[[nodiscard]] QString lockPath(const QString &key);
[[nodiscard]] QString channelPath(const QString &key);

// Whether `fd` is still the file at `path`: it may have been removed or replaced since it was
// opened.
[[nodiscard]] bool isFileAt(int fd, const QString &path);

// Opens the account's own regular file at `path` with `flags` (O_NOFOLLOW and O_CLOEXEC are
// added). A file in the way that is not the account's (another's, a link, not a regular file)
// is removed, once, and the open tried again. -1 with errno set when it cannot be had.
[[nodiscard]] int openOwnFile(const QString &path, int flags);

// Whether a live process holds the lock on the account's lock file at `path`: a look that makes,
// removes and keeps nothing (a free lock is had and given back at once).
[[nodiscard]] bool isLockHeld(const QString &path);

// Sets the sticky bit on the account's open file: cleaners that follow the runtime folder's rule
// (systemd-tmpfiles) pass such files by.
void keepFile(int fd);

} // namespace InstanceFiles

// The hand-over channel between the owner and later starts: a file of Size bytes mapped
// shared, in the wire format of the segment it replaces (byte 0 the state, then the message).
// Every read and write of it happens under its guard (Access), a lock on its bytes that the
// system drops with the process that holds it. The owner holds a second lock, its mark, past
// the bytes, for as long as its process lives: a start finds by it whether a live owner serves
// the file, whatever became of the lock file beside it. Both are open-file-description locks
// (fcntl), which a shared network folder serves too. Not thread-safe: one thread uses it.
class InstanceChannel
{
public:
    static constexpr int Size = 1024;
    enum class Claim { Taken, Held, Unusable };

    InstanceChannel() = default;
    // Unmaps the file and closes it, except an owner's: its mark goes with the process.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel &) = delete;
    InstanceChannel &operator=(const InstanceChannel &) = delete;

    // Becomes the owner of the channel at `path`, making the file when there is none, and maps
    // it once all its bytes are allocated: Taken. Held when a live process owns it (nothing
    // changes here then); Unusable, with errno set, when it cannot be had (ENOSPC or EDQUOT: a
    // full file system, where a mapped hole would end the process at its first write). A channel
    // this object had open is closed only when Taken.
    [[nodiscard]] Claim claim(const QString &path);
    // Maps the channel at `path` when a live owner serves it (false otherwise, and closed).
    [[nodiscard]] bool attach(const QString &path);
    // Unmaps and closes; an owner's mark is given up with it.
    void close();
    // Unmaps; an owner keeps its mark until its process has gone.
    void unmap();

    [[nodiscard]] bool isMapped() const { return mData != nullptr; }
    [[nodiscard]] bool isOwner() const { return mOwner; }
    [[nodiscard]] bool isAt(const QString &path) const;
    // Whether a live owner holds its mark on this open channel: one system call.
    [[nodiscard]] bool isServed() const;
    // Whether a live owner holds its mark on the account's channel at `path`: a look that makes,
    // maps and keeps nothing.
    [[nodiscard]] static bool isServedAt(const QString &path);
    // Byte 0 read without the guard, 0 when not mapped: whether a look under the guard is
    // worth its system calls, never what the bytes hold.
    [[nodiscard]] char peek() const;
    // Marks the file used, for cleaners that go by age.
    void touch();
    void swap(InstanceChannel &other) noexcept;

    // The bytes under the guard, for the life of this object. ok() is false when the channel
    // is not mapped or the guard cannot be had; data() is then null.
    class Access
    {
    public:
        explicit Access(InstanceChannel &channel);
        ~Access();
        Access(const Access &) = delete;
        Access &operator=(const Access &) = delete;
        [[nodiscard]] bool ok() const { return mData != nullptr; }
        [[nodiscard]] char *data() const { return mData; }

    private:
        int mFd = -1;
        char *mData = nullptr;
    };

private:
    int mFd = -1;
    char *mData = nullptr;
    bool mOwner = false;
};

} // namespace Base
