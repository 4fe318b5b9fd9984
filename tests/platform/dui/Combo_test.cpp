#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/CComboUI.h"
#include "platform/dui/CComboWnd.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

using namespace DuiLib;

namespace {

using Trace = std::vector<std::wstring>;

// A combo that writes its drop-down hook calls, and whether its list counts
// as open at that moment, into the trace.
class TraceComboUI : public CComboUI {
public:
    explicit TraceComboUI(Trace& trace) : trace_(trace) {}

protected:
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
    CDuiString GetSkinFile() override {
        return L"<Window size='400,300'><VerticalLayout inset='20,20,20,20'>"
               L"<TraceCombo name='cmb' height='30' width='200' itemtextcolor='#ff112233' itemheight='24'>"
               L"<ListLabelElement text='One'/><ListLabelElement text='Two' height='40'/>"
               L"<ListLabelElement text='Three'/></TraceCombo>"
               L"<Combo name='plain' height='30' enabled='false'/></VerticalLayout></Window>";
    }
    CControlUI* CreateControl(const CDuiString& className) override {
        return className == L"TraceCombo" ? new TraceComboUI(trace_) : nullptr;
    }
    void Notify(TNotifyUI& msg) override {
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
    void OnFinalMessage(win::HWND hwnd) override {
        WindowImplBase::OnFinalMessage(hwnd);
        delete this;
    }

private:
    Trace& trace_;
};

void ClickAt(CPaintManagerUI& pm, const CDuiRect& rc) {
    const CDuiPoint centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    pm.HandleButtonDown(centre);
    pm.HandleButtonUp(centre);
}

CListLabelElementUI* Entry(CComboWnd* drop, int index) {
    CPaintManagerUI& pm = drop->GetPaintManager();
    return static_cast<CListLabelElementUI*>(pm.FindSubControlByClass(pm.GetRoot(), L"ListLabelElementUI", index));
}

class Combo : public ::testing::Test {
protected:
    void SetUp() override {
        CWindowWnd::SetMessageLoop(&loop_);
        host_ = new ComboHostWnd(trace_);
        ASSERT_TRUE(host_->Create(nullptr, L"", WS_POPUP, 0, 100, 50, 400, 300));
        host_->GetPaintManager().UpdateLayout();
    }
    void TearDown() override {
        if (host_ != nullptr) win::DestroyWindow(host_->GetHWND());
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
    EXPECT_FALSE(combo->SelectItem(3));
    EXPECT_EQ(trace_, (Trace{L"itemselect:2<-1:gone"}));
    EXPECT_FALSE(static_cast<CListLabelElementUI*>(combo->GetItemAt(1))->IsSelected());

    // Entries added or removed before the selection move it along.
    auto* first = new CListLabelElementUI;
    first->SetText(L"Zero");
    combo->AddAt(first, 0);
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_EQ(combo->GetText(), L"Three");
    combo->RemoveAt(0);
    EXPECT_EQ(combo->GetCurSel(), 2);
    combo->RemoveAt(2);
    EXPECT_EQ(combo->GetCurSel(), -1) << "removing the selected entry leaves nothing selected";
    EXPECT_EQ(combo->GetText(), L"");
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
    loop_.Pump();
}

TEST_F(Combo, ListClosesWithoutAChoiceOnEscapeOrDeactivation) {
    CComboUI* combo = host_->Combo();
    for (win::UINT message : {static_cast<win::UINT>(WM_KEYDOWN), static_cast<win::UINT>(WM_ACTIVATE)}) {
        trace_.clear();
        ASSERT_TRUE(combo->Activate());
        EXPECT_FALSE(combo->Activate()) << "already open";
        const win::WPARAM wParam = message == WM_KEYDOWN ? win::WPARAM{VK_ESCAPE} : win::WPARAM{0};
        win::SendMessage(combo->GetDropWindow()->GetHWND(), message, wParam, 0);
        loop_.Pump();
        EXPECT_FALSE(combo->IsDropDownOpen()) << message;
        EXPECT_EQ(trace_, (Trace{L"dropdown:0<-0:listed", L"hook:open:listed", L"hook:closed:gone"})) << message;
        EXPECT_EQ(combo->GetCurSel(), -1);
    }
}

TEST_F(Combo, DisabledComboStaysClosedAndDisablingClosesTheList) {
    auto* plain = static_cast<CComboUI*>(host_->FindControl(L"plain"));
    ClickAt(host_->GetPaintManager(), plain->GetPos());
    EXPECT_FALSE(plain->IsDropDownOpen());

    CComboUI* combo = host_->Combo();
    ASSERT_TRUE(combo->Activate());
    combo->SetEnabled(false);
    loop_.Pump();
    EXPECT_FALSE(combo->IsDropDownOpen());
}

TEST_F(Combo, ComboDeletedWhileItsListIsOpenTakesTheListWithIt) {
    CComboUI* combo = host_->Combo();
    ASSERT_TRUE(combo->Activate());
    const win::HWND list = combo->GetDropWindow()->GetHWND();
    auto* parent = static_cast<CContainerUI*>(combo->GetParent());
    parent->Remove(combo);
    EXPECT_FALSE(win::IsWindow(list));
    loop_.Pump();
}

TEST_F(Combo, HostWindowClosedWhileTheListIsOpen) {
    ASSERT_TRUE(host_->Combo()->Activate());
    win::DestroyWindow(host_->GetHWND());
    host_ = nullptr;
    loop_.Pump();
}

}  // namespace
