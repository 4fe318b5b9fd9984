/*
 * Turns SIGTERM and SIGINT into calls on a thread of its own through a self-pipe: the handler
 * writes one byte and a watcher thread, blocked on the read end, calls onSignal once per byte.
 * Only one instance can claim the global write end. The destructor restores the saved handlers,
 * clears that slot and sends a stop byte that ends the watcher before the pipe closes.
 */
#include "platform/win/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace win {
namespace {

const int kSignals[] = {SIGTERM, SIGINT};
constexpr char kSignalByte = 's';
constexpr char kStopByte = 'q';

// The pipe's write end for the handler; -1 while nobody catches.
std::atomic<int> g_writeFd{-1};
struct sigaction g_previous[2];

void OnSignal(int) {
    // errno is saved and restored because the handler's write may change it under the code it
    // interrupted.
    const int savedErrno = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        // A full pipe already holds a wake-up; the byte may be dropped.
        const ssize_t written = write(fd, &kSignalByte, 1);
        static_cast<void>(written);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // Non-blocking, so the handler never stalls on a full pipe.
    fcntl(writeFd_, F_SETFL, O_NONBLOCK);
    int expected = -1;
    // When another instance holds the slot, no handlers are installed and no thread starts, so
    // ok() is false; the pipe is still closed by the destructor.
    if (!g_writeFd.compare_exchange_strong(expected, writeFd_)) return;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
    watcher_ = std::thread([this] { Watch(); });
}

TerminationSignals::~TerminationSignals() {
    if (watcher_.joinable()) {
        for (size_t i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
        // Handlers are restored and the slot cleared first, so later signals no longer write to
        // this pipe.
        g_writeFd.store(-1);
        const ssize_t written = write(writeFd_, &kStopByte, 1);
        static_cast<void>(written);
        watcher_.join();
    }
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
}

void TerminationSignals::Watch() {
    char byte = 0;
    while (true) {
        const ssize_t got = read(readFd_, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        // Each other byte counts as one signal; end of file or a read error also ends the watcher.
        if (got <= 0 || byte == kStopByte) return;
        onSignal_();
    }
}

}  // namespace win
