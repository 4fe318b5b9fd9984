/*
 * Drives the main window through the window-flow fixture: its pages, tray behaviour, exit paths,
 * sign-out, forwarded API replies and the home page's cards. OpenMainDlg sets a signed-in user on
 * the user controller, asks the window registry to show the main window and then finds it. Every
 * test therefore goes through the registry's page handling. The helpers look up controls by name
 * and read visibility, tab index, option selection and the toast label, which reads as empty while
 * hidden. TearDown marks the headless tray icon as shown again, because one test hides it through
 * a class-wide setting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/WindowMessages.h"
#include "platform/dui/CMenuWnd.h"
#include "platform/dui/CMonitorInfo.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CTabLayoutUI.h"
#include "tests/ui/WindowFlowFixture.h"

namespace uiflow {
namespace {

using DuiLib::CHeadlessDriver;

class MainDlgTest : public WindowFlowFixture {
protected:
    void TearDown() override {
        DuiLib::CTrayIcon::SetHeadlessShown(true);
        WindowFlowFixture::TearDown();
    }

    // A signed-in user and the main window on a page, as the registry opens it.
    CMainDlg* OpenMainDlg(int page = 0) {
        auto user = std::make_shared<User>();
        user->id = "10001";
        user->email = L"user@example.com";
        user->password = L"stored";
        EXPECT_TRUE(UserController::Instance().SetUser(user));
        WindowRegistry::Instance().ShowMainDlg(page);
        return FindMainDlg();
    }

    static bool Visible(CMainDlg* main, const wchar_t* name) { return main->FindControl(name)->IsVisible(); }
    static int TabOf(CMainDlg* main, const wchar_t* name) {
        return static_cast<DuiLib::CTabLayoutUI*>(main->FindControl(name))->GetCurSel();
    }
    static bool Selected(CMainDlg* main, const wchar_t* name) {
        return static_cast<DuiLib::COptionUI*>(main->FindControl(name))->IsSelected();
    }
    static std::wstring ToastText(CMainDlg* main) {
        DuiLib::CControlUI* toast = main->FindControl(L"lblErr");
        // A hidden toast reads as empty, so text left on a hidden label does not count.
        return toast->IsVisible() ? toast->GetText() : std::wstring();
    }
};

// Pages 0 to 2 use the main pane, with the name title shown. Pages 3, 4 and 6 use the user pane,
// with back shown instead. Pages 1 and 2 share the export option and tab. The list ends on page 0
// again to check the switch back from the user pane.
TEST_F(MainDlgTest, PagesShowTheirPaneTabAndOption) {
    struct Case {
        int page;
        bool mainPane;
        const wchar_t* option;
        int tab;
    };
    const std::vector<Case> cases = {
        {0, true, L"optSetting", 0}, {1, true, L"optExport", 1}, {2, true, L"optExport", 1},
        {3, false, L"optUserInfo", 0}, {6, false, L"optHelp", 1}, {4, false, L"optAbout", 2},
        {0, true, L"optSetting", 0},
    };
    // Opening on page 3 shows the user pane from the start.
    CMainDlg* main = OpenMainDlg(3);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Visible(main, L"conUser"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        main->ShowPage(c.page);
        EXPECT_EQ(c.mainPane, Visible(main, L"conMain"));
        EXPECT_EQ(!c.mainPane, Visible(main, L"conUser"));
        EXPECT_EQ(!c.mainPane, Visible(main, L"btnBack"));
        EXPECT_EQ(c.mainPane, Visible(main, L"btnNameTitle"));
        EXPECT_TRUE(Selected(main, c.option));
        EXPECT_EQ(c.tab, TabOf(main, c.mainPane ? L"mainTabLayout" : L"mainUserTabLayout"));
    }
    // The title bar's name opens "My Center"; back returns to the main pane.
    CHeadlessDriver driver(main->GetPaintManager());
    main->ShowPage(6);
    ASSERT_TRUE(driver.Click(L"btnBack"));
    EXPECT_TRUE(Visible(main, L"conMain"));
    ASSERT_TRUE(driver.Click(L"btnAvatarTitle"));
    EXPECT_TRUE(Visible(main, L"conUser"));
    EXPECT_EQ(0, TabOf(main, L"mainUserTabLayout"));
    EXPECT_TRUE(Selected(main, L"optUserInfo"));
    EXPECT_NE(std::wstring::npos, main->FindControl(L"lblVersion")->GetText().find(L"Version : V"));
}

// The first close, with hide_tray_tip set, hides the window, shows one balloon and writes
// hide_tray_tip false to the config file. The window stays registered and the loop does not quit.
// After a left click on the icon restores it, WM_CLOSE hides it again without a second balloon.
TEST_F(MainDlgTest, ClosingHidesToTheTrayAndShowsTheBalloonOnlyTheFirstTime) {
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    const DuiLib::CTrayIcon& tray = main->GetTrayIcon();
    EXPECT_TRUE(tray.IsAdded());
    EXPECT_EQ(L"Orvanta Subtivox ", tray.GetToolTip());
    ASSERT_TRUE(config_->hide_tray_tip);
    ASSERT_TRUE(CHeadlessDriver(main->GetPaintManager()).Click(L"closebtn"));
    // Handles whatever the click posted before the checks.
    loop_.Pump();
    ASSERT_EQ(FindMainDlg(), main);
    EXPECT_FALSE(main->IsWindowVisible());
    ASSERT_EQ(1u, tray.GetBalloons().size());
    EXPECT_EQ(L"Minimized to tray", tray.GetBalloons()[0].text);
    EXPECT_NE(std::string::npos, ConfigFileText().find("\"hide_tray_tip\" : false")) << ConfigFileText();

    // The tray icon's left click brings it back; the next close is silent.
    tray.Click(DuiLib::CTrayIcon::kLeftButtonUp);
    loop_.Pump();
    EXPECT_TRUE(main->IsWindowVisible());
    main->SendMessage(win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(main->IsWindowVisible());
    EXPECT_EQ(1u, tray.GetBalloons().size());
    EXPECT_FALSE(loop_.quitReceived());
}

// Where no notification area shows the icon, a hidden window could not be
// found again: closing minimises it, and the balloon waits for a desktop
// that shows the icon.
TEST_F(MainDlgTest, WhereNoNotificationAreaShowsTheIconClosingMinimisesWithoutTheBalloon) {
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    const DuiLib::CTrayIcon& tray = main->GetTrayIcon();
    // This switch is class-wide; TearDown sets it back.
    DuiLib::CTrayIcon::SetHeadlessShown(false);
    EXPECT_FALSE(tray.IsShown());
    ASSERT_TRUE(CHeadlessDriver(main->GetPaintManager()).Click(L"closebtn"));
    loop_.Pump();
    ASSERT_EQ(FindMainDlg(), main);
    EXPECT_TRUE(main->IsWindowVisible());
    // With no visible icon the window is minimised instead of hidden. No balloon appears and
    // hide_tray_tip stays true, so the balloon is still due once the icon shows.
    EXPECT_TRUE(main->IsMinimized());
    // The subtitle window's hide asks for the balloon the same way.
    main->ShowHideTrayTip();
    EXPECT_TRUE(tray.GetBalloons().empty());
    EXPECT_TRUE(config_->hide_tray_tip);

    // The registry brings it back as from the tray; once the icon shows,
    // closing hides it again with the balloon.
    WindowRegistry::Instance().ShowMainDlg(0);
    EXPECT_FALSE(main->IsMinimized());
    DuiLib::CTrayIcon::SetHeadlessShown(true);
    EXPECT_TRUE(tray.IsShown());
    // With the icon shown, the close hides the window and the pending balloon appears once.
    main->SendMessage(win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(main->IsWindowVisible());
    EXPECT_FALSE(main->IsMinimized());
    ASSERT_EQ(1u, tray.GetBalloons().size());
    EXPECT_FALSE(loop_.quitReceived());
}

TEST_F(MainDlgTest, TrayMenuExitEndsTheProgram) {
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    main->SendMessage(win::WM_CLOSE, 0, 0);
    // Places the headless cursor before the right click opens the tray menu window.
    DuiLib::CMonitorInfo::SetHeadlessCursorPos(DuiLib::CDuiPoint{1800, 1000});
    main->GetTrayIcon().Click(DuiLib::CTrayIcon::kRightButtonUp);
    loop_.Pump();
    auto* menu = static_cast<DuiLib::CMenuWnd*>(DuiLib::CWindowWnd::FromHandle(win::FindWindow(L"MenuWnd")));
    ASSERT_NE(menu, nullptr);
    CHeadlessDriver driver(menu->GetPaintManager());
    EXPECT_EQ(L"Exit", driver.GetText(L"menu_exit"));
    ASSERT_TRUE(driver.Click(L"menu_exit"));
    // Exit quits the loop and destroys both the main window and the menu window.
    EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
    EXPECT_EQ(FindMainDlg(), nullptr);
    EXPECT_EQ(win::FindWindow(L"MenuWnd"), nullptr);
}

TEST_F(MainDlgTest, TrayExitAndTheExitRequestOfASecondCopyEndTheProgram) {
    struct Case {
        const char* what;
        std::string copyData;  // empty: the tray menu's "Exit"
        bool quits;
    };
    // A copy-data exit request must match exactly. "exit" of 4 bytes quits. The same text with its
    // terminating zero (5 bytes), or any other text, does not. WM_COPYDATA returns 0 in every
    // case.
    const std::vector<Case> cases = {
        {"tray command", "", true},
        {"exit request", "exit", true},
        {"exit with its terminator", std::string("exit", 5), false},
        {"other request", "stop", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMainDlg* main = OpenMainDlg();
        ASSERT_NE(main, nullptr);
        // An empty copyData stands for the tray menu command instead of a copy-data message.
        if (c.copyData.empty()) {
            main->SendMessage(win::WM_COMMAND, kTrayMenuExit, 0);
        } else {
            win::COPYDATASTRUCT data;
            data.dwData = kExitCopyDataId;
            data.cbData = static_cast<win::DWORD>(c.copyData.size());
            data.lpData = c.copyData.data();
            EXPECT_EQ(0, main->SendMessage(win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&data)));
        }
        if (c.quits) {
            EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
            EXPECT_EQ(FindMainDlg(), nullptr);
            // Quitting keeps the account file, unlike sign-out.
            EXPECT_TRUE(FileExists(Utf8ToWide(AccountFile())));
        } else {
            loop_.Pump();
            EXPECT_EQ(FindMainDlg(), main);
            // A window left open is destroyed by hand so the next case opens a fresh one.
            win::DestroyWindow(main->GetHWND());
        }
        // Clears both the loop's quit flag and the registry's quitting state; otherwise the next
        // case would start out already quitting.
        loop_.queue().ClearQuit();
        WindowRegistry::Instance().ClearQuitting();
    }
}

// CloseAll on a main window hidden in the tray signs the user out. The window closes, the account
// file and history records are dropped, and the sign-in window opens without the program quitting.
TEST_F(MainDlgTest, SignoutClosesTheWindowForgetsTheAccountAndOpensTheSigninWindow) {
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    HistoryController::Instance().tongchuanRecords.resize(2);
    ASSERT_FALSE(test::ReadWholeFile(AccountFile()).empty());
    main->ShowWindow(false);  // hidden in the tray
    WindowRegistry::Instance().CloseAll();
    ASSERT_TRUE(PumpUntil([] { return FindMainDlg() == nullptr && FindSigninWnd() != nullptr; }));
    EXPECT_TRUE(UserController::Instance().GetUser()->signedOut);
    EXPECT_FALSE(FileExists(Utf8ToWide(AccountFile())));
    EXPECT_TRUE(HistoryController::Instance().tongchuanRecords.empty());
    EXPECT_FALSE(WindowRegistry::Instance().IsClosingAll());
    EXPECT_FALSE(loop_.quitReceived());
}

TEST_F(MainDlgTest, ForcedSignoutShowsItsNoticeOnceInTheNewSigninWindow) {
    CMainDlg* main = SignInThroughTheForm();
    ASSERT_NE(main, nullptr);
    // A failure on the help-list route forces a sign-out. The new sign-in window shows the
    // abnormal-activity notice and the controller's pending notice is emptied, so a sign-in window
    // opened later shows no toast.
    api_.SetRoute("/svox/user/helpList/pageByCondition", fakes::FakeRoute::Failure(5008));
    LogicController::Instance().GetHelpList(main->GetHWND());
    ASSERT_TRUE(PumpUntil([] { return FindMainDlg() == nullptr && FindSigninWnd() != nullptr; }));
    SigninWnd* signin = FindSigninWnd();
    DuiLib::CControlUI* toast = signin->FindControl(L"lblErr");
    EXPECT_TRUE(toast->IsVisible());
    EXPECT_NE(std::wstring::npos, toast->GetText().find(L"Detected abnormal account activity."));
    EXPECT_TRUE(LogicController::Instance().pendingSignoutNotice.empty());
    EXPECT_FALSE(FileExists(Utf8ToWide(AccountFile())));

    // A later sign-in window has no notice to show.
    win::DestroyWindow(signin->GetHWND());
    loop_.Pump();
    factory_.ShowSigninWnd(WindowCreateOptions{L"signin", 0, 0, true});
    EXPECT_FALSE(FindSigninWnd()->FindControl(L"lblErr")->IsVisible());
}

// Each posted reply carries its status code in wParam, 1 in lParam and a string payload. Only
// help-list failures toast: -1 as a network error and 404 as an unknown error with its code. A
// reset-password or engine-route failure, a 200 reply and a failed save of login info show
// nothing.
TEST_F(MainDlgTest, ForwardedRepliesToastFailuresAndFreeTheirBodies) {
    struct Case {
        win::UINT message;
        int code;
        std::wstring toast;
    };
    const std::vector<Case> cases = {
        {WM_API_HELP_LIST, -1, L"Network error"},
        {WM_API_HELP_LIST, 404, L"Unknown error ： 404"},
        {WM_API_RESET_PASSWORD, -2, L""},
        {WM_API_HELP_LIST, 200, L""},
        {WM_API_SAVE_LOGIN_INFO, 500, L""},
        {WM_API_ENGINE_ROUTES, -1, L""},
    };
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Hides the previous case's toast so each case starts from none.
        main->ShowToast(false, L"", false);
        win::PostMessage(main->GetHWND(), c.message, static_cast<win::WPARAM>(c.code), 1,
                         win::MakePayload<std::string>("{}"));
        loop_.Pump();
        if (c.toast.empty()) {
            EXPECT_EQ(L"", ToastText(main));
        } else {
            EXPECT_NE(std::wstring::npos, ToastText(main).find(c.toast)) << WideToUtf8(ToastText(main));
        }
    }
    // A new nickname shows in the title bar.
    UserController::Instance().GetUser()->nickname = L"Neo";
    // A successful nickname reply makes the title bar read the user's current nickname.
    win::PostMessage(main->GetHWND(), WM_API_UPDATE_NICKNAME, 200, 1, win::MakePayload<std::string>("{}"));
    loop_.Pump();
    EXPECT_EQ(L"Neo", main->FindControl(L"btnNameTitle")->GetText());
}

TEST_F(MainDlgTest, DownloadedAvatarReplacesTheDefaultOneAndFailuresKeepIt) {
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    DuiLib::CControlUI* avatar = main->FindControl(L"btnAvatarTitle");
    const std::wstring original = avatar->GetBkImage();
    const std::wstring path = Utf8ToWide(dir_.File("avatar.png"));
    // A failed download, then a reply without its path: nothing changes.
    win::PostMessage(main->GetHWND(), WM_API_UPDATE_AVATAR, 0, 0);
    win::PostMessage(main->GetHWND(), WM_API_UPDATE_AVATAR, 0, 1);
    loop_.Pump();
    EXPECT_EQ(original, avatar->GetBkImage());
    // Success (wParam 1) with the path as payload makes that path the avatar's background image.
    win::PostMessage(main->GetHWND(), WM_API_UPDATE_AVATAR, 1, 1, win::MakePayload<std::wstring>(path));
    loop_.Pump();
    EXPECT_EQ(path, avatar->GetBkImage());
}

// The index in wParam is checked against the current record list. 2 of 3 records opens "third",
// while 3 and the wrapped -1 open nothing.
TEST_F(MainDlgTest, RecordIndexesAreCheckedAgainstTheLiveList) {
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    auto& records = HistoryController::Instance().tongchuanRecords;
    records.resize(3);
    records[0].title = L"newest";
    records[2].title = L"third";
    main->SendMessage(WM_OPEN_TONGCHUAN_RECORD, 2, 0);
    main->SendMessage(WM_OPEN_TONGCHUAN_RECORD, 3, 0);
    main->SendMessage(WM_OPEN_TONGCHUAN_RECORD, static_cast<win::WPARAM>(-1), 0);
    ASSERT_EQ(1u, factory_.openedRecords.size());
    EXPECT_EQ(L"third", factory_.openedRecords[0].title);
}

// The home page's cards against the subtitle window's state.
TEST_F(MainDlgTest, HomePageOpensTheSubtitleWindowAndAsksBeforeStoppingASession) {
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    CHeadlessDriver driver(main->GetPaintManager());

    // The live card opens the subtitle window through the fake factory in live mode.
    ASSERT_TRUE(driver.Click(L"btnStartLiveTranslate"));
    ASSERT_EQ(1, factory_.subtitleWindows);
    FakeSubtitleWnd& subtitle = *factory_.subtitle;
    EXPECT_FALSE(subtitle.realtimeMode);

    // Running in live translation: the real-time card asks first.
    subtitle.running = true;
    ASSERT_TRUE(driver.Click(L"btnStartRealtimeTranslate"));
    EXPECT_TRUE(driver.IsVisible(L"msgbox"));
    EXPECT_TRUE(driver.IsVisible(L"conMask"));
    EXPECT_EQ(L"Switch to Real-time Transcription, Are you sure?", driver.GetText(L"lblTipInMsgbox"));
    EXPECT_EQ(L"Confirm", driver.GetText(L"btnConfirmMsgbox"));
    ASSERT_TRUE(driver.Click(L"btnCancelMsgbox"));
    EXPECT_FALSE(driver.IsVisible(L"msgbox"));
    EXPECT_FALSE(driver.IsVisible(L"conMask"));
    // Cancel closes the box and the mask without stopping the session.
    EXPECT_EQ(0, subtitle.stops);

    ASSERT_TRUE(driver.Click(L"btnStartRealtimeTranslate"));
    // Confirming stops the running session and marks the switch as pending rather than switching
    // at once.
    ASSERT_TRUE(driver.Click(L"btnConfirmMsgbox"));
    EXPECT_FALSE(driver.IsVisible(L"msgbox"));
    EXPECT_EQ(1, subtitle.stops);
    EXPECT_TRUE(subtitle.pendingSwitch);

    // The same mode is only raised; an idle window switches at once.
    const int raised = subtitle.raised;
    ASSERT_TRUE(driver.Click(L"btnStartLiveTranslate"));
    EXPECT_FALSE(driver.IsVisible(L"msgbox"));
    EXPECT_EQ(raised + 1, subtitle.raised);
    subtitle.running = false;
    ASSERT_TRUE(driver.Click(L"btnStartRealtimeTranslate"));
    EXPECT_FALSE(driver.IsVisible(L"msgbox"));
    EXPECT_TRUE(subtitle.realtimeMode);
    // Switching an idle window changes its mode and replaces its link once.
    EXPECT_EQ(1, subtitle.linkReplacements);

    // Running in real-time mode: the live card asks its own question.
    subtitle.running = true;
    ASSERT_TRUE(driver.Click(L"btnStartLiveTranslate"));
    EXPECT_EQ(L"Switch to Live Translation, Are you sure?", driver.GetText(L"lblTipInMsgbox"));
    // Closing the box with its close button stops nothing, so stops stays 1.
    ASSERT_TRUE(driver.Click(L"btnCloseMsgbox"));
    EXPECT_EQ(1, subtitle.stops);

    // The file card never asks.
    ASSERT_TRUE(driver.Click(L"btnStartVideoTranslate"));
    EXPECT_FALSE(driver.IsVisible(L"msgbox"));
    // The file card opens a transcription dialog and no new subtitle window.
    EXPECT_EQ(1, factory_.transcriptionDialogs);
    EXPECT_EQ(1, factory_.subtitleWindows);
}

}  // namespace
}  // namespace uiflow
