#include "feedback/picturesource.h"

#include <algorithm>
#include <cstring>

namespace Feedback {

namespace {

// One read of Qt's GIF reader; some 50 ms of its work at the most a byte can cost it. A byte
// at a time, even the wall clock would slow a run-length bitmap by half.
constexpr qint64 checkedBytes = 4096;
// The thread cannot have run for longer than the wall clock, read from the coarse clock, which
// costs a few nanoseconds where the thread's costs a system call.
constexpr qint64 lookPeriodNanoseconds = 10'000'000;

timespec coarseNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now;
}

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
    mBytes = bytes->constData();
    mSize = bytes->size();
    mStarted = -1;
    mLookedAt = coarseNow();
    mUnchecked = 0;
    mSpent = false;
}

void PictureSource::look()
{
    const timespec now = coarseNow();
    const qint64 passed = qint64(now.tv_sec - mLookedAt.tv_sec) * 1'000'000'000
        + (now.tv_nsec - mLookedAt.tv_nsec);
    if (passed < lookPeriodNanoseconds)
        return;
    mLookedAt = now;
    const double processor = threadProcessorSeconds();
    if (mStarted < 0)
        mStarted = processor;
    mSpent = processor - mStarted > pictureDecodeSeconds;
}

// QBuffer's own, without its calls: Qt's run-length bitmap reader asks for a byte at a time.
qint64 PictureSource::readData(char *data, qint64 maxSize)
{
    mUnchecked += maxSize;
    if (!mSpent && mUnchecked >= checkedBytes) {
        mUnchecked = 0;
        look();
    }
    if (mSpent)
        return -1;
    const qint64 at = pos();
    const qint64 length = std::min(maxSize, mSize - at);
    if (length <= 0)
        return 0;
    if (length == 1)
        *data = mBytes[at];
    else
        std::memcpy(data, mBytes + at, size_t(length));
    return length;
}

} // namespace Feedback
