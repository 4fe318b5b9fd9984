// The client as its users run it: the real executable in child processes,
// with a private data, configuration and runtime folder, its windows on an
// Xvfb display and its web API the local fake.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/RemoteWindow.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/fakes/TestCertificates.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

namespace {

using namespace std::chrono_literals;

// How a child ended: its exit code (-1 shows as 255), or the signal that
// ended it; nothing when it was still running at the deadline.
struct Ending {
    std::optional<int> exitCode;
    std::optional<int> signal;
};

// One run of the client. The environment is this test's, with the entries of
// overrides replaced (an empty value removes the entry).
class ClientProcess {
public:
    ClientProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& overrides,
                  const std::string& workFolder, const std::string& outputFile) {
        std::vector<std::string> args{PARLANDO_EXECUTABLE};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env = test::EnvironmentWith(overrides);
        std::vector<char*> argv = test::NullTerminated(args);
        std::vector<char*> envp = test::NullTerminated(env);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ClientProcess() {
        if (pid_ <= 0 || ended_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    Ending WaitForEnd(std::chrono::seconds bound = 30s) {
        const auto end = std::chrono::steady_clock::now() + bound;
        int status = 0;
        while (!ended_ && std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                if (WIFEXITED(status)) ending_.exitCode = WEXITSTATUS(status);
                if (WIFSIGNALED(status)) ending_.signal = WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return ending_;
    }

    bool Running() {
        if (ended_) return false;
        return waitpid(pid_, nullptr, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    Ending ending_;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& folder : {data_, config_, runtime_, work_}) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((data_ + "/Orvanta Subtivox").c_str(), 0700), 0);
        certificates_.WriteCaFile(caFile_);
        api_.ServeWebApi();
        WriteConfig("");
    }

    // The configuration file with the fake as its web API, plus extra JSON
    // members (each followed by a comma).
    void WriteConfig(const std::string& extraMembers) {
        test::WriteWholeFile(data_ + "/Orvanta Subtivox/config",
                             "{" + extraMembers + "\"api_host\": \"" + api_.ApiHost() + "\", \"language\": \"en-US\"}\n");
    }

    std::map<std::string, std::string> Environment(const std::string& display) const {
        return {{"XDG_DATA_HOME", data_},   {"XDG_CONFIG_HOME", config_}, {"XDG_RUNTIME_DIR", runtime_},
                {"SSL_CERT_FILE", caFile_}, {"DISPLAY", display},         {"WAYLAND_DISPLAY", ""}};
    }

    // A start without a display: what ends before the first window.
    Ending RunWithoutDisplay(const std::vector<std::string>& arguments) {
        ClientProcess client(arguments, Environment(""), work_, output_);
        EXPECT_TRUE(client.started());
        return client.WaitForEnd();
    }

    // A start on the display. GTK, GLib, fontconfig and D-Bus keep a few
    // process-wide allocations to the exit, which are not ours to free; the
    // leak check still covers everything the client allocates itself. In the
    // thread-check build, fontconfig's loader thread (started by Pango, not
    // instrumented) is not ours to check either.
    std::unique_ptr<ClientProcess> StartOnDisplay(const std::vector<std::string>& arguments = {}) {
        test::WriteWholeFile(leakSuppressions_, "leak:libfontconfig\nleak:libdbus\nleak:g_malloc\n");
        test::WriteWholeFile(raceSuppressions_, "race:libfontconfig.so\n");
        std::map<std::string, std::string> env = Environment(xvfb_->display());
        env["LSAN_OPTIONS"] = "suppressions=" + leakSuppressions_;
        env["TSAN_OPTIONS"] = "suppressions=" + raceSuppressions_;
        return std::make_unique<ClientProcess>(arguments, env, work_, output_);
    }

    void StartXvfb() {
        xvfb_ = std::make_unique<test::Xvfb>();
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    }

    // True once the running copy answers for a window of the class.
    bool WaitForWindow(const std::wstring& className, std::chrono::seconds bound = 30s) const {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            if (win::RemoteWindow::Find(className, runtime_ + "/Orvanta Subtivox/")) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    size_t VersionChecks() const {
        size_t count = 0;
        for (const auto& request : api_.Requests()) {
            count += request.target.rfind("/svox/user/version/verifyForUpdate", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    std::string Log() const { return test::ReadWholeFile(data_ + "/Orvanta Subtivox/voice_translate.log"); }
    std::string Output() const { return test::ReadWholeFile(output_); }

    std::vector<std::string> WorkFolderFiles() const {
        std::vector<std::string> names;
        DIR* folder = opendir(work_.c_str());
        if (folder == nullptr) return names;
        while (dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        }
        closedir(folder);
        return names;
    }

    test::TempDir dir_;
    std::string data_ = dir_.File("data");
    std::string config_ = dir_.File("config");
    std::string runtime_ = dir_.File("run");
    std::string work_ = dir_.File("work");
    std::string output_ = dir_.File("output.txt");
    std::string caFile_ = dir_.File("ca.pem");
    std::string leakSuppressions_ = dir_.File("leaks.supp");
    std::string raceSuppressions_ = dir_.File("races.supp");
    fakes::TestCertificates certificates_;
    fakes::FakeWebApi api_{certificates_};
    std::unique_ptr<test::Xvfb> xvfb_;
};

TEST_F(ProgramTest, RunningCopyShowsSigninIsRaisedByASecondStartAndClosedByTheExitSwitch) {
    StartXvfb();
    auto first = StartOnDisplay({"/LANGUAGE:ko-KR"});
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(WaitForWindow(L"SigninWndClass")) << Output();
    EXPECT_EQ(VersionChecks(), 1u);

    // A plain second start raises the first and ends with -1.
    EXPECT_EQ(RunWithoutDisplay({}).exitCode, 255);
    EXPECT_NE(Log().find("only one instance"), std::string::npos);
    EXPECT_TRUE(first->Running());

    // -exit:1 closes the first copy's sign-in window, which ends it.
    EXPECT_EQ(RunWithoutDisplay({"-exit:1"}).exitCode, 0);
    EXPECT_EQ(first->WaitForEnd().exitCode, 0) << Output();
    const std::string log = Log();
    EXPECT_NE(log.find("SigninWndClass to the front at another copy's request"), std::string::npos) << log;
    EXPECT_EQ(VersionChecks(), 1u) << "the second starts never reach the web API";
    // The language switch is kept for later starts.
    const std::string config = test::ReadWholeFile(data_ + "/Orvanta Subtivox/config");
    EXPECT_NE(config.find("\"language\" : \"ko-KR\""), std::string::npos) << config;
}

TEST_F(ProgramTest, WithMultiOpenASecondCopyRunsBesideTheFirst) {
    WriteConfig("\"multi_open\": true, ");
    StartXvfb();
    auto first = StartOnDisplay();
    ASSERT_TRUE(WaitForWindow(L"SigninWndClass")) << Output();
    auto second = StartOnDisplay();
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (VersionChecks() < 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(VersionChecks(), 2u);
    EXPECT_TRUE(first->Running());
    EXPECT_TRUE(second->Running());
}

// What ends a start before any window; none of them needs a display.
TEST_F(ProgramTest, EndsEarlyWithTheRightCodeAndMessage) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* output;
    };
    const Case cases[] = {
        {{"-lang:xx"}, 255, "unrecognized switch: -lang:xx"},
        {{"-exit:0"}, 255, "Command line switch exit expected an integer value, received 0"},
        {{"-exit:abc"}, 255, "expected an integer value, received abc"},
        {{"-language"}, 255, "Invalid command line argument parsing option language"},
        // No copy runs: the request finds nothing to close, says so and ends the start.
        {{"/EXIT:1"}, 0, "no running copy to exit"},
        // A start that gets past the command line still needs a display.
        {{"stray", "-exit", "/LANGUAGE:ko-KR"}, 255, "no display could be opened"},
    };
    for (const Case& c : cases) {
        const std::string label = c.arguments.front();
        test::WriteWholeFile(output_, "");
        EXPECT_EQ(RunWithoutDisplay(c.arguments).exitCode, c.exitCode) << label;
        EXPECT_NE(Output().find(c.output), std::string::npos) << label << ": " << Output();
    }
    // Only the last start read the configuration, and none took the mark.
    EXPECT_EQ(VersionChecks(), 0u);
}

TEST_F(ProgramTest, ADataFolderThatCannotBeMadeIsReportedAndEndsWithZero) {
    const std::string blocked = dir_.File("not-a-folder");
    test::WriteWholeFile(blocked, "");
    std::map<std::string, std::string> env = Environment("");
    env["XDG_DATA_HOME"] = blocked;
    ClientProcess client({}, env, work_, output_);
    EXPECT_EQ(client.WaitForEnd().exitCode, 0);
    EXPECT_NE(Output().find("Error: create local appdata directory error"), std::string::npos) << Output();
}

// Without a runtime directory the lock goes into "parlando-<uid>" in the
// temporary folder; when another user made that first (or opened it to
// everyone), the start ends with a message that names it instead of running
// without a single-instance lock.
TEST_F(ProgramTest, AFallbackRuntimeFolderOpenToOthersRefusesTheStart) {
    const std::string temp = dir_.File("tmp");
    const std::string planted = temp + "/parlando-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
    std::map<std::string, std::string> env = Environment("");
    env["XDG_RUNTIME_DIR"] = "";
    env["TMPDIR"] = temp;
    ClientProcess client({}, env, work_, output_);
    EXPECT_EQ(client.WaitForEnd().exitCode, 255);
    EXPECT_NE(Output().find("runtime folder \"" + planted + "\" is not private"), std::string::npos) << Output();
    EXPECT_NE(Log().find("single instance mark kemra_parlando cannot be made"), std::string::npos) << Log();
    EXPECT_EQ(VersionChecks(), 0u);

    // Made private again, the same start gets past the mark (and on to the
    // missing display).
    ASSERT_EQ(chmod(planted.c_str(), 0700), 0);
    test::WriteWholeFile(output_, "");
    ClientProcess again({}, env, work_, output_);
    EXPECT_EQ(again.WaitForEnd().exitCode, 255);
    EXPECT_NE(Output().find("no display could be opened"), std::string::npos) << Output();
}

// Ctrl-C in a terminal or a service manager's stop takes the same way out as
// closing the window: the shutdown steps run and the log is written out.
TEST_F(ProgramTest, SigtermAndSigintEndTheProgramThroughItsShutdown) {
    StartXvfb();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        test::WriteWholeFile(data_ + "/Orvanta Subtivox/voice_translate.log", "");
        auto client = StartOnDisplay();
        ASSERT_TRUE(WaitForWindow(L"SigninWndClass")) << Output();
        ASSERT_EQ(kill(client->pid(), signal), 0);
        const Ending ending = client->WaitForEnd();
        EXPECT_EQ(ending.exitCode, 0) << Output();
        EXPECT_FALSE(ending.signal.has_value());
        const std::string log = Log();
        EXPECT_NE(log.find("termination signal received"), std::string::npos) << log;
        const std::string closing = "end log thread\n";
        ASSERT_GE(log.size(), closing.size());
        EXPECT_EQ(log.substr(log.size() - closing.size()), closing) << "the log's last line is its closing one";
    }
}

TEST_F(ProgramTest, ACrashWritesADumpIntoTheWorkingFolder) {
    StartXvfb();
    auto client = StartOnDisplay();
    ASSERT_TRUE(WaitForWindow(L"SigninWndClass")) << Output();
    ASSERT_EQ(kill(client->pid(), SIGSEGV), 0);
    EXPECT_EQ(client->WaitForEnd().signal, SIGSEGV);
    const std::vector<std::string> files = WorkFolderFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("voice_translate_", 0), 0u) << files[0];
    const std::string dump = test::ReadWholeFile(work_ + "/" + files[0]);
    EXPECT_NE(dump.find("signal: 11 (SIGSEGV)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("backtrace:"), std::string::npos) << dump;
}

}  // namespace
