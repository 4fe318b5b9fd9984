#pragma once

#include <chrono>

namespace win {

// Where the message loop reads the time for its timers. The program uses the
// system's monotonic clock; tests drive timers with a ManualClock.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint Now() const = 0;

    // The steady clock of the system, shared by the whole process.
    static Clock& System();
};

}  // namespace win
