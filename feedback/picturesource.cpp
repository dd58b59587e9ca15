#include "feedback/picturesource.h"

#include <ctime>

namespace Feedback {

namespace {

// One read of Qt's GIF reader; some 50 ms of its work at the most a byte can cost it. A byte
// at a time, even the wall clock would slow a run-length bitmap by half.
constexpr qint64 checkedBytes = 4096;
// The thread's clock is a system call of some 2 us (a bitmap's rows took a third longer when
// it was read at each); the thread cannot have run for longer than the wall clock.
constexpr std::chrono::milliseconds checkPeriod(10);

} // namespace

double threadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void PictureSource::start(QByteArray *bytes)
{
    setBuffer(bytes);
    open(QIODevice::ReadOnly);
    mStarted = threadProcessorSeconds();
    mCheckedAt = std::chrono::steady_clock::now();
    mUnchecked = 0;
    mSpent = false;
}

qint64 PictureSource::readData(char *data, qint64 maxSize)
{
    mUnchecked += maxSize;
    if (!mSpent && mUnchecked >= checkedBytes) {
        mUnchecked = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - mCheckedAt >= checkPeriod) {
            mCheckedAt = now;
            mSpent = threadProcessorSeconds() - mStarted > pictureDecodeSeconds;
        }
    }
    if (mSpent)
        return -1;
    return QBuffer::readData(data, maxSize);
}

} // namespace Feedback
