/*
 * Tests LogicController against the fake web API. It covers how replies are forwarded to the
 * window that asked, how some reason codes sign the user out, and how a refreshed token is taken
 * from the Authorization header and written to account.txt. It also covers version checks,
 * cancelled sign-ins and messages that have no record. Each test signs in as 10001, sends a
 * request through the controller, and pumps the fixture's message loop until the reply or its side
 * effect shows. Two extra tests check that ReplyRecord's log text masks secrets, and that the
 * process ends when the message window cannot be made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/WindowMessages.h"
#include "net/ReplyRecord.h"
#include "tests/net/WebApiFixture.h"

namespace webapitest {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRoute;

class LogicControllerTest : public WebApiFixture {
protected:
    void SetUp() override {
        LoadStringTable("<Text id=\"err5008\" value=\"Detected abnormal account activity.\"/>"
                        "<Text id=\"network_err\" value=\"Network error\"/>");
        InitController();
        SignIn("10001");
    }

    // The account file appears only when the controller writes the token, so whether it exists
    // tells whether a write happened.
    std::string AccountFile() const { return dataFolder_ + "account.txt"; }
    bool AccountFileExists() const { return FileExists(Utf8ToWide(AccountFile())); }

    void ServeHelp(FakeRoute route) { api_.SetRoute("/svox/user/helpList/pageByCondition", std::move(route)); }
    void ServeLogin(FakeRoute route) { api_.SetRoute("/svox/user/auth/loginByEmail", std::move(route)); }
    void ServeVersion(FakeRoute route) { api_.SetRoute("/svox/user/version/verifyForUpdate", std::move(route)); }

    // Asks for the help list and pumps until the reply has been handled:
    // forwarded, or consumed by a sign-out.
    void AskForHelpList() {
        // The counts are taken before the request. That way the wait ends either on this reply or
        // on a sign-out, which closes the main window instead of forwarding the reply.
        const size_t before = replies_.size();
        const int closesBefore = windows_.mainDlg.closeRequests;
        LogicController::Instance().GetHelpList(replyWindow_);
        ASSERT_TRUE(
            PumpUntil([&] { return replies_.size() > before || windows_.mainDlg.closeRequests > closesBefore; }));
    }
};

TEST_F(LogicControllerTest, SignoutReasonCodesCloseEverythingOnlyWhileTheMainWindowIsOpen) {
    struct Case {
        int reasonCode;
        bool mainWindowOpen;
        bool signedOut;
        std::wstring notice;
    };
    // Codes 1001, 2012, 2013, 2082 and 5008 sign out, but only while the main window is open, and
    // 5008 also leaves a notice holding its table text. Code 2003 is forwarded as an ordinary
    // failure.
    const std::vector<Case> cases = {
        {1001, true, true, L""},
        {2012, true, true, L""},
        {2013, true, true, L""},
        {2082, true, true, L""},
        {5008, true, true, L"Detected abnormal account activity."},
        {1001, false, false, L""},
        {5008, false, false, L""},
        {2003, true, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reasonCode);
        ResetWindows();
        if (c.mainWindowOpen) OpenMainWindow();
        // Cleared for each case, because the controller keeps the notice from one request to the
        // next.
        LogicController::Instance().pendingSignoutNotice.clear();
        replies_.clear();
        ServeHelp(FakeRoute::Failure(c.reasonCode));
        AskForHelpList();
        loop_.Pump();
        // The sign-out cascade starts by closing the main window with its flag.
        EXPECT_EQ(c.signedOut ? 1 : 0, windows_.mainDlg.signOutFlags);
        EXPECT_EQ(c.signedOut ? 1 : 0, windows_.mainDlg.closeRequests);
        // A sign-out consumes the reply. Otherwise exactly one reply reaches the window.
        EXPECT_EQ(c.signedOut ? 0u : 1u, replies_.size());
        EXPECT_EQ(c.notice, LogicController::Instance().pendingSignoutNotice);
        if (!c.signedOut) {
            EXPECT_EQ(WM_API_HELP_LIST, replies_[0].message);
            // The forwarded body is the server's failure JSON, so it contains the reason code.
            EXPECT_NE(std::string::npos, replies_[0].body.find(std::to_string(c.reasonCode)));
        }
    }
}

TEST_F(LogicControllerTest, NewTokenIsStoredAndWrittenBeforeTheSigninWindowSeesTheReply) {
    UserController::Instance().accountInfo.token = "tok-old";
    std::string tokenWhenForwarded;
    // The new token arrives as a response header on a successful login.
    ServeLogin(FakeRoute::Success(R"({"id":"1"})", {{"Authorization", "tok-new"}}));
    LogicController::Instance().LoginByEmail(L"a@b.c", L"pw1234", replyWindow_);
    // The token is read at the moment the first reply is seen, which shows it was stored before
    // the sign-in window got the reply.
    ASSERT_TRUE(PumpUntil([&] {
        if (replies_.empty()) return false;
        tokenWhenForwarded = UserController::Instance().accountInfo.token;
        return true;
    }));
    EXPECT_EQ("tok-new", tokenWhenForwarded);
    ASSERT_TRUE(AccountFileExists());
    // account.txt holds the token as a JSON member.
    EXPECT_NE(std::string::npos, test::ReadWholeFile(AccountFile()).find("\"token\":\"tok-new\""));
}

// Nothing is written when the header repeats the stored token, names it in
// lower case, or comes with a failed reply.
TEST_F(LogicControllerTest, TokenIsNotRewrittenWithoutANewValueOnASuccess) {
    struct Case {
        const char* name;
        FakeRoute route;
        std::string tokenAfter;
    };
    // The header name is matched in its exact case, so "authorization" is not taken. A failure
    // that carries the header, and a success without it, both leave tok-old.
    const std::vector<Case> cases = {
        {"same value", FakeRoute::Success("", {{"Authorization", "tok-old"}}), "tok-old"},
        {"lower-case name", FakeRoute::Success("", {{"authorization", "tok-lower"}}), "tok-old"},
        {"failed reply", FakeRoute::Failure(2003, {{"Authorization", "tok-failed"}}), "tok-old"},
        {"no header", FakeRoute::Success(), "tok-old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserController::Instance().accountInfo.token = "tok-old";
        replies_.clear();
        ServeHelp(c.route);
        AskForHelpList();
        EXPECT_EQ(c.tokenAfter, UserController::Instance().accountInfo.token);
        // No file means nothing was written in any of the cases.
        EXPECT_FALSE(AccountFileExists());
    }
}

// A server that offers HTTP/2 would hand the header over as "authorization";
// the client keeps to HTTP/1.1, where it arrives as the server wrote it.
TEST_F(LogicControllerTest, RefreshedTokenIsTakenFromAServerThatOffersHttp2) {
    api_.OfferHttp2();
    // Handshakes from earlier requests are skipped, so only those made for this request are
    // checked.
    const size_t handshakesBefore = api_.NegotiatedProtocols().size();
    UserController::Instance().accountInfo.token = "tok-old";
    ServeHelp(FakeRoute::Success("", {{"Authorization", "tok-new"}}));
    AskForHelpList();
    EXPECT_EQ("tok-new", UserController::Instance().accountInfo.token);
    const std::vector<std::string> protocols = api_.NegotiatedProtocols();
    ASSERT_GT(protocols.size(), handshakesBefore);
    for (size_t i = handshakesBefore; i < protocols.size(); ++i) EXPECT_EQ("http/1.1", protocols[i]);
}

TEST_F(LogicControllerTest, EmptyTokenInTheHeaderReplacesTheStoredOne) {
    UserController::Instance().accountInfo.token = "tok-old";
    // An empty header value still differs from tok-old, so it replaces the stored token and is
    // written to the file.
    ServeHelp(FakeRoute::Success("", {{"Authorization", ""}}));
    AskForHelpList();
    EXPECT_EQ("", UserController::Instance().accountInfo.token);
    EXPECT_TRUE(AccountFileExists());
}

TEST_F(LogicControllerTest, VersionReplyOpensTheUpdateDialogOrTheSigninWindowAndIsNeverForwarded) {
    struct Case {
        const char* name;
        FakeRoute route;
        bool update;
    };
    const FakeRoute newer =
        FakeRoute::Success(R"({"winVer":"2.0.0.0","version_size":"30 MB","downloadUrl":"https://d.example/s.exe",)"
                           R"("winDesc":"new","isCompulsory":true})");
    // Were it waited for, the late answer would open the update dialog.
    FakeRoute late = newer;
    // Ten seconds is far past the two seconds named in the case, so the answer is expected to be
    // given up on.
    late.delay = 10s;
    // Only a reply with a download URL opens the update dialog. An empty URL, a refusal, an HTML
    // page or an answer that comes too late open the sign-in window instead.
    const std::vector<Case> cases = {
        {"newer version", newer, true},
        {"empty download URL", FakeRoute::Success(R"({"winVer":"2.0.0.0","downloadUrl":""})"), false},
        {"refused", FakeRoute::Failure(2078), false},
        {"HTML page", FakeRoute::HtmlPage(502), false},
        {"no answer within 2 seconds", late, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWindows();
        ServeVersion(c.route);
        LogicController::Instance().CheckVersion(replyWindow_);
        // The wait ends on whichever window opens first.
        ASSERT_TRUE(PumpUntil([&] { return windows_.signinCount + windows_.updates.size() > 0; }));
        EXPECT_EQ(c.update ? 1u : 0u, windows_.updates.size());
        EXPECT_EQ(c.update ? 0 : 1, windows_.signinCount);
        if (c.update) {
            EXPECT_EQ("https://d.example/s.exe", windows_.updates[0].downloadUrl);
            EXPECT_TRUE(windows_.updates[0].isCompulsory);
        }
    }
    // After all the cases, not one version reply was forwarded to replyWindow_.
    loop_.Pump();
    EXPECT_TRUE(replies_.empty());
}

TEST_F(LogicControllerTest, NicknameIsStoredOnlyFromASuccessAndForwardedEitherWay) {
    auto user = UserController::Instance().GetUser();
    user->nickname = L"Old";
    api_.SetRoute("/svox/user/userInfo/updateNickname", FakeRoute::Failure(2006));
    LogicController::Instance().UpdateNickname("New", replyWindow_);
    ASSERT_TRUE(WaitForReplies(1));
    // A refused update leaves the stored nickname as it was, although the reply is still
    // forwarded.
    EXPECT_EQ(L"Old", user->nickname);

    api_.SetRoute("/svox/user/userInfo/updateNickname", FakeRoute::Success(R"({"nickname":"\ud55c\uad6d"})"));
    // The name is sent as UTF-8 bytes, and the stored nickname is the wide form of the same two
    // characters.
    LogicController::Instance().UpdateNickname("\xed\x95\x9c\xea\xb5\xad", replyWindow_);
    ASSERT_TRUE(WaitForReplies(2));
    EXPECT_EQ(L"\ud55c\uad6d", user->nickname);
    EXPECT_EQ(WM_API_UPDATE_NICKNAME, replies_[1].message);
}

TEST_F(LogicControllerTest, EngineRoutesGoToTheConfigurationThenToTheWindowThatAsked) {
    api_.SetRoute("/svox/user/mediate/routes",
                  FakeRoute::Success(R"({"defaultRoute":{"ip":"10.0.0.2","port":7000},)"
                                     R"("routes":[{"ip":"10.0.0.1","port":7000},{"ip":"10.0.0.2","port":7000}]})"));
    LogicController::Instance().GetEngineRoutes(replyWindow_);
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1:7000", "10.0.0.2:7000"}), config_->GetHosts());
    EXPECT_EQ(1, config_->default_route_index);
    EXPECT_EQ(WM_API_ENGINE_ROUTES, replies_[0].message);
    // The forwarded code is the HTTP status of the reply.
    EXPECT_EQ(200, replies_[0].code);
}

TEST_F(LogicControllerTest, FailuresAreForwardedWithTheirCodeAndBody) {
    // A 502 HTML page is forwarded as it came, together with its HTTP status.
    ServeHelp(FakeRoute::HtmlPage(502));
    AskForHelpList();
    ASSERT_EQ(1u, replies_.size());
    EXPECT_EQ(502, replies_[0].code);
    EXPECT_NE(std::string::npos, replies_[0].body.find("Bad Gateway"));

    // With the server stopped the transfer fails. That gives code -1 and a body that is present
    // but empty.
    api_.Stop();
    AskForHelpList();
    ASSERT_EQ(2u, replies_.size());
    EXPECT_EQ(-1, replies_[1].code);
    EXPECT_TRUE(replies_[1].hadBody);
    EXPECT_EQ("", replies_[1].body);
}

TEST_F(LogicControllerTest, CancelledSigninComesBackWithMinusTwo) {
    // Cancelled right away (the transfer may or may not have begun).
    LogicController::Instance().LoginByEmail(L"a@b.c", L"pw1234", replyWindow_);
    // The cancel comes straight after the request, and -2 marks a cancelled sign-in whether or not
    // the transfer had started.
    LogicController::Instance().CancelPendingLogin();
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ(-2, replies_[0].code);

    // Cancelled while the transfer runs: it completes, and its new token is
    // still taken from the headers.
    UserController::Instance().accountInfo.token = "tok-old";
    FakeRoute held = FakeRoute::Success(R"({"id":"1"})", {{"Authorization", "tok-late"}});
    // The gate holds the answer, so the cancel is known to happen while the request waits on the
    // server.
    held.gate = std::make_shared<fakes::ReplyGate>();
    ServeLogin(held);
    LogicController::Instance().LoginByEmail(L"a@b.c", L"pw1234", replyWindow_);
    // The server holds its answer back while the request is cancelled.
    ASSERT_TRUE(PumpUntil([&] { return held.gate->Arrivals() == 1; }));
    LogicController::Instance().CancelPendingLogin();
    // The gate opens only after the cancel, so the answer arrives for a login that is already
    // cancelled.
    held.gate->Open();
    ASSERT_TRUE(WaitForReplies(2));
    EXPECT_EQ(-2, replies_[1].code);
    // Even though the login was cancelled, the token from the late reply's header is stored.
    EXPECT_EQ("tok-late", UserController::Instance().accountInfo.token);

    // A cancel after the reply changes nothing.
    LogicController::Instance().CancelPendingLogin();
    loop_.Pump();
    EXPECT_EQ(2u, replies_.size());
}

// The QR-code replies go straight to the panel: no sign-out, no token taken.
TEST_F(LogicControllerTest, QrCodeRepliesBypassTheController) {
    OpenMainWindow();
    UserController::Instance().accountInfo.token = "tok-old";
    // Through the controller, 1001 would sign out while the main window is open, and the header
    // would replace the token. These asserts show neither happens.
    api_.SetRoute("/svox/user/getQrCode", FakeRoute::Failure(1001, {{"Authorization", "tok-qr"}}));
    api_.SetRoute("/svox/user/checkVerify", FakeRoute::Success("", {{"Authorization", "tok-qr"}}));
    LogicController::Instance().GetQrCode(replyWindow_);
    LogicController::Instance().CheckQrCode("qr-1", replyWindow_);
    ASSERT_TRUE(WaitForReplies(2));
    EXPECT_EQ(0, windows_.mainDlg.signOutFlags);
    EXPECT_EQ("tok-old", UserController::Instance().accountInfo.token);
    EXPECT_FALSE(AccountFileExists());
}

TEST_F(LogicControllerTest, MessagesWithoutARecordAreIgnored) {
    const win::HWND controller = LogicController::Instance().messageWindow();
    // One message has no payload and one carries a payload but no record, and both are dropped.
    EXPECT_TRUE(win::PostMessage(controller, WM_API_HELP_LIST, 0, 0));
    EXPECT_TRUE(win::PostMessage(controller, WM_API_HELP_LIST, 0, 0, win::MakePayload<std::string>("x")));
    // An unknown message number returns 0 and posts nothing.
    EXPECT_EQ(0, win::SendMessage(controller, 5000, 1, 2));
    loop_.Pump();
    EXPECT_TRUE(replies_.empty());
}

TEST(ReplyRecordTest, LogTextListsTheExchangeWithItsSecretsMasked) {
    ReplyRecord record;
    record.code = 200;
    record.url = "https://api.example/svox/user/auth/loginByEmail";
    // Only the password value becomes ***, while email and mac stay readable.
    record.requestBody = "{\"email\":\"a@b.c\",\"mac\":\"0A\",\"password\":\"Secret12\"}\n";
    record.requestHeaders = {"Authorization: tok-secret"};
    record.body = "{\"success\":true}";
    // The Authorization and Idempotent values are masked, and the X-A header passes as it is.
    record.responseHeaders = "HTTP/1.1 200 OK\r\nAuthorization: tok-new\r\nIdempotent: idem\r\nX-A: b\r\n\r\n";
    const std::string text = record.ToLogText();
    EXPECT_EQ(0u, text.find("Url:https://api.example/svox/user/auth/loginByEmail\nCode:200\nStartTime:"));
    EXPECT_NE(std::string::npos, text.find("ReqBody:{\"email\":\"a@b.c\",\"mac\":\"0A\",\"password\":\"***\"}"));
    EXPECT_NE(std::string::npos, text.find("ReqHeader:\n\tAuthorization: ***\n"));
    EXPECT_NE(std::string::npos, text.find("ResBody:{\"success\":true}\n"));
    EXPECT_NE(std::string::npos, text.find("ResHeader:HTTP/1.1 200 OK\r\nAuthorization: ***\r\nIdempotent: ***\r\nX-A: b"));
    // "idem\r" checks that the Idempotent value is gone, while the header name itself stays in the
    // text.
    for (const char* secret : {"Secret12", "tok-secret", "tok-new", "idem\r"}) {
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    }

    // A failed password reset: neither the new password nor the e-mailed
    // code reaches the log, nor a waiting QR code in a URL.
    ReplyRecord reset;
    reset.code = 200;
    reset.url = "https://api.example/svox/user/checkVerify?qrCode=q-secret";
    // The e-mailed code and the new password sit in the request body. The QR code sits in the
    // URL's query.
    reset.requestBody = "{\"code\":\"482913\",\"email\":\"a@b.c\",\"password\":\"NewPass1\"}\n";
    reset.body = "{\"success\":false,\"reasonCode\":2010}";
    const std::string resetText = reset.ToLogText();
    for (const char* secret : {"482913", "NewPass1", "q-secret"}) {
        EXPECT_EQ(std::string::npos, resetText.find(secret)) << secret;
    }
    EXPECT_NE(std::string::npos, resetText.find("ResBody:{\"success\":false,\"reasonCode\":2010}\n"));

    // A record with nothing set lists none of the four optional sections.
    ReplyRecord empty;
    const std::string bare = empty.ToLogText();
    EXPECT_EQ(std::string::npos, bare.find("ReqBody"));
    EXPECT_EQ(std::string::npos, bare.find("ReqHeader"));
    EXPECT_EQ(std::string::npos, bare.find("ResBody"));
    EXPECT_EQ(std::string::npos, bare.find("ResHeader"));
}

}  // namespace
}  // namespace webapitest

namespace webapitest {
namespace {

// Without its message window the controller cannot work: the process ends
// with -1 after the error box.
TEST(LogicControllerDeathTest, MessageWindowThatCannotBeMadeEndsTheProcess) {
    // The threadsafe style runs the test in a fresh run of the binary, so the child does not start
    // from the parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit status of -1 is seen as 255, because only its low eight bits reach the parent.
    EXPECT_EXIT(
        {
            win::MessageLoop loop;
            // Another window class of that name makes the registration fail.
            win::RegisterClass(L"SvoxMsgHwnd", [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
                // The window procedure does nothing, since only the class name has to be taken.
                return win::LRESULT{0};
            });
            LogicController::Instance().Init();
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace webapitest
