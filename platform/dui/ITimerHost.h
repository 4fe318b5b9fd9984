#pragma once

namespace DuiLib {

// Where a paint manager's control timers get their ticks: the UI thread's
// message queue on a real window, a test clock on a headless one. The paint
// manager hands out one native id per (control, id) pair and calls
// CPaintManagerUI::OnHostTimer(nativeId) for each tick.
class ITimerHost {
public:
    virtual ~ITimerHost() = default;
    // Starts, or restarts with a new period, a periodic timer.
    virtual void StartTimer(unsigned nativeId, unsigned elapseMs) = 0;
    virtual void StopTimer(unsigned nativeId) = 0;
};

}  // namespace DuiLib
