#pragma once

#include <chrono>

namespace test {

// How long a test waits for what another thread or process does before it
// gives up. The suite runs under the sanitizers, many tests at once, often on
// a machine that is busy with other work; a wait ends as soon as its
// condition holds, so only a failing test ever waits this long.
constexpr int kPatienceMs = 30000;
constexpr std::chrono::milliseconds kPatience{kPatienceMs};

}  // namespace test
