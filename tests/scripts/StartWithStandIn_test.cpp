// scripts/start-with-stand-in, the part of ./scripts/run after the build, run
// as a person runs it: this build's stand-in service and client, on an Xvfb
// display, with a home folder of the test's own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/RunningCopy.h"
#include "platform/win/RemoteWindow.h"
#include "platform/win/UniqueFd.h"
#include "tests/fakes/PulseServer.h"
#include "tests/support/DemoSignIn.h"
#include "tests/support/MissingTool.h"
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

    // Ends the program itself at once, as a kill of it alone does: what it
    // started lives on.
    void KillLeader() {
        if (Running()) kill(pid_, SIGKILL);
    }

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

// Counts the times one file was opened and closed again, from the object's
// making on. Any try of a lock on the file is one, while whoever holds the
// lock keeps the file open. Closes are counted, not opens: the system merges
// an open into the one before it when nothing came between.
class FileVisits {
public:
    explicit FileVisits(const std::string& file) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ && inotify_add_watch(fd_.get(), file.c_str(), IN_CLOSE) < 0) fd_.Reset();
    }

    bool watching() const { return static_cast<bool>(fd_); }

    int Count() {
        alignas(inotify_event) char events[4096];
        ssize_t length = 0;
        while ((length = read(fd_.get(), events, sizeof(events))) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if ((event->mask & IN_CLOSE) != 0) ++visits_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return visits_;
    }

private:
    win::UniqueFd fd_;
    int visits_ = 0;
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

    // A stand-in whose script was killed outright is in no process group
    // that the test still ends.
    void TearDown() override {
        for (const pid_t standIn : StandInsWithReadyFile(dir_.path() + "/")) kill(standIn, SIGKILL);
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

    // What every run of the client leaves in its runtime folder: the file of
    // its single-instance lock, which nobody holds once it ended.
    void LeaveTheLockFileOfAnEarlierRun() const {
        for (const std::string& folder : {home_, home_ + "/runtime", ClientFolder()}) {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
        }
        test::WriteWholeFile(ClientLockFile(), "");
    }

    bool WindowAnswers(const wchar_t* className) const {
        return win::RemoteWindow::Find(className, ClientFolder()).has_value();
    }
    bool SigninWindowAnswers() const { return WindowAnswers(kSigninWndClass); }

    // The process that holds the client's single-instance lock, as the
    // kernel's table of locks names it; 0 when nobody holds it. Trying the
    // lock instead would hold it for an instant. The table's device numbers
    // differ from stat's on some file systems: the holder of a lock on the
    // same inode number counts once it has this very file open.
    pid_t ClientHoldingItsLock() const {
        struct stat file {};
        if (stat(ClientLockFile().c_str(), &file) != 0) return 0;
        const std::string inode = ":" + std::to_string(file.st_ino);
        std::istringstream locks(test::ReadWholeFile("/proc/locks"));
        for (std::string line; std::getline(locks, line);) {
            std::istringstream fields(line);
            std::string number, type, mode, access, where;
            pid_t holder = 0;
            fields >> number >> type >> mode >> access >> holder >> where;
            const bool sameInode = where.size() > inode.size() &&
                                   where.compare(where.size() - inode.size(), inode.size(), inode) == 0;
            if (type == "FLOCK" && sameInode && HasOpen(holder, ClientLockFile())) return holder;
        }
        return 0;
    }

    static bool HasOpen(pid_t process, const std::string& file) {
        std::error_code listing;
        const std::filesystem::path fds = "/proc/" + std::to_string(process) + "/fd";
        for (std::filesystem::directory_iterator fd(fds, listing), end; !listing && fd != end; fd.increment(listing)) {
            std::error_code gone;
            if (std::filesystem::equivalent(fd->path(), file, gone)) return true;
        }
        return false;
    }

    // The stand-in services that write their ready file into this home.
    std::vector<pid_t> StandInsRunning() const { return StandInsWithReadyFile(home_ + "/ready" + '\0'); }

    // The stand-in services whose ready file's path starts with prefix.
    static std::vector<pid_t> StandInsWithReadyFile(const std::string& prefix) {
        const std::string mark = std::string("--ready-file") + '\0' + prefix;
        std::vector<pid_t> running;
        for (const auto& process : std::filesystem::directory_iterator("/proc")) {
            if (CommandLine(process.path()).find(mark) == std::string::npos) continue;
            running.push_back(std::atoi(process.path().filename().c_str()));
        }
        return running;
    }

    // Empty for a process that ended meanwhile, and for anything that is no
    // process.
    static std::string CommandLine(const std::filesystem::path& process) {
        const win::UniqueFd file(open((process / "cmdline").c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) return std::string();
        std::string commandLine;
        char chunk[4096];
        ssize_t length = 0;
        while ((length = read(file.get(), chunk, sizeof(chunk))) > 0) commandLine.append(chunk, length);
        return commandLine;
    }

    // Without xdotool nothing can be typed into the sign-in window.
    bool CanSignIn() const {
        if (test::ProgramOnPath("xdotool")) return true;
        test::MissingTool("xdotool", "the demo account cannot be typed into the sign-in window");
        return false;
    }

    // The demo account signs in through the running client's sign-in window,
    // typed as a person types it; it has signed in once the main window
    // answers, which needs the stand-in that the client was pointed at.
    ::testing::AssertionResult SignIn() const {
        if (!test::WaitFor([&] { return SigninWindowAnswers(); })) {
            return ::testing::AssertionFailure() << "no sign-in window";
        }
        const std::vector<std::string> search{"search", "--onlyvisible", "--pid",
                                              std::to_string(ClientHoldingItsLock())};
        std::string window;
        if (!test::WaitFor([&] { return !(window = Xdotool(search)).empty(); })) {
            return ::testing::AssertionFailure() << "the sign-in window is not on the display";
        }
        window = window.substr(0, window.find('\n'));
        test::TypeDemoSignIn([&](std::vector<std::string> args) { Xdotool(std::move(args)); }, window);
        if (!test::WaitFor([&] { return WindowAnswers(kMainDlgClass); })) {
            return ::testing::AssertionFailure() << "the main window did not open: " << Log();
        }
        return ::testing::AssertionSuccess();
    }

    // What xdotool printed, on the test's display.
    std::string Xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        const std::string printed = dir_.File("xdotool.out");
        test::RunProgram(args, printed);
        return test::ReadWholeFile(printed);
    }

    // The exit switch with the same folders ends the running client, and the
    // script that started it with it.
    void EndClientOf(GroupRun& script, const std::string& name) const {
        auto exit = StartClient("exit", "-exit:1");
        EXPECT_EQ(exit->WaitForExit(), 0) << Output("exit");
        EXPECT_EQ(script.WaitForExit(), 0) << Output(name);
    }

    // A start that found the client running: it ended with 0 after one line.
    void ExpectEndedAsASecondStart(GroupRun& script, const std::string& name) const {
        EXPECT_EQ(script.WaitForExit(), 0) << Output(name);
        const std::string said = test::ReadWholeFile(dir_.File(name + ".out"));
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("Orvanta Subtivox is already running with " + home_ + ":", 0), 0u) << said;
    }

    std::string ClientFolder() const { return home_ + "/runtime/Orvanta Subtivox/"; }
    std::string ClientLockFile() const { return ClientFolder() + "kemra_parlando"; }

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
    test::ScopedEnv display_{"DISPLAY", xvfb_.display()};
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
    ExpectEndedAsASecondStart(*second, "second");

    EXPECT_TRUE(StandInFiles() == before) << "a second stand-in rewrote what the running client depends on";
    EXPECT_TRUE(std::filesystem::last_write_time(home_ + "/ready") == readyWritten) << "the ready file was rewritten";
    EXPECT_TRUE(test::WaitFor([&] {
        return Log().find("SigninWndClass to the front at another copy's request") != std::string::npos;
    })) << Log();
    EXPECT_TRUE(first->Running()) << Output("first");
    EXPECT_TRUE(SigninWindowAnswers());

    EndClientOf(*first, "first");
}

// A launcher activated twice starts two scripts a moment apart, with the
// lock file of an earlier run in place. Whatever the moment, one of them
// starts the stand-in and the client, and the other finds that client and
// ends as a second start does. Nothing but a client opens the client's lock
// file: a start that tried the lock would hold it for an instant, and a
// client starting in that instant would take itself for a second copy; and
// two stand-ins would leave the client the ports or the authority of the one
// that stops.
TEST_F(StartWithStandInTest, TwoStartsAtOnceRunOneStandInAndOneClientThatSignsIn) {
    if (!CanSignIn()) return;
    for (const auto gap : {0ms, 50ms, 100ms, 150ms, 200ms}) {
        SCOPED_TRACE("the second start " + std::to_string(gap.count()) + " ms after the first");
        home_ = dir_.File("home-" + std::to_string(gap.count()));
        ASSERT_NO_FATAL_FAILURE(LeaveTheLockFileOfAnEarlierRun());
        FileVisits lockFileVisits(ClientLockFile());
        ASSERT_TRUE(lockFileVisits.watching());
        const std::string names[2] = {"a-" + std::to_string(gap.count()), "b-" + std::to_string(gap.count())};
        std::unique_ptr<GroupRun> starts[2];
        starts[0] = StartScript(names[0]);
        std::this_thread::sleep_for(gap);
        starts[1] = StartScript(names[1]);

        int ended = 0;
        ASSERT_TRUE(test::WaitFor([&] {
            for (ended = 0; ended < 2; ++ended) {
                if (!starts[ended]->Running()) return true;
            }
            return false;
        })) << "neither start ended";
        const int kept = 1 - ended;
        ExpectEndedAsASecondStart(*starts[ended], names[ended]);
        ASSERT_TRUE(SignIn()) << Output(names[kept]);
        EXPECT_TRUE(starts[kept]->Running()) << Output(names[kept]);
        EXPECT_EQ(StandInsRunning().size(), 1u);
        EXPECT_EQ(lockFileVisits.Count(), 1) << "the lock file had visitors besides the client that raised the other";
        EndClientOf(*starts[kept], names[kept]);
    }
}

// A killed client leaves its lock file behind, held by nobody, and its
// script stops the stand-in. A script killed outright leaves its stand-in
// running too, serving nobody once its client is gone. Either way the next
// start is a first start again, with one stand-in.
TEST_F(StartWithStandInTest, AStartAfterAKillStartsOneStandInAndTheClientSignsIn) {
    if (!CanSignIn()) return;
    for (const bool scriptKilledFirst : {false, true}) {
        SCOPED_TRACE(scriptKilledFirst ? "the script killed outright, then its client" : "the client killed");
        home_ = dir_.File(scriptKilledFirst ? "home-script-killed" : "home-client-killed");
        auto first = StartScript("first");
        ASSERT_TRUE(test::WaitFor([&] { return SigninWindowAnswers(); })) << Output("first");
        const pid_t client = ClientHoldingItsLock();
        ASSERT_GT(client, 0);
        if (scriptKilledFirst) first->KillLeader();
        ASSERT_EQ(kill(client, SIGKILL), 0);
        const std::optional<int> firstEnded = first->WaitForExit();
        if (!scriptKilledFirst) {
            EXPECT_EQ(firstEnded, 128 + SIGKILL) << Output("first");
        }
        ASSERT_TRUE(test::WaitFor([&] { return ClientHoldingItsLock() == 0; }));
        ASSERT_TRUE(std::filesystem::exists(ClientLockFile()));

        auto second = StartScript("second");
        EXPECT_TRUE(SignIn()) << Output("second");
        EXPECT_TRUE(test::WaitFor([&] { return StandInsRunning().size() == 1; })) << StandInsRunning().size();
        EndClientOf(*second, "second");
    }
}

// A script killed outright while its client runs leaves the client and the
// stand-in running, and its start lock free. The next start finds that
// client, brings it forward and ends as a second start does: the stand-in
// the client talks to, its authority and its configuration stay, so the
// client still signs in.
TEST_F(StartWithStandInTest, AStartAfterTheScriptWasKilledRaisesItsClientAndKeepsItsStandIn) {
    if (!CanSignIn()) return;
    auto first = StartScript("first");
    ASSERT_TRUE(test::WaitFor([&] { return SigninWindowAnswers(); })) << Output("first");
    const pid_t client = ClientHoldingItsLock();
    ASSERT_GT(client, 0);
    const std::vector<pid_t> standIns = StandInsRunning();
    ASSERT_EQ(standIns.size(), 1u);
    const std::map<std::string, std::string> before = StandInFiles();
    first->KillLeader();
    ASSERT_TRUE(test::WaitFor([&] { return !first->Running(); }));

    auto second = StartScript("second");
    ExpectEndedAsASecondStart(*second, "second");
    EXPECT_EQ(StandInsRunning(), standIns) << "the running client's stand-in was stopped, or another started";
    EXPECT_TRUE(StandInFiles() == before) << "what the running client depends on was rewritten";
    EXPECT_EQ(ClientHoldingItsLock(), client);
    EXPECT_TRUE(test::WaitFor([&] {
        return Log().find("SigninWndClass to the front at another copy's request") != std::string::npos;
    })) << Log();
    EXPECT_TRUE(SignIn());

    // No script waits for this client any more.
    auto exit = StartClient("exit", "-exit:1");
    EXPECT_EQ(exit->WaitForExit(), 0) << Output("exit");
    EXPECT_TRUE(test::WaitFor([&] { return ClientHoldingItsLock() == 0; }));
}

}  // namespace
