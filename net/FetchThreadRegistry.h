#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Knows every fetch thread while it runs. Nobody waits for a request of its
// own (it ends on its own), but shutdown must not release libcurl's global
// state or the singletons a callback reaches while one is still running, so
// it waits here first. A thread whose body has returned still runs the
// thread-exit cleanup of the libraries it used (OpenSSL's per-thread state);
// the registry joins it, so that cleanup is over before the wait returns.
class FetchThreadRegistry {
public:
    // Never destroyed: a thread that outlives the bounded wait at exit still
    // finds its registry.
    static FetchThreadRegistry& Instance();

    // Runs body on a new thread counted until body has returned and been
    // destroyed. Throws std::system_error when no thread can be started.
    void Launch(std::function<void()> body);

    // Waits until no fetch thread runs or the bound has passed, and joins the
    // threads that have ended; true when none runs. After false, libcurl's
    // global state must be left in place.
    bool WaitForAll(std::chrono::milliseconds bound);

    int RunningCount() const;

private:
    FetchThreadRegistry() = default;
    void Finished();
    // Joins the threads whose body has returned.
    void JoinEnded();

    mutable std::mutex mutex_;
    std::condition_variable allDone_;
    int running_ = 0;
    std::map<std::thread::id, std::thread> threads_;  // started, not joined yet
    std::vector<std::thread::id> ended_;               // their body has returned
};
