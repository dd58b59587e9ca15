#include "softwareupdate/installcopy.h"

#include "softwareupdate/extract/output_tree.h"
#include "softwareupdate/installkeep.h"
#include "softwareupdate/installmoves.h"
#include "softwareupdate/installtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SoftwareUpdate {

namespace {

using namespace InstallTree;
using InstallMoves::MoveObserver;

// A staging folder's name: hidden, after the installation's own name.
QString stagingName(const QString &target)
{
    return QLatin1Char('.') + QFileInfo(target).fileName() + QStringLiteral(".update-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct CopyContext
{
    QString staging;
    mode_t excluded = 0;
    const CopyObserver &observer;
    // The copied folders, each after those inside it, with their modes: set once nothing
    // more goes into them.
    std::vector<std::pair<QByteArray, mode_t>> folderModes = {};
};

bool setFolderModes(CopyContext &context, QString &error)
{
    for (const auto &[folder, mode] : std::exchange(context.folderModes, {})) {
        if (::chmod(folder.constData(), mode) != 0) {
            error = withCause("can't set the permissions of " + shown(folder), errno);
            return false;
        }
    }
    return true;
}

bool copyEntry(const QByteArray &from, const QByteArray &to, CopyContext &context,
               QString &error);

bool copyContents(const QByteArray &from, const QByteArray &to, CopyContext &context,
                  QString &error)
{
    Names names;
    if (!listFolder(from, names)) {
        error = withCause("can't read " + shown(from), errno);
        return false;
    }
    return std::all_of(names.begin(), names.end(), [&](const QByteArray &name) {
        return copyEntry(joined(from, name), joined(to, name), context, error);
    });
}

bool copyFile(const QByteArray &from, const QByteArray &to, mode_t mode,
              const CopyContext &context, QString &error)
{
    // Made closed, and given its own mode less the umask through this descriptor only.
    Descriptor out(copyIntoNewFile(
        from, to, "can't copy " + shown(from) + ": not a file, folder or link", error));
    if (out.get() < 0)
        return false;
    if (::fchmod(out.get(), mode & 07777 & ~context.excluded) != 0) {
        error = withCause("can't set the permissions of " + shown(to), errno);
        return false;
    }
    if (context.observer)
        context.observer(context.staging, shown(to));
    // On disk before a journal or an exchange makes it the installation's; where delayed
    // writes fail, it shows here.
    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
        error = withCause("can't write " + shown(to), errno);
        return false;
    }
    return true;
}

bool copyEntry(const QByteArray &from, const QByteArray &to, CopyContext &context,
               QString &error)
{
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) {
        error = withCause("can't read " + shown(from), errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        // Its own text: the extraction made only links that stay inside the update.
        return copyLink(from, to, "can't make " + shown(to), error);
    }
    if (S_ISDIR(info.st_mode)) {
        // Filled while open to its maker, whatever the umask, then given what it leaves.
        if (::mkdir(to.constData(), S_IRWXU) != 0 || ::chmod(to.constData(), S_IRWXU) != 0) {
            error = withCause("can't make " + shown(to), errno);
            return false;
        }
        if (!copyContents(from, to, context, error))
            return false;
        context.folderModes.emplace_back(to, 0777 & ~context.excluded);
        return true;
    }
    if (S_ISREG(info.st_mode))
        return copyFile(from, to, info.st_mode, context, error);
    error = "can't copy " + shown(from) + ": not a file, folder or link";
    return false;
}

InstallOutcome failedWith(const QString &problem)
{
    return InstallOutcome{false, problem, {}};
}

// A folder made closed to other accounts whatever the umask: none can open a file in it
// while the copy runs.
bool madeClosed(const QByteArray &path)
{
    return ::mkdir(path.constData(), S_IRWXU) == 0 && ::chmod(path.constData(), S_IRWXU) == 0;
}

InstallOutcome installedWith(const QString &problem, const std::vector<SetAside> &setAside)
{
    InstallOutcome outcome{true, problem, {}};
    for (const SetAside &folder : setAside)
        outcome.setAside.push_back(SetAsideFolder{shown(folder.folder), shown(folder.aside)});
    return outcome;
}

// Removes the old copy, now in `folder`; what stays is named in the outcome.
InstallOutcome installedLeaving(const QByteArray &folder, const std::vector<SetAside> &setAside)
{
    QString error;
    if (removeTree(folder, error))
        return installedWith(QString(), setAside);
    return installedWith("can't remove the old copy " + shown(folder) + ": " + error, setAside);
}

// While the moves run, a request to end waits for them: the installation is never left half
// replaced by one. It is delivered when they are over. One at a time in a process.
class EndRequestsHeld
{
public:
    EndRequestsHeld()
    {
        struct sigaction noting {};
        noting.sa_handler = &EndRequestsHeld::note;
        sigemptyset(&noting.sa_mask);
        sHolding = true;
        for (std::size_t i = 0; i < Signals.size(); ++i)
            ::sigaction(Signals[i], &noting, &sSaved[i]);
    }
    ~EndRequestsHeld()
    {
        // A handler still running on another thread sees this and delivers its signal itself.
        sHolding = false;
        for (std::size_t i = 0; i < Signals.size(); ++i)
            ::sigaction(Signals[i], &sSaved[i], nullptr);
        if (const int signal = sReceived.exchange(0))
            ::raise(signal);
    }
    EndRequestsHeld(const EndRequestsHeld &) = delete;
    EndRequestsHeld &operator=(const EndRequestsHeld &) = delete;

private:
    static void note(int signal)
    {
        sReceived = signal;
        if (sHolding)
            return;
        for (std::size_t i = 0; i < Signals.size(); ++i) {
            if (Signals[i] == signal)
                ::sigaction(signal, &sSaved[i], nullptr);
        }
        ::raise(signal);
    }

    static constexpr std::array<int, 3> Signals{SIGTERM, SIGINT, SIGHUP};
    static inline std::atomic<bool> sHolding{false};
    static inline std::atomic<int> sReceived{0};
    static inline std::array<struct sigaction, 3> sSaved{};
};

// Puts `staging` where `target` is in one step, the old copy going to `staging`; 0, or the
// errno of the failure with both folders where they were.
int swapFolders(const QByteArray &staging, const QByteArray &target, const MoveObserver &observer)
{
    if (observer)
        observer();
    return exchange(staging, target) ? 0 : errno;
}

// The copy in a folder beside `target`, with the installation's entries the update lacks
// given to it, swapped in whole. Nothing when `target` cannot be swapped where it is, the
// staging folder gone.
std::optional<InstallOutcome> swapInStaging(const QByteArray &source, const QByteArray &target,
                                            const QByteArray &staging, CopyContext &context,
                                            const MoveObserver &observer)
{
    QString error;
    QString ignored;
    if (!copyContents(source, staging, context, error)) {
        (void)removeTree(staging, ignored);
        return failedWith(error);
    }
    // A second name for each: the staging folder can go at any moment without losing them.
    // Where one cannot be linked, the replacement in place leaves the top entries where they
    // are and copies only those below.
    std::vector<SetAside> setAside;
    if (!keepInstalled(target, staging, Keeping::ByLinks, setAside, ignored)) {
        (void)removeTree(staging, ignored);
        return std::nullopt;
    }
    if (!setFolderModes(context, error)) {
        (void)removeTree(staging, ignored);
        return failedWith(error);
    }
    // The installation keeps its own folder's owner, mode and attributes; where it cannot, it
    // keeps its folder in place.
    if (!giveFolderMetadata(target, staging, ignored)) {
        (void)removeTree(staging, ignored);
        return std::nullopt;
    }
    if (!InstallMoves::readyToSwap(staging, error)) {
        (void)removeTree(staging, ignored);
        return failedWith(error);
    }
    const int swapError = swapFolders(staging, target, observer);
    // Without an exchange, two renames would leave no installation between them: the entries
    // are replaced in place instead, where a file is never missing.
    if (swapError == EBUSY || swapError == EXDEV || noExchangeHere(swapError)) {
        (void)removeTree(staging, ignored);
        return std::nullopt;
    }
    if (swapError != 0) {
        (void)removeTree(staging, ignored);
        return failedWith(withCause("can't move " + shown(staging) + " to " + shown(target),
                                    swapError));
    }
    return installedLeaving(staging, setAside);
}

// The mount below `target` in an entry the update replaces, or empty: its files would go
// with the entry.
QByteArray mountInReplaced(const QByteArray &target, const Names &replaced)
{
    for (const QByteArray &mount : mountsInside(target)) {
        const int slash = mount.indexOf('/');
        const QByteArray top = slash < 0 ? mount : mount.left(slash);
        if (std::find(replaced.begin(), replaced.end(), top) != replaced.end())
            return joined(target, mount);
    }
    return {};
}

// Removes the working folder of a failed replacement in place once every old entry is back:
// else it holds the only copy of one, which the next install puts back.
InstallOutcome failedInPlace(const QByteArray &target, const QByteArray &work, bool putBack,
                             const QString &error)
{
    QString ignored;
    if (putBack && InstallMoves::holdsNothingMissing(target, work))
        (void)InstallMoves::removeWorkFolder(work, ignored);
    return failedWith(error);
}

// The copy in a folder inside `target`, its entries put in place of the old ones one by
// one: for an installation that cannot be swapped whole. The installation's entries the
// update lacks stay where they are.
InstallOutcome replaceInPlace(const QByteArray &source, const QByteArray &target,
                              CopyContext &context, const MoveObserver &observer)
{
    Names names;
    if (!listFolder(source, names))
        return failedWith(withCause("can't read " + shown(source), errno));
    const QByteArray mount = mountInReplaced(target, names);
    if (!mount.isEmpty())
        return failedWith("can't replace the installation: " + shown(mount)
                          + " is a mount point in a folder the update replaces");
    const QByteArray workName = QFile::encodeName(stagingName(shown(target)));
    const QByteArray work = joined(target, workName);
    const QByteArray copy = joined(work, "copy");
    if (!madeClosed(work))
        return failedWith(withCause("can't make " + shown(work), errno));
    context.staging = shown(work);
    context.folderModes.clear();
    QString error;
    QString ignored;
    if (!madeClosed(copy) || !madeClosed(joined(work, "old"))) {
        error = withCause("can't make " + shown(copy), errno);
        (void)InstallMoves::removeWorkFolder(work, ignored);
        return failedWith(error);
    }
    // The installation's own entries inside the folders the update replaces go with them.
    std::vector<SetAside> setAside;
    const bool ok = copyContents(source, copy, context, error)
        && keepInstalled(target, copy, Keeping::InPlace, setAside, error);
    // A folder moves to another only while its maker may write it: the update's own get their
    // modes where they end up.
    std::vector<std::pair<QByteArray, mode_t>> topModes;
    for (auto folder = context.folderModes.begin(); folder != context.folderModes.end();) {
        if (folder->first.left(folder->first.lastIndexOf('/')) != copy) {
            ++folder;
            continue;
        }
        topModes.emplace_back(joined(target, folder->first.mid(copy.size() + 1)), folder->second);
        folder = context.folderModes.erase(folder);
    }
    if (!ok || !setFolderModes(context, error) || !InstallMoves::commitCopy(work, error)) {
        (void)InstallMoves::removeWorkFolder(work, ignored);
        return failedWith(error);
    }
    bool placed = false;
    bool putBack = false;
    {
        const EndRequestsHeld held;
        placed = InstallMoves::placeAll(target, work, observer, error, putBack);
    }
    if (!placed)
        return failedInPlace(target, work, putBack, error);
    context.folderModes = std::move(topModes);
    if (!setFolderModes(context, error))
        return installedWith(error, setAside);
    if (!InstallMoves::removeWorkFolder(work, error))
        return installedWith("can't remove the old copy " + shown(work) + ": " + error, setAside);
    return installedWith(QString(), setAside);
}

} // namespace

InstallOutcome installCopy(const QString &source, const QString &target,
                           const CopyObserver &observer, const MoveObserver &beforeMove)
{
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray targetName = QFile::encodeName(target);
    CopyContext context{QString(), mode_t(vantel::archive::process_umask()), observer};
    // A mount inside would go with the swapped-out folder: only a replacement in place can
    // leave it where it is.
    if (!isMountPoint(targetName) && mountsInside(targetName).empty()) {
        const QString staging = QFileInfo(target).absoluteDir().filePath(stagingName(target));
        const QByteArray stagingPath = QFile::encodeName(staging);
        if (madeClosed(stagingPath)) {
            context.staging = staging;
            if (auto outcome = swapInStaging(sourceName, targetName, stagingPath, context,
                                             beforeMove))
                return *outcome;
        }
    }
    return replaceInPlace(sourceName, targetName, context, beforeMove);
}

} // namespace SoftwareUpdate
