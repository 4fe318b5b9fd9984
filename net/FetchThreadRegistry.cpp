#include "net/FetchThreadRegistry.h"

#include <utility>

FetchThreadRegistry& FetchThreadRegistry::Instance() {
    static FetchThreadRegistry* const instance = new FetchThreadRegistry();
    return *instance;
}

void FetchThreadRegistry::Launch(std::function<void()> body) {
    // Threads of earlier requests are reaped here, so a long session does
    // not keep every one of them until shutdown.
    JoinEnded();
    // The lock is held while the thread starts, so it is in threads_ before
    // its body can end and report.
    std::lock_guard<std::mutex> lock(mutex_);
    std::thread thread([this, body = std::move(body)]() mutable {
        body();
        body = nullptr;  // whatever it holds goes before the thread counts as done
        Finished();
    });
    ++running_;
    const std::thread::id id = thread.get_id();
    threads_.emplace(id, std::move(thread));
}

bool FetchThreadRegistry::WaitForAll(std::chrono::milliseconds bound) {
    bool none;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        none = allDone_.wait_for(lock, bound, [this] { return running_ == 0; });
    }
    JoinEnded();
    return none;
}

int FetchThreadRegistry::RunningCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void FetchThreadRegistry::Finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    ended_.push_back(std::this_thread::get_id());
    allDone_.notify_all();
}

void FetchThreadRegistry::JoinEnded() {
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::thread::id& id : ended_) {
            auto found = threads_.find(id);
            if (found == threads_.end()) continue;
            ended.push_back(std::move(found->second));
            threads_.erase(found);
        }
        ended_.clear();
    }
    // Their body has returned, so each join waits only for the thread's exit.
    for (std::thread& thread : ended) {
        thread.join();
    }
}
