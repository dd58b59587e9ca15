/*
 * Implements Clock::steady: one shared clock reading std::chrono::steady_clock, cut to whole
 * milliseconds.
 */
#include "base/clock.h"

#include <chrono>

namespace Base {

namespace {

class SteadyClock : public Clock
{
public:
    qint64 now() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

std::shared_ptr<const Clock> Clock::steady()
{
    // Made once, on the first call; every caller shares it.
    static const auto clock = std::make_shared<const SteadyClock>();
    return clock;
}

} // namespace Base
