// The program as a person runs it with ./scripts/run: the real stand-in
// service and the real client, on an Xvfb display and a private sound
// server, with folders of their own. The form is filled in by typing
// (xdotool), the demo account signs in, a screenshot of the main window must
// show a painted window, and speech played on the computer comes back as the
// stand-in's report of it.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/PulseServer.h"
#include "tests/support/DemoSignIn.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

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

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The Xvfb display, driven and read through xdotool and ffmpeg. While it
// lives, DISPLAY names it for every program this test starts.
class Screen {
public:
    explicit Screen(const std::string& display) : display_(display), displayEnv_("DISPLAY", display) {}

    // What xdotool printed.
    std::string Xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        test::RunProgram(args, output_.File("xdotool.txt"));
        return test::ReadWholeFile(output_.File("xdotool.txt"));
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
        const std::string shot = output_.File("shot.rgb");
        test::RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                          std::to_string(right - area.x) + "x" + std::to_string(bottom - area.y), "-i",
                          display_ + "+" + std::to_string(area.x) + "," + std::to_string(area.y), "-frames:v", "1",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", shot});
        return test::ReadWholeFile(shot);
    }

private:
    std::string display_;
    test::ScopedEnv displayEnv_;
    test::TempDir output_;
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

TEST(StandInEndToEnd, DemoAccountSignsInByTypingTheMainWindowIsPaintedAndPlayedSpeechIsReported) {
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
    ASSERT_TRUE(test::WaitFor([&] { return !test::ReadWholeFile(home.File("ready")).empty(); }, 10s))
        << "the stand-in service did not get ready";

    test::Xvfb xvfb;
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    Screen screen(xvfb.display());
    ASSERT_NE(screen.Xdotool({"version"}), "") << "xdotool is missing: run scripts/install-deps";
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.Start()) << pulse.error();
    Child client(test::Spawn({PARLANDO_EXECUTABLE},
                             {"DISPLAY=" + xvfb.display(), "XDG_DATA_HOME=" + data,
                              "XDG_CONFIG_HOME=" + home.File("config"), "XDG_RUNTIME_DIR=" + runtime,
                              "SSL_CERT_FILE=" + home.File("ca.pem"), "ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_GT(client.pid(), 0);

    std::set<std::string> windows;
    ASSERT_TRUE(test::WaitFor([&] { return (windows = screen.WindowsOf(client.pid())).size() == 1; }, 30s))
        << "no sign-in window";
    const std::string signin = *windows.begin();
    test::TypeDemoSignIn([&](std::vector<std::string> args) { screen.Xdotool(std::move(args)); }, signin);

    ASSERT_TRUE(test::WaitFor(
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
    EXPECT_TRUE(test::WaitFor([&] { return DistinctColours(shot = screen.Capture(main)) > 16; }, 10s))
        << "the main window looks blank: " << DistinctColours(shot) << " colours in " << shot.size() << " bytes";
    EXPECT_FALSE(shot.empty());

    // The home page's live translation opens the subtitle window; its play
    // button, on the bar that hovering shows, starts the session.
    const std::string mainWindow = *windows.begin();
    screen.Click(mainWindow, 328, 237);
    ASSERT_TRUE(test::WaitFor([&] { return (windows = screen.WindowsOf(client.pid())).size() == 2; }, 10s))
        << "no subtitle window";
    windows.erase(mainWindow);
    const std::string subtitles = *windows.begin();
    const Geometry bar = screen.GeometryOf(subtitles);
    screen.Xdotool({"mousemove", "--window", subtitles, std::to_string(bar.width / 2), "60"});
    std::this_thread::sleep_for(500ms);
    screen.Click(subtitles, bar.width / 2, 19);

    const std::string speech = home.File("speech.wav");
    ASSERT_EQ(test::RunProgram({"espeak-ng", "-w", speech, "Hello, this sentence is played on the computer."}), 0);
    const std::string log = data + "/Orvanta Subtivox/voice_translate.log";
    const auto reported = [&] { return test::ReadWholeFile(log).find("[translation] utterance 1: ") != std::string::npos; };
    for (int play = 0; play < 4 && !reported(); ++play) {
        pulse.Run({"paplay", std::string("--device=") + test::PulseServer::kSink, speech});
        test::WaitFor(reported, 3s);
    }
    EXPECT_TRUE(reported()) << "the stand-in's report of the played speech did not reach the client";

    EXPECT_TRUE(client.running());
    client.Stop(SIGTERM);
    EXPECT_EQ(standIn.Stop(SIGTERM), 0) << "the stand-in service did not stop cleanly";
}

}  // namespace
