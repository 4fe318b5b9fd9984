/*
 * Covers the user singleton's account file, the check on user ids and the avatar cache. Account
 * tests round-trip AccountInfo through JSON and check file modes, and show that with auto sign-in
 * off only the token is stored. Avatar tests give RequestAvatar a message-only window as sink: a
 * reply carries lParam 1 with an owned path payload on success, or 0 otherwise. Ask pumps the loop
 * until a reply arrives. Downloads run on fetch threads, and tests wait for them through
 * FetchThreadRegistry before inspecting the cache folder. Three servers supply the downloads: a
 * fake HTTPS API, a proxy reached by plain HTTP, and a server that cuts its body short.
 */
#include "user/UserController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/AesUtil.h"
#include "core/FileUtil.h"
#include "core/WindowMessages.h"
#include "platform/win/Window.h"
#include "tests/fakes/FakeHttpProxy.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/fakes/TestCertificates.h"
#include "tests/user/UserTestSupport.h"
#include "user/AvatarCache.h"

namespace {

using fakes::FakeRoute;
using fakes::FakeWebApi;
using fakes::TestCertificates;
using usertest::UserFixture;

// Returns only the permission bits, or 0 for a missing path, so a missing file never matches an
// expected mode such as 0600.
unsigned ModeOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// ---- the current user and the account file ----

class UserControllerTest : public UserFixture {
protected:
    // The account file sits in the root of the data folder, beside the per-user folders.
    UserController& users = UserController::Instance();
    std::string AccountFile() const { return dataFolder_ + "account.txt"; }
};

// Each non-empty field overrides the one before it: the id only, then the e-mail, then the
// nickname.
TEST_F(UserControllerTest, DisplayNamePrefersNicknameThenEmailThenId) {
    User user;
    user.id = "id-7";
    EXPECT_EQ(user.GetDisplayName(), L"id-7");
    user.email = L"a@b.c";
    EXPECT_EQ(user.GetDisplayName(), L"a@b.c");
    user.nickname = L"小明";
    EXPECT_EQ(user.GetDisplayName(), L"小明");
}

TEST_F(UserControllerTest, AccountRoundTripWithAutoSigninOn) {
    // secret is the encrypted form that the account file stores in place of the plain password.
    const std::wstring secret = EncryptCredential(L"abc123");
    ASSERT_TRUE(users.SetUser(MakeUser("42", L"用户@example.com", secret)));
    // The account file is readable only by its owner, and the user's folder is named by id with
    // mode 0700.
    EXPECT_EQ(ModeOf(AccountFile()), 0600u);
    EXPECT_EQ(ModeOf(dataFolder_ + "42"), 0700u);
    EXPECT_EQ(users.GetUserDataPath(), Utf8ToWide(dataFolder_ + "42/"));

    // A token from a reply is written at once, beside the saved e-mail and password.
    users.accountInfo.token = "Bearer t-1";
    ASSERT_TRUE(users.WriteAccountFile());
    const std::string text = test::ReadWholeFile(AccountFile());
    EXPECT_EQ(text.find("abc123"), std::string::npos);  // only the encrypted form is stored
    // The file ends with CRLF.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    users.accountInfo = AccountInfo();
    ASSERT_TRUE(users.LoadAccountFile());
    EXPECT_EQ(users.accountInfo.email, L"用户@example.com");
    EXPECT_EQ(users.accountInfo.password, secret);
    EXPECT_EQ(users.accountInfo.token, "Bearer t-1");

    // A QR sign-in brings no password: the file keeps what it held.
    ASSERT_TRUE(users.SetUser(MakeUser("43", L"qr@example.com")));
    // The second user has no password, so the file is left byte for byte as it was, with 42's
    // e-mail and token still in it.
    EXPECT_EQ(test::ReadWholeFile(AccountFile()), text);

    // Deletion removes the file and empties all three fields in memory.
    users.DeleteAccount();
    EXPECT_FALSE(Exists(AccountFile()));
    EXPECT_TRUE(users.accountInfo.email.empty() && users.accountInfo.password.empty() &&
                users.accountInfo.token.empty());
}

TEST_F(UserControllerTest, AutoSigninOffSavesNoAccountButATokenStillGetsWritten) {
    config_->SetAutoSignin(false);
    ASSERT_TRUE(users.SetUser(MakeUser("42", L"a@b.c", EncryptCredential(L"abc123"))));
    EXPECT_FALSE(Exists(AccountFile()));

    users.accountInfo.token = "t-2";
    ASSERT_TRUE(users.WriteAccountFile());
    AccountInfo stored;
    // The file written here parses back to an account holding only the token.
    ASSERT_TRUE(stored.FromJson(test::ReadWholeFile(AccountFile())));
    EXPECT_TRUE(stored.email.empty());
    EXPECT_TRUE(stored.password.empty());
    EXPECT_EQ(stored.token, "t-2");
}

TEST(AccountInfoTest, ReadsOnlyAWholeObjectOrNull) {
    struct Case {
        std::string text;
        bool accepted;
        std::wstring email;  // after the call, starting from "old@x"
    };
    const Case cases[] = {
        {R"({"email":"new@x","password":"p","token":"t"})", true, L"new@x"},
        {"{\"email\":\"new@x\"} // comment\r\n", true, L"new@x"},
        {"null", true, L""},
        {"{}", true, L""},
        {"", false, L"old@x"},
        {"garbage \x01\xff", false, L"old@x"},
        {R"({"email":"new@x")", false, L"old@x"},
        {R"(["email","new@x"])", false, L"old@x"},
        {R"("just text")", false, L"old@x"},
        {R"({"email":"new@x","password":{"nested":1}})", false, L"old@x"},
        {R"({"email":"new@x","token":)" + std::string(100000, '[') + std::string(100000, ']') + "}", false,
         L"old@x"},
    };
    // Each case starts from email "old@x". An accepted object replaces the fields, and null clears
    // them. A rejected text leaves the account untouched, including an object whose password is
    // nested or whose token nests 100000 levels deep.
    for (const Case& c : cases) {
        AccountInfo account;
        account.email = L"old@x";
        EXPECT_EQ(account.FromJson(c.text), c.accepted) << c.text;
        EXPECT_EQ(account.email, c.email) << c.text;
    }
}

TEST(AccountInfoTest, WritesCompactJsonInKeyOrder) {
    AccountInfo account;
    account.email = L"a@b.c";
    account.password = L"P==";
    account.token = "tok";
    // Compact JSON, keys in the order email, password, token, with a trailing newline.
    EXPECT_EQ(account.ToJson(), "{\"email\":\"a@b.c\",\"password\":\"P==\",\"token\":\"tok\"}\n");
}

TEST_F(UserControllerTest, AGarbageAccountFileLeavesTheAccountEmpty) {
    test::WriteWholeFile(AccountFile(), "\x89PNG not an account");
    EXPECT_FALSE(users.LoadAccountFile());
    EXPECT_TRUE(users.accountInfo.email.empty());
    EXPECT_TRUE(users.accountInfo.token.empty());
}

TEST_F(UserControllerTest, AUserIdThatWouldLeaveTheDataFolderIsRefused) {
    ASSERT_TRUE(users.SetUser(MakeUser("good")));
    const std::shared_ptr<User> before = users.GetUser();
    // The refused ids are: empty, dot names, slashes or backslashes in either direction, an
    // absolute path, and an embedded NUL, which makes a string of length 3.
    const std::string refused[] = {"", ".", "..", "a/b", "../evil", "/tmp", std::string("a\0b", 3),
                                   "..\\..\\evil", "a\\b"};
    for (const std::string& id : refused) {
        EXPECT_FALSE(UserController::IsSafeUserId(id)) << id;
        EXPECT_FALSE(users.SetUser(MakeUser(id, L"x@y.z", L"p"))) << id;
        // A refused SetUser keeps the very same shared_ptr as the current user.
        EXPECT_EQ(users.GetUser(), before) << id;
    }
    EXPECT_FALSE(users.SetUser(nullptr));
    EXPECT_EQ(users.GetUserDataPath(), Utf8ToWide(dataFolder_ + "good/"));
    // No folder is created for a refused id, neither outside the data folder nor for a prefix such
    // as "a".
    EXPECT_FALSE(Exists(dir_.path() + "/evil"));
    EXPECT_FALSE(Exists(dataFolder_ + "a"));
    // Dots inside a name, "..." and spaces are accepted; only the exact names "." and ".." are
    // refused.
    for (const char* id : {"12345", "user.name", "...", "x y"}) EXPECT_TRUE(UserController::IsSafeUserId(id)) << id;
}

// ---- the avatar cache ----

struct AvatarReply {
    // A reply as the sink window received it; Ask records lParam -1 with no path when no reply
    // arrives in time.
    win::UINT message;
    win::LPARAM lParam;
    std::unique_ptr<std::wstring> path;
};

// A server that answers one request with a 200 whose body stops halfway
// through its announced length, then hangs up.
class CutShortServer {
public:
    // Port 0 lets the system pick a free port, and Url reads it back from the acceptor.
    explicit CutShortServer(const TestCertificates& certificates) {
        certificates.UseAsServer(ssl_);
        acceptor_.open(boost::asio::ip::tcp::v4());
        acceptor_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        thread_ = std::thread([this] { Serve(); });
    }
    // Joins the serving thread, which ends after one connection or at its first error.
    ~CutShortServer() { thread_.join(); }
    bool served() const { return served_; }

    std::string Url() const { return "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/a.png"; }

private:
    void Serve() {
        boost::system::error_code error;
        boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream(io_, ssl_);
        acceptor_.accept(stream.lowest_layer(), error);
        if (error) return;
        stream.handshake(boost::asio::ssl::stream_base::server, error);
        if (error) return;
        boost::asio::streambuf request;
        boost::asio::read_until(stream, request, "\r\n\r\n", error);
        // The reply announces 1000 bytes but sends 500 and then closes the socket.
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'x');
        boost::asio::write(stream, boost::asio::buffer(reply), error);
        // Set only when the whole truncated reply was written, so the test knows the client
        // actually received it.
        served_ = !error;
        stream.lowest_layer().close(error);
    }

    boost::asio::io_context io_;
    boost::asio::ssl::context ssl_{boost::asio::ssl::context::tls_server};
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    std::atomic<bool> served_{false};
    std::thread thread_;
};

class AvatarTest : public UserControllerTest {
protected:
    // The CA file written here is the one SSL_CERT_FILE points to, so the client trusts the test
    // certificates.
    AvatarTest() {
        certificates_.WriteCaFile(dir_.File("ca.pem"));
        sink_ = win::CreateWindow(L"AvatarSink", win::HWND_MESSAGE,
                                  [this](win::HWND, win::UINT message, win::WPARAM, win::LPARAM l) -> win::LRESULT {
                                      if (message == WM_API_UPDATE_AVATAR) {
                                          // TakePayload takes ownership of the path that came with
                                          // the message, if there was one.
                                          replies_.push_back({message, l, win::TakePayload<std::wstring>()});
                                      }
                                      return 0;
                                  });
    }
    ~AvatarTest() override { win::DestroyWindow(sink_); }

    std::shared_ptr<User> AvatarUser(const std::string& url) {
        auto user = MakeUser("7");
        user->avatarUrl = url;
        return user;
    }

    // Asks for the avatar and waits for the answer.
    const AvatarReply& Ask() {
        const size_t before = replies_.size();
        users.RequestAvatar(sink_, WM_API_UPDATE_AVATAR);
        EXPECT_TRUE(PumpUntil([&] { return replies_.size() > before; }));
        // On timeout a placeholder is pushed so that back() stays valid; its lParam of -1 matches
        // no real answer.
        if (replies_.size() == before) replies_.push_back({0, -1, nullptr});
        return replies_.back();
    }

    std::string CacheFile(const std::string& url) const {
        // The cache file is named by the MD5 hex of the URL, inside user 7's folder.
        return dataFolder_ + "7/" + AvatarCache::Md5Hex(url);
    }

    // Static, so all avatar tests share one certificate set; it is defined just below the class.
    static TestCertificates certificates_;
    test::ScopedEnv caFile_{"SSL_CERT_FILE", dir_.File("ca.pem")};
    FakeWebApi api_{certificates_};
    win::HWND sink_;
    std::vector<AvatarReply> replies_;
};

TestCertificates AvatarTest::certificates_;

TEST(AvatarCacheTest, NamesTheFileByTheUrlsMd5) {
    EXPECT_EQ(AvatarCache::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(AvatarCache::Md5Hex("https://cdn.example.com/a.png"), "a91f40201a5ed2925a5b2aebacb41033");
    // CachePath appends the hex digest of its key to the folder with no separator of its own, so
    // the folder must end in one.
    EXPECT_EQ(AvatarCache::CachePath(L"/d/", "abc"), L"/d/900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(AvatarTest, SignInCachesTheAvatarAndALaterRequestMakesNoNewRequest) {
    api_.SetRoute("/a.png", FakeRoute::Reply(200, "PNG-BYTES"));
    const std::string url = api_.BaseUrl() + "/a.png";
    ASSERT_TRUE(users.SetUser(AvatarUser(url)));  // fills the cache, tells nobody
    ASSERT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
    EXPECT_EQ(test::ReadWholeFile(CacheFile(url)), "PNG-BYTES");
    EXPECT_EQ(ModeOf(CacheFile(url)), 0600u);
    // Exactly one download happened, and the sign-in sent no message to the sink.
    EXPECT_EQ(api_.Requests().size(), 1u);
    loop_.Pump();
    EXPECT_TRUE(replies_.empty());

    const AvatarReply& reply = Ask();
    // An answer from the cache: lParam 1 and the cache path, with no new request and no new
    // connection.
    EXPECT_EQ(reply.lParam, 1);
    ASSERT_TRUE(reply.path);
    EXPECT_EQ(*reply.path, Utf8ToWide(CacheFile(url)));
    EXPECT_EQ(api_.Requests().size(), 1u);
    EXPECT_EQ(api_.ConnectionCount(), 1);
}

TEST_F(AvatarTest, FailedDownloadsAnswerZeroAndCacheNothing) {
    api_.SetRoute("/missing.png", FakeRoute::Reply(404, "<html>not found</html>"));
    const std::string missing = api_.BaseUrl() + "/missing.png";
    ASSERT_TRUE(users.SetUser(AvatarUser(missing)));
    const AvatarReply& notFound = Ask();
    // A 404 answers 0 with no path and writes no cache file.
    EXPECT_EQ(notFound.lParam, 0);
    EXPECT_FALSE(notFound.path);
    EXPECT_FALSE(Exists(CacheFile(missing)));

    std::string cutUrl;
    {
        CutShortServer cutShort(certificates_);
        cutUrl = cutShort.Url();
        ASSERT_TRUE(users.SetUser(AvatarUser(cutUrl)));
        ASSERT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
        EXPECT_TRUE(cutShort.served());
        // A body shorter than its Content-Length is not cached even though the server did serve
        // it.
        EXPECT_FALSE(Exists(CacheFile(cutUrl)));
    }

    // Nothing was cached, so the next request tries the network again (and,
    // the server being gone, fails the same way).
    const AvatarReply& retried = Ask();
    EXPECT_EQ(retried.lParam, 0);
    EXPECT_FALSE(Exists(CacheFile(cutUrl)));
}

// An avatar is an image of a few KiB: one that unpacks to far more, or one
// that would come over plain HTTP, is refused and never reaches the folder.
TEST_F(AvatarTest, OversizedOrPlainHttpAvatarsAreRefusedAndNotCached) {
    // 64u << 20 is 67,108,864 zero bytes, sent gzipped, so the transfer is small but unpacks far
    // past any avatar size.
    FakeRoute bomb = FakeRoute::Reply(200, std::string(64u << 20, '\0'));
    bomb.gzip = true;
    api_.SetRoute("/bomb.png", bomb);
    fakes::FakeHttpProxy plain;
    for (const std::string& url : {api_.BaseUrl() + "/bomb.png", "http://" + plain.Address() + "/a.png"}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(users.SetUser(AvatarUser(url)));
        const AvatarReply& reply = Ask();
        EXPECT_EQ(reply.lParam, 0);
        ASSERT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
        EXPECT_FALSE(Exists(CacheFile(url)));
    }
    // The plain-HTTP URL is refused before any request reaches the proxy.
    EXPECT_TRUE(plain.RequestHeads().empty());
    // No partial ".tmp" file is left behind in the user's folder.
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder_ + "7/")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(AvatarTest, NoAvatarOrASignedOutUserMakesNoRequest) {
    // An empty avatar URL answers 0 at once, without starting a fetch thread.
    ASSERT_TRUE(users.SetUser(AvatarUser("")));
    users.RequestAvatar(sink_, WM_API_UPDATE_AVATAR);
    EXPECT_EQ(FetchThreadRegistry::Instance().RunningCount(), 0);
    loop_.Pump();
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].lParam, 0);

    api_.SetRoute("/a.png", FakeRoute::Reply(200, "PNG"));
    auto user = AvatarUser(api_.BaseUrl() + "/a.png");
    user->signedOut = true;
    ASSERT_TRUE(users.SetUser(user));
    users.RequestAvatar(sink_, WM_API_UPDATE_AVATAR);
    ASSERT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
    loop_.Pump();
    // A signed-out user gets no reply at all, and no connection is made.
    EXPECT_EQ(replies_.size(), 1u);
    EXPECT_EQ(api_.ConnectionCount(), 0);
}

}  // namespace
