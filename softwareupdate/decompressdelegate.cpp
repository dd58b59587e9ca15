#include "softwareupdate/decompressdelegate.h"

#include "base/dispatch.h"
#include "softwareupdate/decompressevent.h"

#include <QCoreApplication>

namespace SoftwareUpdate {

DecompressDelegate::DecompressDelegate(QObject *manager, const std::atomic<bool> *cancelFlag,
                                       bool silent)
    : mManager(Base::Dispatch::Detail::ContextGuard::of(manager))
    , mCancelFlag(cancelFlag)
    , mSilent(silent)
{
}

DecompressDelegate::~DecompressDelegate() = default;

void DecompressDelegate::progress(double percent)
{
    if (mSilent || mCancelFlag->load())
        return;
    // Posting under the guard: the manager cannot go away between the test and the post.
    mManager->withContext([percent](QObject *manager) {
        QCoreApplication::postEvent(manager, DecompressEvent::progress(percent));
    });
}

bool DecompressDelegate::isCancelled()
{
    bool alive = false;
    mManager->withContext([&alive](QObject *) { alive = true; });
    return !alive || mCancelFlag->load();
}

void DecompressDelegate::error(const std::string &message)
{
    if (mCancelFlag->load())
        return;
    const QString text = QString::fromStdString(message);
    mManager->withContext([&text](QObject *manager) {
        QCoreApplication::postEvent(manager, DecompressEvent::failure(text));
    });
}

} // namespace SoftwareUpdate
