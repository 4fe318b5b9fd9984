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

// Pumps the loop until done() holds, for as long as progress() keeps moving:
// false only once `patience` went by with neither. For work whose length is
// the machine's speed times a large count, where any fixed bound would take a
// slow machine for a stalled peer.
template <class Done, class Progress>
bool PumpWhileProgressing(win::MessageLoop& loop, Done done, Progress progress,
                          std::chrono::milliseconds patience = kPatience) {
    auto seen = progress();
    auto end = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        const auto current = progress();
        if (current != seen) {
            seen = current;
            end = now + patience;
        } else if (now > end) {
            return false;
        }
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace test
