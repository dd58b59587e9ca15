#pragma once

#include <QApplication>
#include <QLockFile>
#include <QSharedMemory>
#include <QString>
#include <QStringList>

#include <memory>

namespace Base {

// The process's QApplication. Keeps the program to one running instance: the first
// instance owns a 1024-byte shared segment under the caller's key, and a later start writes
// its command line there and ends. Segment layout: byte 0 is '0' when idle and anything
// else when a message waits ('1' from this program); then the message in UTF-8, ended by a
// NUL when it fits. The owner proves it is alive with a lock file beside the key, so a
// segment left behind by a crashed owner is taken over instead of swallowing every later
// start. Everything here belongs to the GUI thread.
class Application : public QApplication
{
    Q_OBJECT
public:
    // Sets no names, version or icon; the start-up chain does.
    Application(int &argc, char **argv);
    // Shuts the log down and gives up the segment and the owner lock.
    ~Application() override;

    [[nodiscard]] static Application *instance();
    // QCoreApplication's arguments() stays reachable beside the overload below.
    using QApplication::arguments;
    // All argc arguments, program path first, decoded from the local 8-bit encoding. Usable
    // before the application object exists.
    [[nodiscard]] static QStringList arguments(int &argc, char **argv);

    // Finds out whether another instance owns `key` and, when none does, becomes the owner
    // and starts polling for messages once a second. Runs once per object; later calls do
    // nothing, whatever the key. When no segment can be had, writes the debug message
    // "Unable to create single instance." and carries on as the only instance.
    void initializeSingleInstance(const QString &key, bool installMessageHandler);
    // True when another live instance owns the segment.
    [[nodiscard]] bool isRunning() const;
    // For a second instance: hands `message` to the owner, cut to the segment's 1023
    // message bytes. Returns isRunning(); writes nothing when that is false.
    bool sendMessage(const QString &message);

    // Largest message in bytes, without the state byte.
    static constexpr int MaximumMessageSize = 1023;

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
    [[nodiscard]] bool attachAsSecond();
    [[nodiscard]] bool becomeOwner();
    void startPolling();

    bool mInitialized = false;
    bool mRunning = false;
    QSharedMemory mMemory;
    // Held by the first instance for its whole life; its holder's pid tells a live owner
    // from a crashed one.
    std::unique_ptr<QLockFile> mOwnerLock;
};

} // namespace Base
