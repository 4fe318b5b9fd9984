#include "core/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <system_error>

#include "core/ThreadPoolTask.h"
#include "platform/base/Event.h"

using platform::Event;

namespace {

struct TaskEntry {
    CThreadPoolTask* task = nullptr;
    std::shared_ptr<CThreadPoolTask> keepAlive;  // empty for tasks added by pointer
};

}  // namespace

// Everything the workers touch. Each worker holds its own reference, so a
// worker that outlives Destroy still finds its queue in place.
struct ThreadPool::WorkQueue {
    std::mutex tasksLock;
    std::deque<TaskEntry> tasks;
    // The counting semaphore of added tasks: the count lives here and the
    // automatic event wakes one waiting worker at a time.
    int wakeups = 0;
    bool exiting = false;
    Event wake{Event::Reset::kAutomatic};
    Event exit{Event::Reset::kManual};
    Event allExited{Event::Reset::kAutomatic};
    std::atomic<int> runningThreads{0};

    // Under tasksLock. Takes one wake-up; true when there was one.
    bool TakeWakeup() {
        if (wakeups == 0) {
            return false;
        }
        --wakeups;
        if (wakeups > 0) {
            wake.Set();  // several adds may have merged into one signal
        }
        return true;
    }
};

ThreadPool::ThreadPool(int stopWaitMs) : stopWaitMs_(stopWaitMs) {}

ThreadPool::~ThreadPool() { Destroy(); }

bool ThreadPool::Create(int threadCount) {
    if (threadCount <= 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(threadsLock_);
    if (queue_) {
        return false;
    }
    auto queue = std::make_shared<WorkQueue>();
    for (int i = 0; i < threadCount; ++i) {
        // Counted before the start so that an early exit of one worker cannot
        // make the count reach 0 while others have yet to begin.
        queue->runningThreads.fetch_add(1);
        try {
            threads_.emplace_back(&ThreadPool::WorkerThread, queue);
        } catch (const std::system_error&) {
            queue->runningThreads.fetch_sub(1);  // the pool works with the others
        }
    }
    if (threads_.empty()) {
        return false;
    }
    queue_ = std::move(queue);
    return true;
}

std::shared_ptr<ThreadPool::WorkQueue> ThreadPool::CurrentQueue() const {
    std::lock_guard<std::mutex> lock(threadsLock_);
    return queue_;
}

bool ThreadPool::IsCreated() const { return CurrentQueue() != nullptr; }

int ThreadPool::WorkerCount() const {
    std::lock_guard<std::mutex> lock(threadsLock_);
    return static_cast<int>(threads_.size());
}

bool ThreadPool::AddTask(CThreadPoolTask* task) { return Enqueue(task, nullptr); }

bool ThreadPool::AddTask(std::shared_ptr<CThreadPoolTask> task) {
    CThreadPoolTask* raw = task.get();
    return Enqueue(raw, std::move(task));
}

bool ThreadPool::Enqueue(CThreadPoolTask* task, std::shared_ptr<CThreadPoolTask> keepAlive) {
    const std::shared_ptr<WorkQueue> queue = CurrentQueue();
    if (!queue || task == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(queue->tasksLock);
        if (queue->exiting) {
            return false;
        }
        queue->tasks.push_back(TaskEntry{task, std::move(keepAlive)});
        ++queue->wakeups;
    }
    queue->wake.Set();
    return true;
}

void ThreadPool::WorkerThread(std::shared_ptr<WorkQueue> queue) {
    // The exit event comes first, so it wins when both are raised.
    const std::vector<Event*> waitFor{&queue->exit, &queue->wake};
    while (Event::WaitAny(waitFor) != 0) {
        TaskEntry entry;
        {
            std::lock_guard<std::mutex> lock(queue->tasksLock);
            if (!queue->TakeWakeup()) {
                continue;
            }
            auto waiting = std::find_if(queue->tasks.begin(), queue->tasks.end(),
                                        [](const TaskEntry& e) { return e.task && !e.task->IsRunning(); });
            if (waiting == queue->tasks.end()) {
                continue;
            }
            entry = *waiting;  // our own reference keeps a shared task alive while it runs
            entry.task->SetRunning(true);
        }
        entry.task->Run();
        std::lock_guard<std::mutex> lock(queue->tasksLock);
        auto self = std::find_if(queue->tasks.begin(), queue->tasks.end(),
                                 [&](const TaskEntry& e) { return e.task == entry.task; });
        if (self != queue->tasks.end()) {
            queue->tasks.erase(self);
        }
        entry.task->SetRunning(false);
    }
    if (queue->runningThreads.fetch_sub(1) == 1) {
        queue->allExited.Set();
    }
}

void ThreadPool::Destroy() {
    const std::shared_ptr<WorkQueue> queue = CurrentQueue();
    if (!queue) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(queue->tasksLock);
        queue->exiting = true;
        for (auto it = queue->tasks.rbegin(); it != queue->tasks.rend();) {
            CThreadPoolTask* task = it->task;
            if (task && task->IsRunning()) {
                task->Stop();
                ++it;
                continue;
            }
            TaskEntry released = *it;
            it = std::make_reverse_iterator(queue->tasks.erase(std::next(it).base()));
            if (released.task) {
                released.task->OnRelease();
            }
        }
    }
    queue->exit.Set();
    EndWorkers(queue->allExited.Wait(stopWaitMs_));
    std::lock_guard<std::mutex> lock(queue->tasksLock);
    queue->tasks.clear();
}

void ThreadPool::EndWorkers(bool allExited) {
    std::lock_guard<std::mutex> lock(threadsLock_);
    for (std::thread& worker : threads_) {
        if (allExited) {
            worker.join();
        } else {
            // Still inside a task that ignored Stop; it ends by itself and
            // only touches the queue, which it keeps alive.
            worker.detach();
        }
    }
    threads_.clear();
    queue_.reset();
}
