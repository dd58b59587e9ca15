#include "softwareupdate/installmoves.h"

#include "softwareupdate/installjournal.h"
#include "softwareupdate/installlock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SoftwareUpdate::InstallMoves {

using namespace InstallTree;

namespace {

const QByteArray CopyFolder("copy");
const QByteArray NewFolder("new");
const QByteArray OldFolder("old");
const QByteArray JournalFile("journal");
const QByteArray SetAsideSuffix(".set-aside");

struct Entry
{
    bool found = false;
    bool folder = false;
    ino_t serial = 0;
    mode_t mode = 0;
};

Entry entryAt(const QByteArray &path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return {};
    return Entry{true, S_ISDIR(info.st_mode), info.st_ino, info.st_mode & 07777};
}

bool moved(const QByteArray &from, const QByteArray &to, QString &error)
{
    if (std::rename(from.constData(), to.constData()) == 0)
        return true;
    error = withCause("can't move " + shown(from) + " to " + shown(to), errno);
    return false;
}

void observe(const MoveObserver &observer)
{
    if (observer)
        observer();
}

// The three places of one entry of the update.
struct Places
{
    QByteArray installed;
    QByteArray fresh;
    QByteArray old;
};

Places placesOf(const QByteArray &target, const QByteArray &work, const QByteArray &name)
{
    return Places{joined(target, name), joined(joined(work, NewFolder), name),
                  joined(joined(work, OldFolder), name)};
}

// What a merge put where the installation had nothing, with its serial number: taken out
// again when the install is undone.
using Added = std::vector<std::pair<QByteArray, ino_t>>;

// A folder this account may not read or write (a folder of the update under a umask that
// takes the owner's bits) is opened to its owner while entries move in or out of it.
bool openedToOwner(const QByteArray &path, const Entry &entry, QString &error)
{
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK | X_OK, AT_EACCESS) == 0
        || ::chmod(path.constData(), entry.mode | S_IRWXU) == 0)
        return true;
    error = withCause("can't open " + shown(path), errno);
    return false;
}

bool removeEntry(const QByteArray &path, const Entry &entry, QString &error)
{
    if (entry.folder)
        return removeTree(path, error);
    if (::unlink(path.constData()) == 0)
        return true;
    error = withCause("can't remove " + shown(path), errno);
    return false;
}

// Puts the entries of the update's folder `fresh` into the installation's folder
// `installed`, which stays where it is, one by one and from whatever step an earlier run
// reached: a file replacing a file is renamed over it once the old one has a second name in
// `old`, another entry is moved aside to `old` first, and a folder both hold is merged the same
// way. Entries `installed` alone holds stay. `fresh` is emptied and removed, and `installed`
// takes its mode unless it is the installation's top (`top`), whose mode is set later.
bool mergeFolder(const QByteArray &installed, const QByteArray &fresh, const QByteArray &old,
                 bool top, const MoveObserver &observer, Added *added, QString &error)
{
    // Made before anything moves: it also tells a later run that this folder is merged.
    if (::mkdir(old.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        error = withCause("can't make " + shown(old), errno);
        return false;
    }
    const Entry into = entryAt(installed);
    const Entry from = entryAt(fresh);
    if (!openedToOwner(installed, into, error) || !openedToOwner(fresh, from, error))
        return false;
    Names names;
    if (!listFolder(fresh, names)) {
        error = withCause("can't read " + shown(fresh), errno);
        return false;
    }
    // In a fixed order, so that a failure half way is the same failure each time.
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names) {
        const Places at{joined(installed, name), joined(fresh, name), joined(old, name)};
        const Entry was = entryAt(at.installed);
        const Entry comes = entryAt(at.fresh);
        if (was.found && was.folder && comes.folder) {
            if (!mergeFolder(at.installed, at.fresh, at.old, false, observer, added, error))
                return false;
            continue;
        }
        if (!was.found) {
            if (added)
                added->emplace_back(at.installed, comes.serial);
            observe(observer);
            if (!moved(at.fresh, at.installed, error))
                return false;
            continue;
        }
        // A second name of the installation's own entry: it is there already.
        if (was.serial == comes.serial) {
            if (::unlink(at.fresh.constData()) != 0) {
                error = withCause("can't remove " + shown(at.fresh), errno);
                return false;
            }
            continue;
        }
        const Entry aside = entryAt(at.old);
        if (!was.folder && !comes.folder
            && ((aside.found && aside.serial == was.serial)
                || (!aside.found && ::link(at.installed.constData(), at.old.constData()) == 0))) {
            observe(observer);
            if (!moved(at.fresh, at.installed, error))
                return false;
            continue;
        }
        if (aside.found) {
            error = "can't move " + shown(at.installed) + " aside: " + shown(at.old) + " is taken";
            return false;
        }
        observe(observer);
        if (!moved(at.installed, at.old, error))
            return false;
        observe(observer);
        if (!moved(at.fresh, at.installed, error))
            return false;
    }
    if (::rmdir(fresh.constData()) != 0) {
        error = withCause("can't remove " + shown(fresh), errno);
        return false;
    }
    const mode_t mode = top ? into.mode : from.mode;
    if (entryAt(installed).mode != mode && ::chmod(installed.constData(), mode) != 0) {
        error = withCause("can't set the permissions of " + shown(installed), errno);
        return false;
    }
    return true;
}

// Puts the old entries of `old` back into `installed`, which a merge filled, after taking out
// what the merge added there.
bool unmergeFolder(const QByteArray &installed, const QByteArray &old, const Added &added,
                   QString &error)
{
    bool ok = true;
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        const Entry entry = entryAt(it->first);
        QString problem;
        if (entry.found && entry.serial == it->second && !removeEntry(it->first, entry, problem)) {
            error += "; " + problem;
            ok = false;
        }
    }
    Names names;
    if (!listFolder(old, names)) {
        error += "; " + withCause("can't read " + shown(old), errno);
        return false;
    }
    for (const QByteArray &name : names) {
        const QByteArray from = joined(old, name);
        const QByteArray to = joined(installed, name);
        const Entry aside = entryAt(from);
        const Entry there = entryAt(to);
        QString problem;
        if (aside.folder && there.folder && aside.serial != there.serial) {
            ok = unmergeFolder(to, from, {}, error) && ok;
            continue;
        }
        if (there.found && there.serial == aside.serial) {
            if (::unlink(from.constData()) != 0) {
                error += "; " + withCause("can't remove " + shown(from), errno);
                ok = false;
            }
            continue;
        }
        // The update's entry of another kind gives way first: a rename cannot replace it.
        if (there.found && there.folder != aside.folder && !removeEntry(to, there, problem)) {
            error += "; " + problem;
            ok = false;
            continue;
        }
        if (!moved(from, to, problem)) {
            error += "; " + problem;
            ok = false;
        }
    }
    if (ok && ::rmdir(old.constData()) != 0) {
        error += "; " + withCause("can't remove " + shown(old), errno);
        ok = false;
    }
    return ok;
}

// Whether the installation's folder, not the update's, is being merged or was: its place in
// "old" is a folder of its own, where an exchange or a rename would have moved the folder
// itself.
bool isMerged(const Entry &installed, const Entry &old)
{
    return installed.folder && old.folder && old.serial != installed.serial;
}

// One entry of the update, `serial`, into the installation; from whatever step an earlier run
// reached.
bool placeOne(const Places &at, ino_t serial, const MoveObserver &observer, Added *added,
              QString &error)
{
    const Entry installed = entryAt(at.installed);
    const Entry fresh = entryAt(at.fresh);
    const Entry old = entryAt(at.old);
    if (installed.found && installed.serial == serial) {
        // Exchanged: what "new" holds now is the entry it replaced.
        if (!fresh.found)
            return true;
        observe(observer);
        return moved(at.fresh, at.old, error);
    }
    const bool merging = isMerged(installed, old);
    if (merging && !fresh.found)
        return true;
    if (!fresh.found || fresh.serial != serial) {
        error = "can't put " + shown(at.installed) + " in place: the update's copy is gone";
        return false;
    }
    if (merging)
        return mergeFolder(at.installed, at.fresh, at.old, true, observer, added, error);
    observe(observer);
    if (!installed.found)
        return moved(at.fresh, at.installed, error);
    // A file whose old one already has its second name in "old", by a run without an
    // exchange: renamed over it, as that run would have.
    if (!installed.folder && !fresh.folder && old.found && old.serial == installed.serial)
        return moved(at.fresh, at.installed, error);
    if (exchange(at.fresh, at.installed)) {
        observe(observer);
        return moved(at.fresh, at.old, error);
    }
    if (!noExchangeHere(errno)) {
        error = withCause("can't move " + shown(at.fresh) + " to " + shown(at.installed), errno);
        return false;
    }
    // Two renames would leave the installation without the folder between them.
    if (installed.folder && fresh.folder)
        return mergeFolder(at.installed, at.fresh, at.old, true, observer, added, error);
    // A file replaced by a file: the old one keeps a second name first, so the installation
    // never lacks it.
    if (!installed.folder && !fresh.folder
        && ::link(at.installed.constData(), at.old.constData()) == 0) {
        observe(observer);
        return moved(at.fresh, at.installed, error);
    }
    if (!moved(at.installed, at.old, error))
        return false;
    observe(observer);
    return moved(at.fresh, at.installed, error);
}

// Undoes placeOne for one entry, from whatever step it reached.
bool unplaceOne(const Places &at, ino_t serial, const Added &added, QString &error)
{
    const Entry installed = entryAt(at.installed);
    const Entry old = entryAt(at.old);
    if (!(installed.found && installed.serial == serial)) {
        if (isMerged(installed, old))
            return unmergeFolder(at.installed, at.old, added, error);
        if (!installed.found && old.found)
            return moved(at.old, at.installed, error);
        return true;
    }
    const Entry fresh = entryAt(at.fresh);
    if (fresh.found)
        return exchange(at.fresh, at.installed)
            || (error = withCause("can't put back " + shown(at.installed), errno), false);
    if (!old.found)
        return moved(at.installed, at.fresh, error);
    if (exchange(at.old, at.installed))
        return moved(at.old, at.fresh, error);
    return moved(at.installed, at.fresh, error) && moved(at.old, at.installed, error);
}

// Completes the moves of `work` and empties everything but "old".
bool finishPlacing(const QByteArray &target, const QByteArray &work,
                   const InstallJournal::Entries &entries, const MoveObserver &observer,
                   std::map<QByteArray, Added> *added, QString &error)
{
    for (const auto &[name, serial] : entries) {
        if (!placeOne(placesOf(target, work, name), serial, observer,
                      added ? &(*added)[name] : nullptr, error))
            return false;
    }
    const QByteArray fresh = joined(work, NewFolder);
    if (::rmdir(fresh.constData()) != 0 && errno != ENOENT) {
        error = withCause("can't remove " + shown(fresh), errno);
        return false;
    }
    return true;
}

// "." + the installation's name + ".update-" + a lower-case UUID, and ".previous" when
// `parked`: the whole name, nothing before or after.
bool isStagingName(const QByteArray &name, const QByteArray &targetName, bool &parked)
{
    const QByteArray head = '.' + targetName + ".update-";
    if (!name.startsWith(head))
        return false;
    QByteArray rest = name.mid(head.size());
    parked = rest.endsWith(".previous");
    if (parked)
        rest.chop(int(sizeof ".previous") - 1);
    if (rest.size() != 36)
        return false;
    for (int i = 0; i < rest.size(); ++i) {
        const char c = rest.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// A folder owned by this account, not a link.
bool isOwnFolder(int parent, const QByteArray &name)
{
    struct stat info {};
    return ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Shaped as a replacement's working folder at some step, its removal included, or as one an
// earlier release left ("new" and "old"): nothing but its parts, and "copy" or "journal",
// which go last, or both of that release's.
bool isWorkFolder(const QByteArray &path)
{
    Names names;
    if (!listFolder(path, names))
        return false;
    const auto holds = [&names](const QByteArray &name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const Names parts{CopyFolder, NewFolder, OldFolder, JournalFile};
    return (holds(CopyFolder) || holds(JournalFile) || (holds(NewFolder) && holds(OldFolder)))
        && std::all_of(names.begin(), names.end(), [&parts](const QByteArray &name) {
               return std::find(parts.begin(), parts.end(), name) != parts.end();
           });
}

// A working folder this installer made, at some step: its journal bears the installer's mark
// (written here, or for the folder this one was copied from), or it has none yet ("copy" is
// there, or it is an earlier release's "new" and "old"). A journal without the mark (an
// earlier release's, or one an update shipped) is never followed, and its folder stays as it
// is.
bool isOurs(const QByteArray &work)
{
    const QByteArray journal = joined(work, JournalFile);
    return entryAt(joined(work, CopyFolder)).found || !entryAt(journal).found
        || InstallJournal::read(work, journal).marked;
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray("/");
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

struct Leftovers
{
    Names beside;
    Names parked;
    Names inside;
};

Leftovers leftoversOf(const QByteArray &target)
{
    Leftovers found;
    const QByteArray parentPath = parentOf(target);
    const QByteArray targetName = nameOf(target);
    bool parked = false;
    Names names;
    const Descriptor parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int listing = parent.get() < 0 ? -1 : ::dup(parent.get());
    if (listFolder(listing, names)) {
        for (const QByteArray &name : names) {
            if (isStagingName(name, targetName, parked) && isOwnFolder(parent.get(), name))
                (parked ? found.parked : found.beside).push_back(joined(parentPath, name));
        }
    }
    names.clear();
    const Descriptor installation(::open(target.constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int inner = installation.get() < 0 ? -1 : ::dup(installation.get());
    if (listFolder(inner, names)) {
        for (const QByteArray &name : names) {
            if (isStagingName(name, targetName, parked) && !parked
                && isOwnFolder(installation.get(), name) && isWorkFolder(joined(target, name))
                && isOurs(joined(target, name)))
                found.inside.push_back(joined(target, name));
        }
    }
    return found;
}

// Moves back each entry of `old` whose place in `installed` is free, by its name; when
// `deep`, also below each folder both hold (one that cannot be read holds nothing to move).
bool putBackInto(const QByteArray &installed, const QByteArray &old, bool deep, QString &error)
{
    Names names;
    if (!listFolder(old, names)) {
        if (errno == ENOENT || (deep && errno == EACCES))
            return true;
        error = withCause("can't read " + shown(old), errno);
        return false;
    }
    bool ok = true;
    for (const QByteArray &name : names) {
        const QByteArray from = joined(old, name);
        const QByteArray to = joined(installed, name);
        const Entry there = entryAt(to);
        const Entry aside = entryAt(from);
        if (!there.found)
            ok = moved(from, to, error) && ok;
        else if (deep && there.folder && aside.folder && aside.serial != there.serial)
            ok = putBackInto(to, from, true, error) && ok;
    }
    return ok;
}

// Puts back each old entry of `work` that `target` lacks.
bool putBackMissing(const QByteArray &target, const QByteArray &work, QString &error)
{
    return putBackInto(target, joined(work, OldFolder), false, error);
}

// As putBackMissing, at any depth: where the moves cannot be followed, an old folder may
// hold the user's entries while the installation holds the update's folder of that name.
bool putBackByName(const QByteArray &target, const QByteArray &work, QString &error)
{
    return putBackInto(target, joined(work, OldFolder), true, error);
}

// Takes `work` out of the working folders' names, whole, where the installation keeps it.
bool setAside(const QByteArray &work, const QString &cause, QStringList &setAside, QString &error)
{
    const QByteArray aside = work + SetAsideSuffix;
    if (!moved(work, aside, error))
        return false;
    setAside << "can't follow the journal of " + shown(work) + " (" + cause
            + "): the old entries the installation lacked are back, the rest is set aside in "
            + shown(aside);
    return true;
}

bool repairWork(const QByteArray &target, const QByteArray &work, QStringList &setAsideLines,
                QString &error)
{
    if (!entryAt(joined(work, NewFolder)).found)
        return putBackMissing(target, work, error);
    const QByteArray journalPath = joined(work, JournalFile);
    const InstallJournal::Reading journal = InstallJournal::read(work, journalPath);
    QString cause = entryAt(journalPath).found ? journal.problem
                                               : QStringLiteral("an earlier release's, without one");
    if (journal.followable) {
        if (finishPlacing(target, work, journal.entries, {}, nullptr, error))
            return putBackMissing(target, work, error);
        cause = error;
    }
    // What "new" holds now cannot be told: an entry of the update, or an old one it replaced.
    return putBackByName(target, work, error) && setAside(work, cause, setAsideLines, error);
}

} // namespace

bool syncFolders(const QByteArray &folder, QString &error)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Names folders;
    {
        // Closed before the folders inside are walked: a deep tree must not take a
        // descriptor a level.
        const Descriptor fd(::open(folder.constData(), flags));
        if (fd.get() < 0)
            return errno == EACCES;
        Names names;
        if (!listFolder(::dup(fd.get()), names)) {
            error = withCause("can't read " + shown(folder), errno);
            return false;
        }
        for (const QByteArray &name : names) {
            struct stat info {};
            if (::fstatat(fd.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(info.st_mode))
                folders.push_back(name);
        }
    }
    for (const QByteArray &name : folders) {
        if (!syncFolders(joined(folder, name), error))
            return false;
    }
    const Descriptor fd(::open(folder.constData(), flags));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        error = withCause("can't write " + shown(folder), errno);
        return false;
    }
    return true;
}

bool readyToSwap(const QByteArray &staging, QString &error)
{
    if (!syncFolders(staging, error))
        return false;
    if (InstallLock::holdAlso(staging))
        return true;
    error = withCause("can't lock " + shown(staging), errno);
    return false;
}

bool commitCopy(const QByteArray &work, QString &error)
{
    Names names;
    const QByteArray copy = joined(work, CopyFolder);
    if (!listFolder(copy, names)) {
        error = withCause("can't read " + shown(copy), errno);
        return false;
    }
    InstallJournal::Entries entries;
    for (const QByteArray &name : names)
        entries[name] = entryAt(joined(copy, name)).serial;
    // On disk before the journal names them: after a power loss the repair follows it.
    if (!syncFolders(copy, error)
        || !InstallJournal::write(work, joined(work, JournalFile), entries, error)
        || !moved(copy, joined(work, NewFolder), error))
        return false;
    const Descriptor folder(::open(work.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    (void)::fsync(folder.get());
    return true;
}

bool placeAll(const QByteArray &target, const QByteArray &work, const MoveObserver &observer,
              QString &error, bool &putBack)
{
    putBack = false;
    const InstallJournal::Reading journal =
        InstallJournal::read(work, joined(work, JournalFile));
    if (!journal.followable) {
        error = journal.problem;
        return false;
    }
    std::map<QByteArray, Added> added;
    if (finishPlacing(target, work, journal.entries, observer, &added, error))
        return true;
    putBack = true;
    for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
        QString problem;
        if (!unplaceOne(placesOf(target, work, it->first), it->second, added[it->first],
                        problem)) {
            error += "; " + problem;
            putBack = false;
        }
    }
    return false;
}

bool removeWorkFolder(const QByteArray &work, QString &error)
{
    // What "new" still holds, after an install was undone, is only ever removed.
    const QByteArray fresh = joined(work, NewFolder);
    const QByteArray copy = joined(work, CopyFolder);
    if (entryAt(fresh).found && !entryAt(copy).found && !moved(fresh, copy, error))
        return false;
    // The parts that tell it is one go last, so that one cut off half way is still known.
    for (const QByteArray &part : {OldFolder, NewFolder, CopyFolder}) {
        const QByteArray path = joined(work, part);
        if (entryAt(path).found && !removeTree(path, error))
            return false;
    }
    const QByteArray journal = joined(work, JournalFile);
    if ((::unlink(journal.constData()) != 0 && errno != ENOENT) || ::rmdir(work.constData()) != 0) {
        error = withCause("can't remove " + shown(work), errno);
        return false;
    }
    return true;
}

bool holdsNothingMissing(const QByteArray &target, const QByteArray &work)
{
    Names names;
    if (!listFolder(joined(work, OldFolder), names))
        return !entryAt(joined(work, OldFolder)).found;
    return std::all_of(names.begin(), names.end(), [&target](const QByteArray &name) {
        return entryAt(joined(target, name)).found;
    });
}

bool leftBehind(const QByteArray &target)
{
    const Leftovers leftovers = leftoversOf(target);
    return !leftovers.beside.empty() || !leftovers.parked.empty() || !leftovers.inside.empty();
}

QStringList repairInterrupted(const QByteArray &target, QStringList &setAside)
{
    QStringList problems;
    const Leftovers leftovers = leftoversOf(target);
    // A swap without an exchange cut off between its renames: the installation, parked.
    if (!entryAt(target).found && !leftovers.parked.empty()) {
        QString error;
        if (!moved(leftovers.parked.front(), target, error))
            problems << error;
    }
    for (const QByteArray &work : leftoversOf(target).inside) {
        QString error;
        if (!repairWork(target, work, setAside, error))
            problems << error;
    }
    return problems;
}

QStringList removeSettledLeftovers(const QByteArray &target, QStringList &setAside)
{
    QStringList problems = repairInterrupted(target, setAside);
    const Leftovers leftovers = leftoversOf(target);
    Names removable = leftovers.beside;
    if (entryAt(target).found)
        removable.insert(removable.end(), leftovers.parked.begin(), leftovers.parked.end());
    for (const QByteArray &path : removable) {
        QString error;
        if (!removeTree(path, error))
            problems << error;
    }
    for (const QByteArray &work : leftovers.inside) {
        // Where the repair failed, the only copy of an old entry may be in it.
        QString error;
        if (!entryAt(joined(work, NewFolder)).found && holdsNothingMissing(target, work)
            && !removeWorkFolder(work, error))
            problems << error;
    }
    return problems;
}

Names shippedWorkFolders(const QByteArray &source, const QByteArray &targetName)
{
    Names shipped;
    Names names;
    if (!listFolder(source, names))
        return shipped;
    bool parked = false;
    for (const QByteArray &name : names) {
        const QByteArray path = joined(source, name);
        if (isStagingName(name, targetName, parked) && !parked && entryAt(path).folder
            && isWorkFolder(path))
            shipped.push_back(name);
    }
    std::sort(shipped.begin(), shipped.end());
    return shipped;
}

} // namespace SoftwareUpdate::InstallMoves
