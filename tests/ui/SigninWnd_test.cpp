/*
 * Drives the sign-in window headlessly by control name, starting it the start-up way through
 * WindowFlowFixture while the fake web API answers on the login path, and checks what a user would
 * see and what is kept afterwards. Each test gets the window from StartUp, acts through a
 * CHeadlessDriver bound to that window's paint manager, and pumps the loop until a reply has been
 * handled. The three fixture helpers read state straight from the controls, with lblErr as the
 * toast label. Where a test shows a fresh sign-in window, it destroys the last one and pumps the
 * loop first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AesUtil.h"
#include "core/WindowMessages.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CCheckBoxUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CGifAnimUI.h"
#include "tests/ui/WindowFlowFixture.h"

namespace uiflow {
namespace {

using namespace std::chrono_literals;
using DuiLib::CHeadlessDriver;
using fakes::FakeRoute;

// The full target the fake API records for a login, with its /svox prefix. It is compared whole
// against request.target, so a target with a query string would not match it.
const char kLoginPath[] = "/svox/user/auth/loginByEmail";

// The helpers look the control up by name on every call, so they always read the window's current
// state rather than a kept pointer.
class SigninWndTest : public WindowFlowFixture {
protected:
    bool IsEnabled(SigninWnd* window, const wchar_t* name) { return window->FindControl(name)->IsEnabled(); }
    std::wstring ToastText(SigninWnd* window) { return window->FindControl(L"lblErr")->GetText(); }
    bool ToastShown(SigninWnd* window) { return window->FindControl(L"lblErr")->IsVisible(); }
};

// The sign-in button is disabled with an empty form and with only the e-mail typed. A click then
// locks the form, and the reply opens the main window and stores the user with an encrypted
// password.
TEST_F(SigninWndTest, SigninWithTheTypedFormOpensTheMainWindowAndKeepsTheAccount) {
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    CHeadlessDriver driver(signin->GetPaintManager());
    EXPECT_FALSE(IsEnabled(signin, L"btnSignin"));
    // The leading space is typed on purpose: the request body must carry it as typed, while the
    // stored user's e-mail checked below has none.
    ASSERT_TRUE(driver.Type(L"etSigninEmail", L" user@example.com"));
    EXPECT_FALSE(IsEnabled(signin, L"btnSignin"));
    ASSERT_TRUE(driver.Type(L"etSigninPassword", L"secret12"));
    ASSERT_TRUE(driver.Click(L"btnSignin"));

    // Waiting: the form is locked and says so.
    EXPECT_EQ(L"Logging in…", driver.GetText(L"btnSignin"));
    EXPECT_FALSE(IsEnabled(signin, L"btnSignin"));
    EXPECT_FALSE(IsEnabled(signin, L"etSigninEmail"));
    EXPECT_TRUE(driver.IsVisible(L"gifLoadingSignin"));
    EXPECT_TRUE(static_cast<DuiLib::CGifAnimUI*>(signin->FindControl(L"gifLoadingSignin"))->IsPlaying());

    // The hand-over is complete only when the main window is found and the sign-in window no
    // longer is.
    ASSERT_TRUE(PumpUntil([] { return FindMainDlg() != nullptr && FindSigninWnd() == nullptr; }));
    const auto requests = api_.Requests();
    std::string body;
    // If several login requests were recorded, the body of the last one is kept. If none was
    // recorded, the body stays empty and both finds below fail.
    for (const auto& request : requests) {
        if (request.target == kLoginPath) body = request.body;
    }
    // Sent as typed, leading space included.
    EXPECT_NE(std::string::npos, body.find("\"email\":\" user@example.com\"")) << body;
    EXPECT_NE(std::string::npos, body.find("\"password\":\"secret12\"")) << body;

    const auto user = UserController::Instance().GetUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ("10001", user->id);
    EXPECT_EQ(L"user@example.com", user->email);
    EXPECT_EQ(L"Tester", user->nickname);
    // The password is kept encrypted: decrypting gives the typed text, and the stored value itself
    // differs from it.
    EXPECT_EQ(L"secret12", DecryptCredential(user->password));
    EXPECT_NE(L"secret12", user->password);
    // The account file must name the user but must not hold the plain password anywhere.
    const std::string account = test::ReadWholeFile(AccountFile());
    EXPECT_NE(std::string::npos, account.find("user@example.com")) << account;
    EXPECT_EQ(std::string::npos, account.find("secret12"));

    CMainDlg* main = FindMainDlg();
    EXPECT_EQ(L"Tester", main->FindControl(L"btnNameTitle")->GetText());
    EXPECT_TRUE(main->FindControl(L"conMain")->IsVisible());
    // The main window reports the sign-in and asks for the speech servers.
    EXPECT_TRUE(PumpUntil([this] {
        // Exactly one request to each path, so neither report is sent twice by the time both have
        // arrived.
        return RequestsTo("/user/loginInfo/save") == 1 && RequestsTo("/user/mediate/routes") == 1;
    }));
}

// Each case makes the login route answer one way, clicks Login on the same filled form, and waits
// for the button to be enabled again, which signals that the reply was handled.
TEST_F(SigninWndTest, RefusedOrFailedSigninShowsItsToastAndUnlocksTheForm) {
    struct Case {
        const char* what;
        FakeRoute route;
        bool unreachable;
        std::wstring toast;
    };
    // A code with no known text, an unreachable host and a success reply whose id is ".." all end
    // in the generic "Network error" toast. An HTML gateway page shows its status number instead.
    const std::vector<Case> cases = {
        {"wrong password", FakeRoute::Failure(2003), false, L"wrong password~"},
        {"not registered", FakeRoute::Failure(3001), false, L"Email is not registered~"},
        {"reason without a text", FakeRoute::Failure(4242), false, L"Network error"},
        {"gateway page", FakeRoute::HtmlPage(502), false, L"Unknown error ： 502"},
        {"no server", FakeRoute::Failure(2003), true, L"Network error"},
        // An id that would name a folder outside the data folder signs nobody in.
        {"unsafe user id", FakeRoute::Success(R"({"id":"..","email":"user@example.com"})"), false, L"Network error"},
    };
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    CHeadlessDriver driver(signin->GetPaintManager());
    ASSERT_TRUE(driver.Type(L"etSigninEmail", L"user@example.com"));
    ASSERT_TRUE(driver.Type(L"etSigninPassword", L"secret12"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        api_.SetRoute(kLoginPath, c.route);
        // The unreachable case points the API at port 1 on the loopback address, where no fake
        // answers. Every other case puts the fake's own host back.
        config_->api_host = c.unreachable ? "https://127.0.0.1:1/svox" : api_.ApiHost();
        // Hides the toast left by the previous case so that ToastShown reports this case's toast.
        signin->ShowToast(false, L"", false);
        ASSERT_TRUE(driver.Click(L"btnSignin"));
        ASSERT_TRUE(PumpUntil([&] { return IsEnabled(signin, L"btnSignin"); }));
        EXPECT_TRUE(ToastShown(signin));
        // The toast text is searched rather than compared, because it also carries the icon image
        // name checked on the next line.
        EXPECT_NE(std::wstring::npos, ToastText(signin).find(c.toast)) << WideToUtf8(ToastText(signin));
        EXPECT_NE(std::wstring::npos, ToastText(signin).find(L"ic_err.png"));
        EXPECT_EQ(L"Login", driver.GetText(L"btnSignin"));
        EXPECT_TRUE(IsEnabled(signin, L"etSigninPassword"));
        EXPECT_FALSE(driver.IsVisible(L"gifLoadingSignin"));
        // The form stays filled for another try.
        EXPECT_EQ(L"secret12", driver.GetText(L"etSigninPassword"));
        EXPECT_EQ(FindMainDlg(), nullptr);
    }
}

// Sends a raw Return key-down at each stage: with an empty form, with only the e-mail typed, with
// both fields filled, and again while waiting. The login route hangs 1.5 s so that the last Enter
// falls inside the wait.
TEST_F(SigninWndTest, EnterSignsInOnlyWhenTheButtonWould) {
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    api_.SetRoute(kLoginPath, FakeRoute::Hang(1500ms));
    CHeadlessDriver driver(signin->GetPaintManager());

    signin->SendMessage(DuiLib::WM_KEYDOWN, DuiLib::VK_RETURN);
    ASSERT_TRUE(driver.Type(L"etSigninEmail", L"user@example.com"));
    signin->SendMessage(DuiLib::WM_KEYDOWN, DuiLib::VK_RETURN);
    ASSERT_TRUE(driver.Type(L"etSigninPassword", L"secret12"));
    signin->SendMessage(DuiLib::WM_KEYDOWN, DuiLib::VK_RETURN);
    // A second Enter while the first sign-in waits sends nothing more.
    signin->SendMessage(DuiLib::WM_KEYDOWN, DuiLib::VK_RETURN);
    EXPECT_EQ(L"Logging in…", driver.GetText(L"btnSignin"));

    EXPECT_TRUE(PumpUntil([&] { return IsEnabled(signin, L"btnSignin"); }));
    // Only the third Enter sends a request. The first two came while the button would still have
    // been disabled, and the fourth came during the wait.
    EXPECT_EQ(1u, RequestsTo("/user/auth/loginByEmail"));
}

// Each case sets the config flag and the remembered account, then shows a fresh sign-in window.
// The form is filled and the button enabled only when the flag is on and both the e-mail and the
// password are non-empty.
TEST_F(SigninWndTest, RememberedAccountFillsTheFormOnlyWhileRememberMeIsOn) {
    struct Case {
        bool autoSignin;
        std::wstring email;
        std::wstring password;
        bool filled;
    };
    const std::vector<Case> cases = {
        {true, L"kim@example.com", L"pw1234", true},
        {false, L"kim@example.com", L"pw1234", false},
        {true, L"kim@example.com", L"", false},
        {true, L"", L"pw1234", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoSignin);
        config_->auto_signin = c.autoSignin;
        UserController::Instance().accountInfo.email = c.email;
        // An empty password is stored as an empty string rather than encrypted, so the window sees
        // no password at all.
        UserController::Instance().accountInfo.password = c.password.empty() ? L"" : EncryptCredential(c.password);
        factory_.ShowSigninWnd(WindowCreateOptions{L"signin", 0, 0, true});
        SigninWnd* signin = FindSigninWnd();
        ASSERT_NE(signin, nullptr);
        CHeadlessDriver driver(signin->GetPaintManager());
        auto* remember = static_cast<DuiLib::CCheckBoxUI*>(signin->FindControl(L"ckAutoSignin"));
        EXPECT_EQ(c.autoSignin, remember->IsSelected());
        EXPECT_EQ(c.filled ? c.email : L"", driver.GetText(L"etSigninEmail"));
        EXPECT_EQ(c.filled ? c.password : L"", driver.GetText(L"etSigninPassword"));
        EXPECT_EQ(c.filled, IsEnabled(signin, L"btnSignin"));
        // Destroys this window and pumps the loop before the next case shows its own.
        win::DestroyWindow(signin->GetHWND());
        loop_.Pump();
    }
}

// The test starts with the flag off, so the first click on the check box turns it on.
TEST_F(SigninWndTest, RememberMeIsSavedAtOnceAndASuccessfulSigninIsRememberedForTheNextStart) {
    config_->auto_signin = false;
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    CHeadlessDriver driver(signin->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"ckAutoSignin"));
    EXPECT_TRUE(config_->auto_signin);
    // Matches the config file's own spacing around the colon, so the check depends on that file's
    // written format.
    EXPECT_NE(std::string::npos, ConfigFileText().find("\"auto_signin\" : true")) << ConfigFileText();
    ASSERT_TRUE(SubmitForm(signin, L"user@example.com", L"secret12"));
    ASSERT_TRUE(PumpUntil([] { return FindMainDlg() != nullptr; }));

    // The next start reads the account file into a fresh form.
    UserController::Instance().accountInfo = AccountInfo();
    ASSERT_TRUE(UserController::Instance().LoadAccountFile());
    factory_.ShowSigninWnd(WindowCreateOptions{L"signin", 0, 0, true});
    signin = FindSigninWnd();
    ASSERT_NE(signin, nullptr);
    CHeadlessDriver next(signin->GetPaintManager());
    EXPECT_EQ(L"user@example.com", next.GetText(L"etSigninEmail"));
    EXPECT_EQ(L"secret12", next.GetText(L"etSigninPassword"));

    // Unchecking is saved at once; the start after that shows an empty form.
    ASSERT_TRUE(next.Click(L"ckAutoSignin"));
    EXPECT_NE(std::string::npos, ConfigFileText().find("\"auto_signin\" : false")) << ConfigFileText();
    win::DestroyWindow(signin->GetHWND());
    loop_.Pump();
    // The account loaded above is still in memory here, so the empty e-mail comes only from the
    // flag being off.
    factory_.ShowSigninWnd(WindowCreateOptions{L"signin", 0, 0, true});
    EXPECT_EQ(L"", CHeadlessDriver(FindSigninWnd()->GetPaintManager()).GetText(L"etSigninEmail"));
}

// Each click on ckSeePasswork toggles the edit's password mode and leaves its text unchanged.
TEST_F(SigninWndTest, PasswordEyeShowsAndMasksThePassword) {
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    CHeadlessDriver driver(signin->GetPaintManager());
    auto* password = static_cast<DuiLib::CEditUI*>(signin->FindControl(L"etSigninPassword"));
    ASSERT_TRUE(driver.Type(L"etSigninPassword", L"secret12"));
    EXPECT_TRUE(password->IsPasswordMode());
    ASSERT_TRUE(driver.Click(L"ckSeePasswork"));
    EXPECT_FALSE(password->IsPasswordMode());
    ASSERT_TRUE(driver.Click(L"ckSeePasswork"));
    EXPECT_TRUE(password->IsPasswordMode());
    EXPECT_EQ(L"secret12", password->GetText());
}

TEST_F(SigninWndTest, ClosingWithoutASignedInUserEndsTheProgram) {
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    ASSERT_TRUE(CHeadlessDriver(signin->GetPaintManager()).Click(L"closebtn"));
    // Closing through closebtn with nobody signed in must make the loop receive a quit.
    EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
    EXPECT_EQ(FindSigninWnd(), nullptr);
    EXPECT_EQ(FindMainDlg(), nullptr);
}

TEST_F(SigninWndTest, CapsLockTipFollowsTheKeyOnActivationAndInTheEdits) {
    bool capsLock = true;
    // The lambda reads capsLock by reference, so the test sets the key state the tip is computed
    // from.
    SigninLayout::SetCapsLockQuery([&capsLock] { return capsLock; });
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    CHeadlessDriver driver(signin->GetPaintManager());
    EXPECT_TRUE(driver.IsVisible(L"lbCapitalTip"));

    capsLock = false;
    // Pressing Caps Lock in the password edit re-reads the query, which now says off, and hides
    // the tip.
    ASSERT_TRUE(driver.PressKey(L"etSigninPassword", DuiLib::VK_CAPITAL));
    EXPECT_FALSE(driver.IsVisible(L"lbCapitalTip"));
    capsLock = true;
    // A wParam of 0 is a deactivation: the changed key state is not picked up and the tip stays
    // hidden.
    signin->SendMessage(DuiLib::WM_ACTIVATE, 0);
    EXPECT_FALSE(driver.IsVisible(L"lbCapitalTip"));
    // A wParam of 1 activates the window, re-reads the query and shows the tip again.
    signin->SendMessage(DuiLib::WM_ACTIVATE, 1);
    EXPECT_TRUE(driver.IsVisible(L"lbCapitalTip"));
}

TEST_F(SigninWndTest, ToastHidesAfterThreeSecondsAndLeavesOtherTimersOfTheSameIdAlone) {
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    DuiLib::CPaintManagerUI& manager = signin->GetPaintManager();
    DuiLib::CControlUI* other = signin->FindControl(L"btnSignin");
    // A minute-long timer with the toast's id on another control. The test moves the clock only
    // 2000 + 2000 + 1100 = 5100 ms, so this timer cannot fire, and it must still be set at the
    // end.
    ASSERT_TRUE(manager.SetTimer(other, ToastLabel::kTimerId, 60000));

    signin->ShowToast(true, L"first", false);
    Advance(2000ms);
    // The second toast uses the success look, hence the ic_ok.png check below.
    signin->ShowToast(true, L"second", true);
    Advance(2000ms);
    // The second toast restarted the three seconds.
    EXPECT_TRUE(ToastShown(signin));
    EXPECT_NE(std::wstring::npos, ToastText(signin).find(L"ic_ok.png"));
    // This point is 5.1 s after the first toast and 3.1 s after the second. The toast was still
    // shown at 4 s, which only the restart explains, and it is now past three seconds from the
    // second toast.
    Advance(1100ms);
    EXPECT_FALSE(ToastShown(signin));
    EXPECT_TRUE(manager.HasTimer(other, ToastLabel::kTimerId));
}

TEST_F(SigninWndTest, ToastWrapsLongTextWithinTheWindow) {
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    DuiLib::CControlUI* toast = signin->FindControl(L"lblErr");
    signin->ShowToast(true, L"short", false);
    const int shortHeight = toast->GetFixedHeight();
    EXPECT_GE(shortHeight, 40);
    // Two runs of 60 letters with no space inside them, followed by ordinary words, so the label
    // must take more lines than the short text did.
    signin->ShowToast(true, std::wstring(60, L'w') + L" " + std::wstring(60, L'w') + L" words that keep going", false);
    EXPECT_GT(toast->GetFixedHeight(), shortHeight);
    // Width and height must stay within 420 by 580 however long the text is.
    EXPECT_LE(toast->GetFixedWidth(), 420);
    EXPECT_LE(toast->GetFixedHeight(), 580);
}

// Each click must leave exactly one of the four panels visible. The back button shows on every
// panel except sign-in, and the QR button shows only on sign-in.
TEST_F(SigninWndTest, PanelButtonsShowOnePanelAtATime) {
    struct Case {
        const wchar_t* button;
        const wchar_t* panel;
        bool back;
        bool qr;
    };
    const std::vector<Case> cases = {
        {L"btnGotoSignup", L"verSignup", true, false},
        {L"btnGotoSignin", L"verSignin", false, true},
        {L"btnGotoForgetPassword", L"verForgetPassword", true, false},
        {L"btnBack", L"verSignin", false, true},
        {L"btnQr", L"verQr", true, false},
        {L"btnBack", L"verSignin", false, true},
    };
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    CHeadlessDriver driver(signin->GetPaintManager());
    const wchar_t* panels[] = {L"verSignin", L"verSignup", L"verForgetPassword", L"verQr"};
    EXPECT_TRUE(driver.IsVisible(L"verSignin"));
    EXPECT_FALSE(driver.IsVisible(L"verSignup") || driver.IsVisible(L"verForgetPassword") ||
                 driver.IsVisible(L"verQr") || driver.IsVisible(L"btnBack") || driver.IsVisible(L"btnQr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.button));
        // The QR button shown, to see which steps hide it and which keep it.
        signin->FindControl(L"btnQr")->SetVisible(true);
        ASSERT_TRUE(driver.Click(c.button));
        // Builds a wstring from c.panel so that the names are compared, not the pointers.
        for (const wchar_t* panel : panels) EXPECT_EQ(panel == std::wstring(c.panel), driver.IsVisible(panel));
        EXPECT_EQ(c.back, driver.IsVisible(L"btnBack"));
        EXPECT_EQ(c.qr, driver.IsVisible(L"btnQr"));
    }
}

TEST_F(SigninWndTest, LeavingForSignupOrResetGivesUpTheSigninUnderWay) {
    // The login route hangs 400 ms so that the panel button is clicked while the request is still
    // out.
    api_.SetRoute(kLoginPath, FakeRoute::Hang(400ms));
    ASSERT_NE(StartUp(), nullptr);
    for (const wchar_t* button : {L"btnGotoSignup", L"btnGotoForgetPassword"}) {
        SCOPED_TRACE(WideToUtf8(button));
        SigninWnd* signin = FindSigninWnd();
        ASSERT_NE(signin, nullptr);
        // Counts the earlier login requests so that the wait below sees this round's request reach
        // the fake.
        const size_t sent = RequestsTo("/user/auth/loginByEmail");
        ASSERT_TRUE(SubmitForm(signin, L"user@example.com", L"secret12"));
        ASSERT_TRUE(PumpUntil([&] { return RequestsTo("/user/auth/loginByEmail") > sent; }));
        ASSERT_TRUE(CHeadlessDriver(signin->GetPaintManager()).Click(button));
        // The server's answer comes and is not taken: nobody signs in, and a
        // cancel is no error to show.
        ASSERT_TRUE(PumpUntil([&] { return !signin->GetSigninLayout()->IsWaiting(); }));
        EXPECT_FALSE(ToastShown(signin));
        EXPECT_EQ(FindMainDlg(), nullptr);
        EXPECT_EQ(FindSigninWnd(), signin);
        // The window is destroyed and shown again so the second button starts from a fresh window,
        // which FindSigninWnd finds at the top of the loop.
        win::DestroyWindow(signin->GetHWND());
        loop_.Pump();
        factory_.ShowSigninWnd(WindowCreateOptions{L"signin", 0, 0, true});
    }
}

// Return pressed on the sign-up, reset and QR panels, with a full sign-in form behind them, sends
// no login.
TEST_F(SigninWndTest, EnterOnAnotherPanelSignsNothingIn) {
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    CHeadlessDriver driver(signin->GetPaintManager());
    ASSERT_TRUE(driver.Type(L"etSigninEmail", L"user@example.com"));
    ASSERT_TRUE(driver.Type(L"etSigninPassword", L"secret12"));
    for (const wchar_t* button : {L"btnGotoSignup", L"btnGotoForgetPassword", L"btnQr"}) {
        SCOPED_TRACE(WideToUtf8(button));
        // The QR button is made visible each round so that it can be clicked.
        signin->FindControl(L"btnQr")->SetVisible(true);
        ASSERT_TRUE(driver.Click(button));
        signin->SendMessage(DuiLib::WM_KEYDOWN, DuiLib::VK_RETURN);
        ASSERT_TRUE(driver.Click(L"btnBack"));
    }
    // Waits for every fetch thread and pumps the loop, so a login sent by mistake would be
    // recorded before the count.
    ASSERT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
    loop_.Pump();
    EXPECT_EQ(0u, RequestsTo("/user/auth/loginByEmail"));
    EXPECT_FALSE(signin->GetSigninLayout()->IsWaiting());
}

}  // namespace
}  // namespace uiflow
