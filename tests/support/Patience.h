#pragma once

#include <chrono>
#include <thread>

namespace test {

// How long a test waits for what another thread or process does before it
// gives up. The suite runs under the sanitizers, many tests at once, often on
// a machine that is busy with other work; a wait ends as soon as its
// condition holds, so only a failing test ever waits this long.
constexpr int kPatienceMs = 30000;
constexpr std::chrono::milliseconds kPatience{kPatienceMs};

// Polls done until it holds or the timeout passes; false on the timeout.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds timeout = kPatience,
             std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace test
