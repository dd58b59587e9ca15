/*
 * Builds the two kinds of DecompressEvent on the heap for the caller to own; progress truncates
 * the percentage, so 42.7 becomes 42, and a failure always carries completeness 0.
 */
#include "softwareupdate/decompressevent.h"

namespace SoftwareUpdate {

DecompressEvent::DecompressEvent(bool isProgress, int completeness, const QString &message)
    : QEvent(EventType)
    , mIsProgress(isProgress)
    , mCompleteness(completeness)
    , mMessage(message)
{
}

DecompressEvent *DecompressEvent::progress(double percent)
{
    return new DecompressEvent(true, static_cast<int>(percent), QString());
}

DecompressEvent *DecompressEvent::failure(const QString &message)
{
    return new DecompressEvent(false, 0, message);
}

} // namespace SoftwareUpdate
