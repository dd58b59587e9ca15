#pragma once

#include "softwareupdate/extract/extract_delegate.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace Base::Dispatch::Detail {
class ContextGuard;
}

namespace SoftwareUpdate {

// Turns an extraction's reports into DecompressEvents that the update manager receives in its
// own thread, in the order they were made, through Base::Dispatch. Made for one extraction and
// used on its thread; the manager may be destroyed meanwhile, which the delegate sees safely
// from that thread. Once the manager is gone or its cancel flag is set, nothing more is sent
// and the extraction is told to stop.
class DecompressDelegate final : public vantel::archive::ExtractDelegate
{
public:
    // `manager` must be alive at this call. `cancelFlag` is only read and must outlive the
    // delegate. With `silent`, progress is not sent; failures still are.
    DecompressDelegate(QObject *manager, const std::atomic<bool> *cancelFlag, bool silent);
    ~DecompressDelegate();
    DecompressDelegate(const DecompressDelegate &) = delete;
    DecompressDelegate &operator=(const DecompressDelegate &) = delete;

    void progress(double percent) override;
    bool isCancelled() override;
    void error(const std::string &message) override;

private:
    std::shared_ptr<Base::Dispatch::Detail::ContextGuard> mManager;
    // Deliver an event to the manager in its thread, made there from what the report carries.
    std::function<void(double)> mSendProgress;
    std::function<void(QString)> mSendFailure;
    const std::atomic<bool> *mCancelFlag;
    bool mSilent;
};

// The two front ends report the same way.
using LzmaDecompressDelegate = DecompressDelegate;
using ZipDecompressDelegate = DecompressDelegate;

} // namespace SoftwareUpdate
