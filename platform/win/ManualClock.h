#pragma once

#include <atomic>
#include <chrono>

#include "platform/win/Clock.h"

namespace win {

// A clock that stands still until told to move, for driving timers in tests
// without waiting for them.
class ManualClock final : public Clock {
public:
    ManualClock() = default;

    TimePoint Now() const override { return TimePoint(Duration(ticks_.load())); }
    void Advance(Duration step) { ticks_ += step.count(); }

private:
    // Far from the epoch, so that "now minus an interval" never goes negative.
    std::atomic<Duration::rep> ticks_{std::chrono::duration_cast<Duration>(std::chrono::hours(24)).count()};
};

}  // namespace win
