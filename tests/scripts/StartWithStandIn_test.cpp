// scripts/start-with-stand-in, the part of ./scripts/run after the build, run
// as a person runs it: this build's stand-in service and client, on an Xvfb
// display, with a home folder of the test's own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/RunningCopy.h"
#include "platform/win/RemoteWindow.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

namespace {

using namespace std::chrono_literals;

// One run of a program in a process group of its own, its standard output
// and error into files. The whole group ends with the object, so a stand-in
// or client that a script started never outlives a test that gave up.
class GroupRun {
public:
    GroupRun(std::vector<std::string> args, std::vector<std::string> env, const std::string& out,
             const std::string& err) {
        std::vector<char*> argv = test::NullTerminated(args);
        std::vector<char*> envp = test::NullTerminated(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // A script that ended by itself waited for what it started; the group
    // is signalled only while its leader runs, so its number cannot have
    // passed to another process.
    ~GroupRun() {
        if (pid_ <= 0 || !Running()) return;
        kill(-pid_, SIGTERM);
        WaitForExit(10s);
        if (kill(-pid_, 0) == 0) kill(-pid_, SIGKILL);
        if (!ended_) waitpid(pid_, nullptr, 0);
    }
    GroupRun(const GroupRun&) = delete;
    GroupRun& operator=(const GroupRun&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit code once the program ended within the bound; nothing while it
    // runs or when a signal ended it.
    std::optional<int> WaitForExit(std::chrono::milliseconds bound = test::kPatience) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!ended_ && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (!ended_ || !WIFEXITED(status_)) return std::nullopt;
        return WEXITSTATUS(status_);
    }

    bool Running() {
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return !ended_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

bool Executable(const char* path) { return access(path, X_OK) == 0; }

class StartWithStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Executable(PARLANDO_EXECUTABLE) || !Executable(STAND_IN_EXECUTABLE)) {
            GTEST_SKIP() << "the client or the stand-in service is not built yet: " << PARLANDO_EXECUTABLE << ", "
                         << STAND_IN_EXECUTABLE;
        }
        ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
    }

    // A run of the script with the test's home folder on the test's display.
    // The client's toolkit keeps allocations to the exit that are not ours.
    std::unique_ptr<GroupRun> StartScript(const std::string& name) const {
        return std::make_unique<GroupRun>(
            std::vector<std::string>{START_WITH_STAND_IN, BUILD_FOLDER},
            test::EnvironmentWith({{"PARLANDO_STAND_IN_HOME", home_},
                                   {"DISPLAY", xvfb_.display()},
                                   {"WAYLAND_DISPLAY", ""},
                                   {"ASAN_OPTIONS", "detect_leaks=0"}}),
            dir_.File(name + ".out"), dir_.File(name + ".err"));
    }

    // The client with the folders the script gives it.
    std::unique_ptr<GroupRun> StartClient(const std::string& name, const std::string& argument) const {
        return std::make_unique<GroupRun>(
            std::vector<std::string>{PARLANDO_EXECUTABLE, argument},
            test::EnvironmentWith({{"XDG_DATA_HOME", home_ + "/data"},
                                   {"XDG_CONFIG_HOME", home_ + "/config"},
                                   {"XDG_RUNTIME_DIR", home_ + "/runtime"}}),
            dir_.File(name + ".out"), dir_.File(name + ".err"));
    }

    bool SigninWindowAnswers() const {
        return win::RemoteWindow::Find(kSigninWndClass, home_ + "/runtime/Orvanta Subtivox/").has_value();
    }

    // What the running client depends on: the stand-in's authority, the
    // configuration that names the stand-in's ports and the ready file the
    // stand-in wrote them to.
    std::map<std::string, std::string> StandInFiles() const {
        std::map<std::string, std::string> files;
        for (const char* name : {"stand-in-ca.pem", "data/Orvanta Subtivox/config", "ready"}) {
            files[name] = test::ReadWholeFile(home_ + "/" + name);
        }
        return files;
    }

    std::string Output(const std::string& name) const {
        return test::ReadWholeFile(dir_.File(name + ".out")) + test::ReadWholeFile(dir_.File(name + ".err"));
    }

    std::string Log() const { return test::ReadWholeFile(home_ + "/data/Orvanta Subtivox/voice_translate.log"); }

    test::TempDir dir_;
    std::string home_ = dir_.File("home");
    test::Xvfb xvfb_;
};

// A second start while the first copy runs brings that copy forward and
// leaves its stand-in, authority and configuration alone: a second stand-in
// would give the running client an authority file that no longer matches
// its stand-in, and every new connection of it would fail.
TEST_F(StartWithStandInTest, ASecondStartRaisesTheRunningCopyAndStartsNothing) {
    auto first = StartScript("first");
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(test::WaitFor([&] { return SigninWindowAnswers(); })) << Output("first");
    const std::map<std::string, std::string> before = StandInFiles();
    ASSERT_FALSE(before.at("ready").empty()) << Output("first");
    const auto readyWritten = std::filesystem::last_write_time(home_ + "/ready");

    auto second = StartScript("second");
    EXPECT_EQ(second->WaitForExit(), 0) << Output("second");
    const std::string said = test::ReadWholeFile(dir_.File("second.out"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("Orvanta Subtivox is already running with " + home_ + ":", 0), 0u) << said;

    EXPECT_TRUE(StandInFiles() == before) << "a second stand-in rewrote what the running client depends on";
    EXPECT_TRUE(std::filesystem::last_write_time(home_ + "/ready") == readyWritten) << "the ready file was rewritten";
    EXPECT_TRUE(test::WaitFor([&] {
        return Log().find("SigninWndClass to the front at another copy's request") != std::string::npos;
    })) << Log();
    EXPECT_TRUE(first->Running()) << Output("first");
    EXPECT_TRUE(SigninWindowAnswers());

    // The exit switch with the same folders ends the first copy, and the
    // first run with it.
    auto exit = StartClient("exit", "-exit:1");
    EXPECT_EQ(exit->WaitForExit(), 0) << Output("exit");
    EXPECT_EQ(first->WaitForExit(), 0) << Output("first");
}

}  // namespace
