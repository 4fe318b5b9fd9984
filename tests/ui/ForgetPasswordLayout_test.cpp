/*
 * Walks the forgotten-password panel of the sign-in window against the fake web API. SetUp stores
 * a remembered account with auto sign-in, opens the panel, types a different sign-in password and
 * switches to the reset form. Each test can then check that a reset leaves both the stored account
 * and the sign-in form as they were. Fill retypes all four reset fields, and Route replaces the
 * fake's reply for one path under the API prefix. Replies arrive later, so the tests pump until a
 * control changes before checking toasts and recorded requests.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/AesUtil.h"
#include "core/FileUtil.h"
#include "platform/dui/CGifAnimUI.h"
#include "tests/ui/SigninPanelsFixture.h"

namespace uiflow {
namespace {

using fakes::FakeRoute;

// Paths of the two requests the panel sends; RequestsOn and Route look requests up by these paths.
const char kCodePath[] = "/user/auth/getVerifyCodeByEmail";
const char kResetPath[] = "/user/userInfo/forgetResetPass";

class ForgetPasswordLayoutTest : public SigninPanelsFixture {
protected:
    void SetUp() override {
        SigninPanelsFixture::SetUp();
        // A remembered account, which a reset must leave alone.
        config_->auto_signin = true;
        UserController::Instance().accountInfo.email = L"kim@example.com";
        UserController::Instance().accountInfo.password = EncryptCredential(L"old123");
        ASSERT_NE(OpenPanel(nullptr), nullptr);
        ASSERT_TRUE(Retype(L"etSigninPassword", L"typed99"));
        ASSERT_TRUE(Driver().Click(L"btnGotoForgetPassword"));
        ASSERT_TRUE(Visible(L"verForgetPassword"));
    }

    bool Fill(const std::wstring& password1, const std::wstring& password2) {
        return Retype(L"etForgetPsEmail", L"kim@example.com") && Retype(L"etForgetPsCode", L"777777") &&
               Retype(L"etForgetPassword1", password1) && Retype(L"etForgetPassword2", password2);
    }
    void Route(const char* path, FakeRoute route) {
        api_.SetRoute(fakes::FakeWebApi::kApiPrefix + std::string(path), std::move(route));
    }
};

// While the reset is pending, the button keeps its text, all five controls are disabled and the
// loading animation plays. The accepted reply returns to sign-in with a success toast. The body
// carries code, email and password with no Authorization header. The stored password still
// decrypts to the old one, and no account file is written.
TEST_F(ForgetPasswordLayoutTest, AcceptedResetReturnsToSigninWithItsToastAndLeavesTheAccountAlone) {
    ASSERT_TRUE(Fill(L"new456", L"new456"));
    ASSERT_TRUE(Driver().Click(L"btnForgetPassword"));
    // Resetting: the form waits, the button keeps its text.
    EXPECT_EQ(L"Reset password", TextOf(L"btnForgetPassword"));
    for (const wchar_t* name : {L"btnForgetPassword", L"etForgetPsEmail", L"etForgetPsCode", L"etForgetPassword1",
                                L"etForgetPassword2"}) {
        EXPECT_FALSE(Enabled(name)) << WideToUtf8(name);
    }
    EXPECT_TRUE(static_cast<DuiLib::CGifAnimUI*>(Control(L"gifLoadingForgetPs"))->IsPlaying());

    ASSERT_TRUE(PumpUntil([this] { return Visible(L"verSignin"); }));
    EXPECT_FALSE(Visible(L"verForgetPassword"));
    EXPECT_FALSE(Visible(L"btnBack"));
    EXPECT_TRUE(ToastSays(L"Password recovered successfully!", true));
    const auto requests = RequestsOn(kResetPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("{\"code\":\"777777\",\"email\":\"kim@example.com\",\"password\":\"new456\"}\n", requests[0].body);
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));

    // The sign-in form and the stored account are as they were; the reset
    // form keeps its fields and is usable again.
    EXPECT_EQ(L"kim@example.com", TextOf(L"etSigninEmail"));
    EXPECT_EQ(L"typed99", TextOf(L"etSigninPassword"));
    EXPECT_EQ(L"old123", DecryptCredential(UserController::Instance().accountInfo.password));
    EXPECT_FALSE(FileExists(Utf8ToWide(AccountFile())));
    EXPECT_EQ(L"new456", TextOf(L"etForgetPassword1"));
    EXPECT_TRUE(Enabled(L"btnForgetPassword"));
    EXPECT_EQ(FindMainDlg(), nullptr);
}

// A refused code request re-enables the email field and toasts its error without starting the
// countdown, and its target carries optType=ForgetResetPass. A refused reset keeps the panel open
// with its typed code and enabled fields.
TEST_F(ForgetPasswordLayoutTest, RefusedRequestsShowTheirToastAndKeepThePanelUsable) {
    Route(kCodePath, FakeRoute::Failure(3001));
    ASSERT_TRUE(Retype(L"etForgetPsEmail", L"nobody@example.com"));
    ASSERT_TRUE(Driver().Click(L"btnForgetPsCode"));
    EXPECT_TRUE(Visible(L"gifLoadingForgetPsCode"));
    ASSERT_TRUE(PumpUntil([this] { return Enabled(L"etForgetPsEmail"); }));
    EXPECT_TRUE(ToastSays(L"Email is not registered~", false));
    // No countdown: the code can be asked for again at once.
    EXPECT_EQ(L"Send", TextOf(L"btnForgetPsCode"));
    EXPECT_TRUE(Enabled(L"btnForgetPsCode"));
    EXPECT_NE(std::string::npos, RequestsOn(kCodePath).at(0).target.find("optType=ForgetResetPass&"));

    Route(kResetPath, FakeRoute::Failure(2005));
    // Hides the earlier toast so that ToastSays can only match the reset's reply.
    HideToast();
    ASSERT_TRUE(Fill(L"new456", L"new456"));
    ASSERT_TRUE(Driver().Click(L"btnForgetPassword"));
    ASSERT_TRUE(PumpUntil([this] { return Enabled(L"btnForgetPassword"); }));
    EXPECT_TRUE(ToastSays(L"Verification code error~", false));
    EXPECT_TRUE(Visible(L"verForgetPassword"));
    EXPECT_FALSE(Visible(L"gifLoadingForgetPs"));
    EXPECT_EQ(L"777777", TextOf(L"etForgetPsCode"));
    EXPECT_TRUE(Enabled(L"etForgetPsCode"));
}

// Each rule failure shows a tip by its field, and the tip vanishes once that field is retyped.
// SettleReplies lets any stray request land before the check that none reached the reset path.
TEST_F(ForgetPasswordLayoutTest, PasswordsBreakingTheRuleOrDifferingAreNotSent) {
    ASSERT_TRUE(Fill(L"short", L"short"));
    ASSERT_TRUE(Driver().Click(L"btnForgetPassword"));
    EXPECT_TRUE(Visible(L"lblTipForgetPassword1"));
    ASSERT_TRUE(Retype(L"etForgetPassword1", L"new456"));
    EXPECT_FALSE(Visible(L"lblTipForgetPassword1"));
    ASSERT_TRUE(Driver().Click(L"btnForgetPassword"));
    EXPECT_TRUE(Visible(L"lblTipForgetPassword2"));
    ASSERT_TRUE(Retype(L"etForgetPassword2", L"new456"));
    EXPECT_FALSE(Visible(L"lblTipForgetPassword2"));
    SettleReplies();
    EXPECT_TRUE(RequestsOn(kResetPath).empty());
}

// After a sent code the button counts down from 60S, and AdvanceSeconds moves the fixture's clock.
// Going back and returning to the panel does not stop the count, so 59 more seconds end on an
// enabled Send.
TEST_F(ForgetPasswordLayoutTest, SentCodeStartsTheCountdownOfThisPanel) {
    ASSERT_TRUE(Retype(L"etForgetPsEmail", L"kim@example.com"));
    ASSERT_TRUE(Driver().Click(L"btnForgetPsCode"));
    ASSERT_TRUE(PumpUntil([this] { return Enabled(L"etForgetPsEmail"); }));
    EXPECT_TRUE(ToastSays(L"Verification code sent successfully!", true));
    EXPECT_EQ(L"60S", TextOf(L"btnForgetPsCode"));
    AdvanceSeconds(1);
    EXPECT_EQ(L"59S", TextOf(L"btnForgetPsCode"));
    // Leaving the panel and coming back stops nothing.
    ASSERT_TRUE(Driver().Click(L"btnBack"));
    ASSERT_TRUE(Driver().Click(L"btnGotoForgetPassword"));
    AdvanceSeconds(59);
    EXPECT_EQ(L"Send", TextOf(L"btnForgetPsCode"));
    EXPECT_TRUE(Enabled(L"btnForgetPsCode"));
}

}  // namespace
}  // namespace uiflow
