#pragma once

#include <atomic>

namespace fakes {

// Holds back a fake server's answers until the test opens it, so that a test
// can act while it knows a request waits on the server (cancel it, close the
// window that sent it) however slow the machine is. A fixed delay would only
// make that likely. The test and the server share it (FakeRoute::gate).
class ReplyGate {
public:
    // Lets the held answers go, and every later one straight through.
    void Open();
    bool IsOpen() const;

    // The server's side: a request reached a route that carries the gate.
    // Counted once the request is recorded.
    void Arrive();
    // How many requests reached it, held or let through.
    int Arrivals() const;

private:
    std::atomic<bool> open_{false};
    std::atomic<int> arrivals_{0};
};

}  // namespace fakes
