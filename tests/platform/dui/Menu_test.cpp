/*
 * Tests CMenuWnd on a message loop driven by a manual clock, with a 1920 x 1080 screen set in
 * SetUp. The fixture creates OwnerWnd, and menus are made with its paint manager. A clicked item
 * reaches the owner as WM_MENUCLICK, whose MenuCmd payload the owner takes and records by name.
 * The tests check that a menu opens at the cursor or turns inward near the screen's corner, that a
 * click posts the item and closes the menu, and that Escape or deactivation closes it with no
 * command.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/CMenuElementUI.h"
#include "platform/dui/CMenuWnd.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

using namespace DuiLib;

namespace {

const wchar_t kMenu[] =
    L"<Window><Menu width='140' bkcolor='#ffffffff' inset='2,2,2,2'><MenuElement name='menu_look' text='Look'/>"
    L"<MenuElement name='menu_open' text='Open folder'/><MenuElement name='menu_delete' text='Delete'/></Menu></Window>";

// The menu's owner: writes down the names of the commands it receives.
class OwnerWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"MenuOwnerWnd"; }
    CDuiString GetSkinFile() override { return L"<Window size='400,300'><VerticalLayout/></Window>"; }
    std::vector<std::wstring> commands;

protected:
    // For WM_MENUCLICK, the owner takes the payload, checks that wParam is its address and marks
    // the message handled; every other message goes to the base class.
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override {
        if (message != WM_MENUCLICK) return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
        std::unique_ptr<MenuCmd> command = win::TakePayload<MenuCmd>();
        EXPECT_EQ(reinterpret_cast<win::WPARAM>(command.get()), wParam);
        if (command) commands.push_back(command->szName);
        handled = true;
        return 0;
    }
};

// Returns null once no menu window exists, which is how the tests tell that a menu closed.
CMenuWnd* FindMenu() { return static_cast<CMenuWnd*>(CWindowWnd::FromHandle(win::FindWindow(L"MenuWnd"))); }

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop is installed before any window is created, and TearDown removes it only after
        // pumping the messages that destroying the owner queued.
        CWindowWnd::SetMessageLoop(&loop_);
        CWindowWnd::SetScreenSize(1920, 1080);
        ASSERT_TRUE(owner_.Create(nullptr, L"", WS_POPUP, 0, 100, 50, 400, 300));
    }
    void TearDown() override {
        win::DestroyWindow(owner_.GetHWND());
        loop_.Pump();
        CWindowWnd::SetMessageLoop(nullptr);
    }

    win::ManualClock clock_;
    win::MessageLoop loop_{clock_};
    OwnerWnd owner_;
};

TEST_F(Menu, OpensAtTheCursorAndPostsTheClickedItemToItsOwner) {
    CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, kMenu, CDuiPoint{300, 200}, &owner_.GetPaintManager());
    ASSERT_NE(menu, nullptr);
    // Three items of 26 under a 2-pixel inset: its top-left corner at the cursor.
    EXPECT_EQ(menu->GetWindowRect(), CDuiRect(300, 200, 440, 200 + 2 + 3 * 26 + 2));
    CPaintManagerUI& pm = menu->GetPaintManager();
    pm.UpdateLayout();
    const CDuiRect item = pm.FindControl(L"menu_open")->GetPos();
    const CDuiPoint centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    pm.HandleButtonDown(centre);
    pm.HandleButtonUp(centre);
    // The click reaches the owner as a posted message, so the command is recorded only once the
    // loop is pumped.
    loop_.Pump();
    EXPECT_EQ(owner_.commands, (std::vector<std::wstring>{L"menu_open"}));
    EXPECT_EQ(FindMenu(), nullptr) << "the menu closed itself";
}

TEST_F(Menu, NearTheScreenCornerItTurnsInwardsAndEscapeOrDeactivationCloseItQuietly) {
    for (win::UINT message : {static_cast<win::UINT>(WM_KEYDOWN), static_cast<win::UINT>(WM_ACTIVATE)}) {
        CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, kMenu, CDuiPoint{1900, 1070}, &owner_.GetPaintManager());
        ASSERT_NE(menu, nullptr);
        // A 140 x 82 menu at 1900,1070 would leave the 1920 x 1080 screen, so it opens to the left
        // of and above the cursor, with its bottom-right corner there.
        EXPECT_EQ(menu->GetWindowRect(), CDuiRect(1900 - 140, 1070 - 82, 1900, 1070));
        // Escape arrives as a key press, and deactivation as WM_ACTIVATE with wParam 0.
        win::SendMessage(menu->GetHWND(), message, message == WM_KEYDOWN ? win::WPARAM{VK_ESCAPE} : win::WPARAM{0}, 0);
        loop_.Pump();
        EXPECT_EQ(FindMenu(), nullptr) << message;
    }
    // Neither way of closing sends a command to the owner.
    EXPECT_TRUE(owner_.commands.empty());
}

}  // namespace
