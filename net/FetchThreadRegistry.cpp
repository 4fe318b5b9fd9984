#include "net/FetchThreadRegistry.h"

#include <thread>

FetchThreadRegistry& FetchThreadRegistry::Instance() {
    static FetchThreadRegistry* const instance = new FetchThreadRegistry();
    return *instance;
}

void FetchThreadRegistry::Launch(std::function<void()> body) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    try {
        std::thread([this, body = std::move(body)]() mutable {
            body();
            body = nullptr;  // whatever it holds goes before the thread counts as done
            Finished();
        }).detach();
    } catch (...) {
        Finished();
        throw;
    }
}

bool FetchThreadRegistry::WaitForAll(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return allDone_.wait_for(lock, bound, [this] { return running_ == 0; });
}

int FetchThreadRegistry::RunningCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void FetchThreadRegistry::Finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    allDone_.notify_all();
}
