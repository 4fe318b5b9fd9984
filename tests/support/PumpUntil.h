#pragma once

#include <chrono>
#include <thread>

#include "platform/win/MessageLoop.h"
#include "tests/support/Patience.h"

namespace test {

// Pumps the loop until done() holds; false when the bound passed first. The
// short sleeps between pumps leave the fetch threads and the fake servers
// room to answer.
template <class Done>
bool PumpUntil(win::MessageLoop& loop, Done done,
               std::chrono::milliseconds bound = kPatience) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace test
