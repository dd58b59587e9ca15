#include "base/application.h"

#include "base/dispatch.h"
#include "base/log.h"

#include "log/debug_log.h"

#include <QApplicationStateChangeEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

namespace Base {

namespace {

constexpr int kSegmentSize = Application::MaximumMessageSize + 1;
static_assert(kSegmentSize == InstanceChannel::Size);
constexpr char kIdle = '0';
constexpr char kWaiting = '1';
constexpr char kEnding = '2';
constexpr int kPollInterval = 1000;
// A live owner may still be between taking its lock and making its channel, or about to put
// back a channel a cleaner removed (on its next poll).
constexpr int kAttachAttempts = 40;
constexpr int kAttachPause = 50;

// A lock file being made, replaced or removed, or refused for a moment, is tried again for
// this long before the start decides that no lock can be had.
constexpr int kPassingMs = kAttachAttempts * kAttachPause;

// Cleaners that go by age wait days, the runtime folder's rule six hours.
constexpr qint64 kTouchMs = 3600 * 1000;

// What became of a message written to a channel, read under its guard.
enum class Sent { Waiting, Taken, Left, Cleared };

// Taken: read (the owner clears its first byte with the state) or replaced by another; Left: the
// owner decided to quit with it unread; Cleared: marked idle unread, by a start that took the
// place of an owner gone meanwhile; Waiting: still there to be read.
Sent sentState(const char *data, const QByteArray &bytes)
{
    const int count = std::min(bytes.size(), kSegmentSize);
    const bool unread = count > 1
        && std::memcmp(data + 1, bytes.constData() + 1, size_t(count - 1)) == 0;
    if (data[0] == kEnding)
        return unread ? Sent::Left : Sent::Taken;
    // An empty message tells nothing: taken.
    if (data[0] == kIdle)
        return unread && count > 2 ? Sent::Cleared : Sent::Taken;
    return Sent::Waiting;
}

void reportNoInstance()
{
    qDebug("Unable to create single instance.");
}

// What decides whether a held folder still serves: its owner, its mode, and whether it still has
// a name. -1 when it cannot be told.
qint64 folderStateOf(int fd)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return -1;
    return (qint64(info.st_uid) << 32) | (qint64(info.st_mode & 0xffff) << 1)
        | (info.st_nlink > 0 ? 1 : 0);
}

// The path the open folder `fd` has now, empty when it cannot be told.
QString pathOf(int fd)
{
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = ::readlink(link.constData(), target, sizeof target);
    return size > 0 && size < ssize_t(sizeof target) && target[0] == '/'
        ? QFile::decodeName(QByteArray(target, int(size)))
        : QString();
}

// Whether the folder `held` is the one at `path`.
bool isFolderAt(const struct stat &held, const QString &path)
{
    struct stat named {};
    return ::lstat(QFile::encodeName(path).constData(), &named) == 0 && named.st_dev == held.st_dev
        && named.st_ino == held.st_ino;
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // A quit decided elsewhere than through quit(): decided at the latest when the loop ends.
    connect(this, &QCoreApplication::aboutToQuit, this, &Application::decideQuit);
}

Application::~Application()
{
    stopWork(true);
    mInitialized = false;
    Log::shutdown();
    releaseInstance();
}

void Application::quit()
{
    if (Application *application = instance())
        application->decideQuit();
    QCoreApplication::quit();
}

void Application::decideQuit()
{
    markEnding();
    if (!mQuitDecided) {
        mQuitDecided = true;
        Log::info(QStringLiteral("The quit is decided"));
    }
    emit quitDecided();
}

void Application::finish(int status)
{
    if (stopWork(false))
        endNow(status);
}

bool Application::stopWork(bool waitForDetachedWork)
{
    if (mWorkStopped)
        return false;
    mWorkStopped = true;
    markEnding();
    // The owner lock is still held meanwhile: a later start waits rather than run beside a
    // process that may still write the settings. QCoreApplication would wait for it after us.
    QThreadPool::globalInstance()->waitForDone();
    return Dispatch::closeDetachedPool(waitForDetachedWork);
}

void Application::endNow(int status)
{
    Log::info(
        QStringLiteral("Detached work is still running: the process ends without its teardown"));
    Log::shutdown();
    vantel::FlushDebugLog();
    std::fflush(nullptr);
    // The lock stays: it goes with the process, so a later start takes over once this one is
    // gone, not while its threads still run (a sanitizer's exit lingers); so does the channel's
    // mark.
    for (Place *place : places())
        place->channel.unmap();
    ::_exit(status);
}

void Application::releaseInstance()
{
    for (Place *place : places()) {
        if (place->channel.isOwner())
            place->channel.unmap();
        else
            place->channel.close();
        // A held lock goes with the process: a later start takes over once this one has gone,
        // not while the rest of its end runs (the network's thread, static objects: seconds on
        // a loaded machine). Its descriptor is never closed for that.
        if (!place->lockHeld)
            dropLock(*place);
    }
}

Application *Application::instance()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

QStringList Application::arguments(int &argc, char **argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

void Application::initializeSingleInstance(const QString &key, bool installMessageHandler)
{
    if (mInitialized)
        return;
    mInitialized = true;
    if (installMessageHandler)
        qInstallMessageHandler(&Log::messageHandler);

    mKey = key;
    const Lock lock = takeOwnerLock();
    if (lock == Lock::Held)
        mRunning = joinOwner();
    else
        runAsFirst(lock);
}

bool Application::isRunning() const
{
    return mRunning;
}

bool Application::sendMessage(const QString &message)
{
    if (!mRunning)
        return false;
    QByteArray bytes;
    bytes.reserve(kSegmentSize + 1);
    bytes.append(kWaiting);
    bytes.append(message.toUtf8().left(MaximumMessageSize));
    bytes.append('\0');
    while (!mGaveUp) {
        if (writeMessage(bytes)) {
            switch (waitUntilTaken(bytes)) {
            case Handing::Taken:
                return true;
            case Handing::OwnerGone:
                mRunning = false;
                return false;
            case Handing::OwnerEnding:
                break;
            case Handing::Moved:
                mPlace.channel.close();
                continue;
            }
        }
        mPlace.channel.close();
        // A start that came meanwhile may own the key by now: it gets the message instead.
        if (waitForOwnerToGo() != Waiting::NewOwner)
            break;
    }
    return mRunning;
}

void Application::checkForMessage()
{
    if (!mInitialized || mRunning || mEnding || !mPlace.channel.isOwner())
        return;
    keepInstanceFiles();
    for (Place *place : places()) {
        // A message's receiver may have decided to quit meanwhile.
        if (!mEnding)
            takeMessage(place->channel);
    }
}

void Application::takeMessage(InstanceChannel &channel)
{
    // The idle poll makes no system call here.
    if (channel.peek() == kIdle)
        return;
    bool waiting = false;
    QByteArray message;
    {
        const InstanceChannel::Access access(channel);
        if (!access.ok())
            return;
        char *data = access.data();
        waiting = data[0] != kIdle && data[0] != kEnding;
        if (waiting) {
            const char *end = std::find(data + 1, data + kSegmentSize, '\0');
            message = QByteArray(data + 1, int(end - (data + 1)));
            // Marked idle under the same lock: a message written after the copy is kept. Its
            // first byte goes too, so that its sender can tell it was taken even once this
            // process ends.
            data[0] = kIdle;
            data[1] = '\0';
        }
    }
    if (waiting)
        emit messageAvailable(QString::fromUtf8(message));
}

void Application::giveUpWaiting()
{
    mGaveUp = true;
}

bool Application::event(QEvent *e)
{
    // Qt's quit when the last window has closed.
    if (e->type() == QEvent::Quit)
        decideQuit();
    if (e->type() == QEvent::ApplicationStateChange
        && static_cast<QApplicationStateChangeEvent *>(e)->applicationState()
               == Qt::ApplicationActive) {
        // The launch itself activates the application once; only later activations count.
        static bool firstActivation = true;
        if (firstActivation)
            firstActivation = false;
        else
            emit dockIconClicked();
    }
    return QApplication::event(e);
}

bool Application::joinOwner()
{
    for (int attempt = 1;; ++attempt) {
        if (attachChannel()) {
            if (readState() != kEnding)
                return true;
            mPlace.channel.close();
            return waitForOwnerToGo() != Waiting::Owner;
        }
        // The owner has gone (ended or crashed) since the first look: this start takes over.
        const Lock lock = takeOwnerLock();
        if (lock != Lock::Held) {
            runAsFirst(lock);
            return false;
        }
        // Still no channel under a held lock: an owner slow to make it, one that puts back a
        // channel a cleaner removed on its next poll, or one past its end, whose process still
        // runs (its lock goes with it); each is waited for.
        if (attempt >= kAttachAttempts)
            return waitForOwnerToGo() != Waiting::Owner;
        QThread::msleep(kAttachPause);
    }
}

Application::Waiting Application::waitForOwnerToGo()
{
    QElapsedTimer waited;
    waited.start();
    bool noticed = false;
    for (;;) {
        const Lock lock = takeOwnerLock();
        if (lock != Lock::Held) {
            Log::info(
                QStringLiteral("The ending instance went after %1 ms: this start takes its place")
                    .arg(waited.elapsed()));
            runAsFirst(lock);
            mRunning = false;
            return Waiting::Owner;
        }
        if (attachChannel()) {
            if (readState() != kEnding) {
                mRunning = true;
                return Waiting::NewOwner;
            }
            mPlace.channel.close();
        }
        if (mGaveUp) {
            Log::warning(QStringLiteral("Gave up the ending instance after %1 ms: this start ends")
                             .arg(waited.elapsed()));
            mRunning = true;
            return Waiting::GaveUp;
        }
        if (!noticed && waited.elapsed() >= EndingWaitMs) {
            noticed = true;
            Log::warning(
                QStringLiteral("Another instance is still ending after %1 ms: this start waits on")
                    .arg(waited.elapsed()));
            emit waitingForEndingInstance();
        }
        if (noticed) {
            // The notice is drawn and answered meanwhile.
            QEventLoop pause;
            QTimer::singleShot(kAttachPause, &pause, &QEventLoop::quit);
            pause.exec();
        } else {
            QThread::msleep(kAttachPause);
        }
    }
}

bool Application::attachChannel()
{
    return (mPlace.channel.isMapped() && mPlace.channel.isAt(mPlace.channelPath))
        || mPlace.channel.attach(mPlace.channelPath);
}

bool Application::writeMessage(const QByteArray &bytes)
{
    if (!attachChannel())
        return false;
    const InstanceChannel::Access access(mPlace.channel);
    if (!access.ok())
        return true;
    // An owner that has decided to quit reads nothing more.
    if (access.data()[0] == kEnding)
        return false;
    std::memcpy(access.data(), bytes.constData(), size_t(std::min(bytes.size(), kSegmentSize)));
    return true;
}

Application::Handing Application::waitUntilTaken(const QByteArray &bytes)
{
    QElapsedTimer waited;
    waited.start();
    const QString folder = mPlace.folder;
    const QString lockPath = mPlace.lockPath;
    const QString channelPath = mPlace.channelPath;
    for (;;) {
        QThread::msleep(kAttachPause);
        Sent sent = Sent::Taken;
        {
            const InstanceChannel::Access access(mPlace.channel);
            if (!access.ok())
                return Handing::Taken;
            sent = sentState(access.data(), bytes);
        }
        switch (sent) {
        case Sent::Taken:
            return Handing::Taken;
        case Sent::Left:
            return Handing::OwnerEnding;
        case Sent::Cleared:
            // Never read: the owner there now gets it.
            return Handing::Moved;
        case Sent::Waiting:
            break;
        }
        // Its mark on the channel says the owner lives and serves it: the account's folders
        // are looked at only once it is gone.
        if (!mPlace.channel.isServed()) {
            // Gone without marking anything (a crash): its place is free, and this start takes
            // it. Unless it took the message while this start looked for it and then ended: the
            // message is its, and this start ends.
            InstanceChannel left;
            left.swap(mPlace.channel);
            const Lock lock = takeOwnerLock();
            if (lock != Lock::Held) {
                if (wasTaken(left, bytes)) {
                    dropOwnerLock();
                    mPlace.channel.close();
                    return Handing::Taken;
                }
                runAsFirst(lock);
                return Handing::OwnerGone;
            }
            // Another owner serves: the one that left this channel ended or gave the place up.
            // Unless it read the message first, the message goes where the owner is now, and
            // is taken back from here so that no later owner of this folder reads it again.
            if (wasTaken(left, bytes))
                return Handing::Taken;
            withdraw(left, bytes);
            return Handing::Moved;
        }
        // Found first in a folder it took up since the message was written: it still reads the
        // message's folder, and a copy written elsewhere too would be read twice or left to
        // its end.
        mPlace.folder = folder;
        mPlace.lockPath = lockPath;
        mPlace.channelPath = channelPath;
        if (!mPlace.channel.isAt(mPlace.channelPath) && QFileInfo::exists(mPlace.channelPath))
            return Handing::Moved;
        if (waited.elapsed() >= EndingWaitMs) {
            Log::warning(QStringLiteral("The command line is not taken after %1 ms: it stays there")
                             .arg(waited.elapsed()));
            return Handing::Taken;
        }
    }
}

bool Application::wasTaken(InstanceChannel &channel, const QByteArray &bytes)
{
    const InstanceChannel::Access access(channel);
    return access.ok() && sentState(access.data(), bytes) == Sent::Taken;
}

void Application::withdraw(InstanceChannel &channel, const QByteArray &bytes)
{
    const InstanceChannel::Access access(channel);
    if (access.ok() && sentState(access.data(), bytes) == Sent::Waiting
        && std::memcmp(access.data(), bytes.constData(),
                       size_t(std::min(bytes.size(), kSegmentSize)))
            == 0) {
        access.data()[0] = kIdle;
        access.data()[1] = '\0';
    }
}

char Application::readState()
{
    const InstanceChannel::Access access(mPlace.channel);
    return access.ok() ? access.data()[0] : kIdle;
}

Application::Lock Application::takeOwnerLock()
{
    dropOwnerLock();
    std::vector<std::unique_ptr<Place>> taken;
    const auto dropTaken = [&taken] {
        for (const auto &place : taken) {
            dropLock(*place);
            place->channel.close();
        }
    };
    QStringList tried;
    QStringList unusable;
    std::vector<InstanceFiles::Folder> next = InstanceFiles::folders();
    while (!next.empty()) {
        for (const InstanceFiles::Folder &folder : next) {
            tried << folder.path;
            auto place = std::make_unique<Place>();
            place->folder = folder.path;
            place->lockPath = InstanceFiles::lockPath(folder.path, mKey);
            place->channelPath = InstanceFiles::channelPath(folder.path, mKey);
            const Lock lock = folder.taken ? takeLock(*place) : lookIn(*place);
            if (lock == Lock::Held) {
                // Found where this start looks: it hands over there, whatever else it took.
                dropTaken();
                dropLock(*place);
                mPlace.folder = place->folder;
                mPlace.lockPath = place->lockPath;
                mPlace.channelPath = place->channelPath;
                return Lock::Held;
            }
            if (lock == Lock::Taken)
                taken.push_back(std::move(place));
            else if (folder.taken)
                unusable << folder.path;
        }
        // A folder that does not serve (a full disk) leaves its part to the next place, which
        // every later start finds alike.
        next.clear();
        if (!unusable.isEmpty()) {
            for (const InstanceFiles::Folder &folder : InstanceFiles::folders(unusable)) {
                if (!tried.contains(folder.path))
                    next.push_back(folder);
            }
        }
    }
    if (taken.empty())
        return Lock::Unusable;
    Place &first = *taken.front();
    swapPlaces(mPlace, first);
    // The owner's channel it may have been handing over to.
    first.channel.close();
    mOtherPlaces.assign(std::make_move_iterator(taken.begin() + 1),
                        std::make_move_iterator(taken.end()));
    return Lock::Taken;
}

Application::Lock Application::lookIn(const Place &place)
{
    return InstanceFiles::isLockHeld(place.lockPath)
            || InstanceChannel::isServedAt(place.channelPath)
        ? Lock::Held
        : Lock::Unusable;
}

Application::Lock Application::takeLock(Place &place)
{
    QElapsedTimer passing;
    passing.start();
    int refusal = 0;
    for (;;) {
        const Lock lock = tryLock(place, refusal);
        if (lock != Lock::Unusable)
            return lock;
        // A full disk does not pass in a moment.
        if (passing.elapsed() >= kPassingMs || refusal == ENOSPC || refusal == EDQUOT) {
            Log::warning(QStringLiteral("No instance lock can be had at %1: %2")
                             .arg(place.lockPath, QString::fromLocal8Bit(std::strerror(refusal))));
            dropLock(place);
            return Lock::Unusable;
        }
        QThread::msleep(kAttachPause);
    }
}

Application::Lock Application::tryLock(Place &place, int &refusal)
{
    if (place.lockFd < 0) {
        place.lockFd = InstanceFiles::openOwnFile(place.lockPath, O_RDWR | O_CREAT);
        if (place.lockFd < 0) {
            refusal = errno;
            return Lock::Unusable;
        }
    }
    if (::flock(place.lockFd, LOCK_EX | LOCK_NB) != 0) {
        refusal = errno;
        return refusal == EWOULDBLOCK ? Lock::Held : Lock::Unusable;
    }
    if (!InstanceFiles::isFileAt(place.lockFd, place.lockPath)) {
        // Removed or replaced since it was opened: the file there now is the one.
        dropLock(place);
        return Lock::Unusable;
    }
    // The lock file may be new, its owner's removed (a cleaner): the channel's mark tells
    // whether that owner still lives.
    switch (place.channel.claim(place.channelPath)) {
    case InstanceChannel::Claim::Taken:
        place.lockHeld = true;
        InstanceFiles::keepFile(place.lockFd);
        rememberFolder(place);
        return Lock::Taken;
    case InstanceChannel::Claim::Held:
        dropLock(place);
        return Lock::Held;
    case InstanceChannel::Claim::Unusable:
        refusal = errno;
        dropLock(place);
        return Lock::Unusable;
    }
    return Lock::Unusable;
}

void Application::runAsFirst(Lock lock)
{
    if (lock == Lock::Taken && becomeOwner()) {
        startPolling();
        tellWhetherFound();
        return;
    }
    // No lock means no owner to wait for or to hand anything to; without a channel the lock
    // would only hold later starts: they run as the first instead.
    dropOwnerLock();
    mPlace.channel.close();
    reportNoInstance();
    tellWhetherFound();
}

void Application::tellWhetherFound()
{
    const std::vector<Place *> held = places();
    const bool found = std::any_of(held.begin(), held.end(), [](const Place *place) {
        return place->lockHeld && !place->stale && InstanceFiles::isMeetingPlace(place->folder);
    });
    if (found == mFound)
        return;
    mFound = found;
    if (found)
        Log::info(QStringLiteral("The instance lies where every session of the account finds it "
                                 "again"));
    else
        Log::warning(QStringLiteral("The account has neither a usable cache nor a folder of its "
                                    "own in /tmp: a start with another HOME, cache or temporary "
                                    "folder may not find this copy, nor this start its own"));
}

void Application::dropOwnerLock()
{
    dropLock(mPlace);
    for (const auto &place : mOtherPlaces) {
        dropLock(*place);
        place->channel.close();
    }
    mOtherPlaces.clear();
}

void Application::dropLock(Place &place)
{
    if (place.lockFd >= 0)
        ::close(place.lockFd);
    place.lockFd = -1;
    place.lockHeld = false;
    if (place.folderFd >= 0)
        ::close(place.folderFd);
    place.folderFd = -1;
    place.folderState = -1;
    place.stale = false;
    place.leaving.clear();
}

void Application::rememberFolder(Place &place)
{
    if (place.folderFd >= 0)
        ::close(place.folderFd);
    place.folderFd = ::open(QFile::encodeName(place.folder).constData(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    place.folderState = folderStateOf(place.folderFd);
    place.stale = false;
}

bool Application::hasChanged(const Place &place)
{
    return folderStateOf(place.folderFd) != place.folderState
        || !InstanceFiles::isFileAt(place.lockFd, place.lockPath)
        || !place.channel.isAt(place.channelPath);
}

std::vector<Application::Place *> Application::places()
{
    std::vector<Place *> all{&mPlace};
    for (const auto &place : mOtherPlaces)
        all.push_back(place.get());
    return all;
}

bool Application::becomeOwner()
{
    // The owner locks and the channels' marks were free: what a channel holds was left by a
    // crashed owner.
    const std::vector<Place *> owned = places();
    return std::all_of(owned.begin(), owned.end(), [](Place *place) {
        const InstanceChannel::Access access(place->channel);
        if (access.ok())
            access.data()[0] = kIdle;
        return access.ok();
    });
}

void Application::startPolling()
{
    mKept.start();
    mPollTimer = new QTimer(this);
    connect(mPollTimer, &QTimer::timeout, this, &Application::checkForMessage);
    mPollTimer->start(kPollInterval);
    // A start right after a removal would not wait for the poll: the files are put back at once.
    mWatcher = new QFileSystemWatcher(this);
    connect(mWatcher, &QFileSystemWatcher::fileChanged, this, [this] {
        if (!mEnding)
            keepInstanceFiles();
    });
    watchInstanceFiles();
}

void Application::watchInstanceFiles()
{
    const QStringList watched = mWatcher->files();
    for (const Place *place : places()) {
        for (const QString &path : {place->lockPath, place->channelPath}) {
            if (!watched.contains(path))
                mWatcher->addPath(path);
        }
    }
}

void Application::keepInstanceFiles()
{
    // A cleaner or a script may remove what later starts look for: without the lock file a
    // start looks for the owner through the channel's mark, without the channel it waits for it
    // to come back, and without either it would take this owner's place. A folder removed or
    // made unusable is looked for by no start: the owner takes up the place a start takes now.
    // Held folders are looked at, each by its name, only when one changed; other places only
    // when one the owner does not hold may have come to serve. An owner in the account's cache
    // is found there first by every start and looks no further; one in its folder in /tmp, where
    // every start looks too, only at whether the cache or its own name in /tmp came to serve.
    // None of this reads /tmp while the owner holds its folder there by name.
    const std::vector<Place *> held = places();
    const bool changed = std::any_of(held.begin(), held.end(), [](const Place *place) {
        return !place->stale && hasChanged(*place);
    });
    QByteArray mark = placesMark();
    if (!changed && mark == mPlacesMark) {
        touchInstanceFiles();
        return;
    }
    bool followed = false;
    for (Place *place : places()) {
        switch (followFolder(*place)) {
        case FolderState::Kept:
            break;
        case FolderState::Followed:
            followed = true;
            break;
        case FolderState::Lost:
            place->leaving = QStringLiteral("its folder was removed or no longer serves");
            break;
        }
    }
    bool passing = false;
    bool tookUp = takeUpFolders(InstanceFiles::folders({}, InstanceFiles::Walk::Unnamed), passing);
    bool putBack = false;
    bool failed = false;
    QStringList unusable;
    for (Place *place : places()) {
        if (!place->leaving.isEmpty())
            continue;
        // Renamed or replaced since it was followed: looked at again on the next poll, never
        // its files put back in another folder at its old name.
        struct stat held {};
        if (::fstat(place->folderFd, &held) != 0 || !isFolderAt(held, place->folder)) {
            passing = true;
            continue;
        }
        place->stale = false;
        const bool lockThere = InstanceFiles::isFileAt(place->lockFd, place->lockPath);
        const bool channelThere = place->channel.isAt(place->channelPath);
        if (lockThere && channelThere)
            continue;
        if ((!lockThere && !replaceLockFile(*place))
            || (!channelThere && !replaceChannel(*place))) {
            if (!mKeepFailed)
                Log::warning(QStringLiteral("The instance's files at %1 cannot be put back")
                                 .arg(place->channelPath));
            failed = true;
            // Held without a channel, the folder would keep a later start waiting there.
            if (!channelThere && lockThere) {
                unusable << place->folder;
                place->leaving = QStringLiteral("its channel cannot be made there");
            }
            continue;
        }
        putBack = true;
    }
    mKeepFailed = failed;
    if (!unusable.isEmpty())
        tookUp = takeUpFolders(InstanceFiles::folders(unusable, InstanceFiles::Walk::Unnamed),
                               passing)
            || tookUp;
    const std::vector<Place *> now = places();
    const bool leaving = std::any_of(now.begin(), now.end(),
                                     [](const Place *place) { return !place->leaving.isEmpty(); });
    giveUpPlaces();
    if (putBack)
        Log::info(QStringLiteral("The instance's files were removed: they are back"));
    if (putBack || tookUp || followed)
        watchInstanceFiles();
    tellWhetherFound();
    // What is worth a look depends on what the owner holds now.
    if (tookUp || leaving || followed)
        mark = placesMark();
    // Looked at again on the next poll while a folder is refused for a moment.
    mPlacesMark = passing ? QByteArray("passing") : mark;
    touchInstanceFiles();
}

Application::FolderState Application::followFolder(Place &place)
{
    struct stat held {};
    const bool there = place.folderFd >= 0 && ::fstat(place.folderFd, &held) == 0
        && held.st_nlink > 0;
    if (!there) {
        // Removed: a folder made again at its name (with the rest of a cache) serves instead.
        rememberFolder(place);
        return InstanceFiles::serves(place.folder) ? FolderState::Kept : FolderState::Lost;
    }
    // Noted before it is judged: a change made meanwhile is seen on the next poll.
    place.folderState = folderStateOf(place.folderFd);
    if (!isFolderAt(held, place.folder)) {
        // Renamed: followed where a start still finds it, without reading the folder it lies in.
        const QString now = pathOf(place.folderFd);
        if (!now.isEmpty() && now != place.folder && InstanceFiles::serves(now)
            && isFolderAt(held, now)) {
            Log::info(QStringLiteral("The instance's folder %1 is now %2").arg(place.folder, now));
            mWatcher->removePaths({place.lockPath, place.channelPath});
            place.folder = now;
            place.lockPath = InstanceFiles::lockPath(now, mKey);
            place.channelPath = InstanceFiles::channelPath(now, mKey);
            return FolderState::Followed;
        }
        return FolderState::Lost;
    }
    return InstanceFiles::serves(place.folder) ? FolderState::Kept : FolderState::Lost;
}

QByteArray Application::placesMark()
{
    const std::vector<Place *> held = places();
    const auto holds = [&held](const std::function<bool(const QString &)> &kind) {
        return std::any_of(held.begin(), held.end(), [&](const Place *place) {
            return !place->stale && kind(place->folder);
        });
    };
    if (holds([](const QString &folder) { return folder == InstanceFiles::accountFolder(); }))
        return {};
    const QString named = InstanceFiles::temporaryFolder();
    return InstanceFiles::placesMark(
        !holds(&InstanceFiles::isMeetingPlace),
        !holds([&named](const QString &folder) { return folder == named; }));
}

void Application::touchInstanceFiles()
{
    if (mKept.hasExpired(kTouchMs)) {
        mKept.start();
        for (Place *place : places()) {
            ::futimens(place->lockFd, nullptr);
            place->channel.touch();
        }
    }
}

bool Application::takeUpFolders(const std::vector<InstanceFiles::Folder> &folders, bool &passing)
{
    bool tookUp = false;
    for (const InstanceFiles::Folder &found : folders) {
        const QString &folder = found.path;
        const std::vector<Place *> held = places();
        if (!found.taken || std::any_of(held.begin(), held.end(), [&](const Place *place) {
                return place->folder == folder && place->leaving.isEmpty();
            }))
            continue;
        auto place = std::make_unique<Place>();
        place->folder = folder;
        place->lockPath = InstanceFiles::lockPath(folder, mKey);
        place->channelPath = InstanceFiles::channelPath(folder, mKey);
        // Held for a moment by a start that looks for this owner, or refused: the next poll
        // tries again. A full disk is tried again once it has room.
        int refusal = 0;
        const Lock lock = tryLock(*place, refusal);
        if (lock != Lock::Taken) {
            dropLock(*place);
            if (lock == Lock::Held || (refusal != ENOSPC && refusal != EDQUOT))
                passing = true;
            continue;
        }
        {
            // A new file holds zeros, one left by an ended owner may say it ends: neither is a
            // message. A message waiting there is read at the poll.
            const InstanceChannel::Access access(place->channel);
            if (access.ok() && (access.data()[0] == '\0' || access.data()[0] == kEnding))
                access.data()[0] = kIdle;
        }
        Log::info(
            QStringLiteral("The instance now also lies in %1, usable since its start").arg(folder));
        mOtherPlaces.push_back(std::move(place));
        tookUp = true;
    }
    return tookUp;
}

void Application::giveUpPlaces()
{
    for (;;) {
        const auto other = std::find_if(
            mOtherPlaces.begin(), mOtherPlaces.end(),
            [](const auto &place) { return !place->leaving.isEmpty(); });
        // The owner's only folder stays held: without it a later start would run beside it.
        if (mOtherPlaces.empty() || (other == mOtherPlaces.end() && mPlace.leaving.isEmpty()))
            break;
        if (other == mOtherPlaces.end())
            swapPlaces(mPlace, *mOtherPlaces.front());
        const auto dropped = other != mOtherPlaces.end() ? other : mOtherPlaces.begin();
        Place &gone = **dropped;
        Log::warning(
            QStringLiteral("The instance no longer lies in %1: %2").arg(gone.folder, gone.leaving));
        // Written before its sender could know.
        if (!mEnding)
            takeMessage(gone.channel);
        mWatcher->removePaths({gone.lockPath, gone.channelPath});
        dropLock(gone);
        gone.channel.close();
        mOtherPlaces.erase(dropped);
    }
    // The only place left, kept though gone: its loss is known, and only a place that comes to
    // serve is looked for from now on.
    for (Place *place : places()) {
        if (!place->leaving.isEmpty()) {
            place->stale = true;
            place->leaving.clear();
        }
    }
}

void Application::swapPlaces(Place &one, Place &other)
{
    std::swap(one.folder, other.folder);
    std::swap(one.lockPath, other.lockPath);
    std::swap(one.channelPath, other.channelPath);
    std::swap(one.lockFd, other.lockFd);
    std::swap(one.lockHeld, other.lockHeld);
    std::swap(one.folderFd, other.folderFd);
    std::swap(one.folderState, other.folderState);
    std::swap(one.stale, other.stale);
    std::swap(one.leaving, other.leaving);
    one.channel.swap(other.channel);
}

bool Application::replaceLockFile(Place &place)
{
    const int fd = InstanceFiles::openOwnFile(place.lockPath, O_RDWR | O_CREAT);
    if (fd < 0)
        return false;
    // Held for a moment by a start that looks for this owner through the channel.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !InstanceFiles::isFileAt(fd, place.lockPath)) {
        ::close(fd);
        return false;
    }
    InstanceFiles::keepFile(fd);
    ::close(place.lockFd);
    place.lockFd = fd;
    return true;
}

bool Application::replaceChannel(Place &place)
{
    InstanceChannel channel;
    if (channel.claim(place.channelPath) != InstanceChannel::Claim::Taken)
        return false;
    bool copied = false;
    {
        // A message written before the file went is read from the new one; its sender, which
        // still has the old one, sees it taken.
        const InstanceChannel::Access from(place.channel);
        const InstanceChannel::Access to(channel);
        copied = from.ok() && to.ok();
        if (copied) {
            std::memcpy(to.data(), from.data(), size_t(kSegmentSize));
            from.data()[0] = kIdle;
            from.data()[1] = '\0';
        }
    }
    if (copied)
        place.channel.swap(channel);
    // The file no start finds any more, or the new one when it could not be filled.
    channel.close();
    return copied;
}

void Application::markEnding()
{
    if (mEnding || !mPollTimer || !mPlace.channel.isOwner())
        return;
    mEnding = true;
    mPollTimer->stop();
    // A message waiting now stays unread: its sender sees the '2' and takes this process's
    // place once it has gone.
    for (Place *place : places()) {
        const InstanceChannel::Access access(place->channel);
        if (access.ok())
            access.data()[0] = kEnding;
    }
}

} // namespace Base
