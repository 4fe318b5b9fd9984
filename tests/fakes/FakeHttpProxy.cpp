#include "tests/fakes/FakeHttpProxy.h"

#include <array>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

namespace fakes {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// Written with sizeof minus 1 to leave out the terminating NUL.
constexpr char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";
constexpr char kNotAllowed[] = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";

// "CONNECT 127.0.0.1:443 HTTP/1.1" -> the endpoint; false for anything else.
bool ParseConnect(const std::string& head, tcp::endpoint* target) {
    // Only the request line is read; the authority is split at its last colon, and a host name
    // fails make_address, so only numeric addresses are accepted.
    std::istringstream line(head.substr(0, head.find("\r\n")));
    std::string method;
    std::string authority;
    line >> method >> authority;
    const size_t colon = authority.rfind(':');
    if (method != "CONNECT" || colon == std::string::npos) return false;
    ErrorCode error;
    const auto address = asio::ip::make_address(authority.substr(0, colon), error);
    if (error) return false;
    *target = tcp::endpoint(address, static_cast<unsigned short>(std::stoi(authority.substr(colon + 1))));
    return true;
}

using HeadRecorder = std::function<void(std::string)>;

class Tunnel : public std::enable_shared_from_this<Tunnel> {
public:
    Tunnel(tcp::socket client, HeadRecorder record)
        : client_(std::move(client)), server_(client_.get_executor()), record_(std::move(record)) {}

    void Run() {
        auto self = shared_from_this();
        // length counts up to and including the blank line, though head_ may already hold bytes
        // past it.
        asio::async_read_until(client_, head_, "\r\n\r\n", [self](ErrorCode error, size_t length) {
            if (!error) self->OnHead(length);
        });
    }

private:
    void OnHead(size_t length) {
        std::string head(asio::buffers_begin(head_.data()), asio::buffers_begin(head_.data()) + length);
        head_.consume(length);
        // Dropping the last two characters keeps the final header's CRLF: "CONNECT a:1
        // HTTP/1.1\r\nHost: x\r\n\r\n" is recorded as "CONNECT a:1 HTTP/1.1\r\nHost: x\r\n".
        record_(head.substr(0, head.size() - 2));  // without the empty line
        tcp::endpoint target;
        // Every handler holds self, so the Tunnel lives while any operation is pending and goes
        // with the last handler.
        auto self = shared_from_this();
        if (!ParseConnect(head, &target)) {
            asio::async_write(client_, asio::buffer(kNotAllowed, sizeof kNotAllowed - 1),
                              [self](ErrorCode, size_t) { self->Close(); });
            return;
        }
        // server_ was made on the client's executor, so both sockets run on the same io_context
        // and thread.
        server_.async_connect(target, [self](ErrorCode error) {
            if (error) return self->Close();
            asio::async_write(self->client_, asio::buffer(kEstablished, sizeof kEstablished - 1),
                              [self](ErrorCode error, size_t) {
                                  if (error) return self->Close();
                                  // Relaying starts only after the 200 is written, so no target
                                  // bytes reach the client before the reply.
                                  self->Relay(self->client_, self->server_, self->upward_);
                                  self->Relay(self->server_, self->client_, self->downward_);
                              });
        });
    }

    // Each direction has its own buffer and waits for a full write before reading again, so a
    // buffer is never refilled while being sent.
    void Relay(tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer) {
        auto self = shared_from_this();
        from.async_read_some(asio::buffer(buffer), [self, &from, &to, &buffer](ErrorCode error, size_t size) {
            if (error) return self->Close();
            asio::async_write(to, asio::buffer(buffer.data(), size),
                              [self, &from, &to, &buffer](ErrorCode error, size_t) {
                                  if (error) return self->Close();
                                  self->Relay(from, to, buffer);
                              });
        });
    }

    // Shutdown rather than close: pending operations in the other direction then fail and call
    // Close again, whose errors are ignored.
    void Close() {
        ErrorCode ignored;
        client_.shutdown(tcp::socket::shutdown_both, ignored);
        server_.shutdown(tcp::socket::shutdown_both, ignored);
    }

    tcp::socket client_;
    tcp::socket server_;
    HeadRecorder record_;
    asio::streambuf head_;
    std::array<char, 16384> upward_{};
    std::array<char, 16384> downward_{};
};

}  // namespace

struct FakeHttpProxy::Impl {
    mutable std::mutex mutex;
    std::vector<std::string> heads;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    unsigned short port = 0;
    std::thread thread;

    // Accepting is re-armed after each connection and ends on the first error, such as the
    // acceptor being closed.
    void Accept() {
        acceptor.async_accept([this](ErrorCode error, tcp::socket socket) {
            if (error) return;
            auto record = [this](std::string head) {
                std::lock_guard<std::mutex> lock(mutex);
                heads.push_back(std::move(head));
            };
            std::make_shared<Tunnel>(std::move(socket), record)->Run();
            Accept();
        });
    }
};

FakeHttpProxy::FakeHttpProxy() : impl_(std::make_unique<Impl>()) {
    // Port 0 lets the system choose; the real port is read after bind.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    // The accept is queued before the thread starts, so io.run has work and does not return at
    // once.
    impl_->Accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

FakeHttpProxy::~FakeHttpProxy() { Stop(); }

void FakeHttpProxy::Stop() {
    // Stopping and joining first means no handler runs while the acceptor closes; a later Stop
    // from the destructor finds the thread not joinable.
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    ErrorCode ignored;
    impl_->acceptor.close(ignored);
}

unsigned short FakeHttpProxy::port() const { return impl_->port; }

std::string FakeHttpProxy::Address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

std::vector<std::string> FakeHttpProxy::RequestHeads() const {
    // Returns a copy taken under the lock, so callers never share the vector with the io thread.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->heads;
}

}  // namespace fakes
