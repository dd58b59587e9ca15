/*
 * Polls whether the network answers. A round tries the configured addresses through the probe one
 * at a time, stops at the first that answers, and stores the result in an atomic flag. The
 * mNextRound timer starts rounds and mCheckTimeout fails a slow check. startRound,
 * checkNextAddress and finishCheck chain into one another until finishRound arms the next round
 * and emits.
 */
#include "base/networkreachability.h"

#include "base/dispatch.h"
#include "base/log.h"
#include "util/make_shared_helper.h"

#include <QWeakPointer>

#include <exception>

namespace Base {

namespace {

// Owned by the start-up chain's shared pointer; GUI thread.
QWeakPointer<NetworkReachability> sharedInstance;

} // namespace

NetworkReachability::NetworkReachability(std::shared_ptr<ReachabilityProbe> probe,
                                         NetworkReachabilitySettings settings)
    : mProbe(std::move(probe))
    , mSettings(std::move(settings))
{
    mNextRound.setSingleShot(true);
    connect(&mNextRound, &QTimer::timeout, this, &NetworkReachability::startRound);
    mCheckTimeout.setSingleShot(true);
    // Reads mCheck when the timer fires, so it always names the current check; mCheckPending keeps
    // it from acting once that check has ended.
    connect(&mCheckTimeout, &QTimer::timeout, this, [this] { finishCheck(mCheck, false); });
    // The first round waits one reachable delay, since mReachable already starts true.
    mNextRound.start(mSettings.reachableDelay);
}

NetworkReachability::~NetworkReachability() = default;

QSharedPointer<NetworkReachability>
NetworkReachability::create(std::shared_ptr<ReachabilityProbe> probe,
                            NetworkReachabilitySettings settings)
{
    QSharedPointer<NetworkReachability> object =
        QSharedPointer<vantel::MakeSharedHelper<NetworkReachability>>::create(std::move(probe),
                                                                              std::move(settings));
    sharedInstance = object;
    return object;
}

NetworkReachability *NetworkReachability::instance()
{
    // The temporary strong reference ends here; the pointer stays valid only while some other
    // QSharedPointer keeps the object.
    return sharedInstance.toStrongRef().data();
}

bool NetworkReachability::reachable() const
{
    return mReachable.load();
}

void NetworkReachability::checkNow()
{
    // Counted, not flagged: two calls while idle give two back-to-back rounds, the first taking
    // one request in startRound and finishRound starting the second at once.
    ++mRequestedRounds;
    if (!mRoundRunning)
        mNextRound.start(0);
}

void NetworkReachability::startRound()
{
    if (mRoundRunning)
        return;
    if (mRequestedRounds > 0)
        --mRequestedRounds;
    mRoundRunning = true;
    // Set to -1 so the first check lands on address 0; with no addresses the round ends
    // unreachable at once.
    mAddressIndex = -1;
    checkNextAddress();
}

void NetworkReachability::checkNextAddress()
{
    ++mAddressIndex;
    if (mAddressIndex >= mSettings.addresses.size()) {
        finishRound(false);
        return;
    }
    const quint64 check = ++mCheck;
    mCheckPending = true;
    mCheckTimeout.start(mSettings.checkTimeout);
    // The answer comes back through the event loop, and not at all once this is gone.
    auto done = Dispatch::executableInContextThread(
        this, [this, check](bool answered) { finishCheck(check, answered); });
    if (!mProbe) {
        done(false);
        return;
    }
    // A probe that throws counts as a failed check of that address, and the round moves on.
    try {
        mProbe->check(mSettings.addresses.at(mAddressIndex), done);
    } catch (const std::exception &e) {
        Log::warning(QStringLiteral("Reachability check of %1 failed: %2")
                         .arg(mSettings.addresses.at(mAddressIndex), QString::fromUtf8(e.what())));
        done(false);
    } catch (...) {
        Log::warning(QStringLiteral("Reachability check of %1 failed")
                         .arg(mSettings.addresses.at(mAddressIndex)));
        done(false);
    }
}

void NetworkReachability::finishCheck(quint64 check, bool answered)
{
    // Reached both from an answer and from mCheckTimeout; whichever comes first ends the check.
    if (!mCheckPending || check != mCheck)
        return;
    mCheckPending = false;
    mCheckTimeout.stop();
    // One answering address is enough; the round ends unreachable only when every address fails.
    if (answered)
        finishRound(true);
    else
        checkNextAddress();
}

void NetworkReachability::finishRound(bool reachable)
{
    mRoundRunning = false;
    const bool changed = reachable != mReachable.exchange(reachable);
    // The next round is armed before the signals, so a slot that calls checkNow finds no round
    // running and restarts the timer at zero.
    if (mRequestedRounds > 0)
        mNextRound.start(0);
    else
        mNextRound.start(reachable ? mSettings.reachableDelay : mSettings.unreachableDelay);
    if (changed)
        emit reachableChanged();
    emit reachableUpdated();
}

} // namespace Base
