/*
 * Bridges an extraction's thread to the update manager's thread. Progress and failure reports
 * become calls that Base::Dispatch runs in the manager's thread, where sendToManager makes and
 * delivers each DecompressEvent synchronously. A ContextGuard taken at construction lets the
 * extracting thread learn whether the manager still exists. isCancelled combines that with the
 * shared cancel flag, and progress and error check the flag before sending anything.
 */
#include "softwareupdate/decompressdelegate.h"

#include "base/dispatch.h"
#include "softwareupdate/decompressevent.h"

#include <QCoreApplication>

#include <memory>

namespace SoftwareUpdate {

namespace {

void sendToManager(QObject *manager, DecompressEvent *event)
{
    // sendEvent does not take ownership of the event, so the unique_ptr deletes it once delivery
    // has returned.
    const std::unique_ptr<DecompressEvent> owned(event);
    QCoreApplication::sendEvent(manager, owned.get());
}

} // namespace

// The events are made in the manager's thread: one made here and posted would reach it past
// Qt's own lock, which ThreadSanitizer cannot see.
DecompressDelegate::DecompressDelegate(QObject *manager, const std::atomic<bool> *cancelFlag,
                                       bool silent)
    : mManager(Base::Dispatch::Detail::ContextGuard::of(manager))
    , mSendProgress(Base::Dispatch::executableInContextThread(
          manager,
          [manager](double percent) {
              sendToManager(manager, DecompressEvent::progress(percent));
          }))
    , mSendFailure(Base::Dispatch::executableInContextThread(
          manager,
          [manager](QString text) { sendToManager(manager, DecompressEvent::failure(text)); }))
    , mCancelFlag(cancelFlag)
    , mSilent(silent)
{ }

DecompressDelegate::~DecompressDelegate() = default;

void DecompressDelegate::progress(double percent)
{
    if (mSilent || mCancelFlag->load())
        return;
    mSendProgress(percent);
}

bool DecompressDelegate::isCancelled()
{
    bool alive = false;
    // alive becomes true only if withContext runs the callback, which this code takes to mean the
    // manager still exists.
    mManager->withContext([&alive](QObject *) { alive = true; });
    return !alive || mCancelFlag->load();
}

void DecompressDelegate::error(const std::string &message)
{
    if (mCancelFlag->load())
        return;
    mSendFailure(QString::fromStdString(message));
}

} // namespace SoftwareUpdate
