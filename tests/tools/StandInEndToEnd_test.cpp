// The program as a person runs it with ./scripts/run: the real stand-in
// service and the real client, on an Xvfb display, with folders of their
// own. The form is filled in by typing (xdotool), the demo account signs in,
// and a screenshot of the main window must show a painted window.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tools/stand-in-service/StandInAccounts.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A started program, ended by its pid when the test is done with it.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() { Stop(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    // Sends the signal and waits up to 10 s for the end; the exit code, or
    // -1 when the child was killed or did not end.
    int Stop(int signal) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        pid_t ended = 0;
        while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        if (ended == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return ended != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_;
};

// Runs a program to its end and returns what it wrote on its standard output.
std::string Output(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got = 0;
    while (pid > 0 && (got = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return out;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Screen {
public:
    explicit Screen(std::string display) : display_(std::move(display)) {}

    std::string Xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return Output(args, {"DISPLAY=" + display_});
    }

    // The ids of the program's visible windows.
    std::set<std::string> WindowsOf(pid_t pid) const {
        std::istringstream lines(Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}));
        std::set<std::string> ids;
        for (std::string id; std::getline(lines, id);) {
            if (!id.empty()) ids.insert(id);
        }
        return ids;
    }

    Geometry GeometryOf(const std::string& window) const {
        std::istringstream lines(Xdotool({"getwindowgeometry", "--shell", window}));
        std::map<std::string, int> values;
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }

    void Click(const std::string& window, int x, int y) const {
        Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    void Type(const std::string& text) const { Xdotool({"type", "--delay", "30", text}); }

    // The part of the window that is on the screen, as RGB bytes; empty when
    // none of it is.
    std::string Capture(Geometry area) const {
        std::istringstream size(Xdotool({"getdisplaygeometry"}));
        int screenWidth = 0;
        int screenHeight = 0;
        size >> screenWidth >> screenHeight;
        const int right = std::min(area.x + area.width, screenWidth);
        const int bottom = std::min(area.y + area.height, screenHeight);
        area.x = std::max(area.x, 0);
        area.y = std::max(area.y, 0);
        if (right <= area.x || bottom <= area.y) return std::string();
        return Output({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size",
                       std::to_string(right - area.x) + "x" + std::to_string(bottom - area.y), "-i",
                       display_ + "+" + std::to_string(area.x) + "," + std::to_string(area.y), "-frames:v", "1",
                       "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                      {});
    }

private:
    std::string display_;
};

size_t DistinctColours(const std::string& rgb) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        colours.insert(static_cast<uint32_t>(static_cast<unsigned char>(rgb[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(rgb[i + 1])) << 8 |
                       static_cast<unsigned char>(rgb[i + 2]));
    }
    return colours.size();
}

bool Executable(const char* path) { return access(path, X_OK) == 0; }

TEST(StandInEndToEnd, DemoAccountSignsInByTypingAndTheMainWindowIsPainted) {
    if (!Executable(PARLANDO_EXECUTABLE) || !Executable(STAND_IN_EXECUTABLE)) {
        GTEST_SKIP() << "the client or the stand-in service is not built yet: " << PARLANDO_EXECUTABLE << ", "
                     << STAND_IN_EXECUTABLE;
    }
    test::TempDir home;
    const std::string data = home.File("data");
    const std::string runtime = home.File("runtime");
    for (const std::string& folder : {data, data + "/Orvanta Subtivox", home.File("config"), runtime}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    }

    Child standIn(test::Spawn({STAND_IN_EXECUTABLE, "--ca-file", home.File("ca.pem"), "--client-config",
                               data + "/Orvanta Subtivox/config", "--ready-file", home.File("ready")},
                              {}));
    ASSERT_TRUE(WaitFor([&] { return !test::ReadWholeFile(home.File("ready")).empty(); }, 10s))
        << "the stand-in service did not get ready";

    test::Xvfb xvfb;
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    Screen screen(xvfb.display());
    ASSERT_NE(screen.Xdotool({"version"}), "") << "xdotool is missing: run scripts/install-deps";
    Child client(test::Spawn({PARLANDO_EXECUTABLE},
                             {"DISPLAY=" + xvfb.display(), "XDG_DATA_HOME=" + data,
                              "XDG_CONFIG_HOME=" + home.File("config"), "XDG_RUNTIME_DIR=" + runtime,
                              "SSL_CERT_FILE=" + home.File("ca.pem"), "ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_GT(client.pid(), 0);

    std::set<std::string> windows;
    ASSERT_TRUE(WaitFor([&] { return (windows = screen.WindowsOf(client.pid())).size() == 1; }, 30s))
        << "no sign-in window";
    const std::string signin = *windows.begin();
    // The e-mail and password fields of the 420 x 580 sign-in window, away
    // from the password's eye; Enter signs in.
    screen.Click(signin, 150, 217);
    screen.Type(standin::DemoAccount().email);
    screen.Click(signin, 150, 277);
    screen.Type(standin::DemoAccount().password);
    screen.Xdotool({"key", "Return"});

    ASSERT_TRUE(WaitFor(
        [&] {
            windows = screen.WindowsOf(client.pid());
            return !windows.empty() && windows.count(signin) == 0;
        },
        30s))
        << "the main window did not open after signing in";
    const Geometry main = screen.GeometryOf(*windows.begin());
    EXPECT_EQ(main.width, 1000);
    EXPECT_EQ(main.height, 600);

    std::string shot;
    // Painting follows the mapping: wait for a picture with content.
    EXPECT_TRUE(WaitFor([&] { return DistinctColours(shot = screen.Capture(main)) > 16; }, 10s))
        << "the main window looks blank: " << DistinctColours(shot) << " colours in " << shot.size() << " bytes";
    EXPECT_FALSE(shot.empty());

    EXPECT_TRUE(client.running());
    client.Stop(SIGTERM);
    EXPECT_EQ(standIn.Stop(SIGTERM), 0) << "the stand-in service did not stop cleanly";
}

}  // namespace
