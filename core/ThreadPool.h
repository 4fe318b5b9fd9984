#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CThreadPoolTask;

// A fixed set of worker threads that run queued tasks in the order they were
// added, each task on one worker. Create starts the workers, Destroy stops the
// tasks and ends the workers; the same pool can be created again afterwards.
//
// A thread cannot be killed safely, so a worker whose task ignores Stop past
// the stop wait is left to finish on its own: it keeps the queue it came from
// alive and touches nothing of the pool after Destroy returns. Tasks added as
// shared pointers also stay alive until their worker lets go of them.
class ThreadPool {
public:
    static constexpr int kDefaultStopWaitMs = 2000;

    explicit ThreadPool(int stopWaitMs = kDefaultStopWaitMs);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Starts threadCount workers (fewer when some cannot start). False for a
    // count below 1, on a pool that is already created, or when no worker
    // started.
    bool Create(int threadCount);
    // Queues a task. False (and the task is not touched) when the pool is not
    // created or is being destroyed.
    bool AddTask(CThreadPoolTask* task);
    bool AddTask(std::shared_ptr<CThreadPoolTask> task);
    // Waiting tasks are released without running, running ones get Stop and
    // are released by their worker when Run returns. Waits at most the stop
    // wait for the workers. Does nothing on a pool that is not created.
    void Destroy();

    bool IsCreated() const;
    int WorkerCount() const;

private:
    struct WorkQueue;
    static void WorkerThread(std::shared_ptr<WorkQueue> queue);
    bool Enqueue(CThreadPoolTask* task, std::shared_ptr<CThreadPoolTask> keepAlive);
    std::shared_ptr<WorkQueue> CurrentQueue() const;
    void EndWorkers(bool allExited);

    const int stopWaitMs_;
    mutable std::mutex threadsLock_;
    std::vector<std::thread> threads_;
    std::shared_ptr<WorkQueue> queue_;  // null while not created
};
