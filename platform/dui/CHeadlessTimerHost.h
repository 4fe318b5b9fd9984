#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/dui/ITimerHost.h"

namespace DuiLib {

// Timers on a clock of their own that only moves when told to, so headless
// windows and their tests run timers without waiting.
class CHeadlessTimerHost : public ITimerHost {
public:
    using TickHandler = std::function<void(unsigned nativeId)>;

    explicit CHeadlessTimerHost(TickHandler onTick) : onTick_(std::move(onTick)) {}

    void StartTimer(unsigned nativeId, unsigned elapseMs) override;
    void StopTimer(unsigned nativeId) override;

    // Moves the clock forward, firing every tick that falls due on the way in
    // time order (a timer due several times fires several times).
    void Advance(uint64_t ms);
    uint64_t Now() const { return now_; }
    bool IsRunning(unsigned nativeId) const { return timers_.count(nativeId) != 0; }

private:
    struct Timer {
        unsigned elapse;
        uint64_t due;
    };
    bool NextDue(unsigned& nativeId, uint64_t& due) const;

    TickHandler onTick_;
    std::map<unsigned, Timer> timers_;
    uint64_t now_ = 0;
};

}  // namespace DuiLib
