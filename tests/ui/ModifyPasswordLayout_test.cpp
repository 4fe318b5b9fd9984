/*
 * Drives the account tab's password-change panel through a headless driver on top of
 * TabUserInfoFixture, which supplies the main window, the fake web API, a manual clock and a
 * message loop. SetUp opens the account page and clicks the tab's modify-password button, so every
 * test starts with the panel open. Tests type into the code and the two password fields, click
 * buttons, and then pump the loop or advance the clock. They then check control state, toasts, the
 * requests the fake API recorded and the saved account file. Helpers find controls by name, so
 * these names must match the skin.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dui/CButtonUI.h"
#include "tests/ui/TabUserInfoFixture.h"

namespace uiflow {
namespace {

using std::chrono::milliseconds;

// RequestsTo counts recorded requests whose target contains one of these paths; tests use it to
// prove that a request was sent, or that none was.
constexpr char kCodePath[] = "/user/auth/getVerifyCodeByEmail";
constexpr char kChangePath[] = "/user/userInfo/resetPass";

class ModifyPasswordLayoutTest : public TabUserInfoFixture {
protected:
    // These ASSERTs stop the test if the page or its button cannot be reached, so each test body
    // can assume the panel is already open.
    void SetUp() override {
        TabUserInfoFixture::SetUp();
        ASSERT_NE(OpenAccountPage(), nullptr);
        ASSERT_TRUE(ClickIn(L"tabUserInfo", L"btnModifyPassword"));
    }

    // The panel counts as shown only while both the dialog and its mask are visible, so a closed
    // panel is detected if either one is hidden.
    bool PanelShown() { return Driver().IsVisible(L"modify_ps_dlg") && Driver().IsVisible(L"conMask"); }
    // 1 selects the rule tip and any other value selects the mismatch tip.
    bool TipShown(int which) {
        return Driver().IsVisible(which == 1 ? L"lblTipModifyPassword1" : L"lblTipModifyPassword2");
    }
    // This lookup is scoped to modify_ps_dlg because the tab has its own btnModifyPassword, which
    // opens the panel.
    DuiLib::CControlUI* ConfirmButton() { return In(L"modify_ps_dlg", L"btnModifyPassword"); }
    // The Send button is looked up on the main window as a whole, not inside the dialog.
    DuiLib::CControlUI* CodeButton() { return main_->FindControl(L"btnModifyPsCode"); }

    // The fields are typed code first, then both passwords, and each Type call runs the panel's
    // own input handling before the next one.
    void FillForm(const std::wstring& code, const std::wstring& password1, const std::wstring& password2) {
        DuiLib::CHeadlessDriver driver = Driver();
        ASSERT_TRUE(driver.Type(L"etModifyPsCode", code));
        ASSERT_TRUE(driver.Type(L"etModifyPassword1", password1));
        ASSERT_TRUE(driver.Type(L"etModifyPassword2", password2));
    }

    // Clicks "Send" and waits for the reply.
    void RequestCode() {
        ASSERT_TRUE(Driver().Click(L"btnModifyPsCode"));
        // The reply has been handled once the button is enabled again (a failure) or shows 60S (a
        // success that starts the countdown), and PumpUntil pumps the loop until either holds.
        ASSERT_TRUE(PumpUntil([this] { return CodeButton()->IsEnabled() || CodeButton()->GetText() == L"60S"; }));
    }
};

TEST_F(ModifyPasswordLayoutTest, PanelGreetsTheUserByAddressAndConfirmNeedsAllThreeFields) {
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(L"Hi, <c #0a85ff>user@example.com</c>", In(L"modify_ps_dlg", L"lblName")->GetText());
    EXPECT_EQ(L"Send", CodeButton()->GetText());
    EXPECT_TRUE(CodeButton()->IsEnabled());
    EXPECT_TRUE(Edit(L"etModifyPassword1")->IsPasswordMode());
    EXPECT_TRUE(Edit(L"etModifyPassword2")->IsPasswordMode());

    // Confirm stays disabled until all three fields hold text. Two passwords alone leave it off,
    // one code character turns it on, and a backspace that empties the code turns it off again.
    DuiLib::CHeadlessDriver driver = Driver();
    EXPECT_FALSE(ConfirmButton()->IsEnabled());
    ASSERT_TRUE(driver.Type(L"etModifyPassword1", L"abc123"));
    ASSERT_TRUE(driver.Type(L"etModifyPassword2", L"abc123"));
    EXPECT_FALSE(ConfirmButton()->IsEnabled());
    ASSERT_TRUE(driver.Type(L"etModifyPsCode", L"1"));
    EXPECT_TRUE(ConfirmButton()->IsEnabled());
    ASSERT_TRUE(driver.PressKey(L"etModifyPsCode", DuiLib::VK_BACK));
    EXPECT_FALSE(ConfirmButton()->IsEnabled());
}

// Each case is submitted with a four-digit code. Tip 1 is the rule tip (6 to 12 ASCII letters and
// digits) and tip 2 is the mismatch tip. Equal but invalid pairs expect only tip 1, and valid
// pairs that differ only in case still expect tip 2.
TEST_F(ModifyPasswordLayoutTest, NewPasswordsOutsideTheRuleOrDifferingShowTheirTipAndSendNothing) {
    struct Case {
        const wchar_t* password1;
        const wchar_t* password2;
        int tip;
    };
    const std::vector<Case> cases = {
        {L"abc12", L"abc12", 1},                  // 5 characters
        {L"abcdefg123456", L"abcdefg123456", 1},  // 13 characters
        {L"abc 123", L"abc 123", 1},
        {L"abc.123", L"abc.123", 1},
        {L"abcdé1", L"abcdé1", 1},
        {L"abc123", L"abc124", 2},
        {L"ABC123", L"abc123", 2},  // compared exactly
    };
    // After each case, Cancel must hide both tips, and reopening from the tab gives the next case
    // empty fields.
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.password1) + " / " + WideToUtf8(c.password2));
        FillForm(L"1234", c.password1, c.password2);
        ASSERT_TRUE(ClickIn(L"modify_ps_dlg", L"btnModifyPassword"));
        EXPECT_EQ(c.tip == 1, TipShown(1));
        EXPECT_EQ(c.tip == 2, TipShown(2));
        ASSERT_TRUE(Driver().Click(L"btnModifyPsCancel"));
        EXPECT_FALSE(TipShown(1));
        EXPECT_FALSE(TipShown(2));
        ASSERT_TRUE(ClickIn(L"tabUserInfo", L"btnModifyPassword"));
    }
    EXPECT_EQ(L"Set a password of 6 to 12 characters in numbers and English letters only.",
              Driver().GetText(L"lblTipModifyPassword1"));
    EXPECT_EQ(L"The passwords entered twice are inconsistent!", Driver().GetText(L"lblTipModifyPassword2"));
    // One more pump lets any request that a confirm click had posted reach the fake API before the
    // count is taken.
    loop_.Pump();
    EXPECT_EQ(0u, RequestsTo(kChangePath));
}

// Type appends text. "abc" breaks the rule and shows tip 1, and adding "123" hides it. Field 1
// then holds "abc123", which passes the rule but differs from "abc", so tip 2 shows. Typing into
// field 1 leaves tip 2 up, and only typing into field 2 hides it.
TEST_F(ModifyPasswordLayoutTest, TypingIntoAPasswordFieldHidesOnlyItsOwnTip) {
    FillForm(L"1234", L"abc", L"abc");
    ASSERT_TRUE(ClickIn(L"modify_ps_dlg", L"btnModifyPassword"));
    ASSERT_TRUE(TipShown(1));
    ASSERT_TRUE(Driver().Type(L"etModifyPassword1", L"123"));
    EXPECT_FALSE(TipShown(1));

    ASSERT_TRUE(ClickIn(L"modify_ps_dlg", L"btnModifyPassword"));
    ASSERT_TRUE(TipShown(2));
    ASSERT_TRUE(Driver().Type(L"etModifyPassword1", L"4"));
    EXPECT_TRUE(TipShown(2));
    ASSERT_TRUE(Driver().Type(L"etModifyPassword2", L"123"));
    EXPECT_FALSE(TipShown(2));
}

TEST_F(ModifyPasswordLayoutTest, EyeTogglesShowEachPasswordOnItsOwn) {
    DuiLib::CEditUI* password1 = Edit(L"etModifyPassword1");
    DuiLib::CEditUI* password2 = Edit(L"etModifyPassword2");
    DuiLib::CHeadlessDriver driver = Driver();
    // Each eye toggle unmasks only its own field, and a second click on toggle 1 masks field 1
    // again while field 2 stays unmasked.
    ASSERT_TRUE(driver.Click(L"ckSeePasswork1"));
    EXPECT_FALSE(password1->IsPasswordMode());
    EXPECT_TRUE(password2->IsPasswordMode());
    ASSERT_TRUE(driver.Click(L"ckSeePasswork2"));
    EXPECT_FALSE(password2->IsPasswordMode());
    ASSERT_TRUE(driver.Click(L"ckSeePasswork1"));
    EXPECT_TRUE(password1->IsPasswordMode());
    EXPECT_FALSE(password2->IsPasswordMode());
}

TEST_F(ModifyPasswordLayoutTest, SendWaitsForItsReplyThenCountsAMinuteThroughACancel) {
    // Until the reply arrives, Send is disabled with blank text and the loading image shows. On
    // success the countdown starts at 60S and the button stays disabled.
    ASSERT_TRUE(Driver().Click(L"btnModifyPsCode"));
    EXPECT_FALSE(CodeButton()->IsEnabled());
    EXPECT_EQ(L"", CodeButton()->GetText());
    EXPECT_TRUE(Driver().IsVisible(L"gifLoadingModifyPsCode"));
    ASSERT_TRUE(PumpUntil([this] { return CodeButton()->GetText() == L"60S"; }));
    EXPECT_FALSE(CodeButton()->IsEnabled());
    EXPECT_FALSE(Driver().IsVisible(L"gifLoadingModifyPsCode"));
    EXPECT_TRUE(ToastShows(L"Verification code sent successfully!"));
    EXPECT_EQ(0xffbfbfbfu, static_cast<DuiLib::CButtonUI*>(CodeButton())->GetDisabledBkColor());

    // The code goes to the signed-in user's own address.
    const std::vector<fakes::RecordedRequest> requests = api_.Requests();
    ASSERT_EQ(1u, RequestsTo(kCodePath));
    for (const auto& request : requests) {
        if (request.target.find(kCodePath) == std::string::npos) continue;
        // The query names the reset operation and carries the signed-in address URL-encoded, with
        // '@' as %40 and '.' as %2E.
        EXPECT_NE(std::string::npos, request.target.find("optType=ResetPass&email=user%40example%2Ecom"))
            << request.target;
    }

    // Advance moves the manual clock, and each second takes one off the countdown shown on the
    // button.
    Advance(milliseconds(1000));
    EXPECT_EQ(L"59S", CodeButton()->GetText());
    // A mismatch leaves a tip showing. Cancel must then close the panel, empty all three fields,
    // hide the tips and disable confirm, while leaving the countdown running.
    FillForm(L"1234", L"abc", L"abd");
    ASSERT_TRUE(ClickIn(L"modify_ps_dlg", L"btnModifyPassword"));
    ASSERT_TRUE(Driver().Click(L"btnModifyPsCancel"));
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(L"", Edit(L"etModifyPsCode")->GetText());
    EXPECT_EQ(L"", Edit(L"etModifyPassword1")->GetText());
    EXPECT_EQ(L"", Edit(L"etModifyPassword2")->GetText());
    EXPECT_FALSE(TipShown(1));
    EXPECT_FALSE(ConfirmButton()->IsEnabled());

    // The minute runs on behind the closed panel, and the button stays locked.
    for (int second = 58; second >= 1; --second) {
        Advance(milliseconds(1000));
        ASSERT_EQ(FormatWide(L"%dS", second), CodeButton()->GetText());
        ASSERT_FALSE(CodeButton()->IsEnabled());
    }
    // Reopening the panel still shows 1S, so opening the panel does not reset the countdown. One
    // more second restores Send and the ready disabled-background colour, and a second Send makes
    // a second request.
    ASSERT_TRUE(ClickIn(L"tabUserInfo", L"btnModifyPassword"));
    EXPECT_EQ(L"1S", CodeButton()->GetText());
    Advance(milliseconds(1000));
    EXPECT_EQ(L"Send", CodeButton()->GetText());
    EXPECT_TRUE(CodeButton()->IsEnabled());
    EXPECT_EQ(0xffb0d9ffu, static_cast<DuiLib::CButtonUI*>(CodeButton())->GetDisabledBkColor());
    ASSERT_TRUE(Driver().Click(L"btnModifyPsCode"));
    EXPECT_TRUE(PumpUntil([this] { return RequestsTo(kCodePath) == 2; }));
}

TEST_F(ModifyPasswordLayoutTest, RefusedCodeRequestShowsItsReasonAndSendIsReadyAgain) {
    // The fake answers with failure code 2015, which the panel turns into the toast below. The
    // button then returns to Send, enabled, with the loading image hidden.
    api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + kCodePath, fakes::FakeRoute::Failure(2015));
    RequestCode();
    EXPECT_TRUE(ToastShows(L"Your requests are too frequent! Please wait for five minute.")) << WideToUtf8(ToastText());
    EXPECT_EQ(L"Send", CodeButton()->GetText());
    EXPECT_TRUE(CodeButton()->IsEnabled());
    EXPECT_FALSE(Driver().IsVisible(L"gifLoadingModifyPsCode"));

    // A failure on the way is toasted by the main window; the button recovers.
    api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + kCodePath, fakes::FakeRoute::HtmlPage(502));
    // Clearing the toast first means a non-empty ToastText afterwards must come from this second
    // request.
    main_->ShowToast(false, L"", false);
    RequestCode();
    EXPECT_FALSE(ToastShows(L"Verification code sent successfully!"));
    EXPECT_NE(L"", ToastText());
    EXPECT_EQ(L"Send", CodeButton()->GetText());
}

TEST_F(ModifyPasswordLayoutTest, AcceptedChangeClosesThePanelAndRemembersTheNewPassword) {
    // auto_signin is expected to be on, since the test checks the stored credential.
    ASSERT_TRUE(config_->auto_signin);
    FillForm(L"4321", L"newPass9", L"newPass9");
    ASSERT_TRUE(ClickIn(L"modify_ps_dlg", L"btnModifyPassword"));
    // Everything waits for the reply.
    EXPECT_FALSE(ConfirmButton()->IsEnabled());
    EXPECT_FALSE(Edit(L"etModifyPsCode")->IsEnabled());
    EXPECT_FALSE(Edit(L"etModifyPassword1")->IsEnabled());
    EXPECT_FALSE(Edit(L"etModifyPassword2")->IsEnabled());
    EXPECT_TRUE(Driver().IsVisible(L"gifLoadingModifyPs"));

    ASSERT_TRUE(PumpUntil([this] { return !PanelShown(); }));
    EXPECT_TRUE(ToastShows(L"Password change succeeded!"));
    EXPECT_FALSE(Driver().IsVisible(L"gifLoadingModifyPs"));
    EXPECT_TRUE(Edit(L"etModifyPassword1")->IsEnabled());

    ASSERT_EQ(1u, RequestsTo(kChangePath));
    for (const auto& request : api_.Requests()) {
        if (request.target.find(kChangePath) == std::string::npos) continue;
        // The body is compact JSON with keys in the order code, email, password, followed by a
        // trailing newline.
        EXPECT_EQ("{\"code\":\"4321\",\"email\":\"user@example.com\",\"password\":\"newPass9\"}\n", request.body);
    }
    // The new password is kept only in encrypted form, both in the user object and in the account
    // file, and the plain text must never reach the file.
    const std::wstring stored = EncryptCredential(L"newPass9");
    EXPECT_EQ(stored, UserController::Instance().GetUser()->password);
    const std::string account = test::ReadWholeFile(AccountFile());
    EXPECT_NE(std::string::npos, account.find("\"password\":\"" + WideToUtf8(stored) + "\"")) << account;
    EXPECT_EQ(std::string::npos, account.find("newPass9"));
}

TEST_F(ModifyPasswordLayoutTest, RefusedChangeKeepsThePanelAndTheOldPassword) {
    // A snapshot of the account file taken before the failed change must match the file afterwards
    // byte for byte.
    const std::string before = test::ReadWholeFile(AccountFile());
    api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + kChangePath, fakes::FakeRoute::Failure(2005));
    FillForm(L"0000", L"newPass9", L"newPass9");
    ASSERT_TRUE(ClickIn(L"modify_ps_dlg", L"btnModifyPassword"));
    // Confirm becoming enabled again is the sign that the failure reply has been handled. The
    // panel stays open, and the user keeps the fixture's original kPassword.
    ASSERT_TRUE(PumpUntil([this] { return ConfirmButton()->IsEnabled(); }));
    EXPECT_TRUE(ToastShows(L"Verification code error~")) << WideToUtf8(ToastText());
    EXPECT_TRUE(PanelShown());
    EXPECT_TRUE(Edit(L"etModifyPsCode")->IsEnabled());
    EXPECT_FALSE(Driver().IsVisible(L"gifLoadingModifyPs"));
    EXPECT_EQ(EncryptCredential(kPassword), UserController::Instance().GetUser()->password);
    EXPECT_EQ(before, test::ReadWholeFile(AccountFile()));
}

}  // namespace
}  // namespace uiflow
