#pragma once

#include <string>

#include "platform/win/UniqueFd.h"

namespace win {

// The program's single-instance mark (the named mutex "kemra_parlando" of a
// Windows build): an exclusive lock on the file of that name in the runtime
// folder. The copy that holds it keeps it until it ends; the system drops it
// when the process ends in any way, so a crashed copy never locks out the
// next start.
class SingleInstanceLock {
public:
    enum class State { kHeld, kHeldElsewhere, kFailed };

    // Tries once and does not wait. folder: where the lock file lives; empty
    // means GetRuntimeFolder().
    explicit SingleInstanceLock(const std::string& name, const std::string& folder = std::string());

    State state() const { return state_; }
    bool held() const { return state_ == State::kHeld; }
    bool heldElsewhere() const { return state_ == State::kHeldElsewhere; }

private:
    UniqueFd fd_;
    State state_ = State::kFailed;
};

}  // namespace win
