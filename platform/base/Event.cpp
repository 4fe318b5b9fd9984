#include "platform/base/Event.h"

#include <algorithm>

namespace platform {

Event::Event(Reset reset, bool signalled) : reset_(reset), signalled_(signalled) {}

Event::~Event() = default;

void Event::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    // Every waiter is woken, also for an automatic-reset event: they race for
    // the signal in TryConsume and the losers wait again.
    for (Waiter* waiter : waiters_) {
        {
            std::lock_guard<std::mutex> waiterLock(waiter->mutex);
            waiter->woken = true;
        }
        // Notified once its lock is free, so the woken thread does not block on
        // that lock straight away and need a second wake. The waiter lives on:
        // it leaves only through RemoveWaiter, which waits for our lock.
        waiter->wake.notify_one();
    }
}

void Event::ResetSignal() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

bool Event::Wait(int timeoutMs) { return WaitAny({this}, timeoutMs) == 0; }

bool Event::TryConsume() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!signalled_) {
        return false;
    }
    if (reset_ == Reset::kAutomatic) {
        signalled_ = false;
    }
    return true;
}

void Event::AddWaiter(Waiter* waiter) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiters_.push_back(waiter);
}

void Event::RemoveWaiter(Waiter* waiter) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
}

int Event::WaitAny(const std::vector<Event*>& events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

    Waiter waiter;
    for (Event* event : events) {
        event->AddWaiter(&waiter);
    }
    int result = kTimeout;
    for (;;) {
        auto raised = std::find_if(events.begin(), events.end(), [](Event* e) { return e->TryConsume(); });
        if (raised != events.end()) {
            result = static_cast<int>(raised - events.begin());
            break;
        }
        // A Set between the scan above and this wait is not lost: it marks the
        // waiter woken under the waiter's own lock.
        std::unique_lock<std::mutex> lock(waiter.mutex);
        if (timeoutMs == kInfinite) {
            waiter.wake.wait(lock, [&] { return waiter.woken; });
        } else if (!waiter.wake.wait_until(lock, deadline, [&] { return waiter.woken; })) {
            break;
        }
        waiter.woken = false;
    }
    for (Event* event : events) {
        event->RemoveWaiter(&waiter);
    }
    return result;
}

}  // namespace platform
