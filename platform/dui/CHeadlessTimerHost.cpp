#include "platform/dui/CHeadlessTimerHost.h"

#include <algorithm>

namespace DuiLib {

void CHeadlessTimerHost::StartTimer(unsigned nativeId, unsigned elapseMs) {
    // A zero period would fire forever within one Advance.
    unsigned elapse = std::max(1u, elapseMs);
    timers_[nativeId] = Timer{elapse, now_ + elapse};
}

void CHeadlessTimerHost::StopTimer(unsigned nativeId) { timers_.erase(nativeId); }

bool CHeadlessTimerHost::NextDue(unsigned& nativeId, uint64_t& due) const {
    bool found = false;
    for (const auto& [id, timer] : timers_) {
        if (!found || timer.due < due) {
            nativeId = id;
            due = timer.due;
            found = true;
        }
    }
    return found;
}

void CHeadlessTimerHost::Advance(uint64_t ms) {
    const uint64_t target = now_ + ms;
    unsigned nativeId = 0;
    uint64_t due = 0;
    while (NextDue(nativeId, due) && due <= target) {
        now_ = due;
        timers_[nativeId].due = due + timers_[nativeId].elapse;
        // The handler may stop or restart any timer, this one included.
        onTick_(nativeId);
    }
    now_ = target;
}

}  // namespace DuiLib
