#pragma once

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace platform {

// A signal one thread raises and others wait for, in the two shapes the
// program's threads are written around: an automatic-reset event releases
// one wait and clears itself; a manual-reset event stays raised until Reset.
// WaitAny waits for the first of several events, the lowest index winning when
// more than one is raised.
class Event {
public:
    enum class Reset { kAutomatic, kManual };
    static constexpr int kTimeout = -1;
    static constexpr int kInfinite = -1;

    explicit Event(Reset reset = Reset::kAutomatic, bool signalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void ResetSignal();
    bool IsSet() const;

    // True when the event was (or became) raised within timeoutMs
    // (kInfinite waits for ever). An automatic-reset event is cleared by it.
    bool Wait(int timeoutMs = kInfinite);

    // Index of the raised event, or kTimeout.
    static int WaitAny(const std::vector<Event*>& events, int timeoutMs = kInfinite);

private:
    struct Waiter {
        std::mutex mutex;
        std::condition_variable wake;
        bool woken = false;
    };

    bool TryConsume();
    void AddWaiter(Waiter* waiter);
    void RemoveWaiter(Waiter* waiter);

    const Reset reset_;
    mutable std::mutex mutex_;
    bool signalled_;
    std::vector<Waiter*> waiters_;
};

}  // namespace platform
