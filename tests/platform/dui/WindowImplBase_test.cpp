/*
 * Tests WindowImplBase on a ManualClock and a win::MessageLoop, which the fixture installs as the
 * windows' loop around each test. TraceWnd is made with new and deletes itself from
 * OnFinalMessage. It appends init, notifications, close requests, "final" and "deleted" to a trace
 * vector the fixture owns. Most tests drive a window with synthetic clicks and messages, pump the
 * loop, and compare the trace. The tests cover closing and vetoes, control timers, caption
 * buttons, modal dialogs, centring within a monitor's work area, hit testing, keys and DPI
 * changes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dui/CLabelUI.h"
#include "platform/dui/CMonitorInfo.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

using namespace DuiLib;

namespace {

// The close, min, max and restore button names are the ones the base class reacts to in these
// tests. restorebtn starts hidden. Custom is not a built-in class, so the builder has to ask
// CreateControl.
const wchar_t kLayout[] =
    L"<Window size='500,200'><VerticalLayout><Label name='lbl' height='30'/>"
    L"<Button name='btnOk' height='30'/><Button name='closebtn' height='20'/><Button name='minbtn' height='20'/>"
    L"<Button name='maxbtn' height='20'/><Button name='restorebtn' height='20' visible='false'/>"
    L"<Custom name='custom' height='20'/></VerticalLayout></Window>";

// Reports its own class name, so a test can tell that the Custom element was built by the window's
// CreateControl.
class CustomUI : public CLabelUI {
public:
    CDuiString GetClass() const override { return L"CustomUI"; }
};

// A window made with new that deletes itself at the end, as the program's
// dialogs do; it writes what happens to it into a shared trace.
class TraceWnd : public WindowImplBase {
public:
    // Keeps a reference, so the fixture's vector must outlive every window; it does, because
    // windows are destroyed inside the test.
    explicit TraceWnd(std::vector<std::wstring>& trace) : trace_(trace) {}
    ~TraceWnd() override { trace_.push_back(L"deleted"); }

    const wchar_t* GetWindowClassName() const override { return L"TraceWndClass"; }
    CDuiString GetSkinFile() override { return kLayout; }
    // Runs after the skin is built, so lbl is already found and the trace starts with
    // "init:found".
    void InitWindow() override {
        trace_.push_back(L"init:" + CDuiString(FindControl(L"lbl") != nullptr ? L"found" : L"missing"));
    }
    CControlUI* CreateControl(const CDuiString& className) override {
        // Returning null for any other class leaves those to the builder's own classes.
        return className == L"Custom" ? new CustomUI : nullptr;
    }
    void Notify(TNotifyUI& msg) override {
        // Entries look like "click:btnOk", with the timer id added for timers, e.g.
        // "timer:btnOk:0".
        trace_.push_back(msg.sType + L":" + msg.pSender->GetName() +
                         (msg.sType == L"timer" ? L":" + std::to_wstring(msg.wParam) : L""));
        if (msg.sType == L"click" && msg.pSender->GetName() == L"btnOk") Close(IDOK);
        // Killing each timer as it fires makes it appear in the trace only once.
        if (msg.sType == L"timer") pm_.KillTimer(msg.pSender, static_cast<unsigned>(msg.wParam));
        // Passing on to the base keeps its handling of the caption buttons.
        WindowImplBase::Notify(msg);
    }
    void Click(const CDuiString& name) {
        // Presses one pixel inside the control's top-left corner. The layout must be up to date so
        // GetPos is set, which Open sees to.
        const CDuiRect rc = FindControl(name)->GetPos();
        pm_.HandleButtonDown(CDuiPoint{rc.left + 1, rc.top + 1});
        pm_.HandleButtonUp(CDuiPoint{rc.left + 1, rc.top + 1});
    }
    bool vetoClose = false;

protected:
    win::LRESULT OnClose(win::UINT, win::WPARAM wParam, win::LPARAM, bool& handled) override {
        trace_.push_back(L"close?" + std::to_wstring(wParam));
        // Setting handled to true keeps the window open. vetoClose is reset, so only the next
        // close is refused.
        handled = vetoClose;
        vetoClose = false;
        return 0;
    }
    void OnFinalMessage(win::HWND hwnd) override {
        trace_.push_back(L"final");
        WindowImplBase::OnFinalMessage(hwnd);
        // Nothing may touch the object after this; tests keep the HWND instead of the pointer.
        delete this;
    }

private:
    std::vector<std::wstring>& trace_;
};

class Windows : public ::testing::Test {
protected:
    void SetUp() override { CWindowWnd::SetMessageLoop(&loop_); }
    void TearDown() override { CWindowWnd::SetMessageLoop(nullptr); }

    // Windows come from new because TraceWnd deletes itself when it closes.
    TraceWnd* Open(win::HWND owner = nullptr) {
        auto* wnd = new TraceWnd(trace_);
        EXPECT_TRUE(wnd->Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW));
        wnd->GetPaintManager().UpdateLayout();
        return wnd;
    }

    win::ManualClock clock_;
    // Declared after clock_, which it is built from; members initialise in declaration order.
    win::MessageLoop loop_{clock_};
    std::vector<std::wstring> trace_;
};

TEST_F(Windows, BuildsTheSkinAndClosesThroughOnCloseThenDeletesItself) {
    TraceWnd* wnd = Open();
    const win::HWND hwnd = wnd->GetHWND();
    EXPECT_EQ(trace_, (std::vector<std::wstring>{L"init:found"}));
    EXPECT_EQ(wnd->GetWindowRect().GetWidth(), 500);
    EXPECT_EQ(wnd->FindControl(L"custom")->GetClass(), L"CustomUI") << "the builder asked the window";
    EXPECT_EQ(CWindowWnd::FromHandle(hwnd), wnd);

    wnd->vetoClose = true;
    wnd->Click(L"closebtn");
    loop_.Pump();
    EXPECT_TRUE(win::IsWindow(hwnd)) << "OnClose kept it open";
    wnd->Click(L"closebtn");
    loop_.Pump();
    // By now the object has deleted itself, so only the saved hwnd is used.
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(CWindowWnd::FromHandle(hwnd), nullptr);
    EXPECT_EQ(trace_, (std::vector<std::wstring>{L"init:found", L"click:closebtn", L"close?8", L"click:closebtn",
                                                 L"close?8", L"final", L"deleted"}));
}

TEST_F(Windows, ControlTimersRunOnTheWindowsQueue) {
    TraceWnd* wnd = Open();
    CPaintManagerUI& pm = wnd->GetPaintManager();
    pm.SetTimer(wnd->FindControl(L"lbl"), 0, 3000);
    pm.SetTimer(wnd->FindControl(L"btnOk"), 0, 1000);
    win::SetTimer(wnd->GetHWND(), 0, 500);  // the window's own timer 0 is a different timer
    trace_.clear();
    // At 1000 ms only btnOk's timer is due. The window's own timer 0, also due, adds nothing to
    // the trace. lbl fires once the clock reaches 3000 ms, and btnOk does not come again since it
    // was killed.
    clock_.Advance(std::chrono::milliseconds(1000));
    loop_.Pump();
    EXPECT_EQ(trace_, (std::vector<std::wstring>{L"timer:btnOk:0"}));
    clock_.Advance(std::chrono::milliseconds(2000));
    loop_.Pump();
    EXPECT_EQ(trace_, (std::vector<std::wstring>{L"timer:btnOk:0", L"timer:lbl:0"}));
    win::DestroyWindow(wnd->GetHWND());
}

TEST_F(Windows, CaptionButtonsMinimiseMaximiseAndRestore) {
    TraceWnd* wnd = Open();
    // The caption buttons act within the click, with no pump needed.
    wnd->Click(L"minbtn");
    EXPECT_TRUE(wnd->IsMinimized());
    wnd->Click(L"maxbtn");
    EXPECT_TRUE(wnd->IsMaximized());
    EXPECT_FALSE(wnd->FindControl(L"maxbtn")->IsVisible());
    EXPECT_TRUE(wnd->FindControl(L"restorebtn")->IsVisible());
    // restorebtn was hidden at the last layout, so it has no position to click until the layout is
    // redone.
    wnd->GetPaintManager().UpdateLayout();
    wnd->Click(L"restorebtn");
    EXPECT_FALSE(wnd->IsMaximized());
    EXPECT_TRUE(wnd->FindControl(L"maxbtn")->IsVisible());
    win::DestroyWindow(wnd->GetHWND());
}

TEST_F(Windows, ModalWindowDisablesItsOwnerAndReturnsTheCloseResult) {
    TraceWnd* owner = Open();
    owner->MoveWindow(CDuiRect(100, 100, 1100, 700));
    TraceWnd* dialog = Open(owner->GetHWND());
    dialog->CenterWindow();
    // The owner is 1000×600 with its centre at (600,400), so the 500×200 dialog goes to 350..850
    // by 300..500.
    EXPECT_EQ(dialog->GetWindowRect(), CDuiRect(350, 300, 850, 500));

    bool ownerDisabledMeanwhile = false;
    // The task runs inside ShowModal's loop, so it sees the owner while the dialog is modal. Its
    // click closes the dialog with IDOK, ending the loop.
    win::PostTask(dialog->GetHWND(), [&] {
        ownerDisabledMeanwhile = !CWindowWnd::IsWindowEnabled(owner->GetHWND());
        dialog->Click(L"btnOk");
    });
    trace_.clear();
    EXPECT_EQ(dialog->ShowModal(), static_cast<int>(IDOK));
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_TRUE(CWindowWnd::IsWindowEnabled(owner->GetHWND()));
    EXPECT_EQ(trace_, (std::vector<std::wstring>{L"click:btnOk", L"close?1", L"final", L"deleted"}));
    win::DestroyWindow(owner->GetHWND());
}

// Two small screens side by side, each with a panel: a dialog centred on its
// owner stays inside the work area of the owner's screen.
TEST_F(Windows, CentringOnAnOwnerKeepsTheWindowInsideItsScreensWorkArea) {
    // The left screen's work area stops 40 px above its bottom, and the right one's starts 30 px
    // below its top.
    const CMonitorInfo::Monitor left{CDuiRect(0, 0, 1280, 1000), CDuiRect(0, 0, 1280, 960)};
    const CMonitorInfo::Monitor right{CDuiRect(1280, 0, 2560, 1000), CDuiRect(1280, 30, 2560, 1000)};
    CMonitorInfo::SetHeadlessMonitors({left, right});
    struct Case {
        const char* name;
        CDuiRect owner;
        CDuiSize size;
        CDuiRect expected;
    } cases[] = {
        {"inside, as centred", CDuiRect(100, 100, 1100, 700), {500, 200}, CDuiRect(350, 300, 850, 500)},
        // The 130-pixel subtitle bar on the bottom edge and a tall dialog.
        {"below the work area", CDuiRect(288, 870, 992, 1000), {600, 586}, CDuiRect(340, 374, 940, 960)},
        {"past the right screen's edges", CDuiRect(2400, 0, 2560, 130), {600, 400}, CDuiRect(1960, 30, 2560, 430)},
        {"left of the left screen", CDuiRect(-200, 300, 100, 500), {600, 200}, CDuiRect(0, 300, 600, 500)},
        {"larger than the work area", CDuiRect(100, 100, 300, 300), {1400, 1100}, CDuiRect(0, 0, 1400, 1100)},
    };
    TraceWnd* owner = Open();
    TraceWnd* dialog = Open(owner->GetHWND());
    // Take "below the work area": the owner's centre is (640,935). The 600×586 dialog would span y
    // 642..1228, so it is pushed up to end at the work area's 960, giving 374..960.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner->MoveWindow(c.owner);
        dialog->MoveWindow(CDuiRect(0, 0, c.size.cx, c.size.cy));
        dialog->CenterWindow();
        EXPECT_EQ(dialog->GetWindowRect(), c.expected);
    }
    // The monitors are global, so they are cleared for the tests that follow.
    CMonitorInfo::SetHeadlessMonitors({});
    win::DestroyWindow(dialog->GetHWND());
    win::DestroyWindow(owner->GetHWND());
}

// A 40-pixel caption strip and a 4-pixel size border on every side.
class CaptionWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"CaptionWndClass"; }
    CDuiString GetSkinFile() override {
        return L"<Window size='300,200' caption='0,0,0,40' sizebox='4,4,4,4'><VerticalLayout>"
               L"<HorizontalLayout height='40'><Label name='title' width='100'/><Button name='btn' width='50'/></HorizontalLayout>"
               L"<Label name='body'/></VerticalLayout></Window>";
    }
    // The point is in screen coordinates. The window spans 100..400 by 50..250, so (150,70) is
    // client (50,20), on the title label inside the caption. (220,70) falls on the button, which
    // stays client area.
    int Hit(int x, int y) { return static_cast<int>(SendMessage(WM_NCHITTEST, 0, MakePointParam(x, y))); }
};

TEST_F(Windows, HitTestFindsSizeBoxCaptionAndClientArea) {
    CaptionWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_POPUP, 0, 100, 50, 300, 200));
    wnd.GetPaintManager().UpdateLayout();
    const struct {
        int x, y, hit;
    } cases[] = {
        {101, 51, HTTOPLEFT},  {399, 249, HTBOTTOMRIGHT}, {101, 150, HTLEFT},   {250, 248, HTBOTTOM},
        {150, 70, HTCAPTION},  {220, 70, HTCLIENT},       {150, 150, HTCLIENT},
    };
    for (const auto& c : cases) EXPECT_EQ(wnd.Hit(c.x, c.y), c.hit) << c.x << "," << c.y;
    wnd.Maximize();
    EXPECT_EQ(wnd.Hit(101, 60), HTCAPTION) << "a maximised window has no size box";
    win::DestroyWindow(wnd.GetHWND());
}

class KeyWnd : public TraceWnd {
public:
    using TraceWnd::TraceWnd;
    // Escape is taken by the window before the focused control sees it. Any other key goes on, so
    // Return clicks the focused btnOk.
    bool ResponseDefaultKeyEvent(win::WPARAM key) override { return key == VK_ESCAPE; }
};

TEST_F(Windows, KeysReachTheWindowBeforeTheFocusedControlAndDpiChangesRescale) {
    auto* wnd = new KeyWnd(trace_);
    ASSERT_TRUE(wnd->Create(nullptr, L"", WS_POPUP, 0));
    wnd->GetPaintManager().UpdateLayout();
    wnd->FindControl(L"btnOk")->SetFocus();
    trace_.clear();
    wnd->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(trace_.empty()) << "swallowed by the window";
    wnd->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(trace_.front(), L"click:btnOk");
    loop_.Pump();

    auto* other = new TraceWnd(trace_);
    ASSERT_TRUE(other->Create(nullptr, L"", WS_POPUP, 0));
    // The wParam carries 144 in both low and high words. Against the usual 96 that is a scale of
    // 150 percent.
    other->SendMessage(WM_DPICHANGED, 144 | (144 << 16), 0);
    EXPECT_EQ(other->GetPaintManager().GetDPIObj()->GetScale(), 150);
    win::DestroyWindow(other->GetHWND());
}

TEST_F(Windows, AModalLoopEndsOnQuit) {
    TraceWnd* dialog = Open();
    // The quit is queued before the modal loop starts. The loop ends on it with -1 rather than the
    // quit code, and leaves the window for the test to destroy.
    win::PostQuitMessage(3);
    EXPECT_EQ(dialog->ShowModal(), -1);
    win::DestroyWindow(dialog->GetHWND());
}

}  // namespace
