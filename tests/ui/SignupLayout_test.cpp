/*
 * Tests the sign-up panel of the sign-in window. The fixture's SetUp opens the panel by clicking
 * btnGotoSignup after start-up. Tests then replace the four edits' text with Retype, click through
 * the headless driver, and read tips, toasts and the requests the fake API received. The code
 * button's one-minute countdown is driven by AdvanceSeconds instead of real time, and
 * SettleReplies waits for outstanding fetches before requests are counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AesUtil.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CGifAnimUI.h"
#include "tests/ui/SigninPanelsFixture.h"

namespace uiflow {
namespace {

using fakes::FakeRoute;

// These paths lack the API prefix, which is how RequestsOn takes them. SetRoute calls add
// kApiPrefix or spell the prefixed path out.
const char kCodePath[] = "/user/auth/getVerifyCodeByEmail";
const char kRegisterPath[] = "/user/userInfo/register";

class SignupLayoutTest : public SigninPanelsFixture {
protected:
    // Every test starts on the sign-up panel. A failed start or click stops the test inside SetUp,
    // before its body runs.
    void SetUp() override {
        SigninPanelsFixture::SetUp();
        ASSERT_NE(OpenPanel(L"btnGotoSignup"), nullptr);
        ASSERT_TRUE(Visible(L"verSignup"));
    }

    // Replaces the fields in order. Because of &&, filling stops at the first field whose typing
    // fails.
    bool Fill(const std::wstring& email, const std::wstring& code, const std::wstring& password1,
              const std::wstring& password2) {
        return Retype(L"etSignupEmail", email) && Retype(L"etSignupCode", code) &&
               Retype(L"etSignupPassword1", password1) && Retype(L"etSignupPassword2", password2);
    }
};

// Each case fills a form the button accepts, clicks it, and expects the rule tip or the mismatch
// tip. The cases show that five and thirteen characters break the rule while six pass, and that
// the rule is checked before the two passwords are compared.
TEST_F(SignupLayoutTest, BrokenPasswordRuleOrMismatchShowsItsTipAndSendsNothing) {
    const struct {
        const wchar_t* password1;
        const wchar_t* password2;
        bool ruleTip;
        bool mismatchTip;
    } cases[] = {
        {L"abc12", L"abc12", true, false},                  // five characters
        {L"abcdef1234567", L"abcdef1234567", true, false},  // thirteen
        {L"abc 123", L"abc 123", true, false},              // a space
        {L"caf\u00e9123", L"caf\u00e9123", true, false},    // an accented letter
        {L"abc12", L"other1", true, false},                 // the rule is checked first
        {L"abc123", L"abc124", false, true},
        {L"abc123", L"ABC123", false, true},                // compared exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.password1) + " / " + WideToUtf8(c.password2));
        ASSERT_TRUE(Fill(L"new@example.com", L"123456", c.password1, c.password2));
        ASSERT_TRUE(Enabled(L"btnSignup"));
        ASSERT_TRUE(Driver().Click(L"btnSignup"));
        EXPECT_EQ(c.ruleTip, Visible(L"lblTipForSignupPassword1"));
        EXPECT_EQ(c.mismatchTip, Visible(L"lblTipForSignupPassword2"));
        // The form stays as it was, ready for a correction.
        EXPECT_EQ(L"Register", TextOf(L"btnSignup"));
        EXPECT_TRUE(Enabled(L"etSignupPassword1"));
    }
    // Lets any request be answered so that a register sent by mistake would be counted.
    SettleReplies();
    EXPECT_TRUE(RequestsOn(kRegisterPath).empty());

    // Each tip goes as soon as its own field changes.
    ASSERT_TRUE(Fill(L"new@example.com", L"123456", L"abc12", L"abc12"));
    ASSERT_TRUE(Driver().Click(L"btnSignup"));
    ASSERT_TRUE(Visible(L"lblTipForSignupPassword1"));
    // A change to the other field leaves the first password's tip shown.
    ASSERT_TRUE(Driver().Type(L"etSignupPassword2", L"3"));
    EXPECT_TRUE(Visible(L"lblTipForSignupPassword1"));
    ASSERT_TRUE(Driver().Type(L"etSignupPassword1", L"3"));
    EXPECT_FALSE(Visible(L"lblTipForSignupPassword1"));
}

TEST_F(SignupLayoutTest, RegisterButtonWaitsForAValidEmailACodeAndBothPasswords) {
    EXPECT_FALSE(Enabled(L"btnSignup"));
    ASSERT_TRUE(Fill(L"new@example.c", L"123456", L"abc123", L"abc123"));
    EXPECT_FALSE(Enabled(L"btnSignup"));
    ASSERT_TRUE(Retype(L"etSignupEmail", L"new@example.com"));
    EXPECT_TRUE(Enabled(L"btnSignup"));
    for (const wchar_t* field : {L"etSignupCode", L"etSignupPassword1", L"etSignupPassword2"}) {
        SCOPED_TRACE(WideToUtf8(field));
        // Keeps the field's text so it can be put back after the empty retype.
        const std::wstring kept = TextOf(field);
        ASSERT_TRUE(Retype(field, L""));
        EXPECT_FALSE(Enabled(L"btnSignup"));
        ASSERT_TRUE(Retype(field, kept));
        EXPECT_TRUE(Enabled(L"btnSignup"));
    }
}

TEST_F(SignupLayoutTest, CodeButtonCountsAMinuteDownAfterASentCodeWhateverTheEmailDoesMeanwhile) {
    EXPECT_FALSE(Enabled(L"btnCode"));
    ASSERT_TRUE(Retype(L"etSignupEmail", L"new_1@example.c"));
    EXPECT_FALSE(Enabled(L"btnCode"));
    ASSERT_TRUE(Retype(L"etSignupEmail", L"new_1@example.com"));
    ASSERT_TRUE(Enabled(L"btnCode"));

    // The e-mail is valid, so the click requests a code.
    ASSERT_TRUE(Driver().Click(L"btnCode"));
    // Requesting: the button and the address wait, the animation plays.
    EXPECT_FALSE(Enabled(L"btnCode"));
    EXPECT_EQ(L"", TextOf(L"btnCode"));
    EXPECT_FALSE(Enabled(L"etSignupEmail"));
    EXPECT_TRUE(Visible(L"gifLoadingSignupCode"));

    // The e-mail edit is enabled again only once the reply has been handled, which makes it the
    // wait condition.
    ASSERT_TRUE(PumpUntil([this] { return Enabled(L"etSignupEmail"); }));
    EXPECT_FALSE(Visible(L"gifLoadingSignupCode"));
    EXPECT_EQ(L"60S", TextOf(L"btnCode"));
    EXPECT_FALSE(Enabled(L"btnCode"));
    EXPECT_TRUE(ToastSays(L"Verification code sent successfully!", true));
    const auto requests = RequestsOn(kCodePath);
    ASSERT_EQ(1u, requests.size());
    // The e-mail is percent-encoded in the query, underscore, at-sign and dot included, next to
    // the Register operation and the en-US language.
    EXPECT_EQ("/svox/user/auth/getVerifyCodeByEmail?optType=Register&email=new%5F1%40example%2Ecom&lang=en-US",
              requests[0].target);

    // One second takes the count from 60S to 59S.
    AdvanceSeconds(1);
    EXPECT_EQ(L"59S", TextOf(L"btnCode"));
    // A valid address typed while counting does not free the button early.
    ASSERT_TRUE(Retype(L"etSignupEmail", L"other@example.com"));
    EXPECT_FALSE(Enabled(L"btnCode"));
    ASSERT_TRUE(Retype(L"etSignupEmail", L"not an address"));
    // After 58 more seconds the count is 59 − 58 = 1, so 1S shows and the button stays disabled.
    AdvanceSeconds(58);
    EXPECT_EQ(L"1S", TextOf(L"btnCode"));
    EXPECT_FALSE(Enabled(L"btnCode"));
    // The sixtieth second ends the countdown.
    AdvanceSeconds(1);
    // After the last second the button is free, even for an invalid address.
    EXPECT_EQ(L"Send", TextOf(L"btnCode"));
    EXPECT_TRUE(Enabled(L"btnCode"));
    // Still one request: nothing during the countdown sent another.
    EXPECT_EQ(1u, RequestsOn(kCodePath).size());
}

// Each failure shows its error toast and frees the button at once, with no countdown started.
TEST_F(SignupLayoutTest, RefusedOrFailedCodeRequestShowsItsToastAndFreesTheButtonAtOnce) {
    const struct {
        const char* what;
        FakeRoute route;
        std::wstring toast;
    } cases[] = {
        {"already registered", FakeRoute::Failure(2009), L"Email has been registered~"},
        {"too frequent", FakeRoute::Failure(2015), L"Your requests are too frequent!"},
        {"gateway page", FakeRoute::HtmlPage(502), L"Unknown error ： 502"},
    };
    ASSERT_TRUE(Retype(L"etSignupEmail", L"new@example.com"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This route is set with the prefix added to the unprefixed path.
        api_.SetRoute(fakes::FakeWebApi::kApiPrefix + std::string(kCodePath), c.route);
        // Hides the previous case's toast so that ToastSays checks this case's toast.
        HideToast();
        ASSERT_TRUE(Driver().Click(L"btnCode"));
        ASSERT_TRUE(PumpUntil([this] { return Enabled(L"etSignupEmail"); }));
        EXPECT_TRUE(ToastSays(c.toast, false));
        EXPECT_EQ(L"Send", TextOf(L"btnCode"));
        EXPECT_TRUE(Enabled(L"btnCode"));
        EXPECT_FALSE(Visible(L"gifLoadingSignupCode"));
    }
}

TEST_F(SignupLayoutTest, AcceptedRegistrationSignsTheNewUserInAndRemembersTheAccount) {
    // The flag is on, so the in-memory account checked at the end is also kept.
    config_->auto_signin = true;
    api_.SetRoute("/svox/user/userInfo/register", FakeRoute::Success(R"({"id":"20002","email":"new@example.com"})"));
    ASSERT_TRUE(Fill(L"new@example.com", L"654321", L"abc123", L"abc123"));
    ASSERT_TRUE(Driver().Click(L"btnSignup"));
    // Registering: the whole form waits.
    EXPECT_EQ(L"Registering …", TextOf(L"btnSignup"));
    for (const wchar_t* name :
         {L"btnSignup", L"etSignupEmail", L"etSignupCode", L"etSignupPassword1", L"etSignupPassword2"}) {
        EXPECT_FALSE(Enabled(name)) << WideToUtf8(name);
    }
    EXPECT_TRUE(Visible(L"gifLoadingSignup"));
    // The animation must be playing, not only shown.
    EXPECT_TRUE(static_cast<DuiLib::CGifAnimUI*>(Control(L"gifLoadingSignup"))->IsPlaying());

    ASSERT_TRUE(PumpUntil([] { return FindMainDlg() != nullptr && FindSigninWnd() == nullptr; }));
    const auto requests = RequestsOn(kRegisterPath);
    ASSERT_EQ(1u, requests.size());
    // The body is compared exactly: keys in alphabetical order, a mac field, and a trailing
    // newline. Any change to how the body is written fails this check.
    EXPECT_EQ(R"({"code":"654321","email":"new@example.com","mac":"0A1B2C3D4E5F","password":"abc123"})"
              "\n",
              requests[0].body);

    const auto user = UserController::Instance().GetUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ("20002", user->id);
    EXPECT_EQ(L"new@example.com", user->email);
    // The reply carries only an id and an e-mail, and the display name checked is that e-mail.
    EXPECT_EQ(L"new@example.com", user->GetDisplayName());
    EXPECT_EQ(L"abc123", DecryptCredential(user->password));
    const std::string account = test::ReadWholeFile(AccountFile());
    EXPECT_NE(std::string::npos, account.find("new@example.com")) << account;
    EXPECT_EQ(std::string::npos, account.find("abc123"));
    // The remembered account in memory also holds the encrypted password, which decrypts to the
    // typed one.
    EXPECT_EQ(L"abc123", DecryptCredential(UserController::Instance().accountInfo.password));
}

// After each refusal the test waits for btnSignup to be enabled again, then checks that the code
// is kept and the sign-up panel is still shown.
TEST_F(SignupLayoutTest, RefusedRegistrationShowsItsToastAndLeavesTheFormFilledAndUsable) {
    const struct {
        const char* what;
        FakeRoute route;
        std::wstring toast;
    } cases[] = {
        {"wrong code", FakeRoute::Failure(2005), L"Verification code error~"},
        {"already registered", FakeRoute::Failure(2009), L"Email has been registered~"},
        {"gateway page", FakeRoute::HtmlPage(503), L"Unknown error ： 503"},
        // An id that could not name the user's folder signs nobody in.
        {"unsafe user id", FakeRoute::Success(R"({"id":"../x","email":"new@example.com"})"), L"Network error"},
    };
    // The form is filled only once, so every later case also proves that it stayed filled.
    ASSERT_TRUE(Fill(L"new@example.com", L"654321", L"abc123", L"abc123"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api_.SetRoute("/svox/user/userInfo/register", c.route);
        HideToast();
        ASSERT_TRUE(Driver().Click(L"btnSignup"));
        ASSERT_TRUE(PumpUntil([this] { return Enabled(L"btnSignup"); }));
        EXPECT_TRUE(ToastSays(c.toast, false));
        EXPECT_EQ(L"Register", TextOf(L"btnSignup"));
        EXPECT_TRUE(Enabled(L"etSignupPassword2"));
        EXPECT_FALSE(Visible(L"gifLoadingSignup"));
        EXPECT_EQ(L"654321", TextOf(L"etSignupCode"));
        EXPECT_TRUE(Visible(L"verSignup"));
        EXPECT_EQ(FindMainDlg(), nullptr);
    }
}

// Each eye check box toggles only its own edit's password mode, and the text survives the
// toggling.
TEST_F(SignupLayoutTest, EachEyeShowsOnlyItsOwnPassword) {
    ASSERT_TRUE(Fill(L"new@example.com", L"1", L"abc123", L"abc123"));
    auto* first = static_cast<DuiLib::CEditUI*>(Control(L"etSignupPassword1"));
    auto* second = static_cast<DuiLib::CEditUI*>(Control(L"etSignupPassword2"));
    EXPECT_TRUE(first->IsPasswordMode());
    ASSERT_TRUE(Driver().Click(L"ckSeePasswork1"));
    EXPECT_FALSE(first->IsPasswordMode());
    EXPECT_TRUE(second->IsPasswordMode());
    ASSERT_TRUE(Driver().Click(L"ckSeePasswork2"));
    EXPECT_FALSE(second->IsPasswordMode());
    ASSERT_TRUE(Driver().Click(L"ckSeePasswork1"));
    EXPECT_TRUE(first->IsPasswordMode());
    EXPECT_EQ(L"abc123", first->GetText());
}

}  // namespace
}  // namespace uiflow
