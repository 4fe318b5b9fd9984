// Tab through the program's windows as a user does: where the focus goes,
// and that every control it stops at shows it.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dui/CHeadlessDriver.h"
#include "tests/support/FocusWalk.h"
#include "tests/support/HistoryFiles.h"
#include "tests/ui/TabUserInfoFixture.h"
#include "tests/ui/WindowFlowFixture.h"
#include "ui/SubtitleDetailWnd.h"

namespace uiflow {
namespace {

using DuiLib::CControlUI;
using DuiLib::CHeadlessDriver;
using DuiLib::CPaintManagerUI;

class TabOrderTest : public WindowFlowFixture {
protected:
    void TearDown() override {
        while (win::HWND hwnd = win::FindWindow(L"SubtitleDetailWndClass")) win::DestroyWindow(hwnd);
        loop_.Pump();
        WindowFlowFixture::TearDown();
    }

public:
    // The windows, opened as their users reach them; null when that failed.
    CPaintManagerUI* SigninForm() {
        SigninWnd* signin = StartUp();
        if (signin == nullptr) return nullptr;
        // Filled in, so that Login is one of the stops.
        CHeadlessDriver driver(signin->GetPaintManager());
        if (!driver.Type(L"etSigninEmail", L"user@example.com") || !driver.Type(L"etSigninPassword", L"secret12")) {
            return nullptr;
        }
        return &signin->GetPaintManager();
    }
    CPaintManagerUI* ForgetPasswordForm() {
        SigninWnd* signin = StartUp();
        if (signin == nullptr) return nullptr;
        CHeadlessDriver driver(signin->GetPaintManager());
        // Filled in, so that Send and Reset are stops.
        if (!driver.Click(L"btnGotoForgetPassword") || !driver.Type(L"etForgetPsEmail", L"user@example.com") ||
            !driver.Type(L"etForgetPsCode", L"123456") || !driver.Type(L"etForgetPassword1", L"secret12") ||
            !driver.Type(L"etForgetPassword2", L"secret12")) {
            return nullptr;
        }
        return &signin->GetPaintManager();
    }
    CPaintManagerUI* SignupForm() {
        SigninWnd* signin = StartUp();
        if (signin == nullptr) return nullptr;
        CHeadlessDriver driver(signin->GetPaintManager());
        // A valid address, so that Send is one of the stops.
        if (!driver.Click(L"btnGotoSignup") || !driver.Type(L"etSignupEmail", L"new@example.com")) return nullptr;
        return &signin->GetPaintManager();
    }
    // A signed-in user and the main window on a page, as the registry opens it.
    CMainDlg* MainWindow(int page) {
        auto user = std::make_shared<User>();
        user->id = "10001";
        user->email = L"user@example.com";
        EXPECT_TRUE(UserController::Instance().SetUser(user));
        WindowRegistry::Instance().ShowMainDlg(page);
        return FindMainDlg();
    }
    // The history page with two records in each list.
    CPaintManagerUI* HistoryWithRows() {
        auto user = std::make_shared<User>();
        user->id = "10001";
        user->email = L"user@example.com";
        EXPECT_TRUE(UserController::Instance().SetUser(user));
        test::WriteHistoryFiles(WideToUtf8(UserController::Instance().GetUserDataPath()), 2, 2);
        WindowRegistry::Instance().ShowMainDlg(1);
        CMainDlg* main = FindMainDlg();
        return main != nullptr ? &main->GetPaintManager() : nullptr;
    }
    CPaintManagerUI* RecordViewer() {
        auto user = std::make_shared<User>();
        user->id = "10001";
        EXPECT_TRUE(UserController::Instance().SetUser(user));
        TongchuanRecord record;
        record.title = L"Note";
        record.path = L"missing.txt";
        auto* window = new SubtitleDetailWnd(record);
        window->Create(nullptr, L"", 0, 0);
        window->ShowWindow(true);
        return &window->GetPaintManager();
    }
};

struct WindowCase {
    const char* name;
    std::function<CPaintManagerUI*(TabOrderTest&)> open;
    std::vector<std::wstring> order;
    // The stops that show round corners of their own.
    std::vector<std::wstring> round;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class TabThroughWindow : public TabOrderTest, public ::testing::WithParamInterface<WindowCase> {};

// The window's own minimise, maximise and close buttons are no stops; every
// stop that is no text box (which shows its caret) looks different with the
// focus, whether the skin gives it a focus border or not.
TEST_P(TabThroughWindow, StopsInLayoutOrderAndEachShowsTheFocus) {
    CPaintManagerUI* manager = GetParam().open(*this);
    ASSERT_NE(manager, nullptr);
    const std::vector<test::FocusStop> stops = test::WalkTabOrder(*manager);
    EXPECT_EQ(test::NamesOf(stops), GetParam().order);
    test::ExpectEachStopShowsTheFocus(stops, GetParam().round);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TabThroughWindow,
    ::testing::Values(
        WindowCase{"Signin", [](TabOrderTest& t) { return t.SigninForm(); },
                   {L"etSigninEmail", L"etSigninPassword", L"btnSignin", L"ckAutoSignin", L"btnGotoForgetPassword",
                    L"btnGotoSignup"}, {}},
        WindowCase{"ForgetPassword", [](TabOrderTest& t) { return t.ForgetPasswordForm(); },
                   {L"btnBack", L"etForgetPsEmail", L"etForgetPsCode", L"btnForgetPsCode", L"etForgetPassword1",
                    L"etForgetPassword2", L"btnForgetPassword"},
                   {}},
        WindowCase{"Signup", [](TabOrderTest& t) { return t.SignupForm(); },
                   {L"btnBack", L"etSignupEmail", L"etSignupCode", L"btnCode", L"etSignupPassword1",
                    L"etSignupPassword2", L"btnGotoSignin"}, {}},
        WindowCase{"MainHome",
                   [](TabOrderTest& t) {
                       CMainDlg* main = t.MainWindow(0);
                       return main != nullptr ? &main->GetPaintManager() : nullptr;
                   },
                   {L"optSetting", L"optExport", L"btnStartLiveTranslate", L"btnStartVideoTranslate",
                    L"btnStartRealtimeTranslate", L"btnAvatarTitle", L"btnNameTitle"}, {}},
        WindowCase{"MyCenter",
                   [](TabOrderTest& t) {
                       CMainDlg* main = t.MainWindow(3);
                       return main != nullptr ? &main->GetPaintManager() : nullptr;
                   },
                   {L"optUserInfo", L"optHelp", L"optAbout", L"btnAvatar", L"btnModifyName", L"btnModifyPassword",
                    L"btnSignout", L"btnBack"},
                   {L"btnAvatar", L"btnSignout"}},
        WindowCase{"HistoryWithRows", [](TabOrderTest& t) { return t.HistoryWithRows(); },
                   {L"optSetting", L"optExport", L"optTongchuanHistory", L"optZhuanxieHistory", L"btnLook", L"btnDelete",
                    L"btnLook", L"btnDelete", L"btnOpenLocalFolder", L"btnAvatarTitle", L"btnNameTitle"},
                   {}},
        WindowCase{"RecordViewer", [](TabOrderTest& t) { return t.RecordViewer(); },
                   {L"btnOpenLocalFolder", L"etSubtitle"}, {}}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// The mouse pressed on a control and let go where it was pressed.
void ClickOn(CPaintManagerUI& manager, CControlUI* control, bool releaseOver = true) {
    manager.UpdateLayout();
    const DuiLib::CDuiRect rc = control->GetPos();
    manager.HandleButtonDown(DuiLib::CDuiPoint{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    // Released beside it, the press works nothing but leaves the focus.
    manager.HandleButtonUp(releaseOver ? DuiLib::CDuiPoint{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}
                                       : DuiLib::CDuiPoint{rc.right + 5, rc.bottom + 5});
}

// The round buttons with a focus border of their own keep the focus after a
// click, as the desktop's do, without drawing the ring that Tab draws.
TEST_F(TabOrderTest, AClickOnARoundButtonLeavesNoRing) {
    CMainDlg* main = MainWindow(0);
    ASSERT_NE(main, nullptr);
    CPaintManagerUI* signin = SigninForm();
    ASSERT_NE(signin, nullptr);
    const struct {
        CPaintManagerUI* manager;
        const wchar_t* button;
        bool releaseOver;
    } cases[] = {{&main->GetPaintManager(), L"btnStartLiveTranslate", true}, {signin, L"btnSignin", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.button));
        CControlUI* button = c.manager->FindControl(c.button);
        ASSERT_NE(button, nullptr);
        ClickOn(*c.manager, button, c.releaseOver);
        loop_.Pump();
        ASSERT_EQ(c.manager->GetFocus(), button);
        const test::PaintedWindow clicked = test::PaintWhole(*c.manager);
        c.manager->SetFocus(nullptr);
        EXPECT_EQ(test::DifferingInside(clicked, test::PaintWhole(*c.manager), button->GetPos()), 0);
        // Tab to it shows the ring.
        while (c.manager->GetFocus() != button) c.manager->HandleKeyDown(DuiLib::VK_TAB);
        EXPECT_GT(test::SeenInside(clicked, test::PaintWhole(*c.manager), button->GetPos()), test::kSeenFocus);
    }
}

// While the change-password panel is up over My Center, Tab goes round the
// panel's own stops from the first, which the click on the link put the
// focus on, and neither Tab nor Space reaches the pages behind it.
TEST_F(TabOrderTest, TabStaysInTheChangePasswordPanel) {
    CMainDlg* main = MainWindow(3);
    ASSERT_NE(main, nullptr);
    CPaintManagerUI& manager = main->GetPaintManager();
    CControlUI* link = manager.FindSubControlByName(main->FindControl(L"tabUserInfo"), L"btnModifyPassword");
    ASSERT_NE(link, nullptr);
    ClickOn(manager, link);
    loop_.Pump();
    ASSERT_TRUE(main->FindControl(L"modify_ps_dlg")->IsVisible());
    const std::vector<std::wstring> panel{L"etModifyPsCode", L"btnModifyPsCode", L"etModifyPassword1",
                                          L"etModifyPassword2", L"btnModifyPsCancel"};
    ASSERT_EQ(manager.GetFocus(), main->FindControl(panel.front()));
    std::vector<std::wstring> walked;
    for (size_t i = 0; i < panel.size(); ++i) {
        manager.HandleKeyDown(DuiLib::VK_TAB);
        walked.push_back(manager.GetFocus() != nullptr ? manager.GetFocus()->GetName() : L"(none)");
    }
    std::vector<std::wstring> round(panel.begin() + 1, panel.end());
    round.push_back(panel.front());
    EXPECT_EQ(walked, round);
    manager.HandleKeyDown(DuiLib::VK_TAB, DuiLib::MK_SHIFT);
    EXPECT_EQ(manager.GetFocus()->GetName(), L"btnModifyPsCancel") << "Shift+Tab goes round the other way";

    // Each of its stops shows the focus; the walk starts from no focus.
    const std::vector<test::FocusStop> stops = test::WalkTabOrder(manager);
    EXPECT_EQ(test::NamesOf(stops), panel);
    test::ExpectEachStopShowsTheFocus(stops);

    for (int i = 0; i < 7; ++i) manager.HandleKeyDown(DuiLib::VK_TAB);
    manager.HandleChar(L' ');
    manager.HandleKeyDown(DuiLib::VK_RETURN);
    EXPECT_TRUE(main->FindControl(L"modify_ps_dlg")->IsVisible());
    EXPECT_TRUE(main->FindControl(L"tabUserInfo")->IsVisible()) << "the page behind is still My Center";
}

// A panel over the main window and how the user gets to it and away again.
struct PanelCase {
    const char* name;
    // The page of the user pane the opener is on (the account or About).
    const wchar_t* page;
    const wchar_t* opener;
    const wchar_t* panel;
    // The panel's stops in Tab order, the focus on the first once it opens.
    std::vector<std::wstring> stops;
    // What closes it: Tab to this control and Space, or, for one Tab does
    // not reach, a click on it.
    const wchar_t* closer;
    bool closerByClick;
    // The stop after the opener.
    const wchar_t* next;
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class PanelFocusTest : public TabUserInfoFixture {
protected:
    CControlUI* Named(const wchar_t* name) { return Manager().FindSubControlByName(main_->FindControl(L"tabUserInfo")->GetParent(), name); }
    // Tab until the focus is on control; false when it never comes.
    bool TabTo(CControlUI* control) {
        for (int i = 0; i < 40 && Manager().GetFocus() != control; ++i) Manager().HandleKeyDown(DuiLib::VK_TAB);
        return Manager().GetFocus() == control;
    }
    std::wstring FocusName() { return Manager().GetFocus() != nullptr ? Manager().GetFocus()->GetName() : L"(none)"; }
};

class PanelFocus : public PanelFocusTest, public ::testing::WithParamInterface<PanelCase> {};

// Opened by the keyboard, the panel has the focus on its first stop with
// its ring, and none is left on the opener behind it; Tab goes round the
// panel, a key on a control behind it works nothing; closed, the focus and
// its ring are back on the opener and the next Tab goes on from there.
TEST_P(PanelFocus, TakesTheFocusWhenOpenedAndGivesItBackToItsOpenerWhenClosed) {
    const PanelCase& c = GetParam();
    ASSERT_NE(OpenAccountPage(), nullptr);
    ASSERT_TRUE(Driver().Click(c.page));
    CControlUI* opener = Named(c.opener);
    CControlUI* panel = main_->FindControl(c.panel);
    ASSERT_NE(opener, nullptr);
    ASSERT_NE(panel, nullptr);
    int openerClicks = 0;
    opener->OnNotify += [&openerClicks](void* param) {
        if (static_cast<DuiLib::TNotifyUI*>(param)->sType == L"click") ++openerClicks;
        return true;
    };
    ASSERT_TRUE(TabTo(opener));
    Manager().HandleChar(L' ');
    loop_.Pump();
    ASSERT_TRUE(panel->IsVisible());
    EXPECT_EQ(FocusName(), c.stops.front());
    EXPECT_TRUE(Manager().IsFocusFromKeyboard());
    EXPECT_FALSE(opener->IsFocused()) << "no ring left behind the panel";

    std::vector<std::wstring> walked;
    for (size_t i = 0; i < c.stops.size(); ++i) {
        Manager().HandleKeyDown(DuiLib::VK_TAB);
        walked.push_back(FocusName());
    }
    std::vector<std::wstring> round(c.stops.begin() + 1, c.stops.end());
    round.push_back(c.stops.front());
    EXPECT_EQ(walked, round);

    // The program may still put the focus behind the panel: keys do not
    // reach it there, and Tab goes back into the panel.
    opener->SetFocus();
    Manager().HandleChar(L' ');
    Manager().HandleKeyDown(DuiLib::VK_RETURN);
    loop_.Pump();
    EXPECT_EQ(openerClicks, 1);
    EXPECT_TRUE(panel->IsVisible());
    Manager().HandleKeyDown(DuiLib::VK_TAB);
    EXPECT_EQ(FocusName(), c.stops.front());

    CControlUI* closer = Manager().FindSubControlByName(panel, c.closer);
    ASSERT_NE(closer, nullptr);
    if (c.closerByClick) {
        ASSERT_TRUE(Driver().Click(c.closer));
    } else {
        ASSERT_TRUE(TabTo(closer));
        Manager().HandleChar(L' ');
    }
    loop_.Pump();
    ASSERT_FALSE(panel->IsVisible());
    EXPECT_EQ(Manager().GetFocus(), opener);
    EXPECT_TRUE(Manager().IsFocusFromKeyboard()) << "with the ring Tab gave it";
    Manager().HandleKeyDown(DuiLib::VK_TAB);
    EXPECT_EQ(FocusName(), c.next);
}

const std::vector<std::wstring> kPasswordStops{L"etModifyPsCode", L"btnModifyPsCode", L"etModifyPassword1",
                                               L"etModifyPassword2", L"btnModifyPsCancel"};
const std::vector<std::wstring> kQuestionStops{L"btnCancelMsgbox", L"btnConfirmMsgbox", L"btnCloseMsgbox"};

INSTANTIATE_TEST_SUITE_P(
    Panels, PanelFocus,
    ::testing::Values(
        PanelCase{"PasswordCancel", L"optUserInfo", L"btnModifyPassword", L"modify_ps_dlg", kPasswordStops,
                  L"btnModifyPsCancel", false, L"btnSignout"},
        PanelCase{"PasswordClose", L"optUserInfo", L"btnModifyPassword", L"modify_ps_dlg", kPasswordStops,
                  L"btnCloseModifyPsDlg", true, L"btnSignout"},
        PanelCase{"QuestionCancel", L"optUserInfo", L"btnSignout", L"msgbox", kQuestionStops, L"btnCancelMsgbox",
                  false, L"btnBack"},
        PanelCase{"QuestionClose", L"optUserInfo", L"btnSignout", L"msgbox", kQuestionStops, L"btnCloseMsgbox", false,
                  L"btnBack"},
        PanelCase{"Licence", L"optAbout", L"btnLicense", L"license_layout", {L"btnCloseLicenseLayout"},
                  L"btnCloseLicenseLayout", false, L"btnBack"}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// A change the service accepts closes the panel too: the focus is back on
// the account page's "Modify" with its ring, even though the panel's
// Confirm lost it to the wait for the reply.
TEST_F(PanelFocusTest, AnAcceptedPasswordChangeGivesTheFocusBackToItsOpener) {
    ASSERT_NE(OpenAccountPage(), nullptr);
    CControlUI* opener = Named(L"btnModifyPassword");
    ASSERT_TRUE(TabTo(opener));
    Manager().HandleChar(L' ');
    CControlUI* panel = main_->FindControl(L"modify_ps_dlg");
    ASSERT_TRUE(panel->IsVisible());
    ASSERT_EQ(FocusName(), L"etModifyPsCode");
    auto type = [this](const std::wstring& text) {
        for (wchar_t ch : text) Manager().HandleChar(ch);
    };
    type(L"4321");
    ASSERT_TRUE(TabTo(main_->FindControl(L"etModifyPassword1")));
    type(L"newPass9");
    Manager().HandleKeyDown(DuiLib::VK_TAB);
    type(L"newPass9");
    ASSERT_TRUE(TabTo(Manager().FindSubControlByName(panel, L"btnModifyPassword")));
    Manager().HandleChar(L' ');
    ASSERT_TRUE(PumpUntil([panel] { return !panel->IsVisible(); }));
    EXPECT_EQ(Manager().GetFocus(), opener);
    EXPECT_TRUE(Manager().IsFocusFromKeyboard());
    Manager().HandleKeyDown(DuiLib::VK_TAB);
    EXPECT_EQ(FocusName(), L"btnSignout");
}

// A sign-in started by Enter on the Login button that Tab reached, and
// refused, leaves the focus on Login with its ring, ready for another try.
TEST_F(TabOrderTest, AFailedSigninByEnterOnLoginKeepsTheFocusShownThere) {
    CPaintManagerUI* manager = SigninForm();
    ASSERT_NE(manager, nullptr);
    api_.SetRoute("/svox/user/auth/loginByEmail", fakes::FakeRoute::Failure(2003));
    CControlUI* login = manager->FindControl(L"btnSignin");
    ASSERT_NE(login, nullptr);
    manager->SetFocus(nullptr);
    const test::PaintedWindow unfocused = test::PaintWhole(*manager);
    while (manager->GetFocus() != login) manager->HandleKeyDown(DuiLib::VK_TAB);
    FindSigninWnd()->SendMessage(DuiLib::WM_KEYDOWN, DuiLib::VK_RETURN);
    EXPECT_FALSE(login->IsEnabled()) << "Enter started the sign-in";
    ASSERT_TRUE(PumpUntil([&] { return login->IsEnabled(); }));
    EXPECT_EQ(RequestsTo("/user/auth/loginByEmail"), 1u);
    EXPECT_EQ(manager->GetFocus(), login);
    EXPECT_GT(test::SeenInside(unfocused, test::PaintWhole(*manager), login->GetPos()), test::kSeenFocus);
}

// Space on Send asks for a code and disables the button while it counts
// down; the next Tab goes on to the password after it, which takes what
// is typed.
TEST_F(TabOrderTest, TabAfterTheSignupSendButtonWasDisabledGoesOnToThePassword) {
    CPaintManagerUI* manager = SignupForm();
    ASSERT_NE(manager, nullptr);
    CControlUI* send = manager->FindControl(L"btnCode");
    while (manager->GetFocus() != send) manager->HandleKeyDown(DuiLib::VK_TAB);
    manager->HandleChar(L' ');
    ASSERT_FALSE(send->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return manager->FindControl(L"etSignupEmail")->IsEnabled(); }));
    ASSERT_FALSE(send->IsEnabled()) << "counting down";
    manager->HandleKeyDown(DuiLib::VK_TAB);
    ASSERT_EQ(manager->GetFocus(), manager->FindControl(L"etSignupPassword1"));
    manager->HandleChar(L'a');
    EXPECT_EQ(manager->FindControl(L"etSignupPassword1")->GetText(), L"a");
}

}  // namespace
}  // namespace uiflow
