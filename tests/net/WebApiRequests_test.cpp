/*
 * Drives each web operation of LogicController against the fake web API and checks the exact
 * request that reaches the wire: method, target with its encoded query, body bytes and headers. It
 * also checks the reply that comes back to the window that asked. One table row per operation is
 * replayed in a single test under a signed-in user holding a token. Two further tests cover the
 * version check under another language and a help-list request made with the token emptied.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/WindowMessages.h"
#include "platform/win/SystemVersion.h"
#include "tests/net/WebApiFixture.h"

namespace webapitest {
namespace {

using Operation = std::function<void(LogicController&, win::HWND)>;

// One row: how to call the operation, which message the reply must arrive as, the method and full
// target expected, the exact body bytes, and whether the request carries the token as
// Authorization.
struct RequestCase {
    const char* name;
    Operation operation;
    win::UINT message;
    const char* method;
    std::string target;  // after the API prefix
    std::string body;
    bool authorized;
};

// The expected SaveLoginInfo body embeds the running system's version name, so it is read here at
// run time and turned into UTF-8.
std::string SystemVersion() { return WideToUtf8(GetWindowsVersionName()); }

std::vector<RequestCase> RequestTable() {
    // The verify-code queries end with the language the fixture configured.
    const std::string lang = "&lang=en-US";
    return {
        {"LoginByEmail", [](LogicController& c, win::HWND w) { c.LoginByEmail(L"a+b@example.com", L"Secret12", w); },
         WM_API_LOGIN_BY_EMAIL, "POST", "/user/auth/loginByEmail",
         "{\"email\":\"a+b@example.com\",\"mac\":\"0A1B2C3D4E5F\",\"password\":\"Secret12\"}\n", false},
        {"Register", [](LogicController& c, win::HWND w) { c.Register(L"n@example.com", L"Pass99", L"123456", w); },
         WM_API_REGISTER, "POST", "/user/userInfo/register",
         "{\"code\":\"123456\",\"email\":\"n@example.com\",\"mac\":\"0A1B2C3D4E5F\",\"password\":\"Pass99\"}\n", false},
        {"GetRegisterCode", [](LogicController& c, win::HWND w) { c.GetRegisterCode(L"a+b@example.com", w); },
         WM_API_REGISTER_CODE, "GET",
         "/user/auth/getVerifyCodeByEmail?optType=Register&email=a%2Bb%40example%2Ecom" + lang, "", false},
        {"GetForgetPasswordCode",
         [](LogicController& c, win::HWND w) { c.GetForgetPasswordCode(L"jos\u00e9@\u4f8b.com", w); },
         WM_API_FORGET_PASSWORD_CODE, "GET",
         "/user/auth/getVerifyCodeByEmail?optType=ForgetResetPass&email=jos%C3%A9%40%E4%BE%8B%2Ecom" + lang, "",
         false},
        {"ForgetResetPassword",
         [](LogicController& c, win::HWND w) { c.ForgetResetPassword(L"f@example.com", L"New123", L"654321", w); },
         WM_API_FORGET_RESET_PASSWORD, "POST", "/user/userInfo/forgetResetPass",
         "{\"code\":\"654321\",\"email\":\"f@example.com\",\"password\":\"New123\"}\n", false},
        {"GetResetPasswordCode", [](LogicController& c, win::HWND w) { c.GetResetPasswordCode(L"r@x.io", w); },
         WM_API_RESET_PASSWORD_CODE, "GET",
         "/user/auth/getVerifyCodeByEmail?optType=ResetPass&email=r%40x%2Eio" + lang, "", false},
        {"ResetPassword",
         [](LogicController& c, win::HWND w) { c.ResetPassword(L"r@x.io", L"Abc123", L"111111", w); },
         WM_API_RESET_PASSWORD, "POST", "/user/userInfo/resetPass",
         "{\"code\":\"111111\",\"email\":\"r@x.io\",\"password\":\"Abc123\"}\n", true},
        {"UpdateNickname", [](LogicController& c, win::HWND w) { c.UpdateNickname("\xed\x95\x9c \"q\"", w); },
         WM_API_UPDATE_NICKNAME, "POST", "/user/userInfo/updateNickname",
         // The compact writer escapes what is not ASCII.
         "{\"id\":\"10001\",\"nickname\":\"\\ud55c \\\"q\\\"\"}\n", true},
        {"GetQrCode", [](LogicController& c, win::HWND w) { c.GetQrCode(w); }, WM_API_GET_QR_CODE, "GET",
         "/user/getQrCode", "", false},
        {"CheckQrCode", [](LogicController& c, win::HWND w) { c.CheckQrCode("q r/1", w); }, WM_API_CHECK_QR_CODE,
         "GET", "/user/checkVerify?qrCode=q%20r%2F1", "", false},
        {"GetHelpList", [](LogicController& c, win::HWND w) { c.GetHelpList(w); }, WM_API_HELP_LIST, "POST",
         "/user/helpList/pageByCondition", "{\"lang\":\"en-US\",\"pageNum\":1,\"pageSize\":100}\n", true},
        {"SaveLoginInfo", [](LogicController& c, win::HWND w) { c.SaveLoginInfo(w); }, WM_API_SAVE_LOGIN_INFO,
         "POST", "/user/loginInfo/save",
         "{\"deviceType\":\"Win\",\"lang\":\"en-US\",\"systemVersion\":\"" + SystemVersion() +
             "\",\"userId\":\"10001\",\"version\":\"V1.0.0.0\"}\n",
         true},
        {"GetEngineRoutes", [](LogicController& c, win::HWND w) { c.GetEngineRoutes(w); }, WM_API_ENGINE_ROUTES,
         "GET", "/user/mediate/routes?userId=10001&deviceType=win&version=1%2E0%2E0%2E0", "", true},
    };
}

class WebApiRequestsTest : public WebApiFixture {
protected:
    // Waits for the start-up version check before the user and token are set, so that check's
    // answer cannot be mixed into a test's replies.
    void SetUp() override {
        InitController();
        SignIn("10001");
        UserController::Instance().accountInfo.token = "tok-A";
    }
};

// Every operation: its exact target, body bytes and header lines, and its
// reply forwarded to the window that asked with the code and the body.
TEST_F(WebApiRequestsTest, EachOperationSendsItsRequestAndForwardsTheReply) {
    // Each row runs in turn against the same controller; a failed ASSERT ends the whole loop, and
    // SCOPED_TRACE names the row it stopped on.
    for (const RequestCase& c : RequestTable()) {
        SCOPED_TRACE(c.name);
        // Cleared per row so that replies_[0] is this row's reply.
        replies_.clear();
        c.operation(LogicController::Instance(), replyWindow_);
        ASSERT_TRUE(WaitForReplies(1));
        EXPECT_EQ(c.message, replies_[0].message);
        EXPECT_EQ(200, replies_[0].code);
        EXPECT_TRUE(replies_[0].hadBody);
        EXPECT_NE(std::string::npos, replies_[0].body.find("\"success\":true"));

        // LastRequestTo matches on the path alone, so the query is cut off here and the full
        // target is compared separately below.
        const std::string path = c.target.substr(0, c.target.find('?'));
        const fakes::RecordedRequest request = LastRequestTo(path);
        EXPECT_EQ(c.method, request.method);
        EXPECT_EQ(std::string(fakes::FakeWebApi::kApiPrefix) + c.target, request.target);
        EXPECT_EQ(c.body, request.body);
        if (c.authorized) {
            EXPECT_EQ("tok-A", request.Header("Authorization"));
        } else {
            EXPECT_FALSE(request.HasHeader("Authorization"));
        }
        // Only POST rows send a body, so only they are checked for the JSON content type.
        if (std::string(c.method) == "POST") {
            EXPECT_EQ("application/json;charset=UTF-8", request.Header("Content-Type"));
        }
    }
}

// The language is changed after start-up to show that the version check reads it on every call.
TEST_F(WebApiRequestsTest, VersionCheckAsksWithTheEncodedVersionAndTheLanguage) {
    config_->language = "ko-KR";
    LogicController::Instance().CheckVersion(LogicController::Instance().messageWindow());
    // The fake answers that no newer version exists, which opens the sign-in window. A second
    // sign-in, after the one from InitController, marks this check's answer.
    ASSERT_TRUE(PumpUntil([this] { return windows_.signinCount == 2; }));
    const fakes::RecordedRequest request = LastRequestTo("/user/version/verifyForUpdate");
    EXPECT_EQ("/svox/user/version/verifyForUpdate?version=1%2E0%2E0%2E0&lang=ko-KR", request.target);
    EXPECT_EQ("tok-A", request.Header("Authorization"));
    EXPECT_EQ("", request.body);
}

// Without a token the line ends after its space; libcurl sends no header for
// a line with nothing after the colon, so no stale or partial token goes out.
TEST_F(WebApiRequestsTest, WithoutATokenNoAuthorizationValueGoesOut) {
    // The token is emptied while the user stays signed in, and the request must still succeed.
    UserController::Instance().accountInfo.token.clear();
    LogicController::Instance().GetHelpList(replyWindow_);
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ(200, replies_[0].code);
    const fakes::RecordedRequest request = LastRequestTo("/user/helpList/pageByCondition");
    // Header gives an empty string both when the header is absent and when it is empty, so this
    // proves only that no token value was sent.
    EXPECT_EQ("", request.Header("Authorization"));
    EXPECT_EQ("{\"lang\":\"en-US\",\"pageNum\":1,\"pageSize\":100}\n", request.body);
}

}  // namespace
}  // namespace webapitest
