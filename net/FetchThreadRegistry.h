#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Knows every fetch thread while it runs. The threads themselves are detached
// (a request ends on its own), but shutdown must not release libcurl's global
// state or the singletons a callback reaches while one is still running, so
// it waits here first.
class FetchThreadRegistry {
public:
    // Never destroyed: a thread that outlives the bounded wait at exit still
    // finds its registry.
    static FetchThreadRegistry& Instance();

    // Runs body on a new detached thread counted until body has returned and
    // been destroyed. Throws std::system_error when no thread can be started.
    void Launch(std::function<void()> body);

    // Waits until no fetch thread runs or the bound has passed; true when none
    // runs. After false, libcurl's global state must be left in place.
    bool WaitForAll(std::chrono::milliseconds bound);

    int RunningCount() const;

private:
    FetchThreadRegistry() = default;
    void Finished();

    mutable std::mutex mutex_;
    std::condition_variable allDone_;
    int running_ = 0;
};
