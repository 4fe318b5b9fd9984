#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/ReplyGate.h"
#include "tests/fakes/TestCertificates.h"

namespace fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What the fake answers on one path.
struct FakeRoute {
    int status = 200;
    HeaderList headers;
    std::string body;
    // Waited before the answer is sent.
    std::chrono::milliseconds delay{0};
    // When set, the answer waits until the gate opens instead, for at most
    // the suite's patience, so that a test that fails before it opens the
    // gate leaves no request hanging; the delay is then not used.
    std::shared_ptr<ReplyGate> gate;
    // When set, the answer is a redirect (302 unless status is another 3xx)
    // with this Location.
    std::string redirectTo;
    // The body goes out gzip-compressed with "Content-Encoding: gzip".
    bool gzip = false;

    static FakeRoute Reply(int status, std::string body, HeaderList headers = {}) {
        FakeRoute route;
        route.status = status;
        route.body = std::move(body);
        route.headers = std::move(headers);
        return route;
    }
    static FakeRoute RedirectTo(std::string location) {
        FakeRoute route;
        route.redirectTo = std::move(location);
        return route;
    }

    // The web API's reply shapes: status 200 and the common envelope.
    // dataJson (JSON text, may be empty for none) becomes "data".
    static FakeRoute Success(const std::string& dataJson = std::string(), HeaderList headers = {});
    // "success" false with the reason code, as the server refuses a request.
    static FakeRoute Failure(int reasonCode, HeaderList headers = {});
    // What a proxy or a broken gateway sends instead of JSON.
    static FakeRoute HtmlPage(int status = 502);
    // A reply that comes only after the client has given up.
    static FakeRoute Hang(std::chrono::milliseconds delay);
};

// One request as the fake received it.
struct RecordedRequest {
    std::string method;
    std::string target;
    HeaderList headers;  // in arrival order
    std::string body;

    // The first header of that name (case-insensitive); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// Makes the answer to one request from the request itself.
using RouteHandler = std::function<FakeRoute(const RecordedRequest&)>;

// The business web API as a real HTTPS server on 127.0.0.1, on a port of the
// system's choosing, serving a table of routes. A path without a route gets
// 404. Each request is recorded, and each accepted TCP connection counted, so
// tests can also prove that nothing reached the server.
class FakeWebApi {
public:
    // Starts listening at once, presenting the certificates' server certificate.
    explicit FakeWebApi(const TestCertificates& certificates);
    ~FakeWebApi();
    FakeWebApi(const FakeWebApi&) = delete;
    FakeWebApi& operator=(const FakeWebApi&) = delete;

    // The route for a path (query excluded); a route for the full target
    // including its query is preferred when both exist.
    void SetRoute(const std::string& target, FakeRoute route);
    // An answer made per request, for a peer that keeps state (accounts,
    // codes). It is looked up like a route and wins over one for the same
    // target. It runs on the server's thread and must not call back into it.
    void SetHandler(const std::string& target, RouteHandler handler);
    // false: requests are no longer kept, for a server that runs for hours.
    // Kept by default.
    void SetRecording(bool keep);
    // From now on the TLS handshake offers "h2" before "http/1.1" (ALPN), as
    // a server that speaks HTTP/2 does; a client that takes "h2" gets no
    // answer it can read, since the fake speaks HTTP/1.1 only.
    void OfferHttp2();
    // The protocol each TLS connection agreed on in its handshake, in the
    // order of the handshakes; "" for one that agreed on none.
    std::vector<std::string> NegotiatedProtocols() const;

    // A successful reply of the right shape on every web-API path under
    // kApiPrefix: sign-in and sign-up, the verification codes, password
    // reset and change, nickname, QR code, help list, version check (no
    // newer version), sign-in report, engine routes, idempotency token and
    // avatar upload. Tests replace single routes afterwards.
    void ServeWebApi();
    static const char kApiPrefix[];  // "/svox"
    // BaseUrl() + kApiPrefix: what the client's api_host names.
    std::string ApiHost() const;

    unsigned short port() const;
    // "https://127.0.0.1:<port>"
    std::string BaseUrl() const;

    std::vector<RecordedRequest> Requests() const;
    int ConnectionCount() const;

    // Stops serving and closes the listening socket, so later connections to
    // the port are refused. Called by the destructor.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fakes
