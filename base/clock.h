#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace Base {

// A monotonic millisecond clock. Timing code takes one so that tests can drive time.
// now() may be called from any thread.
class Clock
{
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual qint64 now() const = 0;

    // The process-wide steady clock.
    [[nodiscard]] static std::shared_ptr<const Clock> steady();
};

// A clock that moves only when told to; for tests.
class ManualClock : public Clock
{
public:
    [[nodiscard]] qint64 now() const override { return mNow.load(); }
    void advance(qint64 milliseconds) { mNow.fetch_add(milliseconds); }

private:
    std::atomic<qint64> mNow{0};
};

} // namespace Base
