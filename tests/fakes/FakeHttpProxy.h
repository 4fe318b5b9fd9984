#pragma once

#include <memory>
#include <string>
#include <vector>

namespace fakes {

// An HTTP proxy on 127.0.0.1 that only tunnels: each CONNECT to a numeric
// address is answered "200 Connection established" and the bytes are relayed
// both ways; anything else gets 405. The head of every request is recorded,
// so tests see whether the client went through the proxy and which
// credentials it offered.
class FakeHttpProxy {
public:
    FakeHttpProxy();
    ~FakeHttpProxy();
    FakeHttpProxy(const FakeHttpProxy&) = delete;
    FakeHttpProxy& operator=(const FakeHttpProxy&) = delete;

    unsigned short port() const;
    // "127.0.0.1:<port>"
    std::string Address() const;
    // The request line and header lines of each request, as received.
    std::vector<std::string> RequestHeads() const;

    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fakes
