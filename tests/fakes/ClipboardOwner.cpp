/*
 * Runs the clipboard-owner program with posix_spawn, its stdout sent into a pipe read without
 * blocking. Owns polls that output for a leading "owned" line until the child exits; the
 * destructor sends SIGTERM and waits for the child.
 */
#include "tests/fakes/ClipboardOwner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "tests/support/Patience.h"

extern char** environ;

namespace fakes {

ClipboardOwner::ClipboardOwner(std::optional<std::string> text, std::chrono::milliseconds delay) {
    int fds[2];
    // On failure pid_ and output_ stay -1, so Owns returns false and the destructor does nothing.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {CLIPBOARD_OWNER_EXECUTABLE, "--delay", std::to_string(delay.count()),
                                     text ? *text : "--no-text"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so reads see end of file once the child is gone.
    close(fds[1]);
    output_ = fds[0];
    // Non-blocking, so Output takes only what is there and returns.
    fcntl(output_, F_SETFL, O_NONBLOCK);
}

ClipboardOwner::~ClipboardOwner() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
}

bool ClipboardOwner::Owns() {
    if (pid_ <= 0) return false;
    // A prefix test: rfind at position 0 matches only output starting with "owned\n".
    const auto owned = [this] { return Output().rfind("owned\n", 0) == 0; };
    // The wait also ends when the child exits, and owned is checked again so an exit alone is not
    // success.
    return test::WaitFor([&] { return owned() || Exited(); }) && owned();
}

bool ClipboardOwner::Exited() {
    if (pid_ <= 0) return true;
    // Reaps without blocking; pid_ becomes -1 so the destructor sends no signal.
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
}

const std::string& ClipboardOwner::Output() {
    char buffer[512];
    ssize_t got = 0;
    while (output_ >= 0 && (got = read(output_, buffer, sizeof buffer)) > 0) printed_.append(buffer, static_cast<size_t>(got));
    return printed_;
}

}  // namespace fakes
