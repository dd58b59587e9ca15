/*
 * Keeps a value inside a fixed range and times it across start/stop runs. applyValue records each
 * accepted value, recomputes the speed once the value has advanced far enough, and announces
 * completeness. The timer drives update, which publishes speed, elapsed time and remaining time.
 * start and stop fold each run's time into an accumulated total, which elapsedTime reads.
 */
#include "base/progress.h"

#include "base/dispatch.h"

#include <QThread>

namespace Base {

namespace {

// A value that has not moved for this long no longer has a speed.
constexpr qint64 stalledAfterMs = 20000;
// Share of the linear estimate in the remaining time; the rest comes from the speed.
constexpr double linearWeight = 0.7;
constexpr double bitsPerUnit = 8.0;

} // namespace

Progress::Progress(qint64 beginValue, qint64 endValue, int updateInterval, qint64 speedStep,
                   QObject *parent, std::shared_ptr<const Clock> clock)
    : QObject(parent)
    , mBeginValue(beginValue)
    , mEndValue(endValue)
    , mUpdateInterval(updateInterval)
    , mSpeedStep(speedStep)
    , mClock(std::move(clock))
    , mPostValue(Dispatch::executableInContextThread(this, [this](qint64 v) { applyValue(v); }))
    , mValue(beginValue)
    , mSpeedBaseValue(beginValue)
{
    connect(&mTimer, &QTimer::timeout, this, &Progress::update);
}

void Progress::setValue(qint64 value)
{
    if (QThread::currentThread() != thread())
        mPostValue(value);
    else
        applyValue(value);
}

void Progress::applyValue(qint64 value)
{
    if (value < mBeginValue || value > mEndValue)
        return;
    const qint64 now = elapsedTime();
    mValue = value;
    mLastValueTime = now;
    // Two values within one millisecond leave the speed to the next value.
    if (mRunning && value - mSpeedBaseValue >= mSpeedStep && now > mSpeedBaseTime) {
        // 1000 units in 500 ms give 1000 / 500 * 8 * 1000 = 16000. The base then moves here, so
        // the next speed covers only the following stretch.
        mSpeed = double(value - mSpeedBaseValue) / double(now - mSpeedBaseTime) * bitsPerUnit
                 * 1000.0;
        mSpeedBaseValue = value;
        mSpeedBaseTime = now;
    }
    emit completenessChanged(PropertyChangedSignalArgs(this, QStringLiteral("completeness"),
                                                       completeness()));
}

int Progress::completeness() const
{
    // An empty range would otherwise divide by zero.
    if (mEndValue == mBeginValue)
        return 0;
    // A range of 0 to 200 at value 50 gives 25; integer division truncates.
    return int((mValue - mBeginValue) * 100 / (mEndValue - mBeginValue));
}

double Progress::speed() const
{
    return mRunning && mSpeed > 0.0 ? mSpeed : 0.0;
}

qint64 Progress::elapsedTime() const
{
    return mAccumulatedTime + (mRunning ? mClock->now() - mRunStart : 0);
}

qint64 Progress::remainingTime() const
{
    const qint64 elapsed = elapsedTime();
    if (elapsed == 0 || mValue == mBeginValue)
        return -1;
    const double left = double(mEndValue - mValue);
    // Range 0 to 100, value 25 after 10000 ms: 75 units left at 400 ms per unit gives 30000.
    const double linear = left * double(elapsed) / double(mValue - mBeginValue);
    if (mSpeed <= 0.0)
        return qint64(linear);
    const double bySpeed = left * bitsPerUnit * 1000.0 / mSpeed;
    // Blends 70 percent of the linear estimate with 30 percent of the time the speed predicts.
    return qint64(linearWeight * linear + (1.0 - linearWeight) * bySpeed);
}

bool Progress::start()
{
    if (mRunning)
        return false;
    mSpeedBaseValue = mValue;
    // Read while still stopped, so elapsedTime returns only the accumulated time and the paused
    // gap stays out of the speed base.
    mSpeedBaseTime = mLastValueTime = elapsedTime();
    mRunStart = mClock->now();
    mTimer.start(mUpdateInterval);
    mRunning = true;
    return true;
}

bool Progress::stop()
{
    if (!mRunning)
        return false;
    // Taken before mRunning clears, so the current run is folded into the total.
    mAccumulatedTime = elapsedTime();
    mTimer.stop();
    mRunning = false;
    return true;
}

void Progress::reset()
{
    mValue = mBeginValue;
    mAccumulatedTime = 0;
    mSpeedBaseValue = mBeginValue;
    mSpeedBaseTime = 0;
    mLastValueTime = 0;
    mSpeed = 0.0;
    mTimer.stop();
    mRunning = false;
}

void Progress::update()
{
    const qint64 now = elapsedTime();
    // After 20 s without a new value the speed drops to 0.
    if (mRunning && now - mLastValueTime > stalledAfterMs)
        mSpeed = 0.0;
    emit speedChanged(PropertyChangedSignalArgs(this, QStringLiteral("speed"), speed()));
    emit elapsedTimeChanged(PropertyChangedSignalArgs(this, QStringLiteral("elapsedTime"), now));
    emit remainingTimeChanged(
        PropertyChangedSignalArgs(this, QStringLiteral("remainingTime"), remainingTime()));
}

} // namespace Base
