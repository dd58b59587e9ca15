#pragma once

#include "base/reachabilityprobe.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

namespace Base {

struct NetworkReachabilitySettings
{
    // Tried in order until one answers; none at all means unreachable.
    QStringList addresses;
    // Pause after a round that found the network, and after one that did not.
    std::chrono::milliseconds reachableDelay{60000};
    std::chrono::milliseconds unreachableDelay{10000};
    // A check that has not answered by then counts as failed; its late answer is ignored.
    std::chrono::milliseconds checkTimeout{30000};
};

// Whether the Internet can be reached: a round of checks of the configured addresses, one
// after the other until one answers, repeated after a pause that depends on the last
// answer. reachable is true until a round says otherwise. Rounds never block: checks run
// in the probe and their answers come back through the event loop, so checkNow and
// destruction return at once and no signal follows destruction. Everything but reachable()
// belongs to the object's thread.
class NetworkReachability : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool reachable READ reachable NOTIFY reachableChanged)
public:
    ~NetworkReachability() override;

    // A new object that becomes the process's shared instance. A null probe fails every
    // check.
    [[nodiscard]] static QSharedPointer<NetworkReachability>
    create(std::shared_ptr<ReachabilityProbe> probe, NetworkReachabilitySettings settings);
    // The shared instance while a shared pointer to it exists, else null.
    [[nodiscard]] static NetworkReachability *instance();

    // Any thread.
    [[nodiscard]] virtual bool reachable() const;
    // Asks for one more round as soon as the running one, if any, has ended.
    Q_INVOKABLE virtual void checkNow();

signals:
    // After a round whose answer differs from the previous one; before reachableUpdated.
    void reachableChanged();
    // After every round.
    void reachableUpdated();

protected:
    NetworkReachability(std::shared_ptr<ReachabilityProbe> probe,
                        NetworkReachabilitySettings settings);

private:
    void startRound();
    void checkNextAddress();
    void finishCheck(quint64 check, bool answered);
    void finishRound(bool reachable);

    // Immutable after construction.
    const std::shared_ptr<ReachabilityProbe> mProbe;
    const NetworkReachabilitySettings mSettings;

    std::atomic<bool> mReachable{true};
    QTimer mNextRound;
    QTimer mCheckTimeout;
    bool mRoundRunning = false;
    int mRequestedRounds = 0;
    int mAddressIndex = -1;
    // Identifies the check in flight, so that a late or second answer is dropped.
    quint64 mCheck = 0;
    bool mCheckPending = false;
};

} // namespace Base
