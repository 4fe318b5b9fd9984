/*
 * Checks WindowRegistry through a fake factory whose fake windows write "name:action" entries into
 * one shared trace; each creation is noted as "new:..." along with its WindowCreateOptions. The
 * Registry fixture plugs the factory into a fresh registry, and each test drives registry calls
 * and compares the trace. The cases are: create options per window kind; single windows raised
 * while live and made again once destroyed or dead; viewers always opened new; the subtitle
 * window's mode switch deferred while it runs; shows blocked while quitting; the fixed order in
 * which Quit and CloseAll close windows; and the close cascade played by hand.
 */
#include "core/WindowRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Plain records the registry only hands on to the windows it makes.
#include "user/TongchuanRecord.h"
#include "user/ZhuanxieRecord.h"

namespace {

using Trace = std::vector<std::string>;

// A window that writes what the registry asks of it into a shared trace.
template <class Interface>
class FakeWindow : public Interface {
public:
    // The trace is held by reference; the fixture owns it and outlives every window.
    FakeWindow(std::string name, Trace& trace) : name_(std::move(name)), trace_(trace) {}
    virtual ~FakeWindow() = default;

    // live and minimized are public so a test can fake a native window that has gone or been
    // minimized without the registry being told.
    bool IsLive() const override { return live; }
    bool IsMinimized() const override { return minimized; }
    // Also clears minimized, so a later show sees a normal window.
    void Restore() override {
        minimized = false;
        Log("restore");
    }
    void BringToFront() override { Log("front"); }
    void PostClose() override { Log("close"); }

    bool live = true;
    bool minimized = false;

protected:
    // Entries read like "main:front"; the name is fixed at construction, so all windows share one
    // trace and stay distinguishable.
    void Log(const std::string& what) { trace_.push_back(name_ + ":" + what); }

private:
    std::string name_;
    Trace& trace_;
};

class FakeMainDlg : public FakeWindow<IMainDlg> {
public:
    using FakeWindow::FakeWindow;
    void ShowPage(int page) override { Log("page" + std::to_string(page)); }
    void SetSignOutFlag() override { Log("signout"); }
    void SetQuitFlag() override { Log("quit"); }
    void ShowHideTrayTip() override { Log("traytip"); }
};

class FakeSubtitleWnd : public FakeWindow<ISubtitleWnd> {
public:
    using FakeWindow::FakeWindow;
    bool IsRealtimeMode() const override { return realtime; }
    void SetRealtimeMode(bool mode) override {
        realtime = mode;
        Log(std::string("mode") + (mode ? "1" : "0"));
    }
    bool IsRunning() const override { return running; }
    void SetPendingSwitch(bool pending) override { Log(pending ? "pending" : "nopending"); }
    void StopTranslate(bool byUser) override { Log(byUser ? "stop:user" : "stop"); }
    void ResetView(bool mode, bool first) override {
        Log(std::string("reset") + (mode ? "1" : "0") + (first ? ":first" : ""));
    }
    void ReplaceLink(bool mode) override { Log(std::string("link") + (mode ? "1" : "0")); }

    bool realtime = false;
    bool running = false;
};

class FakeZhuanxieDetailWnd : public FakeWindow<IZhuanxieDetailWnd> {
public:
    using FakeWindow::FakeWindow;
    void OpenRecord(const ZhuanxieRecord& record) override {
        // Each wide character of the title is narrowed into the string, which is enough for the
        // ASCII titles the tests use.
        Log("record:" + std::string(record.title.begin(), record.title.end()));
    }
};

using FakePlainWnd = FakeWindow<IRegistryWindow>;

// Makes fake windows, keeps them, and notes each creation with its title id.
class FakeFactory : public IWindowFactory {
public:
    explicit FakeFactory(Trace& trace) : trace_(trace) {}

    void ShowVersionUpdateDlg(const VersionUpdateRes&, const WindowCreateOptions& options) override {
        Made("update", options);
    }
    void ShowSigninWnd(const WindowCreateOptions& options) override { Made("signin", options); }
    ISubtitleWnd* CreateSubtitleWnd(bool realtimeMode, const WindowCreateOptions& options) override {
        Made(std::string("subtitle") + (realtimeMode ? "1" : "0"), options);
        // Starts in the mode it was made for, so IsRealtimeMode agrees with what the registry
        // asked.
        auto window = std::make_unique<FakeSubtitleWnd>("subtitle", trace_);
        window->realtime = realtimeMode;
        return Keep(std::move(window));
    }
    IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord& record,
                                             const WindowCreateOptions& options) override {
        // The record title is part of the name, so "viewerA" and "viewerB" can be told apart in
        // the trace.
        const std::string name = "viewer" + std::string(record.title.begin(), record.title.end());
        Made(name, options);
        return Keep(std::make_unique<FakePlainWnd>(name, trace_));
    }
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord& record,
                                                const WindowCreateOptions& options) override {
        Made("transcript:" + std::string(record.title.begin(), record.title.end()), options);
        // Always named "transcript"; the title shows in the "new:" entry here and in
        // "record:<title>" when a later record is opened in the same window.
        return Keep(std::make_unique<FakeZhuanxieDetailWnd>("transcript", trace_));
    }
    IMainDlg* CreateMainDlg(int page, const WindowCreateOptions& options) override {
        Made("main" + std::to_string(page), options);
        return Keep(std::make_unique<FakeMainDlg>("main", trace_));
    }
    IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions& options) override {
        Made("zhuanxie", options);
        return Keep(std::make_unique<FakePlainWnd>("zhuanxie", trace_));
    }

    // One entry per creation request, in order, including sign-in and update, which return no
    // window object.
    std::vector<WindowCreateOptions> madeOptions;

private:
    void Made(const std::string& what, const WindowCreateOptions& options) {
        trace_.push_back("new:" + what);
        madeOptions.push_back(options);
    }
    template <class T>
    T* Keep(std::unique_ptr<T> window) {
        T* raw = window.get();
        windows_.push_back(std::shared_ptr<void>(std::move(window)));
        return raw;
    }

    Trace& trace_;
    std::vector<std::shared_ptr<void>> windows_;
};

class Registry : public ::testing::Test {
protected:
    // The registry is declared after the factory, so it is destroyed first and never outlives the
    // windows it points to.
    void SetUp() override { registry_.SetWindowFactory(&factory_); }

    FakeMainDlg* OpenMain() {
        registry_.ShowMainDlg(0);
        // The cast holds because this factory only makes FakeMainDlg main windows.
        return static_cast<FakeMainDlg*>(registry_.GetMainDlg());
    }
    // The native window goes away and the window tells the registry.
    void Destroy(IRegistryWindow* window) { registry_.OnWindowDestroyed(window); }

    Trace trace_;
    FakeFactory factory_{trace_};
    WindowRegistry registry_;
};

TEST_F(Registry, WindowsAreMadeWithTheirTitlesAndStyles) {
    using namespace winstyle;
    registry_.ShowSigninWnd();
    registry_.ShowSubtitleWnd(false);
    // Only the title matters here; the other record fields are left empty or zero.
    registry_.OpenSubtitleDetailWnd(TongchuanRecord{L"A", L"", 0, 0, L""});
    registry_.OpenZhuanxieDetailWnd(ZhuanxieRecord{L"win_task_1", L"T", 0, 0});
    registry_.ShowMainDlg(0);
    registry_.ShowZhuanxieDlg();
    // Rows follow creation order: sign-in, subtitle window in non-realtime mode, subtitle viewer,
    // transcript detail, main dialog, transcription dialog. The subtitle window alone is untitled
    // and not centred.
    const struct {
        std::wstring title;
        uint32_t style;
        uint32_t exStyle;
        bool centred;
    } expected[] = {
        {L"signin", kPopup | kVisible | kBorder | kSysMenu | kMinimizeBox, 0, true},
        {L"", kPopup | kVisible, kExTopmost | kExToolWindow, false},
        {L"subtitle_detail", kVisible | kOverlappedWindow, 0, true},
        {L"subtitle_detail", kVisible | kOverlappedWindow, 0, true},
        {L"orvanta_translate", kPopup | kVisible | kMinimizeBox, 0, true},
        {L"videoTransModule", kPopup | kVisible | kMinimizeBox, kExAcceptFiles, true},
    };
    ASSERT_EQ(factory_.madeOptions.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(factory_.madeOptions[i].titleId, expected[i].title) << i;
        EXPECT_EQ(factory_.madeOptions[i].style, expected[i].style) << i;
        EXPECT_EQ(factory_.madeOptions[i].exStyle, expected[i].exStyle) << i;
        EXPECT_EQ(factory_.madeOptions[i].centred, expected[i].centred) << i;
    }
}

TEST_F(Registry, SingleWindowsAreRaisedWhileLiveAndMadeAgainOnceGone) {
    FakeMainDlg* main = OpenMain();
    // A live main dialog is raised and switched to page 2 rather than made again.
    registry_.ShowMainDlg(2);
    EXPECT_EQ(registry_.GetMainDlg(), main);

    registry_.ShowZhuanxieDlg();
    IRegistryWindow* zhuanxie = registry_.GetZhuanxieDlg();
    // A second show of a live dialog only brings it to front.
    registry_.ShowZhuanxieDlg();
    // A window reporting not live counts as gone even before OnWindowDestroyed, so the next show
    // makes a new one.
    static_cast<FakePlainWnd*>(zhuanxie)->live = false;  // its native window is gone, the slot not yet cleared
    registry_.ShowZhuanxieDlg();
    EXPECT_NE(registry_.GetZhuanxieDlg(), zhuanxie) << "a dead window is replaced";

    registry_.OpenZhuanxieDetailWnd(ZhuanxieRecord{L"win_task_1", L"first", 0, 0});
    // The detail window is single: the second record opens in it and raises it, with no new
    // window.
    registry_.OpenZhuanxieDetailWnd(ZhuanxieRecord{L"win_task_2", L"second", 0, 0});

    // Once the registry is told, the slot is empty and the next show makes a new main dialog.
    Destroy(main);
    EXPECT_EQ(registry_.GetMainDlg(), nullptr);
    registry_.ShowMainDlg(0);
    EXPECT_EQ(trace_, (Trace{"new:main0", "main:front", "main:page2", "new:zhuanxie", "zhuanxie:front", "new:zhuanxie",
                             "new:transcript:first", "transcript:record:second", "transcript:front", "new:main0"}));
}

// Viewers are never reused, even for the same title A, and destroying the middle one removes only
// that pointer.
TEST_F(Registry, ViewersAlwaysOpenNewAndLeaveTheListWhenDestroyed) {
    registry_.OpenSubtitleDetailWnd(TongchuanRecord{L"A", L"", 0, 0, L""});
    registry_.OpenSubtitleDetailWnd(TongchuanRecord{L"B", L"", 0, 0, L""});
    registry_.OpenSubtitleDetailWnd(TongchuanRecord{L"A", L"", 0, 0, L""});
    ASSERT_EQ(registry_.GetSubtitleDetailWnds().size(), 3u);
    IRegistryWindow* second = registry_.GetSubtitleDetailWnds()[1];
    Destroy(second);
    EXPECT_EQ(registry_.GetSubtitleDetailWnds().size(), 2u);
    EXPECT_EQ(std::count(registry_.GetSubtitleDetailWnds().begin(), registry_.GetSubtitleDetailWnds().end(), second), 0);
}

// Steps: same mode while minimized restores and raises; another mode while idle switches, resets
// the view and replaces the link; another mode while running only marks the switch pending and
// stops the session; asking back for the current mode clears the pending switch.
TEST_F(Registry, SubtitleWindowSwitchesModeNowOrAfterItsSession) {
    registry_.ShowSubtitleWnd(false);
    auto* subtitle = static_cast<FakeSubtitleWnd*>(registry_.GetSubtitleWnd());
    subtitle->minimized = true;
    trace_.clear();
    registry_.ShowSubtitleWnd(false);
    // Restore comes first because the window was minimized.
    EXPECT_EQ(trace_, (Trace{"subtitle:restore", "subtitle:front"})) << "same mode: raised only";

    trace_.clear();
    registry_.ShowSubtitleWnd(true);
    EXPECT_EQ(trace_, (Trace{"subtitle:front", "subtitle:mode1", "subtitle:reset1", "subtitle:link1"}));

    subtitle->running = true;
    trace_.clear();
    registry_.ShowSubtitleWnd(false);
    // The stop is not flagged as by the user, shown as "stop" rather than "stop:user".
    EXPECT_EQ(trace_, (Trace{"subtitle:front", "subtitle:pending", "subtitle:stop"}));
    EXPECT_TRUE(subtitle->realtime) << "the switch waits for the session to stop";

    trace_.clear();
    registry_.ShowSubtitleWnd(true);
    EXPECT_EQ(trace_, (Trace{"subtitle:front", "subtitle:nopending"}))
        << "asked back for its own mode before the stop ends, the window stays in it";
}

// Quitting needs a main window, so one is opened first.
TEST_F(Registry, QuittingBlocksTheFourShowsButNotTheOthers) {
    OpenMain();
    registry_.Quit();
    ASSERT_TRUE(registry_.IsQuitting());
    trace_.clear();
    registry_.ShowSubtitleWnd(false);
    registry_.OpenSubtitleDetailWnd(TongchuanRecord{L"A", L"", 0, 0, L""});
    registry_.OpenZhuanxieDetailWnd(ZhuanxieRecord{L"win_task_1", L"T", 0, 0});
    registry_.ShowZhuanxieDlg();
    // None of the four shows made or raised anything while quitting.
    EXPECT_TRUE(trace_.empty());
    registry_.ShowSigninWnd();
    registry_.ShowMainDlg(1);
    // The main dialog is live, so it is only raised and moved to page 1.
    EXPECT_EQ(trace_, (Trace{"new:signin", "main:front", "main:page1"}));

    registry_.ClearQuitting();
    registry_.ShowZhuanxieDlg();
    EXPECT_NE(registry_.GetZhuanxieDlg(), nullptr) << "a cancelled exit opens windows again";
}

TEST_F(Registry, QuitClosesExactlyOneWindowInOrder) {
    // The transcription dialog first, else the subtitle window, else the main
    // window with its quit flag.
    const struct {
        bool zhuanxie;
        bool subtitle;
        Trace expected;
    } cases[] = {
        {true, true, {"zhuanxie:close"}},
        {false, true, {"subtitle:close"}},
        {false, false, {"main:quit", "main:close"}},
    };
    // Each case gets a fresh registry on the shared factory, so the trace only holds this case's
    // entries after the clear.
    for (const auto& c : cases) {
        WindowRegistry registry;
        registry.SetWindowFactory(&factory_);
        registry.Quit();
        // Quit without a main window does not enter the quitting state.
        EXPECT_FALSE(registry.IsQuitting()) << "no main window: nothing to quit";
        registry.ShowMainDlg(0);
        if (c.subtitle) registry.ShowSubtitleWnd(false);
        if (c.zhuanxie) registry.ShowZhuanxieDlg();
        trace_.clear();
        registry.Quit();
        // The repeated Quit adds nothing, so exactly one window is asked to close.
        registry.Quit();
        EXPECT_EQ(trace_, c.expected);
    }
}

// CloseAll posts close to each live viewer and the transcript window, then to one more: the
// transcription dialog, else the subtitle window, else the main dialog after its sign-out flag.
// The viewer list is emptied, the dead viewer included, and the repeated call adds nothing.
TEST_F(Registry, CloseAllClosesViewersAndTranscriptThenOneMoreAndIgnoresASecondRequest) {
    const struct {
        bool zhuanxie;
        bool subtitle;
        std::vector<std::string> last;
    } cases[] = {
        {true, true, {"zhuanxie:close"}},
        {false, true, {"subtitle:close"}},
        {false, false, {"main:signout", "main:close"}},
    };
    for (const auto& c : cases) {
        WindowRegistry registry;
        registry.SetWindowFactory(&factory_);
        registry.ShowMainDlg(0);
        registry.OpenSubtitleDetailWnd(TongchuanRecord{L"A", L"", 0, 0, L""});
        registry.OpenSubtitleDetailWnd(TongchuanRecord{L"B", L"", 0, 0, L""});
        // The second viewer is marked dead, so it gets no close message.
        static_cast<FakePlainWnd*>(registry.GetSubtitleDetailWnds()[1])->live = false;
        registry.OpenZhuanxieDetailWnd(ZhuanxieRecord{L"win_task_1", L"T", 0, 0});
        if (c.subtitle) registry.ShowSubtitleWnd(false);
        if (c.zhuanxie) registry.ShowZhuanxieDlg();
        trace_.clear();
        registry.CloseAll();
        registry.CloseAll();
        Trace expected{"viewerA:close", "transcript:close"};  // a dead viewer gets no message
        expected.insert(expected.end(), c.last.begin(), c.last.end());
        EXPECT_EQ(trace_, expected);
        EXPECT_TRUE(registry.IsClosingAll());
        EXPECT_TRUE(registry.GetSubtitleDetailWnds().empty());
    }
}

// The registry itself closes only the first window; each later step stands in for what the
// destroyed window would do.
TEST_F(Registry, TheCascadeGoesOnInTheWindowsUntilTheMainWindowIsGone) {
    // What the windows do as each is destroyed while closing all, played here
    // with the registry's getters: the dialog asks the subtitle window, the
    // subtitle window asks the main window with its sign-out flag.
    FakeMainDlg* main = OpenMain();
    registry_.ShowSubtitleWnd(true);
    registry_.ShowZhuanxieDlg();
    registry_.CloseAll();

    Destroy(registry_.GetZhuanxieDlg());
    // Destroying the dialog does not end closing-all.
    ASSERT_TRUE(registry_.IsClosingAll());
    WindowRegistry::AskToClose(registry_.GetSubtitleWnd());
    Destroy(registry_.GetSubtitleWnd());
    registry_.GetMainDlg()->SetSignOutFlag();
    WindowRegistry::AskToClose(registry_.GetMainDlg());
    Destroy(main);
    // ClearClosingAll ends the cascade, so a later CloseAll starts over instead of being ignored.
    registry_.ClearClosingAll();
    EXPECT_EQ(trace_, (Trace{"new:main0", "new:subtitle1", "new:zhuanxie", "zhuanxie:close", "subtitle:close",
                             "main:signout", "main:close"}));

    // Signed out: a new sign-in can end in a new main window and a new sign-out.
    registry_.ShowMainDlg(0);
    trace_.clear();
    registry_.CloseAll();
    // With only the main window open, CloseAll goes straight to it with the sign-out flag.
    EXPECT_EQ(trace_, (Trace{"main:signout", "main:close"}));
}

// Without a factory the shows create nothing and the getters stay null; Instance returns the same
// object on each call.
TEST(RegistryWithoutFactory, ShowsDoNothing) {
    WindowRegistry registry;
    registry.ShowSigninWnd();
    registry.ShowMainDlg(0);
    registry.ShowSubtitleWnd(false);
    EXPECT_EQ(registry.GetMainDlg(), nullptr);
    EXPECT_EQ(registry.GetSubtitleWnd(), nullptr);
    EXPECT_EQ(&WindowRegistry::Instance(), &WindowRegistry::Instance());
}

}  // namespace
