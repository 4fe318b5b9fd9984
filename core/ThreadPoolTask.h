#pragma once

#include <atomic>

// Base of a task that a ThreadPool runs on one of its workers. The pool never
// deletes a task: it calls OnRelease when it lets go of it, after Run returned
// or at once for a task that never ran.
class CThreadPoolTask {
public:
    virtual ~CThreadPoolTask() = default;

    // True while a worker runs the task.
    virtual bool IsRunning() const;
    // Clearing the flag hands the task back: OnRelease follows.
    virtual void SetRunning(bool running);
    // The task's work; the result is not used by the pool.
    virtual int Run() { return 0; }
    // Asks a running task to finish soon; called from another thread.
    virtual int Stop() { return 0; }
    virtual void OnRelease() {}

private:
    std::atomic<bool> running_{false};
};
