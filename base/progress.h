#pragma once

#include "base/clock.h"
#include "base/propertychangedsignalargs.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace Base {

// Tracks a value running from beginValue to endValue and derives completeness, speed,
// elapsed and remaining time from it. While running, the time figures are republished
// every update interval.
//
// Threads: setValue may be called from any thread; a value from another thread is handed
// to the object's thread and applied there in call order, so every other member and every
// signal stays on the object's thread. The caller keeps the object alive during the call;
// values still on their way when the object is destroyed are dropped.
class Progress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qlonglong beginValue READ beginValue CONSTANT)
    Q_PROPERTY(qlonglong endValue READ endValue CONSTANT)
    Q_PROPERTY(qlonglong value READ value WRITE setValue)
    Q_PROPERTY(int completeness READ completeness NOTIFY completenessChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(qlonglong elapsedTime READ elapsedTime NOTIFY elapsedTimeChanged)
    Q_PROPERTY(qlonglong remainingTime READ remainingTime NOTIFY remainingTimeChanged)
public:
    // speedStep: the smallest advance after which the speed is computed anew.
    Progress(qint64 beginValue, qint64 endValue, int updateInterval, qint64 speedStep,
             QObject *parent = nullptr, std::shared_ptr<const Clock> clock = Clock::steady());

    [[nodiscard]] qint64 beginValue() const { return mBeginValue; }
    [[nodiscard]] qint64 endValue() const { return mEndValue; }
    [[nodiscard]] qint64 value() const { return mValue; }
    // Values outside [beginValue, endValue] are ignored.
    void setValue(qint64 value);

    // Percent, truncated.
    [[nodiscard]] int completeness() const;
    // Value units times 8 per second (bits per second for byte counts); 0 while stopped.
    [[nodiscard]] double speed() const;
    // Milliseconds over all runs.
    [[nodiscard]] qint64 elapsedTime() const;
    // Milliseconds; -1 while no time has elapsed or the value has not moved.
    [[nodiscard]] qint64 remainingTime() const;

    // False when already running.
    Q_INVOKABLE bool start();
    // False when not running. Keeps the elapsed time, so start resumes.
    Q_INVOKABLE bool stop();
    // Back to the begin value and no elapsed time, stopped; sends no signal.
    Q_INVOKABLE void reset();

signals:
    void completenessChanged(const Base::PropertyChangedSignalArgs &args);
    void speedChanged(const Base::PropertyChangedSignalArgs &args);
    void elapsedTimeChanged(const Base::PropertyChangedSignalArgs &args);
    void remainingTimeChanged(const Base::PropertyChangedSignalArgs &args);

public slots:
    void update();

private:
    void applyValue(qint64 value);

    // Immutable after construction.
    const qint64 mBeginValue;
    const qint64 mEndValue;
    const int mUpdateInterval;
    const qint64 mSpeedStep;
    const std::shared_ptr<const Clock> mClock;
    std::function<void(qint64)> mPostValue;

    // Object's thread only.
    qint64 mValue;
    bool mRunning = false;
    qint64 mRunStart = 0;
    qint64 mAccumulatedTime = 0;
    qint64 mSpeedBaseValue;
    qint64 mSpeedBaseTime = 0;
    qint64 mLastValueTime = 0;
    double mSpeed = 0.0;
    QTimer mTimer;
};

} // namespace Base
