#include "tests/fakes/FakeWebApi.h"

#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <strings.h>
#include <zlib.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "tests/support/Patience.h"

namespace fakes {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using Clock = std::chrono::steady_clock;

// How often a held answer looks at its gate. The gate is the test's and may
// outlive the server, so the server asks it rather than being woken by it.
constexpr std::chrono::milliseconds kGatePoll{5};

// Copies exactly size() bytes, because a Beast string_view need not end in a NUL.
std::string ToString(boost::string_view text) { return std::string(text.data(), text.size()); }

// Compresses in a single deflate call into a buffer sized by deflateBound, so Z_FINISH is expected
// to reach Z_STREAM_END at once; any other result throws.
std::string Gzip(const std::string& plain) {
    z_stream stream{};
    // 15 + 16: a gzip wrapper instead of zlib's own.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string packed(deflateBound(&stream, plain.size()), '\0');
    // zlib's next_in is not const; deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trimmed to the bytes actually written before the stream is freed.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked only after deflateEnd, so the stream is freed on failure too.
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return packed;
}

// A target without '?' comes back whole: "/a?x=1" gives "/a", "/a" gives "/a".
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// The first header of that name, compared without regard to case.
const std::pair<std::string, std::string>* FindHeader(const HeaderList& headers, const std::string& name) {
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return &header;
    }
    return nullptr;
}

using RequestHandler = std::function<FakeRoute(RecordedRequest)>;
using ProtocolHandler = std::function<void(std::string)>;

// What the handshake agreed on by ALPN; "" for nothing.
std::string SelectedProtocol(SSL* ssl) {
    // OpenSSL leaves data null when the handshake agreed on no protocol.
    const unsigned char* data = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(ssl, &data, &length);
    return data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

// The entry for the full target, else the one for its path.
template <typename Table>
typename Table::const_iterator FindRoute(const Table& table, const std::string& target) {
    // For "/svox/x?y=1" this looks up that key, then "/svox/x"; a target without a query is looked
    // up twice under the same key.
    auto found = table.find(target);
    if (found == table.end()) found = table.find(PathOf(target));
    return found;
}

// One TLS connection: requests are answered in turn while the client keeps
// the connection alive. Pending handlers own the session, so it lives exactly
// as long as there is work for it.
class Session : public std::enable_shared_from_this<Session> {
public:
    // The timer shares the stream's executor, so its handlers run on the same single I/O thread.
    Session(tcp::socket socket, asio::ssl::context& context, RequestHandler handler, ProtocolHandler onProtocol)
        : stream_(std::move(socket), context),
          timer_(stream_.get_executor()),
          handler_(std::move(handler)),
          onProtocol_(std::move(onProtocol)) {}

    // The lambda's copy of self keeps the session alive; after a failed handshake nothing holds
    // it, and the socket closes with it.
    void Run() {
        auto self = shared_from_this();
        stream_.async_handshake(asio::ssl::stream_base::server, [self](ErrorCode error) {
            if (error) return;
            // Only a successful handshake adds an entry, so NegotiatedProtocols can be shorter
            // than ConnectionCount.
            self->onProtocol_(SelectedProtocol(self->stream_.native_handle()));
            self->Read();
        });
    }

private:
    // request_ is cleared because the parser fills it; buffer_ is kept, since it may already hold
    // bytes of the next request.
    void Read() {
        request_ = {};
        auto self = shared_from_this();
        http::async_read(stream_, buffer_, request_, [self](ErrorCode error, size_t) {
            // On a read error, including the client closing, no handler keeps self, and the
            // session ends.
            if (!error) self->Answer();
        });
    }

    // The handler runs here on the one I/O thread, so a slow handler delays every other connection
    // too.
    void Answer() {
        const FakeRoute route = handler_(Record());
        BuildResponse(route);
        // A gate takes precedence over the delay, which is then ignored.
        if (route.gate) {
            route.gate->Arrive();
            // The bound is fixed once here, so repeated polls do not push it further out.
            Hold(route.gate, Clock::now() + test::kPatience);
            return;
        }
        // Zero or a negative delay means an immediate write.
        if (route.delay.count() <= 0) {
            Write();
            return;
        }
        // An error here means the wait was cancelled, and then nothing is written.
        timer_.expires_after(route.delay);
        auto self = shared_from_this();
        timer_.async_wait([self](ErrorCode error) {
            if (!error) self->Write();
        });
    }

    // A stopped server drops the wait with the session, which closes the
    // connection; nothing else ends the hold before the gate or the bound.
    void Hold(std::shared_ptr<ReplyGate> gate, Clock::time_point bound) {
        // Polls every kGatePoll: with a gate that never opens, the answer still goes out once
        // test::kPatience has passed.
        if (gate->IsOpen() || Clock::now() >= bound) {
            Write();
            return;
        }
        timer_.expires_after(kGatePoll);
        auto self = shared_from_this();
        timer_.async_wait([self, gate, bound](ErrorCode error) {
            if (!error) self->Hold(gate, bound);
        });
    }

    // Headers are kept in arrival order, duplicates included.
    RecordedRequest Record() const {
        RecordedRequest recorded;
        recorded.method = ToString(request_.method_string());
        recorded.target = ToString(request_.target());
        for (const auto& field : request_) {
            recorded.headers.emplace_back(ToString(field.name_string()), ToString(field.value()));
        }
        recorded.body = request_.body();
        return recorded;
    }

    // Version and keep-alive mirror the request, so an HTTP/1.0 client gets a 1.0 answer and the
    // connection closes after it.
    void BuildResponse(const FakeRoute& route) {
        response_ = {};
        response_.version(request_.version());
        response_.keep_alive(request_.keep_alive());
        int status = route.status;
        if (!route.redirectTo.empty()) {
            // Status 200 with redirectTo becomes 302; a route that already says 301 or 307 keeps
            // its code.
            if (status < 300 || status > 399) status = 302;
            response_.set(http::field::location, route.redirectTo);
        }
        response_.result(static_cast<unsigned>(status));
        // insert rather than set, so repeated names in route.headers all go out, after any
        // Location.
        for (const auto& header : route.headers) {
            response_.insert(header.first, header.second);
        }
        // Compressed before prepare_payload, so Content-Length counts the gzip bytes.
        if (route.gzip) {
            response_.set(http::field::content_encoding, "gzip");
            response_.body() = Gzip(route.body);
        } else {
            response_.body() = route.body;
        }
        // prepare_payload sets Content-Length from the final body size.
        response_.prepare_payload();
    }

    // After a write, a keep-alive connection reads its next request; otherwise the TLS shutdown
    // runs, its result is ignored, and the session is freed.
    void Write() {
        auto self = shared_from_this();
        http::async_write(stream_, response_, [self](ErrorCode error, size_t) {
            if (error) return;
            if (self->response_.keep_alive()) {
                self->Read();
                return;
            }
            self->stream_.async_shutdown([self](ErrorCode) {});
        });
    }

    asio::ssl::stream<tcp::socket> stream_;
    asio::steady_timer timer_;
    RequestHandler handler_;
    ProtocolHandler onProtocol_;
    boost::beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

}  // namespace

// Success("{\"a\":1}") gives {"success":true,"code":200,"desc":"ok","data":{"a":1}}; an empty
// dataJson leaves out "data".
FakeRoute FakeRoute::Success(const std::string& dataJson, HeaderList headers) {
    std::string body = R"({"success":true,"code":200,"desc":"ok")";
    if (!dataJson.empty()) body += ",\"data\":" + dataJson;
    body += "}";
    return Reply(200, std::move(body), std::move(headers));
}

// Failure(7) gives HTTP 200 with {"success":false,"code":500,"desc":"refused","reason":"reason
// 7","reasonCode":7}.
FakeRoute FakeRoute::Failure(int reasonCode, HeaderList headers) {
    const std::string code = std::to_string(reasonCode);
    return Reply(200,
                 R"({"success":false,"code":500,"desc":"refused","reason":"reason )" + code +
                     R"(","reasonCode":)" + code + "}",
                 std::move(headers));
}

// The body speaks of 502 whatever status is passed.
FakeRoute FakeRoute::HtmlPage(int status) {
    return Reply(status, "<html><head><title>502 Bad Gateway</title></head><body>Bad Gateway</body></html>",
                 {{"Content-Type", "text/html"}});
}

FakeRoute FakeRoute::Hang(std::chrono::milliseconds delay) {
    FakeRoute route = Success();
    route.delay = delay;
    return route;
}

const char FakeWebApi::kApiPrefix[] = "/svox";

std::string FakeWebApi::ApiHost() const { return BaseUrl() + kApiPrefix; }

// Each key gets kApiPrefix in front, as "/svox/user/auth/loginByEmail", and replaces any route
// already set under it.
void FakeWebApi::ServeWebApi() {
    const std::string user = R"({"id":"10001","email":"user@example.com","avatar":"","nickname":"Tester"})";
    const std::vector<std::pair<std::string, FakeRoute>> routes = {
        {"/user/auth/loginByEmail", FakeRoute::Success(user)},
        {"/user/userInfo/register", FakeRoute::Success(R"({"id":"10001","email":"user@example.com"})")},
        {"/user/auth/getVerifyCodeByEmail", FakeRoute::Success()},
        {"/user/userInfo/forgetResetPass", FakeRoute::Success()},
        {"/user/userInfo/resetPass", FakeRoute::Success()},
        {"/user/userInfo/updateNickname", FakeRoute::Success(R"({"nickname":"Tester"})")},
        // The code's image as the server sends it: a PNG in base64 (a 2 x 2
        // grey square here).
        {"/user/getQrCode",
         FakeRoute::Success(R"({"code":"qr-1","qrCodeStr":"iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAAAAABX3VL4AAAADElEQVR4nGNg+A+EAAYAAf+T0eSJAAAAAElFTkSuQmCC"})")},
        {"/user/checkVerify", FakeRoute::Success(user)},
        {"/user/helpList/pageByCondition",
         FakeRoute::Success(R"([{"name":"How?","content":"Like this."}])")},
        {"/user/version/verifyForUpdate",
         FakeRoute::Success(R"({"winVer":"","version_size":"","downloadUrl":"","winDesc":"","isCompulsory":false})")},
        {"/user/loginInfo/save", FakeRoute::Success()},
        {"/user/mediate/routes",
         FakeRoute::Success(R"({"defaultRoute":{"ip":"127.0.0.1","port":7890},"routes":[{"ip":"127.0.0.1","port":7890}]})")},
        {"/user/auth/idempotent", FakeRoute::Success(R"("idem-1")")},
        {"/user/userInfo/updateAvatar", FakeRoute::Success(R"({"avatar":""})")},
    };
    for (const auto& route : routes) SetRoute(kApiPrefix + route.first, route.second);
}

std::string RecordedRequest::Header(const std::string& name) const {
    const auto* header = FindHeader(headers, name);
    return header ? header->second : std::string();
}

bool RecordedRequest::HasHeader(const std::string& name) const { return FindHeader(headers, name) != nullptr; }

// Declared so that the TLS context and the tables outlive the I/O context,
// whose destruction frees the sessions still waiting in it.
struct FakeWebApi::Impl {
    asio::ssl::context ssl{asio::ssl::context::tls_server};
    // Guards routes, handlers, requests, recording, offerHttp2, protocols and connections, which
    // the test thread and the I/O thread both touch.
    mutable std::mutex mutex;
    std::map<std::string, FakeRoute> routes;
    std::map<std::string, RouteHandler> handlers;
    std::vector<RecordedRequest> requests;
    bool recording = true;
    bool offerHttp2 = false;
    std::vector<std::string> protocols;
    int connections = 0;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    unsigned short port = 0;
    std::thread thread;

    // Records before the lookup, so requests that end in 404 are recorded too.
    FakeRoute Handle(RecordedRequest request) {
        RouteHandler handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (recording) requests.push_back(request);
            const auto byHandler = FindRoute(handlers, request.target);
            // Still under the lock, which FixedRoute needs.
            if (byHandler == handlers.end()) return FixedRoute(request.target);
            // The handler is copied under the lock, so a later SetHandler for this target does not
            // change the one about to run.
            handler = byHandler->second;
        }
        // Outside the lock: a handler may take its time.
        return handler(request);
    }

    // Under mutex.
    FakeRoute FixedRoute(const std::string& target) const {
        const auto found = FindRoute(routes, target);
        if (found != routes.end()) return found->second;
        FakeRoute missing;
        missing.status = 404;
        // The 404 body names the full target, query included.
        missing.body = "no route for " + target;
        return missing;
    }

    // Re-arms after each accepted socket; an accept error, as when the acceptor closes, ends the
    // chain.
    void Accept() {
        acceptor.async_accept([this](ErrorCode error, tcp::socket socket) {
            if (error) return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Counted at accept, before the handshake, so a client that fails TLS still
                // counts.
                ++connections;
            }
            // Both lambdas capture the Impl; the sessions holding them die with io, which is
            // destroyed before the tables.
            auto handler = [this](RecordedRequest request) { return Handle(std::move(request)); };
            auto onProtocol = [this](std::string protocol) {
                std::lock_guard<std::mutex> lock(mutex);
                protocols.push_back(std::move(protocol));
            };
            std::make_shared<Session>(std::move(socket), ssl, handler, onProtocol)->Run();
            Accept();
        });
    }

    // OpenSSL's ALPN choice: the first of the fake's protocols the client
    // offers, or none when HTTP/2 is not offered.
    static int SelectProtocol(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
                              unsigned int inLength, void* arg) {
        // ALPN wire format: each name follows a byte with its length (2, then 8); sizeof - 1 drops
        // the literal's closing NUL.
        static const unsigned char kOffered[] = "\x02h2\x08http/1.1";
        auto* self = static_cast<Impl*>(arg);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            // NOACK lets the handshake go on without a protocol, so SelectedProtocol then yields
            // "".
            if (!self->offerHttp2) return SSL_TLSEXT_ERR_NOACK;
        }
        unsigned char* chosen = nullptr;
        // Picks the first entry of kOffered that the client also lists, so "h2" wins when offered;
        // without overlap the answer is NOACK.
        const int result = SSL_select_next_proto(&chosen, outLength, kOffered, sizeof(kOffered) - 1, in, inLength);
        if (result != OPENSSL_NPN_NEGOTIATED) return SSL_TLSEXT_ERR_NOACK;
        *out = chosen;
        return SSL_TLSEXT_ERR_OK;
    }
};

// Only TLS 1.2 and newer are allowed. Port 0 lets the system pick, and the real port is read back
// after listen. The I/O thread starts last, once the first accept is queued.
FakeWebApi::FakeWebApi(const TestCertificates& certificates) : impl_(std::make_unique<Impl>()) {
    impl_->ssl.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
    certificates.UseAsServer(impl_->ssl);
    // The Impl pointer is passed as the callback's arg; it outlives the context, which is one of
    // its members.
    SSL_CTX_set_alpn_select_cb(impl_->ssl.native_handle(), &Impl::SelectProtocol, impl_.get());
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->Accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

FakeWebApi::~FakeWebApi() { Stop(); }

void FakeWebApi::Stop() {
    // The thread is joined before the acceptor closes, so no handler races with the close; a
    // second Stop finds the thread no longer joinable.
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    ErrorCode ignored;
    impl_->acceptor.close(ignored);
}

// Replaces any route under the same key; the next request already sees it.
void FakeWebApi::SetRoute(const std::string& target, FakeRoute route) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->routes[target] = std::move(route);
}

void FakeWebApi::SetHandler(const std::string& target, RouteHandler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handlers[target] = std::move(handler);
}

void FakeWebApi::SetRecording(bool keep) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->recording = keep;
}

void FakeWebApi::OfferHttp2() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->offerHttp2 = true;
}

// A copy taken under the lock, safe to read while the server runs.
std::vector<std::string> FakeWebApi::NegotiatedProtocols() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->protocols;
}

unsigned short FakeWebApi::port() const { return impl_->port; }

std::string FakeWebApi::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<RecordedRequest> FakeWebApi::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

int FakeWebApi::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->connections;
}

}  // namespace fakes
