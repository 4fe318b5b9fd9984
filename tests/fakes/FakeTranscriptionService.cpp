#include "tests/fakes/FakeTranscriptionService.h"

#include <json/reader.h>
#include <json/value.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <websocketpp/config/asio.hpp>
#include <websocketpp/server.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace fakes {
namespace {

// The library's TLS server, but one that waits only a moment for the
// client's TLS close_notify once a websocket close is done. The client leaves
// it unanswered, so the shutdown used to end by the library's timer, 5 s
// later, and with it the close handler that records the client's close code.
struct ServiceConfig : public websocketpp::config::asio_tls {
    using type = ServiceConfig;
    using base = websocketpp::config::asio_tls;
    struct transport_config : public base::transport_config {
        static const long timeout_socket_shutdown = 100;
    };
    using transport_type = websocketpp::transport::asio::endpoint<transport_config>;
};

using WsServer = websocketpp::server<ServiceConfig>;
// What a streaming service lets wait in a connection before it makes more.
constexpr size_t kStreamBacklogBytes = 256 * 1024;
using ErrorCode = websocketpp::lib::error_code;
using Tcp = boost::asio::ip::tcp;

// The "Action" of a request, or -1 when the text is not a request.
int ActionOf(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) return -1;
    if (!root.isObject() || !root["Action"].isInt()) return -1;
    return root["Action"].asInt();
}

}  // namespace

struct FakeTranscriptionService::Server {
    WsServer ws;
    websocketpp::connection_hdl newest;
    // A stalled handshake: TCP connections accepted and held without a word.
    std::unique_ptr<Tcp::acceptor> silent;
    std::vector<std::unique_ptr<Tcp::socket>> held;

    void ApplyRule(websocketpp::connection_hdl hdl, const Rule& rule) {
        ErrorCode ec;
        for (const std::string& reply : rule.replies) {
            ws.send(hdl, reply, websocketpp::frame::opcode::text, ec);
        }
        if (rule.ping) ws.ping(hdl, "", ec);
        if (rule.closeCode != 0) ws.close(hdl, rule.closeCode, "", ec);
        if (rule.drop) DropConnection(hdl);
        if (rule.streamedCount > 0) Stream(hdl, rule, 0);
    }

    // Sends the rule's made messages from next on while little waits in the
    // connection and its limit allows, then goes on a millisecond later;
    // ends with the connection.
    void Stream(websocketpp::connection_hdl hdl, const Rule& rule, int next) {
        ErrorCode ec;
        WsServer::connection_ptr con = ws.get_con_from_hdl(hdl, ec);
        if (!con || con->get_state() != websocketpp::session::state::open) return;
        const int limit = rule.streamLimit ? std::min(rule.streamLimit(), rule.streamedCount) : rule.streamedCount;
        for (; next < limit && con->get_buffered_amount() < kStreamBacklogBytes; ++next) {
            if (con->send(rule.streamed(next), websocketpp::frame::opcode::text)) return;
        }
        if (next == rule.streamedCount) return;
        con->set_timer(1, [this, hdl, rule, next](const ErrorCode& timerError) {
            if (!timerError) Stream(hdl, rule, next);
        });
    }

    void DropConnection(websocketpp::connection_hdl hdl) {
        ErrorCode ec;
        WsServer::connection_ptr con = ws.get_con_from_hdl(hdl, ec);
        if (!con) return;
        boost::system::error_code closeError;
        con->get_raw_socket().close(closeError);
    }

    // A linger of zero makes the close send a reset instead of an end.
    void ResetConnection(websocketpp::connection_hdl hdl) {
        ErrorCode ec;
        WsServer::connection_ptr con = ws.get_con_from_hdl(hdl, ec);
        if (!con) return;
        boost::system::error_code socketError;
        con->get_raw_socket().set_option(boost::asio::socket_base::linger(true, 0), socketError);
        con->get_raw_socket().close(socketError);
    }

    void AcceptSilently(const std::function<void()>& counted) {
        auto socket = std::make_unique<Tcp::socket>(ws.get_io_service());
        Tcp::socket* raw = socket.get();
        held.push_back(std::move(socket));
        silent->async_accept(*raw, [this, counted](const boost::system::error_code& ec) {
            if (ec) return;
            counted();
            AcceptSilently(counted);
        });
    }
};

FakeTranscriptionService::FakeTranscriptionService(Script script)
    : script_(std::move(script)), server_(std::make_unique<Server>()) {
    WsServer& ws = server_->ws;
    ws.clear_access_channels(websocketpp::log::alevel::all);
    ws.clear_error_channels(websocketpp::log::elevel::all);
    ws.init_asio();
    ws.set_reuse_addr(true);
    ws.set_tls_init_handler([this](websocketpp::connection_hdl) {
        auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        certificates_.UseAsServer(*context);
        return context;
    });
    ws.set_validate_handler([this](websocketpp::connection_hdl) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++connections_;
        return script_.handshake != Handshake::kRefuse;
    });
    ws.set_open_handler([this](websocketpp::connection_hdl hdl) {
        server_->newest = hdl;
        std::lock_guard<std::mutex> lock(mutex_);
        ++opened_;
        Changed();
    });
    ws.set_message_handler([this](websocketpp::connection_hdl hdl, WsServer::message_ptr message) {
        ErrorCode ec;
        WsServer::connection_ptr con = server_->ws.get_con_from_hdl(hdl, ec);
        const Request request{con ? con->get_resource() : std::string(), message->get_payload(),
                              static_cast<int>(message->get_opcode())};
        bool pause = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (script_.keepRequests) requests_.push_back(request);
            pause = ++received_ == script_.readRequests;
            Changed();
        }
        if (pause && script_.floodPings > 0) {
            if (con) con->pause_reading();
            Flood(hdl);
            return;
        }
        if (pause) Stall(script_.resumeAfterMs);
        const int action = ActionOf(request.text);
        for (const Rule& rule : script_.rules) {
            if (rule.action == action) server_->ApplyRule(hdl, rule);
        }
        if (script_.answer) server_->ApplyRule(hdl, Rule{action, script_.answer(request)});
    });
    ws.set_close_handler([this](websocketpp::connection_hdl hdl) {
        ErrorCode ec;
        WsServer::connection_ptr con = server_->ws.get_con_from_hdl(hdl, ec);
        std::lock_guard<std::mutex> lock(mutex_);
        closeCodes_.push_back(con ? con->get_remote_close_code() : -1);
        Changed();
    });
    ws.set_ping_handler([this](websocketpp::connection_hdl, std::string) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++pings_;
        Changed();
        return script_.answerPings;
    });
    ws.set_pong_handler([this](websocketpp::connection_hdl, std::string) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++pongs_;
        Changed();
    });

    if (script_.smallSocketBuffers) {
        // Set on the listening socket, so that every accepted connection
        // starts with them: the system never grows a receive buffer set by
        // hand, and the client sizes its send buffer by the segment size the
        // service announces.
        ws.set_tcp_pre_bind_handler([](const std::shared_ptr<Tcp::acceptor>& acceptor) {
            boost::system::error_code ec;
            acceptor->set_option(Tcp::socket::receive_buffer_size(16 * 1024), ec);
            acceptor->set_option(boost::asio::detail::socket_option::integer<IPPROTO_TCP, TCP_MAXSEG>(1024), ec);
            return ErrorCode();
        });
    }

    const Tcp::endpoint local(boost::asio::ip::make_address("127.0.0.1"), 0);
    if (script_.handshake == Handshake::kStall) {
        server_->silent = std::make_unique<Tcp::acceptor>(ws.get_io_service(), local);
        port_ = server_->silent->local_endpoint().port();
        server_->AcceptSilently([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++connections_;
            Changed();
        });
    } else {
        ws.listen(local);
        ws.start_accept();
        boost::system::error_code ec;
        port_ = ws.get_local_endpoint(ec).port();
        if (ec) throw std::runtime_error("fake transcription service: " + ec.message());
    }
    thread_ = std::thread([this] { server_->ws.run(); });
}

// The service's thread stops right here, so nothing is read (nor answered)
// any more: the client's frames fill the socket buffers and then wait in its
// own queue. Only the destructor, Resume or the end of the pause lets it go
// on.
void FakeTranscriptionService::Stall(int resumeAfterMs) {
    std::unique_lock<std::mutex> lock(stallMutex_);
    const auto released = [this] { return leaving_ || resumed_; };
    if (resumeAfterMs > 0) {
        stallEnded_.wait_for(lock, std::chrono::milliseconds(resumeAfterMs), released);
    } else {
        stallEnded_.wait(lock, released);
    }
}

// Runs on the service's thread, a batch of pings a millisecond, for as long
// as the connection is open.
void FakeTranscriptionService::Flood(std::weak_ptr<void> hdl) {
    ErrorCode ec;
    WsServer::connection_ptr con = server_->ws.get_con_from_hdl(hdl, ec);
    if (!con || con->get_state() != websocketpp::session::state::open) return;
    // The most a ping may carry, so that the client's pongs fill the socket
    // buffers soon.
    const std::string payload(125, 'p');
    for (int i = 0; i < script_.floodPings; ++i) {
        con->ping(payload, ec);
        if (ec) return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pingsSent_ += script_.floodPings;
        Changed();
    }
    con->set_timer(1, [this, hdl](const ErrorCode& timerError) {
        if (!timerError) Flood(hdl);
    });
}

FakeTranscriptionService::~FakeTranscriptionService() {
    {
        std::lock_guard<std::mutex> lock(stallMutex_);
        leaving_ = true;
    }
    stallEnded_.notify_all();
    server_->ws.stop();
    if (thread_.joinable()) thread_.join();
}

void FakeTranscriptionService::Resume() {
    {
        std::lock_guard<std::mutex> lock(stallMutex_);
        resumed_ = true;
    }
    stallEnded_.notify_all();
}

std::string FakeTranscriptionService::Url(const std::string& path) const {
    return "wss://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<FakeTranscriptionService::Request> FakeTranscriptionService::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int FakeTranscriptionService::Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

int FakeTranscriptionService::Opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

std::vector<int> FakeTranscriptionService::ClientCloseCodes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closeCodes_;
}

int FakeTranscriptionService::Pongs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pongs_;
}

int FakeTranscriptionService::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

long FakeTranscriptionService::PingsSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pingsSent_;
}

int FakeTranscriptionService::Resets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
}

int FakeTranscriptionService::Pings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pings_;
}

void FakeTranscriptionService::Changed() {
    changed_.notify_all();
}

bool FakeTranscriptionService::WaitUntil(const std::function<bool(const FakeTranscriptionService&)>& predicate,
                                         int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate(*this)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // A change between the check and the wait is caught by the next look.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

void FakeTranscriptionService::SendText(const std::string& text) {
    server_->ws.get_io_service().post([this, text] {
        ErrorCode ec;
        server_->ws.send(server_->newest, text, websocketpp::frame::opcode::text, ec);
    });
}

void FakeTranscriptionService::Close(uint16_t code) {
    server_->ws.get_io_service().post([this, code] {
        ErrorCode ec;
        server_->ws.close(server_->newest, code, "", ec);
    });
}

void FakeTranscriptionService::Drop() {
    server_->ws.get_io_service().post([this] { server_->DropConnection(server_->newest); });
}

void FakeTranscriptionService::Reset() {
    server_->ws.get_io_service().post([this] {
        server_->ResetConnection(server_->newest);
        std::lock_guard<std::mutex> lock(mutex_);
        ++resets_;
        Changed();
    });
}

void FakeTranscriptionService::SendPing() {
    server_->ws.get_io_service().post([this] {
        ErrorCode ec;
        server_->ws.ping(server_->newest, "", ec);
    });
}

}  // namespace fakes
