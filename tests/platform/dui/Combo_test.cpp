/*
 * Tests the combo box and its drop-down window inside a host window built from an inline skin. The
 * host builds a tracing combo through CreateControl, and the combo writes its drop-down hook
 * calls, and whether the list counts as open, into a shared trace. The host's Notify adds
 * itemselect and dropdown notifications to the same trace. The fixture runs windows on a message
 * loop driven by a manual clock. Work the code defers, such as closing the list or deleting a
 * window, happens only when a test calls Pump. The display tests run this binary again under Xvfb,
 * save a screenshot and check its pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dui/CComboUI.h"
#include "platform/dui/CComboWnd.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

using Trace = std::vector<std::wstring>;

// A combo that writes its drop-down hook calls, and whether its list counts
// as open at that moment, into the trace.
class TraceComboUI : public CComboUI {
public:
    // Keeps a reference to the trace, so the trace must outlive the combo. The fixture's trace_
    // does.
    explicit TraceComboUI(Trace& trace) : trace_(trace) {}

protected:
    // The entry is written before calling the base, so it records the open state as it is when the
    // hook starts.
    void OnDropDownChanged(bool open) override {
        trace_.push_back(std::wstring(L"hook:") + (open ? L"open" : L"closed") +
                         (IsDropDownOpen() ? L":listed" : L":gone"));
        CComboUI::OnDropDownChanged(open);
    }

private:
    Trace& trace_;
};

class ComboHostWnd : public WindowImplBase {
public:
    explicit ComboHostWnd(Trace& trace) : trace_(trace) {}

    const wchar_t* GetWindowClassName() const override { return L"ComboHostWndClass"; }
    // TraceCombo is not a built-in tag, so the builder asks CreateControl for it. The long combo
    // has ten 20-high entries, and its drop box caps the list at 60.
    CDuiString GetSkinFile() override {
        return L"<Window size='400,300'><VerticalLayout inset='20,20,20,20'>"
               L"<TraceCombo name='cmb' height='30' width='200' itemtextcolor='#ff112233' itemheight='24'>"
               L"<ListLabelElement text='One'/><ListLabelElement text='Two' height='40'/>"
               L"<ListLabelElement text='Three'/></TraceCombo>"
               L"<Combo name='plain' height='30' enabled='false'/>"
               L"<Combo name='long' height='30' itemheight='20' dropboxsize='0,60'>"
               L"<ListLabelElement text='0'/><ListLabelElement text='1'/><ListLabelElement text='2'/>"
               L"<ListLabelElement text='3'/><ListLabelElement text='4'/><ListLabelElement text='5'/>"
               L"<ListLabelElement text='6'/><ListLabelElement text='7'/><ListLabelElement text='8'/>"
               L"<ListLabelElement text='9'/></Combo></VerticalLayout></Window>";
    }
    CControlUI* CreateControl(const CDuiString& className) override {
        return className == L"TraceCombo" ? new TraceComboUI(trace_) : nullptr;
    }
    void Notify(TNotifyUI& msg) override {
        // wParam carries the new index and lParam the old one. For example, selecting 2 after 1
        // writes itemselect:2<-1.
        if (msg.sType == L"itemselect" || msg.sType == L"dropdown") {
            auto* combo = static_cast<CComboUI*>(msg.pSender->GetInterface(L"Combo"));
            trace_.push_back(msg.sType + L":" + std::to_wstring(static_cast<int>(msg.wParam)) + L"<-" +
                             std::to_wstring(static_cast<int>(msg.lParam)) +
                             (combo->IsDropDownOpen() ? L":listed" : L":gone"));
        }
        WindowImplBase::Notify(msg);
    }
    CComboUI* Combo() { return static_cast<CComboUI*>(FindControl(L"cmb")); }

protected:
    // The host deletes itself once its window is gone. Nothing may use host_ after DestroyWindow
    // and the Pump that follows it.
    void OnFinalMessage(win::HWND hwnd) override {
        WindowImplBase::OnFinalMessage(hwnd);
        delete this;
    }

private:
    Trace& trace_;
};

void ClickAt(CPaintManagerUI& pm, const CDuiRect& rc) {
    // Presses and releases at the centre of the rect, given in the coordinates of the manager that
    // receives the click.
    const CDuiPoint centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    pm.HandleButtonDown(centre);
    pm.HandleButtonUp(centre);
}

CListLabelElementUI* Entry(CComboWnd* drop, int index) {
    CPaintManagerUI& pm = drop->GetPaintManager();
    // Looks up the index-th ListLabelElementUI under the drop window's root.
    return static_cast<CListLabelElementUI*>(pm.FindSubControlByClass(pm.GetRoot(), L"ListLabelElementUI", index));
}

class Combo : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop is set before Create so the window runs on the manual loop.
        CWindowWnd::SetMessageLoop(&loop_);
        host_ = new ComboHostWnd(trace_);
        ASSERT_TRUE(host_->Create(nullptr, L"", WS_POPUP, 0, 100, 50, 400, 300));
        // Laying out now gives controls real positions before a test reads GetPos or clicks.
        host_->GetPaintManager().UpdateLayout();
    }
    void TearDown() override {
        // host_ is null when a test has already destroyed the window itself.
        if (host_ != nullptr) win::DestroyWindow(host_->GetHWND());
        // Runs the final messages, which delete the host.
        loop_.Pump();
        CWindowWnd::SetMessageLoop(nullptr);
    }

    win::ManualClock clock_;
    win::MessageLoop loop_{clock_};
    Trace trace_;
    ComboHostWnd* host_ = nullptr;  // deleted with its window
};

TEST_F(Combo, SelectionFollowsIndexesAndReportsOldAndNew) {
    CComboUI* combo = host_->Combo();
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetText(), L"");

    EXPECT_TRUE(combo->SelectItem(1, false, false));
    EXPECT_TRUE(trace_.empty()) << "a selection made quietly tells nobody";
    EXPECT_EQ(combo->GetText(), L"Two");
    EXPECT_TRUE(static_cast<CListLabelElementUI*>(combo->GetItemAt(1))->IsSelected());

    EXPECT_TRUE(combo->SelectItem(2));
    EXPECT_TRUE(combo->SelectItem(2)) << "the same index again changes nothing";
    // Index 3 is past the three entries. The call fails and sends nothing, so the trace holds a
    // single entry.
    EXPECT_FALSE(combo->SelectItem(3));
    EXPECT_EQ(trace_, (Trace{L"itemselect:2<-1:gone"}));
    EXPECT_FALSE(static_cast<CListLabelElementUI*>(combo->GetItemAt(1))->IsSelected());

    // Entries added or removed before the selection move it along.
    auto* first = new CListLabelElementUI;
    first->SetText(L"Zero");
    // Inserting before the selected entry moves the selection from 2 to 3, and the text stays
    // Three.
    combo->AddAt(first, 0);
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_EQ(combo->GetText(), L"Three");
    combo->RemoveAt(0);
    EXPECT_EQ(combo->GetCurSel(), 2);
    // After the removal above the selection is back at 2. Removing index 2 removes the selected
    // entry itself.
    combo->RemoveAt(2);
    EXPECT_EQ(combo->GetCurSel(), -1) << "removing the selected entry leaves nothing selected";
    EXPECT_EQ(combo->GetText(), L"");
}

TEST(ComboLayout, AnEntryMarkedSelectedIsTheChoiceTheBoxShows) {
    duitest::Window window(
        L"<VerticalLayout><Combo name='one'><ListLabelElement text='a'/><ListLabelElement text='b' selected='true'/>"
        L"<ListLabelElement text='c'/></Combo>"
        L"<Combo name='two'><ListLabelElement text='x' selected='true'/><ListLabelElement text='y' selected='true'/>"
        L"</Combo></VerticalLayout>");
    auto* one = static_cast<CComboUI*>(window[L"one"]);
    EXPECT_EQ(one->GetCurSel(), 1);
    EXPECT_EQ(one->GetText(), L"b");
    auto* two = static_cast<CComboUI*>(window[L"two"]);
    EXPECT_EQ(two->GetCurSel(), 1) << "the last entry marked selected wins, as the box holds one choice";
    EXPECT_FALSE(static_cast<CListLabelElementUI*>(two->GetItemAt(0))->IsSelected());
}

TEST_F(Combo, ClickOpensTheListUnderTheBoxAndAChoiceArrivesWhileItIsOpen) {
    CComboUI* combo = host_->Combo();
    combo->SelectItem(0, false, false);
    ClickAt(host_->GetPaintManager(), combo->GetPos());
    ASSERT_TRUE(combo->IsDropDownOpen());
    EXPECT_EQ(trace_, (Trace{L"dropdown:0<-0:listed", L"hook:open:listed"})) << "the hook follows the notification";

    CComboWnd* drop = combo->GetDropWindow();
    const CDuiRect box = combo->GetPos();
    // Entries are 24 high from the combo's item height, except one that says 40.
    EXPECT_EQ(drop->GetWindowRect(),
              CDuiRect(100 + box.left, 50 + box.bottom, 100 + box.right, 50 + box.bottom + 24 + 40 + 24));
    drop->GetPaintManager().UpdateLayout();
    EXPECT_EQ(Entry(drop, 1)->GetText(), L"Two");
    EXPECT_EQ(Entry(drop, 1)->GetTextColor(), 0xFF112233u);
    EXPECT_TRUE(Entry(drop, 0)->IsSelected());
    EXPECT_FALSE(Entry(drop, 2)->IsSelected());

    trace_.clear();
    ClickAt(drop->GetPaintManager(), Entry(drop, 2)->GetPos());
    // The choice is reported while the list still counts as open. The close hook runs only when
    // the loop is pumped.
    EXPECT_EQ(trace_, (Trace{L"itemselect:2<-0:listed"}));
    loop_.Pump();
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(trace_, (Trace{L"itemselect:2<-0:listed", L"hook:closed:gone"}));
    EXPECT_EQ(combo->GetText(), L"Three");
}

TEST_F(Combo, ListOpensAboveABoxAtTheBottomOfTheScreen) {
    CWindowWnd::SetScreenSize(1920, 1080);
    host_->MoveWindow(CDuiRect(100, 1000, 500, 1300));
    CComboUI* combo = host_->Combo();
    ASSERT_TRUE(combo->Activate());
    const CDuiRect box = combo->GetPos();
    EXPECT_EQ(combo->GetDropWindow()->GetWindowRect(),
              CDuiRect(100 + box.left, 1000 + box.top - 88, 100 + box.right, 1000 + box.top));
    combo->CloseDropDown();
    // Closing and pumping removes the list before TearDown destroys the host.
    loop_.Pump();
}

TEST_F(Combo, ACutShortListScrollsAndOpensOnTheSelectedEntry) {
    auto* combo = static_cast<CComboUI*>(host_->FindControl(L"long"));
    combo->SelectItem(7, false, false);
    // The ten entries need 200 pixels but only 60 show, so the list must scroll to bring entry 7
    // into view.
    ASSERT_TRUE(combo->Activate());
    CComboWnd* drop = combo->GetDropWindow();
    EXPECT_EQ(drop->GetWindowRect().GetHeight(), 60) << "ten entries of 20, cut to the drop box's 60";
    CPaintManagerUI& pm = drop->GetPaintManager();
    pm.UpdateLayout();
    const CDuiRect seventh = Entry(drop, 7)->GetPos();
    EXPECT_GE(seventh.top, 0);
    EXPECT_LE(seventh.bottom, 60) << "the selected entry shows";

    // Wheel back to the top and pick the first entry there.
    for (int i = 0; i < 10; ++i) pm.HandleScrollWheel(CDuiPoint{10, 30}, 120);
    pm.UpdateLayout();
    trace_.clear();
    // With entries 20 high, the rect from 0 to 20 is the first entry.
    ClickAt(pm, CDuiRect(0, 0, 20, 20));
    EXPECT_EQ(trace_, (Trace{L"itemselect:0<-7:listed"}));
    loop_.Pump();
    EXPECT_FALSE(combo->IsDropDownOpen());
}

TEST_F(Combo, ListClosesWithoutAChoiceOnEscapeOrDeactivation) {
    CComboUI* combo = host_->Combo();
    // WM_ACTIVATE with wParam 0 is WA_INACTIVE, the list losing activation. Both messages must
    // close the list and leave the selection unchanged.
    for (win::UINT message : {static_cast<win::UINT>(WM_KEYDOWN), static_cast<win::UINT>(WM_ACTIVATE)}) {
        trace_.clear();
        ASSERT_TRUE(combo->Activate());
        EXPECT_FALSE(combo->Activate()) << "already open";
        const win::WPARAM wParam = message == WM_KEYDOWN ? win::WPARAM{VK_ESCAPE} : win::WPARAM{0};
        // The trace expected below has only the open and close hooks, with no itemselect, so
        // neither message picks an entry.
        win::SendMessage(combo->GetDropWindow()->GetHWND(), message, wParam, 0);
        loop_.Pump();
        EXPECT_FALSE(combo->IsDropDownOpen()) << message;
        EXPECT_EQ(trace_, (Trace{L"dropdown:0<-0:listed", L"hook:open:listed", L"hook:closed:gone"})) << message;
        EXPECT_EQ(combo->GetCurSel(), -1);
    }
}

TEST_F(Combo, DisabledComboStaysClosedAndDisablingOrHidingClosesTheList) {
    auto* plain = static_cast<CComboUI*>(host_->FindControl(L"plain"));
    // The plain combo is disabled in the skin, so a click on it opens nothing.
    ClickAt(host_->GetPaintManager(), plain->GetPos());
    EXPECT_FALSE(plain->IsDropDownOpen());

    CComboUI* combo = host_->Combo();
    ASSERT_TRUE(combo->Activate());
    // Disabling the combo closes its list once the loop has run.
    combo->SetEnabled(false);
    loop_.Pump();
    EXPECT_FALSE(combo->IsDropDownOpen());

    combo->SetEnabled(true);
    ASSERT_TRUE(combo->Activate());
    // Hiding the parent is enough to close the list.
    combo->GetParent()->SetVisible(false);
    loop_.Pump();
    EXPECT_FALSE(combo->IsDropDownOpen()) << "hidden with its parent";
}

TEST_F(Combo, ComboDeletedWhileItsListIsOpenTakesTheListWithIt) {
    CComboUI* combo = host_->Combo();
    ASSERT_TRUE(combo->Activate());
    const win::HWND list = combo->GetDropWindow()->GetHWND();
    auto* parent = static_cast<CContainerUI*>(combo->GetParent());
    // The drop window is already gone before any Pump, as the check below shows.
    parent->Remove(combo);
    EXPECT_FALSE(win::IsWindow(list));
    loop_.Pump();
}

TEST_F(Combo, HostWindowClosedWhileTheListIsOpen) {
    ASSERT_TRUE(host_->Combo()->Activate());
    win::DestroyWindow(host_->GetHWND());
    // The window is already destroyed, so TearDown must not touch the host.
    host_ = nullptr;
    loop_.Pump();
}

// Holds the screenshot path. The parent test sets it for the child run.
const char kComboShotEnv[] = "PARLANDO_DUI_COMBO_SHOT";

// On a display, steps run on the host window's timers: open the list, save
// the screen, pick the third entry, check and quit.
class ComboDisplayWnd : public ComboHostWnd {
public:
    ComboDisplayWnd(Trace& trace, std::string shot) : ComboHostWnd(trace), shot_(std::move(shot)) {}
    bool openAtShot = false;
    bool picked = false;

protected:
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override {
        // The timer id is in wParam. Ids 1 to 3 are the test's steps and anything else goes to the
        // base. Killing the timer makes each step run once.
        if (message != win::WM_TIMER || wParam > 3) return ComboHostWnd::HandleCustomMessage(message, wParam, lParam, handled);
        handled = true;
        win::KillTimer(GetHWND(), wParam);
        CComboUI* combo = Combo();
        if (wParam == 1) {
            combo->Activate();
        } else if (wParam == 2) {
            // Records the open state before the screenshot and the pick, so a list that closed
            // early shows up as a failure.
            openAtShot = combo->IsDropDownOpen();
            test::SaveScreen(shot_);
            // The pick happens only if a drop window exists, otherwise picked stays false.
            if (CComboWnd* drop = combo->GetDropWindow()) {
                drop->GetPaintManager().UpdateLayout();
                ClickAt(drop->GetPaintManager(), Entry(drop, 2)->GetPos());
                picked = true;
            }
        } else {
            // Ends display.loop().Run so the test can check the results.
            win::PostQuitMessage(0);
        }
        return 0;
    }

private:
    std::string shot_;
};

TEST(ComboOnDisplayChild, OpensTheListUnderTheBoxAndPicks) {
    const char* shot = std::getenv(kComboShotEnv);
    // Runs only as the child process that ComboOnDisplay starts.
    if (shot == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    Trace trace;
    auto* host = new ComboDisplayWnd(trace, shot);  // deletes itself with its window
    ASSERT_TRUE(host->Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 40, 30, 400, 300));
    // At 500 ms the list opens, at 1500 ms the screen is saved and the third entry picked, and at
    // 2000 ms the loop quits.
    win::SetTimer(host->GetHWND(), 1, 500);
    win::SetTimer(host->GetHWND(), 2, 1500);
    win::SetTimer(host->GetHWND(), 3, 2000);
    display.loop().Run();
    EXPECT_TRUE(host->openAtShot) << "the list stays open on the display";
    EXPECT_TRUE(host->picked);
    EXPECT_FALSE(host->Combo()->IsDropDownOpen());
    EXPECT_EQ(host->Combo()->GetText(), L"Three");
    win::DestroyWindow(host->GetHWND());
}

TEST(ComboOnDisplay, ListShowsUnderTheBoxOnAnXvfbDisplay) {
    test::TempDir dir;
    const std::string shot = dir.File("screen.png");
    // Runs this binary again under Xvfb, filtered to the child test and with the screenshot path
    // in its environment.
    ASSERT_TRUE(test::RunSelfOnXvfb("ComboOnDisplayChild.*", {std::string(kComboShotEnv) + "=" + shot}));
    duitest::Pixels pixels(shot);
    ASSERT_TRUE(pixels.ok());
    // Host at 40,30 with a 20-pixel inset: the box is 60,50 to 260,80 and the
    // white list, 88 high, lies under it.
    EXPECT_EQ(pixels.At(62, 82) & 0xFFFFFF, 0xFFFFFFu) << "top of the list";
    // The list runs from the box's bottom at 80 to 80 + 88 = 168, so 165 lies inside it and 175
    // lies below it.
    EXPECT_EQ(pixels.At(258, 165) & 0xFFFFFF, 0xFFFFFFu) << "bottom of the list";
    EXPECT_NE(pixels.At(62, 175) & 0xFFFFFF, 0xFFFFFFu) << "below the list";
    int text = 0;
    for (int y = 82; y < 168; ++y) {
        for (int x = 60; x < 260; ++x) {
            const uint32_t pixel = pixels.At(x, y);
            // Counts pixels in the list area whose red and green are both under 0x60; blue is not
            // checked. More than 20 such pixels means entry text was drawn.
            text += ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 ? 1 : 0;
        }
    }
    EXPECT_GT(text, 20) << "the entries' dark text";
}

}  // namespace
