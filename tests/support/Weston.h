#pragma once

// A Wayland compositor with no screen (weston's headless back end), for the
// tests of what the client does on a Wayland desktop. Header only, so only
// the test programs that show windows pull it in.

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/MissingTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

namespace test {

inline bool HasWeston() { return std::system("command -v weston >/dev/null 2>&1") == 0; }

// The tests that need weston.
class WestonTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasWeston()) MissingTool("weston", "the Wayland desktop cannot be tested");
    }
};

// weston on a socket of its own in a runtime folder of its own, so parallel
// test runs never meet; stopped by its pid.
class Weston {
public:
    Weston() {
        pid_ = Spawn({"weston", "--backend=headless-backend.so", "--socket=" + std::string(kSocket), "--no-config",
                      "--idle-time=0", "--log=" + runtime_.File("weston.log")},
                     {"XDG_RUNTIME_DIR=" + runtime_.path()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ > 0 && !Listening() && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ok_ = pid_ > 0 && Listening();
    }
    ~Weston() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    bool ok() const { return ok_; }
    // What a GTK program needs to show its windows here.
    std::vector<std::string> ClientEnvironment() const {
        return {"GDK_BACKEND=wayland", "WAYLAND_DISPLAY=" + std::string(kSocket), "XDG_RUNTIME_DIR=" + runtime_.path()};
    }

private:
    static constexpr const char* kSocket = "wayland-test";

    bool Listening() const {
        struct stat info {};
        return stat(runtime_.File(kSocket).c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    }

    TempDir runtime_;
    pid_t pid_ = -1;
    bool ok_ = false;
};

// RunSelf as a client of a weston of its own, which is stopped again before
// this returns.
inline ::testing::AssertionResult RunSelfOnWeston(const std::string& filter, std::vector<std::string> extraEnv) {
    Weston weston;
    if (!weston.ok()) return ::testing::AssertionFailure() << "weston did not start";
    for (const std::string& entry : weston.ClientEnvironment()) extraEnv.push_back(entry);
    if (!RunSelf(filter, std::move(extraEnv))) return ::testing::AssertionFailure() << "the child failed";
    return ::testing::AssertionSuccess();
}

}  // namespace test
