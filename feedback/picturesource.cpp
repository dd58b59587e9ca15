#include "feedback/picturesource.h"

#include <ctime>

namespace Feedback {

namespace {

// One read of Qt's GIF reader; some 50 ms of its work at the most a byte can cost it.
constexpr qint64 checkedBytes = 4096;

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
    mUnchecked = 0;
    mSpent = false;
}

qint64 PictureSource::readData(char *data, qint64 maxSize)
{
    mUnchecked += maxSize;
    if (!mSpent && mUnchecked >= checkedBytes) {
        mUnchecked = 0;
        mSpent = threadProcessorSeconds() - mStarted > pictureDecodeSeconds;
    }
    if (mSpent)
        return -1;
    return QBuffer::readData(data, maxSize);
}

} // namespace Feedback
