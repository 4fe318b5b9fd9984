#pragma once

// Starting programs and a private X display for the tests that show windows
// on a real display. Header only, so only the test programs that show
// windows pull it in.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace test {

// The strings as exec and posix_spawn take them: pointers into them, ending
// with a null pointer. Valid while the strings are.
inline std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the entries of overrides in place of its
// own; an empty value removes the entry.
inline std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (overrides.count(text.substr(0, text.find('='))) == 0) env.push_back(text);
    }
    for (const auto& [name, value] : overrides) {
        if (!value.empty()) env.push_back(name + "=" + value);
    }
    return env;
}

// Starts a program with extra environment entries; with passFd >= 0 that
// descriptor becomes the child's descriptor 3. -1 when it cannot start.
inline pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, int passFd = -1) {
    std::vector<char*> argv = NullTerminated(args);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp = NullTerminated(envStrings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

// The size of the screen every Xvfb of the tests has.
constexpr int kXvfbWidth = 640;
constexpr int kXvfbHeight = 480;

// Xvfb on a display number of its own choosing (-displayfd), so parallel
// test runs never collide; stopped by its pid. It never resets: by default
// the server starts over each time its last client leaves, and a program
// that connects meanwhile (the client under test, while the test polls the
// display with short-lived tools) is turned away.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = Spawn({"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0",
                      std::to_string(kXvfbWidth) + "x" + std::to_string(kXvfbHeight) + "x24", "-nolisten", "tcp"}, {}, fds[1]);
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char ch = 0;
        while (pid_ > 0 && poll(&wait, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when Xvfb did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs this test program again with only the tests of the filter, the
// child's environment extended by extraEnv; true when it exited with 0. The
// child leaves GTK's process-wide allocations to the exit.
inline bool RunSelf(const std::string& filter, std::vector<std::string> extraEnv) {
    extraEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
    const pid_t child = Spawn({"/proc/self/exe", "--gtest_filter=" + filter}, extraEnv);
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// RunSelf on the X display.
inline bool RunSelfOnDisplay(const std::string& display, const std::string& filter, std::vector<std::string> extraEnv) {
    extraEnv.push_back("DISPLAY=" + display);
    return RunSelf(filter, std::move(extraEnv));
}

// RunSelfOnDisplay on an Xvfb of its own, which is stopped again before
// this returns, so the caller reads what the child left with no display up.
inline ::testing::AssertionResult RunSelfOnXvfb(const std::string& filter, std::vector<std::string> extraEnv) {
    Xvfb xvfb;
    if (xvfb.display().empty()) return ::testing::AssertionFailure() << "Xvfb did not start";
    if (!RunSelfOnDisplay(xvfb.display(), filter, std::move(extraEnv))) {
        return ::testing::AssertionFailure() << "the child failed";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
