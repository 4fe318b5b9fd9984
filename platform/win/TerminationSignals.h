#pragma once

#include <functional>
#include <thread>

namespace win {

// While one exists, SIGTERM and SIGINT no longer end the process at once:
// each one calls onSignal on a thread of its own, which hands the request on
// (the message loop posts it to the UI thread), so the program can shut down
// in order. The signal handler only writes a byte to a pipe, the one thing a
// handler may safely do; the thread reads it. One at a time per process; the
// previous handlers come back when it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the signals could not be caught (another instance holds
    // them, or no pipe); they then keep their previous handling.
    bool ok() const { return watcher_.joinable(); }

private:
    void Watch();

    std::function<void()> onSignal_;
    int readFd_ = -1;
    int writeFd_ = -1;
    std::thread watcher_;
};

}  // namespace win
