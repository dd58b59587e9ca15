#pragma once

#include <QApplication>
#include <QLockFile>
#include <QSharedMemory>
#include <QString>
#include <QStringList>

#include <memory>

class QTimer;

namespace Base {

// The process's QApplication. Keeps the program to one running instance: the first
// instance owns a 1024-byte shared segment under the caller's key, and a later start writes
// its command line there and ends. Segment layout: byte 0 is '0' when idle, '2' once the
// owner's event loop has ended, and anything else when a message waits ('1' from this
// program); then the message in UTF-8, ended by a NUL when it fits. The owner proves it is
// alive with a lock file beside the key, so a segment left behind by a crashed owner is taken
// over instead of swallowing every later start. The owner keeps the lock until the work it
// left on Qt's global pool, which may write the settings, is done, and a later start meanwhile
// waits for it to go (up to EndingWaitMs) and then runs as the first instance: never two beside
// each other, and no command line handed to a process that will not read it. Work on the
// detached pool (Base::Dispatch::runDetached: a picture's decode, which writes nothing) does not
// hold it: finish ends the process without the rest of the teardown while such work runs.
// Everything here belongs to the GUI thread.
class Application : public QApplication
{
    Q_OBJECT
public:
    // Sets no names, version or icon; the start-up chain does.
    Application(int &argc, char **argv);
    // Ends as finish does, except that detached work still running is waited for (a program
    // that never called finish, such as a test, keeps its exit status); then shuts the log down
    // and gives up the segment and the owner lock.
    ~Application() override;

    // The end of a run whose event loop and teardown are over, once: marks the instance ending,
    // waits for the work on Qt's global pool while the owner lock is held, and closes the
    // detached pool. When detached work is still running, the teardown that would follow
    // (this object's, whose Qt tears down the platform's fonts; static objects', which unload
    // Qt's image plugins) would pull what it uses from under it: the log and the SDK's debug
    // log are written out, the segment and the lock given up, and the process ends here with
    // `status`, no destructor run. Otherwise returns, and the destructor does the rest.
    void finish(int status);

    [[nodiscard]] static Application *instance();
    // QCoreApplication's arguments() stays reachable beside the overload below.
    using QApplication::arguments;
    // All argc arguments, program path first, decoded from the local 8-bit encoding. Usable
    // before the application object exists.
    [[nodiscard]] static QStringList arguments(int &argc, char **argv);

    // Finds out whether another instance owns `key` and, when none does, becomes the owner
    // and starts polling for messages once a second, until the event loop ends. An owner
    // whose loop has ended is waited for, up to EndingWaitMs; one still there after that
    // counts as running. Runs once per object; later calls do nothing, whatever the key. When
    // no segment can be had, writes the debug message "Unable to create single instance."
    // and carries on as the only instance.
    void initializeSingleInstance(const QString &key, bool installMessageHandler);
    // True when another live instance owns the segment.
    [[nodiscard]] bool isRunning() const;
    // For a second instance: hands `message` to the owner, cut to the segment's 1023
    // message bytes. Returns isRunning(); writes nothing when that is false.
    bool sendMessage(const QString &message);

    // Largest message in bytes, without the state byte.
    static constexpr int MaximumMessageSize = 1023;
    // How long a later start waits for an owner whose event loop has ended.
    static constexpr int EndingWaitMs = 10000;

signals:
    // A message handed over by a later start. It is text from any process of the user, at
    // most 1023 bytes with invalid UTF-8 replaced: fit to raise the window, never a
    // command or a file to open.
    void messageAvailable(QString message);
    // The application became active again after its first activation.
    void dockIconClicked();

public slots:
    // Reads a waiting message and marks the segment idle in one locked step, then emits
    // messageAvailable outside the lock.
    void checkForMessage();

protected:
    bool event(QEvent *e) override;

private:
    // Hands over to the owner holding the lock or, when it is ending, waits for it to go and
    // takes its place. True when another instance runs.
    [[nodiscard]] bool joinOwner();
    [[nodiscard]] bool ownerIsEnding();
    [[nodiscard]] bool becomeOwner();
    void startPolling();
    // The owner's loop has ended: later starts wait for this process instead of handing over.
    void markEnding();
    // Waits for the global pool and closes the detached pool, once; true when detached work
    // still runs.
    [[nodiscard]] bool stopWork();
    [[noreturn]] void endNow(int status);
    void releaseInstance();

    bool mInitialized = false;
    bool mRunning = false;
    bool mWorkStopped = false;
    QSharedMemory mMemory;
    QTimer *mPollTimer = nullptr; // the owner's, a child of this object
    // Held by the first instance for its whole life; its holder's pid tells a live owner
    // from a crashed one.
    std::unique_ptr<QLockFile> mOwnerLock;
};

} // namespace Base
