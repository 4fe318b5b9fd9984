/*
 * Drives the avatar change end to end against the fake web API of WebApiFixture: an idempotency
 * token request, the multipart upload, and the download of the new image into the cache. Each test
 * serves routes with FakeRoute, starts the work with StartAvatarUpload or GetIdempotentToken, and
 * waits for the messages that reach replyWindow_. Before each test the fixture signs in as user
 * 10001 with token tok-A and writes a small image file. It also loads a string table whose texts
 * stand in for reason code 2015 and for network failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "core/WindowMessages.h"
#include "tests/net/WebApiFixture.h"

namespace webapitest {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRoute;

// The data starts with the PNG signature bytes, and the upload body is checked for these bytes
// unchanged. Taking sizeof minus one drops only the terminating zero, since the literal holds no
// zero of its own.
const char kImageBytes[] = "\x89PNG\r\n\x1a\nnot really an image";

class AvatarUploadTest : public WebApiFixture {
protected:
    void SetUp() override {
        LoadStringTable("<Text id=\"err2015\" value=\"Too frequent\"/>"
                        "<Text id=\"network_err\" value=\"Network error\"/>");
        InitController();
        SignIn("10001");
        // Set after SignIn, so every request carries tok-A in its Authorization header, which the
        // tests check.
        UserController::Instance().accountInfo.token = "tok-A";
        image_ = dir_.File("avatar.png");
        test::WriteWholeFile(image_, std::string(kImageBytes, sizeof(kImageBytes) - 1));
    }

    void ServeToken(FakeRoute route) { api_.SetRoute("/svox/user/auth/idempotent", std::move(route)); }
    void ServeUpload(FakeRoute route) { api_.SetRoute("/svox/user/userInfo/updateAvatar", std::move(route)); }

    void Upload() { StartAvatarUpload(Utf8ToWide(image_), replyWindow_); }

    // The upload ends with exactly one message to the window, which carries
    // no image.
    void UploadExpectingOneReplyWithNothingToLoad(FakeRoute route) {
        // Cleared first, so each case of a loop counts only its own replies.
        replies_.clear();
        ServeUpload(std::move(route));
        Upload();
        ASSERT_TRUE(WaitForReplies(1));
        // Waiting for every fetch thread to end lets a second, unwanted message arrive before the
        // count is checked. The Pump below then delivers anything still posted.
        ASSERT_TRUE(FetchThreadRegistry::Instance().WaitForAll(15s));
        loop_.Pump();
        ASSERT_EQ(1u, replies_.size());
        EXPECT_EQ(WM_API_UPDATE_AVATAR, replies_[0].message);
        EXPECT_EQ(0, replies_[0].lParam);
        EXPECT_FALSE(replies_[0].hadBody);
    }

    // The token request's continuation, told on the fetch thread.
    struct TokenOutcome {
        bool ok = false;
        std::string text;
    };
    TokenOutcome AskForToken() {
        // The shared_ptr keeps the promise alive for the callback, which runs on the fetch thread
        // whenever the reply comes.
        auto outcome = std::make_shared<std::promise<TokenOutcome>>();
        GetIdempotentToken([outcome](bool ok, const std::string& text) { outcome->set_value({ok, text}); });
        auto future = outcome->get_future();
        EXPECT_EQ(std::future_status::ready, future.wait_for(15s));
        return future.get();
    }

    std::string image_;
};

TEST_F(AvatarUploadTest, TokenReplies) {
    struct Case {
        const char* name;
        FakeRoute route;
        bool ok;
        std::string text;
    };
    // An empty token fails with the network text. The 500 reply fails with an empty text even
    // though its body carries a token, so the HTTP status is judged before the body is read.
    const std::vector<Case> cases = {
        {"token", FakeRoute::Success(R"("idem-7")"), true, "idem-7"},
        {"empty token", FakeRoute::Success(R"("")"), false, "Network error"},
        {"refused", FakeRoute::Failure(2015), false, "Too frequent"},
        {"not JSON", FakeRoute::Reply(200, "<html/>"), false, "Network error"},
        {"HTTP error", FakeRoute::Reply(500, R"({"success":true,"data":"idem-8"})"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServeToken(c.route);
        const TokenOutcome outcome = AskForToken();
        EXPECT_EQ(c.ok, outcome.ok);
        EXPECT_EQ(c.text, outcome.text);
    }
    // Only the last request is checked. Every case asked with the same user id and token, so any
    // case shows the query and header.
    const fakes::RecordedRequest request = LastRequestTo("/user/auth/idempotent");
    EXPECT_EQ("/svox/user/auth/idempotent?userId=10001", request.target);
    EXPECT_EQ("tok-A", request.Header("Authorization"));
}

// The whole change: token, multipart upload, then the new image downloaded
// into the cache and its path posted to the window. The server offers HTTP/2;
// every one of these transfers keeps to HTTP/1.1.
TEST_F(AvatarUploadTest, AcceptedUploadBringsTheNewAvatarToTheWindow) {
    api_.OfferHttp2();
    api_.SetRoute("/avatars/new.png", FakeRoute::Reply(200, "new image bytes"));
    // The reply names the new image under the fake's own base URL, so the follow-up download
    // reaches the /avatars/new.png route set above.
    ServeUpload(FakeRoute::Success(R"({"avatar":")" + api_.BaseUrl() + R"(/avatars/new.png"})"));
    Upload();
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ(WM_API_UPDATE_AVATAR, replies_[0].message);
    EXPECT_EQ(1, replies_[0].lParam);
    ASSERT_TRUE(replies_[0].hadBody);
    EXPECT_EQ("new image bytes", test::ReadWholeFile(replies_[0].body));
    EXPECT_EQ(api_.BaseUrl() + "/avatars/new.png", UserController::Instance().GetUser()->avatarUrl);
    const std::vector<std::string> protocols = api_.NegotiatedProtocols();
    // Three negotiations, one each for the token, the upload and the download, and all of them
    // picked http/1.1.
    EXPECT_EQ(3, std::count(protocols.begin(), protocols.end(), "http/1.1"));
    EXPECT_EQ(0, std::count(protocols.begin(), protocols.end(), "h2"));

    const fakes::RecordedRequest upload = LastRequestTo("/user/userInfo/updateAvatar");
    EXPECT_EQ("POST", upload.method);
    EXPECT_EQ("idem-1", upload.Header("Idempotent"));
    EXPECT_EQ("tok-A", upload.Header("Authorization"));
    // A find result of 0 means the header starts with this prefix. The boundary after it varies
    // from run to run.
    EXPECT_EQ(0u, upload.Header("Content-Type").find("multipart/form-data; boundary="));
    const size_t user = upload.body.find("name=\"userId\"");
    const size_t file = upload.body.find("name=\"avatarFile\"; filename=\"avatar.png\"");
    ASSERT_NE(std::string::npos, user);
    ASSERT_NE(std::string::npos, file);
    // The userId part comes before the file part in the body.
    EXPECT_LT(user, file);
    // Each part carries its own Content-Type header. The user id 10001 goes as plain text, and the
    // image bytes go as octet-stream.
    EXPECT_NE(std::string::npos, upload.body.find("Content-Type: text/plain\r\n\r\n10001\r\n"));
    EXPECT_NE(std::string::npos,
              upload.body.find("Content-Type: application/octet-stream\r\n\r\n" +
                               std::string(kImageBytes, sizeof(kImageBytes) - 1)));
}

TEST_F(AvatarUploadTest, RefusedOrFailedUploadsTellTheWindowOnce) {
    struct Case {
        const char* name;
        FakeRoute route;
    };
    const std::vector<Case> cases = {
        {"too large", FakeRoute::Reply(413, "too large")},
        {"server error", FakeRoute::Reply(500, R"({"success":true})")},
        {"refused", FakeRoute::Failure(2064)},
        {"not JSON", FakeRoute::HtmlPage(200)},
        {"bad success member", FakeRoute::Reply(200, R"({"success":"yes"})")},
        {"reply unpacking past its limit",
         [] {
             // Sixty-four MiB of 'z' (64 << 20 = 67108864 bytes) compressed with gzip. It is small
             // on the wire but large once unpacked.
             FakeRoute bomb = FakeRoute::Reply(200, R"({"success":true,"data":")" + std::string(64u << 20, 'z') + "\"}");
             bomb.gzip = true;
             return bomb;
         }()},
        {"nested past the reader's own limit",
         FakeRoute::Reply(200, R"({"success":true,"data":)" + std::string(100000, '[') + std::string(100000, ']') +
                                   "}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadExpectingOneReplyWithNothingToLoad(c.route);
    }
}

// An accepted upload that names no new address (or names it in a shape that
// cannot be read) still ends the window's wait, and the current picture stays.
TEST_F(AvatarUploadTest, AcceptedUploadWithoutANewAddressEndsTheWaitAndKeepsThePicture) {
    struct Case {
        const char* name;
        FakeRoute route;
    };
    const std::vector<Case> cases = {
        {"no data", FakeRoute::Success()},
        {"null data", FakeRoute::Success("null")},
        {"data not an object", FakeRoute::Success(R"("new.png")")},
        {"address not text", FakeRoute::Success(R"({"avatar":{"url":"x"}})")},
    };
    // The current address is set again before each case, so a new address taken by mistake would
    // show up as a change.
    const std::string current = api_.BaseUrl() + "/avatars/current.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserController::Instance().GetUser()->avatarUrl = current;
        UploadExpectingOneReplyWithNothingToLoad(c.route);
        EXPECT_EQ(current, UserController::Instance().GetUser()->avatarUrl);
    }
}

// A failed token request still sends the upload, carrying the error text.
TEST_F(AvatarUploadTest, UploadAfterAFailedTokenCarriesTheErrorText) {
    // Code 2015 maps to "Too frequent" in the table loaded in SetUp, and that text is what ends up
    // in the upload's Idempotent header.
    ServeToken(FakeRoute::Failure(2015));
    // The upload is refused too, so the window still gets its one reply and the wait can end.
    ServeUpload(FakeRoute::Failure(2054));
    Upload();
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ("Too frequent", LastRequestTo("/user/userInfo/updateAvatar").Header("Idempotent"));
}

TEST_F(AvatarUploadTest, MissingImageFailsWithoutAnUpload) {
    // This file is never written, so the upload has no image to read.
    image_ = dir_.File("gone.png");
    Upload();
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ(0, replies_[0].lParam);
    // An empty method means no request reached the upload route at all.
    EXPECT_TRUE(LastRequestTo("/user/userInfo/updateAvatar").method.empty());
}

}  // namespace
}  // namespace webapitest
