#pragma once

#include <QEvent>
#include <QString>

namespace SoftwareUpdate {

// What an extraction tells the update manager, sent to it in its own thread:
// progress in whole percent, or the failure that ended the extraction.
class DecompressEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 1);

    // 99.9 percent is 99: truncated toward zero.
    [[nodiscard]] static DecompressEvent *progress(double percent);
    [[nodiscard]] static DecompressEvent *failure(const QString &message);

    [[nodiscard]] bool isProgress() const { return mIsProgress; }
    // 0 in a failure.
    [[nodiscard]] int completeness() const { return mCompleteness; }
    // Empty in a progress report.
    [[nodiscard]] QString message() const { return mMessage; }

private:
    DecompressEvent(bool isProgress, int completeness, const QString &message);

    bool mIsProgress;
    int mCompleteness;
    QString mMessage;
};

} // namespace SoftwareUpdate
