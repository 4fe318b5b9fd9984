/*
 * Supplies the process-wide Clock, a function-local static that reads std::chrono::steady_clock.
 */
#include "platform/win/Clock.h"

namespace win {
namespace {

class SystemClock final : public Clock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Clock& Clock::System() {
    static SystemClock clock;
    return clock;
}

}  // namespace win
