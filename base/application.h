#pragma once

#include "base/instancefiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace Base {

// The process's QApplication. Keeps the program to one running instance per account: the
// first instance owns a 1024-byte channel under the caller's key, and a later start writes its
// command line there, waits until the owner has taken it, and ends. Channel layout: byte 0 is
// '0' when idle, '2' once the owner has decided to quit, and anything else when a message waits
// ('1' from this program); then the message in UTF-8, ended by a NUL when it fits. An owner
// taking a message marks the channel idle and clears the message's first byte, so that its
// sender can tell it was taken even when a '2' follows at once.
// Every piece lives in the account's own folders (InstanceFiles::folders: no other account can
// make, fill or replace anything there): in each, the owner's lock file, on which it holds a
// lock (flock), and a channel, a file mapped shared (InstanceChannel) on which it holds a mark.
// The owner holds every folder its start took, and on its poll each that serves since (a cache
// put right while it runs); a start looks in each of its own, every place a session of the
// account may have chosen: the first, chosen by the account alone whatever the session's
// environment, is where starts of two sessions meet, and where two starts at once settle which
// one owns. A start takes a few places at most, one of each kind, and only looks whether an owner
// holds the others (folders it cannot write, or more of its own in a temporary folder), taking
// and making nothing there. A start that took a lock in one folder and then finds the owner in
// another keeps none of what it took. The system lets
// the lock and the mark go when the process has gone, however it ends: files left behind by a
// crashed owner are taken over instead of swallowing every later start. A live owner is found
// by either: a start becomes the owner only with both. The owner puts back what a cleaner
// removed (as soon as it is told, at the latest on its poll), and marks its files sticky and
// touches them so that cleaners pass them by; a start that finds its lock held and its channel
// missing waits until it is back. No folder, or no lock or channel this start can have in any
// (still refused after a short while of passing states), means no owner: the start carries on
// as the only instance. A folder where no channel can be made whole (a full disk) does not
// serve: a start takes the next place, and an owner that cannot put its channel back there
// gives the folder up for the next place, as long as it holds another. So does an owner whose
// folder is removed or made unusable (its poll sees its open folder change), once it has taken
// up the place a start takes now; one renamed to another name where a start finds it is
// followed there. Room coming back where the account may meet is noticed on the poll, which
// never reads a folder the owner does not need to. Without a place that every session of the
// account finds, it says so in the log. A start whose message waits for an owner that is gone
// takes its place, or, where another start took it first, hands the message to that one.
//
// The end: the owner marks itself ending the moment the quit is decided (quit) and from then
// on reads no message; a message it did not take is left for its sender, which learns so from
// the '2'. A later start never hands its command line to an ending owner: it waits for it to
// go, however long, and then runs as the first instance with its own command line. Past
// EndingWaitMs it says so (waitingForEndingInstance) and the user may give up (giveUpWaiting).
// The owner keeps the lock until its process has gone: the lock goes with the process, after
// the work it left on Qt's global pool (which may write the settings) and the rest of its end.
// Work on the detached pool (Base::Dispatch::runDetached: a picture's decode, which writes
// nothing) does not hold the end: finish ends the process without the rest of the teardown
// while such work runs. Everything here belongs to the GUI thread.
class Application : public QApplication
{
    Q_OBJECT
public:
    // Sets no names, version or icon; the start-up chain does.
    Application(int &argc, char **argv);
    // Ends as finish does, except that detached work still running is waited for (a program
    // that never called finish, such as a test, keeps its exit status); then shuts the log down
    // and unmaps the channel. The owner lock and mark stay held until the process has gone.
    ~Application() override;

    // Ends the event loop as QCoreApplication::quit does, after marking this instance ending
    // and emitting quitDecided: every quit the application decides comes through here, so that
    // a later start from this moment waits for this process instead of handing it a command
    // line it will not read. Qt's own quit when the last window closes is caught too. Any
    // application object.
    static void quit();

    // The end of a run whose event loop and teardown are over, once: marks the instance ending,
    // waits for the work on Qt's global pool while the owner lock is held, and closes the
    // detached pool. When detached work is still running, the teardown that would follow
    // (this object's, whose Qt tears down the platform's fonts; static objects', which unload
    // Qt's image plugins) would pull what it uses from under it: the log and the SDK's debug
    // log are written out, the channel unmapped, and the process ends here with `status`, no
    // destructor run; its lock is taken over as a dead process's once it has gone. Otherwise
    // returns, and the destructor does the rest.
    void finish(int status);

    [[nodiscard]] static Application *instance();
    // QCoreApplication's arguments() stays reachable beside the overload below.
    using QApplication::arguments;
    // All argc arguments, program path first, decoded from the local 8-bit encoding. Usable
    // before the application object exists.
    [[nodiscard]] static QStringList arguments(int &argc, char **argv);

    // Finds out whether another instance owns `key` and, when none does, becomes the owner
    // and starts polling for messages once a second, until the quit is decided. An owner that
    // is ending is waited for until it has gone, and this start becomes the owner. Runs once
    // per object; later calls do nothing, whatever the key. When no owner lock or channel can be
    // had, there is no owner: writes the debug message "Unable to create single instance." and
    // carries on as the only instance.
    void initializeSingleInstance(const QString &key, bool installMessageHandler);
    // True when another instance owns the channel: one that runs, or one that is ending and
    // that the user gave up waiting for.
    [[nodiscard]] bool isRunning() const;
    // For a second instance: hands `message` to the owner, cut to the channel's 1023 message
    // bytes, and waits until the owner has taken it (it reads once a second). An owner that
    // decides to quit before it takes it is waited for as initializeSingleInstance does, and
    // this start becomes the owner: isRunning() is false from then on. An owner that neither
    // takes it nor ends within EndingWaitMs finds it there later. Returns isRunning(); writes
    // nothing when that is false, or when the user gave up waiting.
    bool sendMessage(const QString &message);

    // Largest message in bytes, without the state byte.
    static constexpr int MaximumMessageSize = 1023;
    // How long a later start waits for an ending owner before it tells the user so
    // (waitingForEndingInstance), and for a running owner to take its message before it leaves
    // the message there.
    static constexpr int EndingWaitMs = 10000;

signals:
    // A message handed over by a later start. It is text from any process of the user, at
    // most 1023 bytes with invalid UTF-8 replaced: fit to raise the window, never a
    // command or a file to open.
    void messageAvailable(QString message);
    // The application became active again after its first activation.
    void dockIconClicked();
    // Emitted from inside initializeSingleInstance or sendMessage when this start has waited
    // EndingWaitMs for an ending owner to go (once a wait): a notice may show. The wait goes on
    // and runs the events from then on, so that the notice can be seen and answered.
    void waitingForEndingInstance();
    // The quit is decided (quit, Qt's own last-window quit, at the latest aboutToQuit), emitted
    // at once, before the windows' teardown that ends the event loop: work that would hold the
    // end stops here. Comes again with each later decision; the first is logged.
    void quitDecided();

public slots:
    // Puts back the instance's files when they were removed, reads a waiting message and
    // marks the channel idle in one locked step, then emits messageAvailable outside the lock.
    void checkForMessage();
    // Ends a wait for an ending owner (the user does not want to wait): this start then ends
    // without a window, isRunning() being true.
    void giveUpWaiting();

protected:
    bool event(QEvent *e) override;

private:
    enum class Waiting { Owner, NewOwner, GaveUp };
    enum class Handing { Taken, OwnerEnding, OwnerGone, Moved };
    // Taken: this start holds the owner lock; Held: a live process of the account does;
    // Unusable: none can be had, so there is no owner to wait for.
    enum class Lock { Taken, Held, Unusable };
    // What became of a held folder: still at its name and serving, followed to the name it was
    // renamed to, or lost.
    enum class FolderState { Kept, Followed, Lost };

    // One of the account's folders that holds the instance.
    struct Place
    {
        QString folder;
        QString lockPath;
        QString channelPath;
        // Open on the lock file; held by the owner until its process has gone (never closed
        // then).
        int lockFd = -1;
        bool lockHeld = false;
        // Open on the folder while the lock is held, and what it was like when last looked at:
        // the poll sees it removed or made unusable without walking the account's folders.
        int folderFd = -1;
        qint64 folderState = -1;
        // Kept though its folder no longer serves, for want of any other: its loss is known.
        bool stale = false;
        // Why the owner gives it up on this look, empty while it keeps it.
        QString leaving;
        // The owner's channel there; for a later start, the owner's that it hands over to.
        InstanceChannel channel;
    };

    // Hands over to the owner holding the lock or, when it is ending, waits for it to go and
    // takes its place. True when another instance runs.
    [[nodiscard]] bool joinOwner();
    // Detached from the channel: waits until the owner that holds the lock has gone and takes
    // its place (Owner), until a channel of a live owner that is not ending is there (NewOwner,
    // attached to it: another start's, or the owner's put back) or until the user gives up
    // (GaveUp); sets mRunning to match.
    [[nodiscard]] Waiting waitForOwnerToGo();
    // Maps the channel at its path when a live owner serves it (kept when already mapped).
    [[nodiscard]] bool attachChannel();
    // Writes the message unless the owner is ending (false).
    [[nodiscard]] bool writeMessage(const QByteArray &bytes);
    // After `bytes` were written: Taken also when the owner neither took them nor ended within
    // EndingWaitMs (it finds them later), or when another start's message replaced them;
    // OwnerEnding when the owner decided to quit with them unread; OwnerGone when the owner
    // went without a word and this start owns the key now; Moved when the owner put back its
    // removed channel after they were written to the old one, where it reads no more.
    [[nodiscard]] Handing waitUntilTaken(const QByteArray &bytes);
    [[nodiscard]] char readState();
    // Whether the owner took the message `bytes` written to `channel`.
    [[nodiscard]] static bool wasTaken(InstanceChannel &channel, const QByteArray &bytes);
    // Takes the message `bytes` back from `channel` when it still waits there unread, so that
    // no later owner of that folder reads it after it went elsewhere.
    static void withdraw(InstanceChannel &channel, const QByteArray &bytes);
    // Takes the owner lock in every folder of the account, first to last (Taken: in one at
    // least, mPlace the first, the others in mOtherPlaces). Held as soon as a live owner
    // holds one: whatever this start took is given up, and mPlace names that folder.
    [[nodiscard]] Lock takeOwnerLock();
    // Looks whether a live owner holds `place`, taking and making nothing there: Held, else
    // Unusable.
    [[nodiscard]] static Lock lookIn(const Place &place);
    // Tries for the owner lock in `place` and then the channel's mark (Taken: both, the
    // channel mapped as its owner's), again for a short while when a file is being made or
    // removed or refused for a moment. Held when a live process holds either.
    [[nodiscard]] Lock takeLock(Place &place);
    // One try of takeLock: Unusable, with `refusal` set to the errno, when it cannot be had now.
    [[nodiscard]] static Lock tryLock(Place &place, int &refusal);
    // Taken or Unusable: this start is the first instance, polling its channel, or the only one.
    void runAsFirst(Lock lock);
    // Closes the lock files, which gives the locks up when held, and the other folders'
    // channels: for a start that could have no channel after all, or that stops watching an
    // owner.
    void dropOwnerLock();
    static void dropLock(Place &place);
    // mPlace, then the owner's other folders.
    [[nodiscard]] std::vector<Place *> places();
    [[nodiscard]] bool becomeOwner();
    // Reads a waiting message and marks the channel idle in one locked step, then emits
    // messageAvailable outside the lock.
    void takeMessage(InstanceChannel &channel);
    void startPolling();
    // The owner's part of the poll, and of a change to its files: the files back where they
    // were removed, touched hourly.
    void keepInstanceFiles();
    // The owner takes the lock and a channel in each of `folders` that a start takes and that it
    // does not hold yet (a cache put right, a runtime folder made since it started), so that a
    // start finds it in the first folder it looks in. True when it took one; `passing` set when
    // one was refused for a moment (not for a full disk).
    [[nodiscard]] bool takeUpFolders(const std::vector<InstanceFiles::Folder> &folders,
                                     bool &passing);
    // Where the held folder of `place` is now, looked at by its name and its open folder alone:
    // renamed to another name where a start still finds it, the place is moved there.
    [[nodiscard]] FolderState followFolder(Place &place);
    // Gives up the places marked leaving, for their reason, all but the last one held: mPlace is
    // then another, and one kept is marked stale. A message waiting in one is read first.
    void giveUpPlaces();
    // Opens the place's folder anew and notes what it is like now.
    static void rememberFolder(Place &place);
    // Whether the folder, the lock file or the channel of a held place changed since the owner
    // last looked.
    [[nodiscard]] static bool hasChanged(const Place &place);
    // Logs, when it changes, whether this first instance holds a place that every session of
    // the account finds: without one a start with another HOME, cache or temporary folder may
    // run beside it.
    void tellWhetherFound();
    // InstanceFiles::placesMark of the places worth a look for what the owner holds: none
    // while it holds the account's cache, /tmp and the runtime folders while it holds no place
    // that every session finds.
    [[nodiscard]] QByteArray placesMark();
    static void swapPlaces(Place &one, Place &other);
    void watchInstanceFiles();
    // Touched hourly.
    void touchInstanceFiles();
    [[nodiscard]] bool replaceLockFile(Place &place);
    [[nodiscard]] bool replaceChannel(Place &place);
    // The quit is decided: the instance is marked ending and quitDecided emitted.
    void decideQuit();
    // The poll stops and later starts wait for this process.
    void markEnding();
    // Waits for the global pool and closes the detached pool, once; true when detached work
    // still runs.
    bool stopWork(bool waitForDetachedWork);
    [[noreturn]] void endNow(int status);
    void releaseInstance();

    bool mInitialized = false;
    bool mRunning = false;
    bool mEnding = false;
    bool mQuitDecided = false;
    bool mGaveUp = false;
    bool mWorkStopped = false;
    QTimer *mPollTimer = nullptr; // the owner's, a child of this object
    QFileSystemWatcher *mWatcher = nullptr; // the owner's, a child of this object
    QString mKey;
    // The owner's first folder, or the one where a later start found the owner.
    Place mPlace;
    // The owner's other folders, each with its lock and a channel it polls: a start whose
    // session finds only one of them finds the owner there.
    std::vector<std::unique_ptr<Place>> mOtherPlaces;
    // Since the owner last touched its files.
    QElapsedTimer mKept;
    // InstanceFiles::placesMark when the owner last looked at every folder; empty while it holds
    // the account's cache.
    QByteArray mPlacesMark;
    bool mKeepFailed = false;
    // What tellWhetherFound last said.
    bool mFound = true;
};

} // namespace Base
