#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
