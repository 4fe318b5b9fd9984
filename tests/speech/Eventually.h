/*
 * Polling helper for speech tests: Eventually calls the condition every 5 ms until it holds, and
 * returns false once the deadline passes.
 */
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/Patience.h"

namespace speechtest {

// Polls condition until it holds; false after timeoutMs.
inline bool Eventually(const std::function<bool()>& condition, int timeoutMs = test::kPatienceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace speechtest
