/*
 * Drives URLFetcher against an in-process HTTPS fake of the web API and checks what its callback
 * reports: status code, body and raw headers, with -1 for a failed transfer and -2 for a cancelled
 * one. Fetch builds one fetcher, starts it and waits up to 30 s for the callback, which deletes
 * the fetcher. URLFetcherTest trusts only a throw-away CA through SSL_CERT_FILE and empties the
 * proxy variables before its fake server is built. Parameterised suites cover results, proxy
 * modes, CONNECT tunnels and reply limits; the other tests cover headers, timeouts, cancels,
 * allowed schemes, the thread registry, file downloads and log masking.
 */
#include "net/URLFetcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "net/CurlHttp.h"
#include "net/FetchThreadRegistry.h"
#include "platform/win/UserFolders.h"
#include "tests/fakes/FakeHttpProxy.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using fakes::FakeRoute;
using fakes::FakeWebApi;
using fakes::TestCertificates;
using Clock = std::chrono::steady_clock;

// libcurl's process-wide state, as the program's current-user controller
// holds it for the life of the process.
class CurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { curl_global_init(CURL_GLOBAL_ALL); }
    // Cleanup has to succeed within 10 s, which needs every fetch thread to be done with libcurl,
    // as the registry test shows by the refusal while one runs.
    void TearDown() override { EXPECT_TRUE(CurlGlobalCleanupWhenIdle(10s)); }
};
// Registered during static initialisation so it is in place before the tests run; gtest takes
// ownership of the environment.
const auto* const kCurlEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

// Code 0 with empty fields means no callback came within the wait; seconds runs from just before
// construction to the callback.
struct Outcome {
    int code = 0;
    std::string body;
    std::string headers;
    double seconds = 0;
};

struct Request {
    int method = URLFetcher::kGet;
    std::string url;
    std::string body;
    std::vector<std::string> headerLines;
    // A default of 6 s; the POST timeout test shows a POST keeps 6 s whatever is set here.
    int timeoutSeconds = 6;
    curl_xferinfo_callback progress = nullptr;
    void* progressData = nullptr;
};

// Runs one fetcher to its callback, which deletes it as the program's
// callbacks do. before runs between construction and Start.
Outcome Fetch(const Request& request, const std::function<void(URLFetcher*)>& before = nullptr) {
    // Shared, so a callback that comes after the wait gave up finds it alive.
    auto done = std::make_shared<std::promise<Outcome>>();
    const auto started = Clock::now();
    auto* fetcher = new URLFetcher(
        request.method, request.url, request.body,
        [done, started](URLFetcher* self, int code, const std::string& body, const std::string& headers) {
            // The callback ends the fetcher's life, so Fetch never uses the fetcher pointer after
            // Start.
            delete self;
            std::chrono::duration<double> elapsed = Clock::now() - started;
            done->set_value(Outcome{code, body, headers, elapsed.count()});
        },
        request.headerLines, request.progress, request.progressData, request.timeoutSeconds);
    // before may call Cancel or read cancelFlag while no transfer has begun.
    if (before) before(fetcher);
    auto result = done->get_future();
    fetcher->Start();
    // On a missed callback the test records a failure and gets a zero Outcome instead of hanging;
    // the shared promise is still there for a late callback.
    if (result.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "no callback for " << request.url;
        return Outcome{};
    }
    return result.get();
}

// The trust and proxy surroundings of a test: the throw-away CA is the only
// trusted authority and no proxy from the caller's environment interferes.
class URLFetcherTest : public ::testing::Test {
protected:
    // Called from caFile_'s initialiser, so it depends on dir_ being declared, and so constructed,
    // before caFile_.
    std::string WriteCa() {
        certificates_.WriteCaFile(dir_.File("ca.pem"));
        return dir_.File("ca.pem");
    }

    void TearDown() override {
        // Every fetch thread is done before the environment changes back.
        EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(15s));
        // The proxy globals are process-wide, so each test resets them for the next.
        g_proxyMode = 0;
        g_proxyAddress.clear();
        g_proxyUserPwd.clear();
    }

    std::string Url(const std::string& path) const { return api_.BaseUrl() + path; }

    // One CA for the whole suite; api_ is declared last so its server starts only after every
    // environment guard is in place.
    static TestCertificates certificates_;
    test::TempDir dir_;
    // Only certificates signed by the throw-away CA are trusted; the emptied proxy variables below
    // keep a caller's proxy off the fake server.
    test::ScopedEnv caFile_{"SSL_CERT_FILE", WriteCa()};
    test::ScopedEnv httpsProxy_{"https_proxy", ""};
    test::ScopedEnv httpsProxyUpper_{"HTTPS_PROXY", ""};
    test::ScopedEnv httpProxy_{"http_proxy", ""};
    test::ScopedEnv allProxy_{"all_proxy", ""};
    test::ScopedEnv allProxyUpper_{"ALL_PROXY", ""};
    test::ScopedEnv noProxy_{"no_proxy", ""};
    test::ScopedEnv noProxyUpper_{"NO_PROXY", ""};
    FakeWebApi api_{certificates_};
};

TestCertificates URLFetcherTest::certificates_;

// About 4000 bytes of one letter compress to far less, so the gzip case really has to unpack.
const std::string kPacked = std::string(4000, 'z') + " packed";

// kUntrusted serves a certificate from a second CA that SSL_CERT_FILE does not name; kStopped has
// a real port that no longer accepts.
enum class Server { kTrusted, kUntrusted, kStopped };

struct ResultCase {
    const char* name;
    Server server;
    std::string path;  // appended to the server's base URL
    int method;
    int timeoutSeconds;
    bool cancelBeforeStart;
    // -1 for a failed transfer, -2 for a cancel.
    int expectedCode;
    std::string expectedBody;
    // Pieces that must appear somewhere in the raw header text.
    std::vector<std::string> headersContain;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class URLFetcherResultTest : public URLFetcherTest, public ::testing::WithParamInterface<ResultCase> {
protected:
    void SetUp() override {
        // Each route isolates one behaviour: a custom header, a 401 and a 500 whose bodies must
        // survive, a redirect, a redirect to itself, a gzip body, a path with an escaped space,
        // and a reply delayed 4 s, past the 1-second limit of its case.
        api_.SetRoute("/ok", FakeRoute::Reply(200, R"({"success":true})", {{"X-Reply", "one"}}));
        api_.SetRoute("/unauthorized", FakeRoute::Reply(401, R"({"success":false,"reasonCode":1001})"));
        api_.SetRoute("/broken", FakeRoute::Reply(500, "<html><body>Internal</body></html>",
                                                  {{"Content-Type", "text/html"}}));
        api_.SetRoute("/moved", FakeRoute::RedirectTo("/ok"));
        api_.SetRoute("/loop", FakeRoute::RedirectTo("/loop"));
        FakeRoute packed = FakeRoute::Reply(200, kPacked);
        packed.gzip = true;
        api_.SetRoute("/packed", packed);
        api_.SetRoute("/with%20space", FakeRoute::Reply(200, "spaced"));
        FakeRoute slow = FakeRoute::Reply(200, "late");
        slow.delay = 4s;
        api_.SetRoute("/slow", slow);
    }

    std::string BaseUrlFor(Server server) {
        if (server == Server::kTrusted) return api_.BaseUrl();
        if (server == Server::kUntrusted) {
            // Kept in the fixture so the server outlives the fetch.
            untrusted_.emplace(otherCertificates_);
            return untrusted_->BaseUrl();
        }
        // Started and then stopped, so its port was real but refuses connections.
        stopped_.emplace(certificates_);
        stopped_->Stop();
        return stopped_->BaseUrl();
    }

    TestCertificates otherCertificates_;
    std::optional<FakeWebApi> untrusted_;
    std::optional<FakeWebApi> stopped_;
};

TEST_P(URLFetcherResultTest, ReportsTheCodeBodyAndHeaders) {
    const ResultCase& c = GetParam();
    Request request;
    request.method = c.method;
    request.url = BaseUrlFor(c.server) + c.path;
    request.timeoutSeconds = c.timeoutSeconds;
    // A leading space marks the trimming case: the URL gets a leading space and tab and keeps its
    // inner space and trailing CRLF, so the fetcher must strip the outside and send the inner
    // space as %20 to match the /with%20space route.
    if (c.path.front() == ' ') request.url = " \t" + BaseUrlFor(c.server) + c.path.substr(1);
    const Outcome outcome = Fetch(request, [&](URLFetcher* fetcher) {
        if (c.cancelBeforeStart) fetcher->Cancel();
    });
    EXPECT_EQ(outcome.code, c.expectedCode);
    EXPECT_EQ(outcome.body, c.expectedBody);
    for (const std::string& piece : c.headersContain) {
        EXPECT_NE(outcome.headers.find(piece), std::string::npos) << piece << " in\n" << outcome.headers;
    }
    // A cancel before Start must not even open a connection.
    if (c.cancelBeforeStart) {
        EXPECT_EQ(api_.ConnectionCount(), 0);
    }
    // The TLS handshake fails before the untrusted server records any request.
    if (c.server == Server::kUntrusted) {
        EXPECT_TRUE(untrusted_->Requests().empty());
    }
}

// The redirect case wants both header blocks and the final status as its code; a redirect loop, a
// timeout, a refused connection and an untrusted certificate each report -1 with an empty body.
INSTANTIATE_TEST_SUITE_P(
    Results, URLFetcherResultTest,
    ::testing::Values(
        ResultCase{"ok", Server::kTrusted, "/ok", URLFetcher::kGet, 6, false, 200, R"({"success":true})",
                   {"HTTP/1.1 200 OK\r\n", "X-Reply: one\r\n"}},
        ResultCase{"unauthorized_keeps_its_body", Server::kTrusted, "/unauthorized", URLFetcher::kPost, 6,
                   false, 401, R"({"success":false,"reasonCode":1001})", {"401"}},
        ResultCase{"server_error_with_html", Server::kTrusted, "/broken", URLFetcher::kGet, 6, false, 500,
                   "<html><body>Internal</body></html>", {"text/html"}},
        ResultCase{"redirect_reports_the_final_status_and_both_blocks", Server::kTrusted, "/moved",
                   URLFetcher::kGet, 6, false, 200, R"({"success":true})",
                   {"HTTP/1.1 302 Found\r\n", "Location: /ok\r\n", "HTTP/1.1 200 OK\r\n"}},
        ResultCase{"redirect_loop_fails", Server::kTrusted, "/loop", URLFetcher::kGet, 6, false, -1, "", {}},
        ResultCase{"gzip_is_unpacked", Server::kTrusted, "/packed", URLFetcher::kGet, 6, false, 200, kPacked,
                   {"Content-Encoding: gzip"}},
        ResultCase{"spaces_trimmed_outside_escaped_inside", Server::kTrusted, " /with space \r\n",
                   URLFetcher::kGet, 6, false, 200, "spaced", {}},
        ResultCase{"get_times_out_at_its_own_limit", Server::kTrusted, "/slow", URLFetcher::kGet, 1, false, -1,
                   "", {}},
        ResultCase{"refused_connection_fails", Server::kStopped, "/ok", URLFetcher::kGet, 6, false, -1, "", {}},
        ResultCase{"untrusted_certificate_fails", Server::kUntrusted, "/ok", URLFetcher::kGet, 6, false, -1, "",
                   {}},
        ResultCase{"cancelled_before_start_makes_no_connection", Server::kTrusted, "/ok", URLFetcher::kGet, 6,
                   true, -2, "", {}}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

// Counts calls in the atomic passed as progressData; returning 0 lets libcurl go on, where a
// nonzero value would abort the transfer.
int CountProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    ++*static_cast<std::atomic<int>*>(data);
    return 0;
}

TEST_F(URLFetcherTest, PostSendsTheJsonBodyAndTheCallersHeadersInOrder) {
    api_.SetRoute("/user/auth/loginByEmail", FakeRoute::Reply(200, "{}"));
    Request request;
    request.method = URLFetcher::kPost;
    request.url = Url("/user/auth/loginByEmail");
    request.body = "{\"email\":\"a@b.c\",\"mac\":\"00AA\",\"password\":\"pw\"}\n";
    // The caller's headers must arrive with their values and in this order.
    request.headerLines = {"Authorization: token-1", "X-Second: two"};
    EXPECT_EQ(Fetch(request).code, 200);

    const auto requests = api_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const fakes::RecordedRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, request.body);
    // The fetcher adds its own content type, user agent and gzip acceptance to this POST.
    EXPECT_EQ(sent.Header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(sent.Header("Authorization"), "token-1");
    EXPECT_EQ(sent.Header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/75.0.3770.100 Safari/537.36");
    EXPECT_NE(sent.Header("Accept-Encoding").find("gzip"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& header : sent.headers) names.push_back(header.first);
    // If Authorization were missing, find gives end(), which is past second, so EXPECT_LT also
    // catches its absence.
    const auto authorization = std::find(names.begin(), names.end(), "Authorization");
    const auto second = std::find(names.begin(), names.end(), "X-Second");
    ASSERT_NE(second, names.end());
    EXPECT_LT(authorization, second);
}

TEST_F(URLFetcherTest, GetSendsNoBodyAndReportsDownloadProgress) {
    // A 256 KiB reply gives the transfer room to report progress at least once.
    api_.SetRoute("/installer", FakeRoute::Reply(200, std::string(256 * 1024, 'i')));
    std::atomic<int> progressCalls{0};
    Request request;
    request.url = Url("/installer");
    // A GET must drop this body: the fake has to record an empty one.
    request.body = "ignored by a GET";
    request.timeoutSeconds = 10;
    request.progress = CountProgress;
    request.progressData = &progressCalls;
    const Outcome outcome = Fetch(request);
    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(outcome.body.size(), 256u * 1024u);
    EXPECT_GT(progressCalls.load(), 0);
    const auto requests = api_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].body.empty());
}

// A POST keeps its own 6-second limit whatever its caller asked for, and never
// reports progress.
TEST_F(URLFetcherTest, PostTimesOutAfterSixSecondsEvenWhenThirtyWereAsked) {
    // Late for 6 s, in time for any limit from about 9 s up (the 30 s asked
    // for, or a limit of 11 s): the outcome tells them apart, not a stopwatch.
    FakeRoute stalled = FakeRoute::Reply(200, "too late");
    // 9 s separates a 6 s limit, which fails, from the 30 s asked for, which would get the reply.
    stalled.delay = 9s;
    api_.SetRoute("/stalled", stalled);
    std::atomic<int> progressCalls{0};
    Request request;
    request.method = URLFetcher::kPost;
    request.url = Url("/stalled");
    request.body = "{}";
    request.timeoutSeconds = 30;
    request.progress = CountProgress;
    request.progressData = &progressCalls;
    const Outcome outcome = Fetch(request);
    EXPECT_EQ(outcome.code, -1) << "a limit of 9 s or more would have had the reply";
    EXPECT_GE(outcome.seconds, 5.5) << "a limit runs out no sooner than it says";
    // No calls at all shows a POST does not use the progress callback it was given.
    EXPECT_EQ(progressCalls.load(), 0);
}

// A cancel does not abort a transfer under way: it ends normally and is
// reported as cancelled, with what arrived.
TEST_F(URLFetcherTest, CancelDuringTheTransferReportsMinusTwoWithTheBody) {
    FakeRoute held = FakeRoute::Reply(200, "arrived");
    // The gate holds the reply until Open and counts the requests that reach it.
    held.gate = std::make_shared<fakes::ReplyGate>();
    api_.SetRoute("/held", held);
    Request request;
    request.url = Url("/held");
    std::thread canceller;
    URLFetcher::CancelFlag flag;
    const Outcome outcome = Fetch(request, [&canceller, &flag, gate = held.gate](URLFetcher* fetcher) {
        // The flag is taken before Start and outlives the fetcher, so the thread can still set it
        // after the callback has deleted the fetcher.
        flag = fetcher->cancelFlag();
        // The cancel lands while the server holds the answer back.
        canceller = std::thread([flag, gate] {
            // Waiting for the one arrival puts the cancel mid-transfer, after the request was
            // sent.
            EXPECT_TRUE(test::WaitFor([&gate] { return gate->Arrivals() == 1; }));
            flag->store(true);
            gate->Open();
        });
    });
    // Joined before the checks, so the thread's own expectation has finished and nothing else
    // still uses flag.
    canceller.join();
    EXPECT_EQ(outcome.code, -2);
    EXPECT_EQ(outcome.body, "arrived");
    // One request only: the cancel neither repeated nor dropped it.
    EXPECT_EQ(api_.Requests().size(), 1u);
    // The fetcher is gone by now; its shared flag can still be set safely.
    ASSERT_TRUE(flag);
    flag->store(true);
}

TEST_F(URLFetcherTest, EmptyUrlStartsNothingAndKeepsTheFetcherWithItsCreator) {
    bool told = false;
    auto fetcher = std::make_unique<URLFetcher>(
        URLFetcher::kGet, " \t\r\n", "", [&told](URLFetcher*, int, const std::string&, const std::string&) {
            told = true;
        },
        std::vector<std::string>(), nullptr, nullptr, 6);
    // With nothing to fetch, Start runs no thread and no callback, so the callback cannot delete
    // the fetcher and the unique_ptr keeps ownership.
    fetcher->Start();
    EXPECT_TRUE(fetcher->url().empty());
    EXPECT_EQ(FetchThreadRegistry::Instance().RunningCount(), 0);
    EXPECT_FALSE(told);
    // The start time is still recorded.
    EXPECT_GT(fetcher->startTime(), 0);
}

// URLs come from the server too (redirects, download links); none of them may
// make the client read a local file, speak another protocol or send anything
// in clear text. A plain HTTP listener (the fake proxy answers any request)
// shows that nothing reached it.
TEST_F(URLFetcherTest, OnlyHttpsIsSpokenAlsoAfterARedirect) {
    fakes::FakeHttpProxy plain;
    const std::string plainUrl = "http://" + plain.Address() + "/user/auth/loginByEmail";
    test::WriteWholeFile(dir_.File("secret.txt"), "local secret");
    const std::string fileUrl = "file://" + dir_.File("secret.txt");
    api_.SetRoute("/to-file", FakeRoute::RedirectTo(fileUrl));
    // An ftp URL on the fake's own port, so a followed redirect would at least find a listener.
    api_.SetRoute("/to-ftp", FakeRoute::RedirectTo("ftp://127.0.0.1:" + std::to_string(api_.port()) + "/"));
    FakeRoute toPlain = FakeRoute::RedirectTo(plainUrl);
    toPlain.status = 307;  // a 307 repeats the POST with its body
    api_.SetRoute("/to-plain", toPlain);
    // Five URLs times two methods: direct file and plain-HTTP URLs, and redirects to file, ftp and
    // plain HTTP; each must fail with -1 and never return the local file's text.
    for (const std::string& url : {fileUrl, Url("/to-file"), Url("/to-ftp"), plainUrl, Url("/to-plain")}) {
        for (const int method : {URLFetcher::kGet, URLFetcher::kPost}) {
            Request request;
            request.method = method;
            request.url = url;
            request.body = R"({"email":"a@b.c","password":"pw"})";
            const Outcome outcome = Fetch(request);
            EXPECT_EQ(outcome.code, -1) << url;
            EXPECT_EQ(outcome.body.find("local secret"), std::string::npos) << url;
        }
    }
    // No request head at the plain listener means no clear-text request was sent, not even for the
    // 307.
    EXPECT_TRUE(plain.RequestHeads().empty());
}

// Shutdown waits for running fetch threads, but only as long as it is told.
TEST_F(URLFetcherTest, RegistryKnowsEveryRunningFetchThread) {
    FakeRoute held = FakeRoute::Reply(200, "done");
    held.gate = std::make_shared<fakes::ReplyGate>();
    api_.SetRoute("/held", held);
    std::promise<int> code;
    auto* fetcher = new URLFetcher(
        URLFetcher::kGet, Url("/held"), "",
        [&code](URLFetcher* self, int result, const std::string&, const std::string&) {
            delete self;
            code.set_value(result);
        },
        {}, nullptr, nullptr, 6);
    fetcher->Start();
    FetchThreadRegistry& registry = FetchThreadRegistry::Instance();
    // The gate holds the reply, so the thread is registered and still running.
    EXPECT_EQ(registry.RunningCount(), 1);
    // libcurl must stay set up while the transfer runs.
    EXPECT_FALSE(CurlGlobalCleanupWhenIdle(50ms));
    held.gate->Open();
    // Opening the gate lets the thread finish; WaitForAll returns true once it has.
    EXPECT_TRUE(registry.WaitForAll(10s));
    EXPECT_EQ(registry.RunningCount(), 0);
    EXPECT_EQ(code.get_future().get(), 200);
}

struct ProxyCase {
    const char* name;
    int mode;
    std::string address;  // "refused" becomes 127.0.0.1 with a port that nobody serves
    std::string httpsProxy;
    std::string noProxy;
    int expectedCode;
};

void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }

class URLFetcherProxyTest : public URLFetcherTest, public ::testing::WithParamInterface<ProxyCase> {
protected:
    std::string Resolve(const std::string& text) {
        if (text.find("refused") == std::string::npos) return text;
        // The dead port is found once per test by starting and stopping a fake server, so each
        // refused in a case resolves to the same closed port.
        if (!deadPort_) {
            FakeWebApi dead(certificates_);
            dead.Stop();
            deadPort_ = dead.port();
        }
        std::string resolved = text;
        resolved.replace(text.find("refused"), 7, "127.0.0.1:" + std::to_string(deadPort_));
        return resolved;
    }

    unsigned short deadPort_ = 0;
};

// A proxy that is used but unreachable fails the request; one that is not
// used leaves it to reach the server directly.
TEST_P(URLFetcherProxyTest, UsesTheChosenProxy) {
    const ProxyCase& c = GetParam();
    api_.SetRoute("/ok", FakeRoute::Reply(200, "direct"));
    // Layered over the fixture's empty https_proxy and restored when the test ends.
    test::ScopedEnv httpsProxy("https_proxy", Resolve(c.httpsProxy));
    test::ScopedEnv noProxy("no_proxy", c.noProxy);
    // As the cases below expect: 0 ignores every proxy, 1 takes it from the environment, 2 is an
    // HTTP proxy at g_proxyAddress, 3 is SOCKS5, and an unknown mode such as 7 acts like 0.
    g_proxyMode = c.mode;
    g_proxyAddress = Resolve(c.address);
    Request request;
    request.url = Url("/ok");
    EXPECT_EQ(Fetch(request).code, c.expectedCode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, URLFetcherProxyTest,
    ::testing::Values(ProxyCase{"none", 0, "", "", "", 200},
                      ProxyCase{"none_ignores_the_environments_proxy", 0, "", "http://refused", "", 200},
                      ProxyCase{"http_proxy_unreachable", 2, "refused", "", "", -1},
                      ProxyCase{"http_proxy_lone_colon_means_none", 2, ":", "http://refused", "", 200},
                      ProxyCase{"http_proxy_empty_means_none", 2, "", "http://refused", "", 200},
                      ProxyCase{"socks5_unreachable", 3, "refused", "", "", -1},
                      ProxyCase{"system_proxy_from_environment", 1, "", "http://refused", "", -1},
                      ProxyCase{"system_proxy_bypassed_by_no_proxy", 1, "", "http://refused", "127.0.0.1", 200},
                      ProxyCase{"system_without_proxy", 1, "", "", "", 200},
                      ProxyCase{"unknown_mode_means_none", 7, "refused", "http://refused", "", 200}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

struct TunnelCase {
    const char* name;
    int mode;
    std::string userPwd;
    std::string expectedProxyAuthorization;  // empty: none offered
};

void PrintTo(const TunnelCase& c, std::ostream* out) { *out << c.name; }

class URLFetcherTunnelTest : public URLFetcherTest, public ::testing::WithParamInterface<TunnelCase> {
protected:
    // Records the head of each request it receives.
    fakes::FakeHttpProxy proxy_;
};

// Through a working proxy the request still reaches the server over its own
// TLS, in a CONNECT tunnel, with credentials only when there are some.
TEST_P(URLFetcherTunnelTest, TunnelsThroughTheProxy) {
    const TunnelCase& c = GetParam();
    api_.SetRoute("/ok", FakeRoute::Reply(200, "tunnelled"));
    // Mode 1 finds the proxy in https_proxy; mode 2 gets it through g_proxyAddress.
    test::ScopedEnv httpsProxy("https_proxy", c.mode == 1 ? "http://" + proxy_.Address() : "");
    g_proxyMode = c.mode;
    g_proxyAddress = c.mode == 1 ? "" : proxy_.Address();
    // A lone colon counts as no credentials.
    g_proxyUserPwd = c.userPwd;
    Request request;
    request.method = URLFetcher::kPost;
    request.url = Url("/ok");
    const Outcome outcome = Fetch(request);
    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(outcome.body, "tunnelled");

    const auto heads = proxy_.RequestHeads();
    ASSERT_EQ(heads.size(), 1u);
    // rfind at position 0 tests that the head starts with a CONNECT to the fake server's port, so
    // the request was tunnelled, not sent to the proxy as plain HTTP.
    EXPECT_EQ(heads[0].rfind("CONNECT 127.0.0.1:" + std::to_string(api_.port()) + " HTTP/1.1\r\n", 0), 0u)
        << heads[0];
    // Without expected credentials the header must be absent; otherwise it must carry the expected
    // value and end at CRLF.
    const size_t at = heads[0].find("Proxy-Authorization: ");
    if (c.expectedProxyAuthorization.empty()) {
        EXPECT_EQ(at, std::string::npos) << heads[0];
    } else {
        EXPECT_NE(heads[0].find("Proxy-Authorization: " + c.expectedProxyAuthorization + "\r\n"),
                  std::string::npos)
            << heads[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, URLFetcherTunnelTest,
    ::testing::Values(TunnelCase{"http_proxy_without_credentials", 2, "", ""},
                      TunnelCase{"lone_colon_sends_no_credentials", 2, ":", ""},
                      TunnelCase{"credentials_go_to_the_proxy", 2, "user:pw", "Basic dXNlcjpwdw=="},
                      TunnelCase{"system_proxy_tunnels_too", 1, "", ""}),
    [](const ::testing::TestParamInfo<TunnelCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct BodyLimitCase {
    const char* name;
    int method;
    size_t bytes;  // of the unpacked body the server sends
    bool gzip;
    int expectedCode;
};

void PrintTo(const BodyLimitCase& c, std::ostream* out) { *out << c.name; }

class URLFetcherBodyLimitTest : public URLFetcherTest, public ::testing::WithParamInterface<BodyLimitCase> {};

// A reply is held in memory up to its limit and no further, also when it
// arrives packed: a small gzip reply that unpacks past the limit fails the
// request instead of swelling the client.
TEST_P(URLFetcherBodyLimitTest, RepliesAreBoundedAfterUnpacking) {
    const BodyLimitCase& c = GetParam();
    // All one letter, so the gzip form is tiny while the unpacked size is what meets the limit.
    FakeRoute route = FakeRoute::Reply(200, std::string(c.bytes, 'z'));
    route.gzip = c.gzip;
    api_.SetRoute("/reply", route);
    Request request;
    request.method = c.method;
    request.url = Url("/reply");
    request.body = "{}";
    const Outcome outcome = Fetch(request);
    EXPECT_EQ(outcome.code, c.expectedCode);
    // Even a failed request never hands back more than the limit.
    EXPECT_LE(outcome.body.size(), ResponseBody::kMaxReplyBytes);
    if (c.expectedCode == 200) {
        EXPECT_EQ(outcome.body.size(), c.bytes);
    }
}

// Eight times the limit is the small packed reply that unpacks far past it; one byte over fails
// for either method and either encoding, while exactly the limit succeeds.
INSTANTIATE_TEST_SUITE_P(
    Bodies, URLFetcherBodyLimitTest,
    ::testing::Values(
        BodyLimitCase{"packed_get_at_the_limit", URLFetcher::kGet, ResponseBody::kMaxReplyBytes, true, 200},
        BodyLimitCase{"packed_get_past_the_limit", URLFetcher::kGet, 8 * ResponseBody::kMaxReplyBytes, true, -1},
        BodyLimitCase{"packed_post_past_the_limit", URLFetcher::kPost, ResponseBody::kMaxReplyBytes + 1, true, -1},
        BodyLimitCase{"plain_get_past_the_limit", URLFetcher::kGet, ResponseBody::kMaxReplyBytes + 1, false, -1},
        BodyLimitCase{"plain_post_at_the_limit", URLFetcher::kPost, ResponseBody::kMaxReplyBytes, false, 200}),
    [](const ::testing::TestParamInfo<BodyLimitCase>& info) { return std::string(info.param.name); });

// A download streamed to its file: nothing of it is in memory, the file is
// there only once kept, and a body past its limit or an unkept one leaves
// nothing behind, not even a temporary file.
TEST_F(URLFetcherTest, ABodyFileHoldsTheDownloadOnlyOnceKept) {
    const std::string package(300 * 1024, 'p');
    FakeRoute packed = FakeRoute::Reply(200, package);
    packed.gzip = true;
    api_.SetRoute("/package", packed);
    struct Case {
        const char* name;
        size_t limit;
        bool keep;
        int expectedCode;
        bool fileExpected;
    };
    const Case cases[] = {
        {"kept", package.size(), true, 200, true},
        {"not kept", package.size(), false, 200, false},
        {"past its limit", package.size() - 1, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.File("package.exe");
        // Every case uses the same path, so the previous case's file is removed first.
        std::filesystem::remove(path);
        auto done = std::make_shared<std::promise<Outcome>>();
        auto* fetcher = new URLFetcher(
            URLFetcher::kGet, Url("/package"), "",
            [done, c](URLFetcher* self, int code, const std::string& body, const std::string&) {
                std::unique_ptr<URLFetcher> owned(self);
                // KeepBodyFile runs while the fetcher still exists; the kept marker lets the
                // outcome show both that and an in-memory body that stays empty.
                const bool kept = c.keep && owned->KeepBodyFile();
                owned.reset();  // an unkept download goes with its fetcher
                done->set_value(Outcome{code, body + (kept ? "kept" : ""), "", 0});
            },
            {}, nullptr, nullptr, 10);
        fetcher->SetBodyFile(Utf8ToWide(path));
        // The last case sets the limit one byte below the 307200-byte package, so streaming must
        // stop and report -1.
        fetcher->SetBodyLimit(c.limit);
        auto result = done->get_future();
        fetcher->Start();
        ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
        const Outcome outcome = result.get();
        EXPECT_EQ(outcome.code, c.expectedCode);
        EXPECT_EQ(outcome.body, c.fileExpected ? "kept" : "");
        EXPECT_EQ(std::filesystem::exists(path), c.fileExpected);
        if (c.fileExpected) {
            EXPECT_TRUE(test::ReadWholeFile(path) == package);
        }
        // No package.exe.tmp file may be left in the folder, however the case ended.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            EXPECT_EQ(entry.path().filename().string().find("package.exe.tmp"), std::string::npos);
        }
    }
}

}  // namespace

namespace {

// A waiting QR code signs in whoever holds it: a request that fails on its
// way must not put it into the program's log either.
TEST_F(URLFetcherTest, AFailedRequestLogsItsUrlWithTheQrCodeMasked) {
    // The logger writes into the user data folder, so it has to exist before Start.
    ASSERT_TRUE(CreatePrivateFolder(GetUserDataFolder()));
    Logger* log = Logger::Instance();
    // The data folder is shared with earlier runs: only this run's lines count.
    const std::string before = test::ReadWholeFile(log->path());
    log->Start();
    FakeWebApi gone(certificates_);
    gone.Stop();
    Request request;
    // The stopped server makes the request fail, and the failure is what puts the URL in the log.
    request.url = gone.BaseUrl() + "/svox/user/checkVerify?qrCode=q-secret-4711&lang=en";
    EXPECT_EQ(Fetch(request).code, -1);
    log->Stop();
    std::string text = test::ReadWholeFile(log->path());
    // Earlier lines are dropped only when the file still starts with them.
    if (text.compare(0, before.size(), before) == 0) text.erase(0, before.size());
    const std::string masked = gone.BaseUrl() + "/svox/user/checkVerify?qrCode=***&lang=en";
    EXPECT_NE(text.find("request failed"), std::string::npos);
    EXPECT_NE(text.find(masked), std::string::npos);
    EXPECT_EQ(text.find("q-secret-4711"), std::string::npos);
}

}  // namespace
