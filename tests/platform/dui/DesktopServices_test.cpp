/*
 * Tests the desktop services that a window uses, with no real desktop: dropped files, the file
 * dialog, the tray icon with its popup menu, and monitor work areas. A recording window notes each
 * drop, tray notification and command it receives. A fixture installs a manual message loop and a
 * fixed screen size, then creates that window. Most effects are posted rather than sent, so each
 * test pumps the loop before it compares what the window saw. Headless hooks on the dialog, menu
 * and monitor classes stand in for the user and the screens. TearDown clears those hooks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/CMonitorInfo.h"
#include "platform/dui/CPopupMenu.h"
#include "platform/dui/CTrayIcon.h"
#include "platform/dui/DropFiles.h"
#include "platform/dui/FileDialog.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

using namespace DuiLib;

namespace {

// The callback message passed to the tray icon in Add; the recording window treats it as a tray
// notification.
const win::UINT kTrayNotify = 2034;

// A window that writes down what the desktop delivers to it.
class DesktopWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"DesktopWndClass"; }
    CDuiString GetSkinFile() override { return L"<Window size='400,300'><VerticalLayout/></Window>"; }
    std::vector<std::wstring> seen;

protected:
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override {
        if (message == win::WM_DROPFILES) {
            std::unique_ptr<DropFiles> drop = win::TakePayload<DropFiles>();
            wchar_t first[260];
            // DragQueryFile copies the first path into a 260-character buffer, truncating it to
            // fit. Asking with index 0xFFFFFFFF and no buffer gives the number of files, so each
            // entry reads "drop:<count>:<first path>".
            if (drop && DragQueryFile(*drop, 0, first, 260) > 0) {
                seen.push_back(L"drop:" + std::to_wstring(DragQueryFile(*drop, 0xFFFFFFFFu, nullptr, 0)) + L":" + first);
            }
            handled = true;
        } else if (message == kTrayNotify) {
            seen.push_back(L"tray:" + std::to_wstring(lParam));
            handled = true;
        } else if (message == win::WM_COMMAND) {
            seen.push_back(L"command:" + std::to_wstring(wParam));
            handled = true;
        }
        // The base handler is always called, even after a message is marked handled.
        return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
    }
};

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop must be installed before Create, so the window's messages are queued on it.
        CWindowWnd::SetMessageLoop(&loop_);
        CWindowWnd::SetScreenSize(1920, 1080);
        ASSERT_TRUE(window_.Create(nullptr, L"", WS_POPUP, WS_EX_ACCEPTFILES, 100, 50, 400, 300));
    }
    void TearDown() override {
        // Pumping after the destroy delivers what the destroy queued while the loop is still
        // installed; the static hooks are reset so the next test starts from defaults.
        win::DestroyWindow(window_.GetHWND());
        loop_.Pump();
        CWindowWnd::SetMessageLoop(nullptr);
        FileDialog::SetHeadlessAnswer(nullptr);
        CMonitorInfo::SetHeadlessMonitors({});
    }

    // The clock is declared before the loop that is built on it, so it is constructed first.
    win::ManualClock clock_;
    win::MessageLoop loop_{clock_};
    DesktopWnd window_;
};

TEST_F(Desktop, DroppedFilesReachTheWindowOnlyWhileItAcceptsThem) {
    const std::wstring longPath = L"/media/" + std::wstring(300, L'a') + L".mp3";
    // The long path is 7 + 300 + 4 = 311 characters. Nothing is compared until the single pump
    // below, so the deliveries are queued, and the refused one never reaches the window.
    EXPECT_TRUE(window_.DeliverDroppedFiles({L"/home/me/talk.mp3", L"/home/me/other.wav"}));
    window_.DragAcceptFiles(false);
    EXPECT_FALSE(window_.DeliverDroppedFiles({L"/home/me/refused.mp3"}));
    window_.DragAcceptFiles(true);
    EXPECT_TRUE(window_.DeliverDroppedFiles({longPath}));
    loop_.Pump();
    EXPECT_EQ(window_.seen, (std::vector<std::wstring>{L"drop:2:/home/me/talk.mp3", L"drop:1:" + longPath.substr(0, 259)}))
        << "the first path, cut to the 259 characters of a 260-character buffer";
}

TEST_F(Desktop, OpenFileDialogShowsTheFilterAndReturnsTheChosenPath) {
    FileDialog dialog;
    dialog.SetOwner(window_.GetHWND());
    // A double-null-terminated list of display name and pattern pairs; the dialog splits it into
    // pairs, as the expected filters show.
    dialog.SetFilter(L"Pictures(*.png;*.jpg)\0*.png;*.jpg\0All\0*.*\0");
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    FileDialog::SetHeadlessAnswer([&](const FileDialog& shown, std::wstring& path) {
        EXPECT_EQ(shown.GetOwner(), window_.GetHWND());
        filters = shown.GetFilters();
        path = L"/home/me/photo.png";
        return FileDialog::HeadlessReply::kChosen;
    });
    // The headless answer is called in place of a real chooser; it sees the dialog as shown and
    // writes the chosen path.
    ASSERT_TRUE(dialog.GetOpenFileName());
    EXPECT_EQ(dialog.GetFileName(), L"/home/me/photo.png");
    EXPECT_EQ(filters, (std::vector<std::pair<std::wstring, std::wstring>>{{L"Pictures(*.png;*.jpg)", L"*.png;*.jpg"},
                                                                           {L"All", L"*.*"}}));

    // A path longer than the 259 characters of the old buffer comes back whole.
    const std::wstring deep = L"/home/me/" + std::wstring(400, L'd') + L"/talk.m4a";
    FileDialog::SetHeadlessAnswer([&deep](const FileDialog&, std::wstring& path) {
        path = deep;
        return FileDialog::HeadlessReply::kChosen;
    });
    ASSERT_TRUE(dialog.GetOpenFileName());
    EXPECT_EQ(dialog.GetFileName(), deep);

    FileDialog::SetHeadlessAnswer([](const FileDialog&, std::wstring&) { return FileDialog::HeadlessReply::kCancelled; });
    FileDialog cancelled;
    EXPECT_FALSE(cancelled.GetOpenFileName());
    // A fresh dialog that is cancelled returns false and keeps an empty name.
    EXPECT_EQ(cancelled.GetFileName(), L"");
}

TEST(DropFilesQuery, WithoutABufferGivesTheLengthThatTakesThePathWhole) {
    const std::wstring longPath = L"/media/" + std::wstring(300, L'a') + L".mp3";
    const DropFiles drop{{longPath}};
    // With no buffer, the call returns the full length without the terminator, 311 here, so a
    // buffer of length + 1 takes the path whole.
    const unsigned length = DragQueryFile(drop, 0, nullptr, 0);
    EXPECT_EQ(length, longPath.size());
    std::vector<wchar_t> buffer(length + 1, L'x');
    EXPECT_EQ(DragQueryFile(drop, 0, buffer.data(), length + 1), length);
    EXPECT_EQ(std::wstring(buffer.data()), longPath);
    // An index past the last file gives 0.
    EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), 0u);
}

TEST(FileDialogFilter, KeepsAtMostTheFirst259Characters) {
    // "Media" plus its terminator takes 6 of the 259 characters kept, which leaves 253 for the
    // pattern.
    std::wstring list(L"Media\0", 6);
    list += std::wstring(300, L'x');
    list.push_back(L'\0');
    list.push_back(L'\0');
    FileDialog dialog;
    dialog.SetFilter(list.c_str());
    const auto filters = dialog.GetFilters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].second, std::wstring(259 - 6, L'x'));
}

TEST_F(Desktop, TrayIconPostsClicksShowsBalloonsAndItsMenuSendsTheCommand) {
    CTrayIcon tray;
    // A balloon needs an icon that has been added; before Add it fails and the icon reports not
    // shown.
    EXPECT_FALSE(tray.ShowBalloon(L"", L"not yet")) << "no icon, no balloon";
    EXPECT_FALSE(tray.IsShown());
    ASSERT_TRUE(tray.Add(window_.GetHWND(), kTrayNotify, L"logo.png", L"Orvanta Subtivox "));
    EXPECT_TRUE(tray.IsShown()) << "headless icons count as shown unless a test says otherwise";
    EXPECT_EQ(tray.GetToolTip(), L"Orvanta Subtivox ");
    EXPECT_TRUE(tray.ShowBalloon(L"", L"Minimized to tray"));
    ASSERT_EQ(tray.GetBalloons().size(), 1u);
    EXPECT_EQ(tray.GetBalloons()[0].text, L"Minimized to tray");

    // Each click posts the tray message to the window with a value naming the button event; these
    // become the first two entries of `seen`.
    tray.Click(CTrayIcon::kLeftButtonUp);
    tray.Click(CTrayIcon::kRightButtonUp);
    CPopupMenu menu;
    menu.AppendItem(105, L"Exit");
    // Headless menus open without blocking; the test then chooses an item in place of the user.
    ASSERT_TRUE(menu.Track(window_.GetHWND(), CDuiPoint{1800, 1050}));
    ASSERT_EQ(CPopupMenu::GetHeadlessOpenItems().size(), 1u);
    // Choosing an id that is not in the menu fails and leaves the menu open, while the existing
    // item posts WM_COMMAND with its id.
    EXPECT_FALSE(CPopupMenu::ChooseHeadless(106));
    EXPECT_TRUE(CPopupMenu::ChooseHeadless(105));
    EXPECT_TRUE(CPopupMenu::GetHeadlessOpenItems().empty()) << "choosing closes the menu";
    tray.Remove();
    // After Remove, a click posts nothing; `seen` holds only the two earlier tray entries.
    tray.Click(CTrayIcon::kLeftButtonUp);
    loop_.Pump();
    EXPECT_EQ(window_.seen, (std::vector<std::wstring>{L"tray:514", L"tray:517", L"command:105"}));
}

TEST_F(Desktop, WorkAreaIsThatOfTheMonitorNearestTheCursorAndFullScreenCoversTheWindowsMonitor) {
    const CMonitorInfo::Monitor left{CDuiRect(0, 0, 1920, 1080), CDuiRect(0, 0, 1920, 1040)};
    const CMonitorInfo::Monitor right{CDuiRect(1920, 0, 3200, 1024), CDuiRect(1920, 30, 3200, 1024)};
    // Two monitors side by side. Each has a full rect and a smaller work area, the left one 40
    // pixels shorter and the right one 30 pixels lower at the top.
    CMonitorInfo::SetHeadlessMonitors({left, right});
    const struct {
        CDuiPoint cursor;
        CDuiRect workArea;
    } cases[] = {
        {{100, 100}, left.workArea},
        {{2000, 500}, right.workArea},
        {{3500, 200}, right.workArea},   // beyond the right edge
        {{1000, 1500}, left.workArea},   // below the left monitor
    };
    for (const auto& c : cases) {
        CMonitorInfo::SetHeadlessCursorPos(c.cursor);
        EXPECT_EQ(CMonitorInfo::GetWorkAreaNearCursor(), c.workArea) << c.cursor.x << "," << c.cursor.y;
    }

    // The window lies on the right monitor, so full screen covers that monitor's whole rect, not
    // its work area, and leaving full screen restores the rect it had before.
    window_.MoveWindow(CDuiRect(2000, 100, 2400, 400));
    window_.SetFullScreen(true);
    EXPECT_TRUE(window_.IsFullScreen());
    EXPECT_EQ(window_.GetWindowRect(), right.rect);
    window_.SetFullScreen(false);
    EXPECT_EQ(window_.GetWindowRect(), CDuiRect(2000, 100, 2400, 400));
}

}  // namespace
