/*
 * Support shared by the tests of the live subtitle window. SubtitleFixture owns a temporary data
 * home, a configuration installed as g_allConfig, a signed-in user, the English skin and a message
 * loop run either by a ManualClock or by the system clock. Its helpers open a SubtitleWnd with
 * injectable Services, drive it through a headless driver (show the hover bar, click start or
 * stop) and pump the loop until a condition holds. FakeLink stands in for the speech link and
 * shares a State with the fixture through a shared_ptr, so the test scripts and reads the link
 * while the window owns it. The destructor closes the window and pumps before it clears history
 * and the globals.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "platform/audio/capture_scripted.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "skin/SkinResource.h"
#include "speech/IAudioSink.h"
#include "tests/support/Patience.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempDir.h"
#include "ui/ProgramControls.h"
#include "ui/SubtitleWnd.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

namespace subtitletest {

// A speech link that does what the test says: its start codes and
// reconnection answers are scripted, and a good start or reconnection
// reports the opening at once unless the test holds it back.
class FakeLink : public IAudioSink {
public:
    // Shared by the fixture and by every FakeLink it makes, so the counters cover all links across
    // restarts. Every access holds the mutex, since the link's calls and the test's reads may run
    // on different threads.
    struct State {
        std::mutex mutex;
        int starts = 0;
        int stops = 0;
        int reconnects = 0;
        size_t audioBytes = 0;
        // Codes returned by successive Start calls, taken front first. Once the queue is empty,
        // Start returns 0. For example, with {5}, the first Start returns 5 and reports no
        // opening, and the second returns 0.
        std::deque<int> startCodes;
        // Answers for successive Reconnect calls; an empty queue answers true.
        std::deque<bool> reconnectAnswers;
        // When false, a good start or reconnection reports no opening, so a test can hold the link
        // short of open.
        bool openAtOnce = true;
        bool canReconnect = true;
        // Counted by the fixture's makeLink, not by FakeLink itself.
        int made = 0;
        bool lastRealtime = false;
    };

    FakeLink(std::shared_ptr<State> state, ITransSink* sink) : state_(std::move(state)), sink_(sink) {}

    void OnAudioData(const uint8_t*, int bytes) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->audioBytes += static_cast<size_t>(bytes);
    }
    // Takes the code and moves the counters under the lock, but calls OnLinkOpened after the lock
    // is released. That way a sink that calls back into the link, for example Stop, cannot
    // deadlock on the non-recursive mutex.
    int Start() override {
        int code = 0;
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            ++state_->starts;
            if (!state_->startCodes.empty()) {
                code = state_->startCodes.front();
                state_->startCodes.pop_front();
            }
            open = code == 0 && state_->openAtOnce;
        }
        if (open) sink_->OnLinkOpened();
        return code;
    }
    int Stop(bool) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->stops;
        return 0;
    }
    // Like Start, it calls the sink only after leaving the locked block.
    bool Reconnect() override {
        bool answer = true;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            ++state_->reconnects;
            if (!state_->reconnectAnswers.empty()) {
                answer = state_->reconnectAnswers.front();
                state_->reconnectAnswers.pop_front();
            }
        }
        if (answer && state_->openAtOnce) sink_->OnLinkOpened();
        return answer;
    }
    bool CanReconnect() const override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->canReconnect;
    }

private:
    std::shared_ptr<State> state_;
    ITransSink* sink_;
};

// A signed-in user with a data folder of their own, a configuration in it,
// the skin in English and a UI-thread message loop on the test's thread,
// driven by a clock the test moves (or the system clock).
class SubtitleFixture : public ::testing::Test {
protected:
    // Binds loop_ to either clock_ or the system clock. clock_ is declared before loop_, so it is
    // already constructed when it is bound.
    explicit SubtitleFixture(bool manualClock = true)
        : manualClock_(manualClock), loop_(manualClock ? static_cast<win::Clock&>(clock_) : win::Clock::System()) {
        // dir_ and dataHome_ are declared before these fields, so the temporary folder exists and
        // XDG_DATA_HOME points at it before this body runs.
        dataFolder_ = dir_.path() + "/data/";
        CreateDirectories(Utf8ToWide(dataFolder_).c_str());
        config_ = std::make_unique<AllConfig>(dataFolder_ + "config");
        // Installs this fixture's configuration as the global that the window code reads; the
        // destructor sets the global back to null.
        g_allConfig = config_.get();
        HistoryController::Instance().ClearHistory();
        auto user = std::make_shared<User>();
        user->id = "u1";
        EXPECT_TRUE(UserController::Instance().SetUser(user));
        userFolder_ = WideToUtf8(UserController::Instance().GetUserDataPath());
        DuiLib::RegisterProgramControls();
        const skin::SkinResource skin = skin::LoadSkinResource();
        EXPECT_TRUE(DuiLib::CResourceManager::GetInstance()->SetResourceZip(skin.data, skin.size));
        EXPECT_TRUE(DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lang/en-US.xml"));
        // Routes the window code's messages and timers through the fixture's loop.
        DuiLib::CWindowWnd::SetMessageLoop(&loop_);
        // Two scripted endpoints for the fake listener to enumerate: stereo speakers and a mono
        // microphone, both 48 kHz float.
        audio_.AddEndpoint(platform::AudioFlow::kRender, "out", "Speakers", platform::AudioMixFormat::Float32(48000, 2));
        audio_.AddEndpoint(platform::AudioFlow::kCapture, "mic", "Microphone",
                           platform::AudioMixFormat::Float32(48000, 1));
    }

    // Closes the window first, which waits out a stop in progress, and pumps its posted work. Only
    // then are history and the globals the window may still use cleared.
    ~SubtitleFixture() override {
        CloseWindow();
        loop_.Pump();
        HistoryController::Instance().ClearHistory();
        g_allConfig = nullptr;
        DuiLib::CWindowWnd::SetMessageLoop(nullptr);
        DuiLib::CResourceManager::GetInstance()->ResetLanguage();
    }

    // Services that use the scripted audio system and the fake link.
    SubtitleWnd::Services FakeServices() {
        SubtitleWnd::Services services;
        services.makeListener = [this](IAudioListenerSink* sink) {
            platform::ScriptedAudioSystem* system = &audio_;
            // The lambda captures the audio system by pointer, and the listener gets a fresh
            // enumerator from it on each call.
            return std::make_unique<AudioListener>(sink, [system] { return system->CreateEnumerator(); });
        };
        // Each link made is counted and its mode recorded under the shared lock. Every link shares
        // link_, so a test can count the links made across restarts.
        services.makeLink = [this](bool realtime, ITransSink* sink) {
            {
                std::lock_guard<std::mutex> lock(link_->mutex);
                ++link_->made;
                link_->lastRealtime = realtime;
            }
            return std::make_unique<FakeLink>(link_, sink);
        };
        AddDesktop(services);
        return services;
    }

    void AddDesktop(SubtitleWnd::Services& services) {
        // cursor_ is read whenever the window asks, so a test moves the pointer just by setting
        // it; an empty optional gives no position.
        services.cursor = [this] { return cursor_; };
        services.workArea = [] { return DuiLib::CDuiRect(0, 0, 1920, 1040); };
        // Only on the manual clock is the window's time fed from now_, which Advance moves.
        if (manualClock_) services.now = [this] { return now_; };
    }

    void Open(bool realtime, SubtitleWnd::Services services) {
        wnd_ = new SubtitleWnd(realtime, std::move(services));
        // A topmost popup tool window, visible from creation.
        hwnd_ = wnd_->Create(nullptr, L"", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE,
                             DuiLib::WS_EX_TOPMOST | DuiLib::WS_EX_TOOLWINDOW);
        ASSERT_NE(hwnd_, nullptr);
        // The driver wraps the window's paint manager, so clicks and visibility checks go through
        // the same controls the window lays out.
        driver_ = std::make_unique<DuiLib::CHeadlessDriver>(wnd_->GetPaintManager());
    }
    void Open(bool realtime = false) { Open(realtime, FakeServices()); }

    bool Alive() const { return hwnd_ != nullptr && win::IsWindow(hwnd_); }

    // Does nothing once the window is gone. Otherwise it waits for a running stop to finish before
    // destroying the window, then forgets both pointers without deleting wnd_.
    void CloseWindow() {
        if (!Alive()) return;
        PumpUntil([&] { return !wnd_->IsStopping(); });
        win::DestroyWindow(hwnd_);
        hwnd_ = nullptr;
        wnd_ = nullptr;
    }

    // Pumps until done() holds or the time has passed, then once more for
    // what the last handlers posted.
    template <class Done>
    bool PumpUntil(Done done, int timeoutMs = test::kPatienceMs) {
        const bool held = test::PumpUntil(loop_, done, std::chrono::milliseconds(timeoutMs));
        loop_.Pump();
        return held;
    }

    // Moves the test clock (timers and the window's seconds) and pumps.
    void Advance(int milliseconds) {
        // Moves the clock in 100 ms steps and pumps after each, so timers fire in order. A length
        // that is not a multiple of 100 rounds up; 250 gives three steps. now_ gains one each time
        // a step ends on a whole second, so Advance(3500) adds 3.
        for (int step = 0; step < milliseconds; step += 100) {
            clock_.Advance(std::chrono::milliseconds(100));
            if ((step + 100) % 1000 == 0) ++now_;
            loop_.Pump();
        }
        loop_.Pump();  // what the last timers posted
    }

    // The cursor goes over the window and the hover bar shows.
    void ShowBar() {
        // Puts the cursor 10 px inside the window's top-left corner. On the manual clock it
        // advances 300 ms of timers; on the system clock it pumps until horTop is visible.
        const DuiLib::CDuiRect rc = wnd_->GetWindowRect();
        cursor_ = DuiLib::CDuiPoint{rc.left + 10, rc.top + 10};
        if (manualClock_) {
            Advance(300);
        } else {
            PumpUntil([&] { return driver_->IsVisible(L"horTop"); });
        }
    }

    // Presses start and waits until capture runs.
    bool Start() {
        ShowBar();
        if (!driver_->Click(L"btnPlay")) return false;
        // Allows 10 s rather than the default patience. The condition is that the window is
        // running and the play button is hidden.
        return PumpUntil([&] { return wnd_->IsRunning() && !driver_->IsVisible(L"btnPlay"); }, 10000);
    }

    // Presses stop and waits for the end of the stop.
    bool Stop() {
        ShowBar();
        if (!driver_->Click(L"btnStop")) return false;
        // Done once the window reports it is no longer running.
        return PumpUntil([&] { return !wnd_->IsRunning(); });
    }

    std::string Text(const wchar_t* name) const { return WideToUtf8(driver_->GetText(name)); }

    bool manualClock_;
    test::TempDir dir_;
    // Lasts as long as the fixture and points the data home at the temporary directory.
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    std::string dataFolder_;
    std::string userFolder_;
    std::unique_ptr<AllConfig> config_;
    win::ManualClock clock_;
    win::MessageLoop loop_;
    platform::ScriptedAudioSystem audio_;
    std::shared_ptr<FakeLink::State> link_ = std::make_shared<FakeLink::State>();
    std::optional<DuiLib::CDuiPoint> cursor_;
    // The window's seconds on the manual clock; only Advance moves this value.
    int64_t now_ = 1700000000;
    SubtitleWnd* wnd_ = nullptr;
    win::HWND hwnd_ = nullptr;
    // Created only by Open, after Create has succeeded.
    std::unique_ptr<DuiLib::CHeadlessDriver> driver_;
};

}  // namespace subtitletest
