/*
 * Checks the pool's scheduling and lifecycle with a probe task that blocks in Run until its finish
 * event is set and counts every Run, Stop and OnRelease call the pool makes. Each test queues
 * probes, waits on their started or released events, then checks the counts after Destroy. The
 * cases are: tasks queued past the worker count wait for a free worker; many tasks each run once;
 * a pool that is not created refuses tasks; Destroy releases queued tasks and stops running ones;
 * and a task that ignores Stop stays with its worker after the pool is gone.
 */
#include "core/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/ThreadPoolTask.h"
#include "platform/base/Event.h"
#include "tests/support/Patience.h"

using platform::Event;

namespace {

// A ceiling for events that should fire: a passing wait returns as soon as the event is set, so
// only a failing test pays the full time.
constexpr int kLongWaitMs = test::kPatienceMs;  // only reached when something is broken

// A task that runs until it is let go (or, when it obeys, until Stop), and
// records what the pool did with it.
class ProbeTask : public CThreadPoolTask {
public:
    // With obeysStop false, Stop only counts the call, and Run keeps waiting until finish is set
    // from outside or the long wait runs out.
    explicit ProbeTask(bool obeysStop = true) : obeysStop_(obeysStop) {}

    // Returns 0 once finish is set, or after kLongWaitMs if nothing sets it, so a broken test
    // cannot hold a worker forever.
    int Run() override {
        runs.fetch_add(1);
        started.Set();
        finish.Wait(kLongWaitMs);
        return 0;
    }
    int Stop() override {
        stops.fetch_add(1);
        if (obeysStop_) {
            finish.Set();
        }
        return 0;
    }
    // Counted so a test can check each task is released exactly once: by its worker after Run, or
    // by Destroy for a task that never ran.
    void OnRelease() override {
        releases.fetch_add(1);
        released.Set();
    }

    // Manual-reset events stay set once signalled, so a test may wait after the fact, and finish
    // may be set before the task is even queued.
    Event started{Event::Reset::kManual};
    Event finish{Event::Reset::kManual};
    Event released{Event::Reset::kManual};
    // Atomic because worker threads update these while the test thread reads them.
    std::atomic<int> runs{0};
    std::atomic<int> stops{0};
    std::atomic<int> releases{0};

private:
    const bool obeysStop_;
};

}  // namespace

// Two workers, three tasks: the third stays queued until a worker frees up.
TEST(ThreadPool, MoreTasksThanWorkersWaitForAFreeWorker) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(2));
    ProbeTask first, second, third;
    ASSERT_TRUE(pool.AddTask(&first));
    ASSERT_TRUE(pool.AddTask(&second));
    ASSERT_TRUE(pool.AddTask(&third));

    ASSERT_TRUE(first.started.Wait(kLongWaitMs));
    ASSERT_TRUE(second.started.Wait(kLongWaitMs));
    // A short wait is enough here, since it only has to show the third has not started yet.
    EXPECT_FALSE(third.started.Wait(50));

    first.finish.Set();
    // Waiting for the release rather than just setting finish makes sure the worker is done with
    // first before the third is expected.
    ASSERT_TRUE(first.released.Wait(kLongWaitMs));
    // The freed worker takes the queued task by itself.
    ASSERT_TRUE(third.started.Wait(kLongWaitMs));  // no further add needed

    second.finish.Set();
    third.finish.Set();
    ASSERT_TRUE(second.released.Wait(kLongWaitMs));
    ASSERT_TRUE(third.released.Wait(kLongWaitMs));
    pool.Destroy();
    for (ProbeTask* task : {&first, &second, &third}) {
        EXPECT_EQ(task->runs.load(), 1);
        EXPECT_EQ(task->releases.load(), 1);
        // No task was stopped, because each had returned from Run before Destroy.
        EXPECT_EQ(task->stops.load(), 0);
    }
}

TEST(ThreadPool, ManyTasksEachRunAndAreReleasedOnce) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(4));
    std::vector<std::unique_ptr<ProbeTask>> tasks;
    for (int i = 0; i < 200; ++i) {
        tasks.push_back(std::make_unique<ProbeTask>());
        // finish is set before queuing, so each Run returns at once and 200 tasks pass through 4
        // workers quickly.
        tasks.back()->finish.Set();
        ASSERT_TRUE(pool.AddTask(tasks.back().get()));
    }
    for (auto& task : tasks) {
        ASSERT_TRUE(task->released.Wait(kLongWaitMs));
    }
    pool.Destroy();
    for (auto& task : tasks) {
        EXPECT_EQ(task->runs.load(), 1);
        EXPECT_EQ(task->releases.load(), 1);
    }
}

TEST(ThreadPool, PoolThatIsNotCreatedRefusesTasksAndDestroyDoesNothing) {
    ThreadPool pool;
    ProbeTask task;
    // Create refuses zero and negative worker counts.
    EXPECT_FALSE(pool.Create(0));
    EXPECT_FALSE(pool.Create(-3));
    EXPECT_FALSE(pool.IsCreated());
    EXPECT_FALSE(pool.AddTask(&task));
    pool.Destroy();

    ASSERT_TRUE(pool.Create(1));
    // A second Create on a created pool fails and leaves the worker count at 1.
    EXPECT_FALSE(pool.Create(1));  // already created
    EXPECT_EQ(pool.WorkerCount(), 1);
    pool.Destroy();
    // A repeated Destroy is allowed and leaves the pool not created.
    pool.Destroy();
    EXPECT_FALSE(pool.IsCreated());
    EXPECT_FALSE(pool.AddTask(&task));
    // A refused AddTask does not release the task.
    EXPECT_EQ(task.releases.load(), 0);
}

// With one worker blocked in running, waiting stays queued, so Destroy meets one task of each
// kind.
TEST(ThreadPool, DestroyReleasesWaitingTasksAndStopsRunningOnes) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    ProbeTask running, waiting;
    ASSERT_TRUE(pool.AddTask(&running));
    ASSERT_TRUE(running.started.Wait(kLongWaitMs));
    ASSERT_TRUE(pool.AddTask(&waiting));

    pool.Destroy();

    EXPECT_EQ(waiting.runs.load(), 0);
    EXPECT_EQ(waiting.releases.load(), 1);
    EXPECT_EQ(waiting.stops.load(), 0);
    EXPECT_EQ(running.stops.load(), 1);
    EXPECT_EQ(running.runs.load(), 1);
    EXPECT_EQ(running.releases.load(), 1);  // by its worker, once Run returned
}

// Passed as a shared_ptr, so use_count shows how long the pool's side still holds the task.
TEST(ThreadPool, TaskThatIgnoresStopOutlivesThePoolSafely) {
    auto stubborn = std::make_shared<ProbeTask>(/*obeysStop=*/false);
    {
        // stopWaitMs of 50 bounds how long Destroy waits for a stopped task that does not return.
        ThreadPool pool(/*stopWaitMs=*/50);
        ASSERT_TRUE(pool.Create(1));
        ASSERT_TRUE(pool.AddTask(stubborn));
        ASSERT_TRUE(stubborn->started.Wait(kLongWaitMs));
        pool.Destroy();
        EXPECT_EQ(stubborn->stops.load(), 1);
        EXPECT_EQ(stubborn->releases.load(), 0);

        // The same pool serves the next session while the old worker lingers.
        ProbeTask next;
        next.finish.Set();
        // The pool can be created again after Destroy even while the old worker is still inside
        // Run.
        ASSERT_TRUE(pool.Create(1));
        ASSERT_TRUE(pool.AddTask(&next));
        ASSERT_TRUE(next.released.Wait(kLongWaitMs));
    }
    // The pool is gone; the lingering worker still holds the task and its
    // queue, and releases the task once Run returns.
    stubborn->finish.Set();
    ASSERT_TRUE(stubborn->released.Wait(kLongWaitMs));
    EXPECT_EQ(stubborn->releases.load(), 1);
    // Polls up to 500 times 10 ms for the lingering worker to drop its copies after the release,
    // leaving only this test's reference.
    for (int i = 0; i < 500 && stubborn.use_count() > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(stubborn.use_count(), 1);
}
