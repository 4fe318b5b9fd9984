#include "speech/ServiceTransport.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>
#include <websocketpp/uri.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <utility>

#include "core/Logger.h"
#include "speech/ServiceMessage.h"
#include "speech/ServiceTlsSocket.h"

// The common handlers log under the name of the client that owns them.
#define TRANSPORT_LOG(level, format, ...) \
    Logger::Instance()->Write(level, sourceFile_, __LINE__, format, ##__VA_ARGS__)

namespace {

using ErrorCode = websocketpp::lib::error_code;
using ContextPtr = websocketpp::lib::shared_ptr<boost::asio::ssl::context>;
namespace ssl = boost::asio::ssl;

const uint16_t kNormalClose = websocketpp::close::status::normal;
// How long a stop lets a close already asked for reach the service before
// the connection is dropped.
const int kPendingCloseMs = 1000;
// How long a close asked for from another thread waits to learn whether the
// I/O thread could send it.
const int kCloseHandOverMs = 1000;

// What one connection's outgoing frames hold while they wait to be written,
// and whoever queued them: our requests, our pings and closes, and the pongs
// the library sends by itself. The library's own count leaves out frames
// already handed to the socket, and counts neither headers nor the frame
// itself, so a flood of empty pings would queue pongs it never sees.
class SendMeter {
public:
    void Charge(size_t bytes) { bytes_ += bytes; }
    void Release(size_t bytes) {
        bytes_ -= bytes;
        Wake();
    }
    // A frame handed over to the I/O thread counts from the hand-over, with
    // room for its longest header; the frame the library then makes of it
    // takes that count over in one step. A count that dipped and came back
    // while it changed hands would tell a sender there is room and then
    // refuse its frame. On the I/O thread, for the next frame made there.
    void Prepay(size_t bytes) { prepaid_ = bytes; }
    void ChargeFrame(size_t bytes) {
        const size_t prepaid = prepaid_.exchange(0);
        if (bytes >= prepaid) {
            Charge(bytes - prepaid);
        } else {
            Release(prepaid - bytes);
        }
    }
    // The library made no frame of it: the send failed.
    void ForgetPrepaid() {
        const size_t left = prepaid_.exchange(0);
        if (left > 0) Release(left);
    }
    size_t Bytes() const { return bytes_; }
    // Wakes those waiting for room; also when the session ends.
    void Wake() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            ++changes_;
        }
        changed_.notify_all();
    }
    // Waits until room holds, or until maxMs passed; room is asked again
    // after every frame written.
    bool WaitFor(const std::function<bool()>& room, int maxMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        std::unique_lock<std::mutex> lock(lock_);
        while (!room()) {
            const uint64_t seen = changes_;
            if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) return room();
        }
        return true;
    }

private:
    std::atomic<size_t> bytes_{0};
    std::atomic<size_t> prepaid_{0};
    std::mutex lock_;  // guards changes_
    std::condition_variable changed_;
    uint64_t changes_ = 0;
};

// A frame handed over to the I/O thread and not yet made by the library
// waits to be written all the same.
class HandedOverFrame {
public:
    HandedOverFrame(std::shared_ptr<SendMeter> meter, size_t bytes) : meter_(std::move(meter)), bytes_(bytes) {
        meter_->Charge(bytes_);
    }
    ~HandedOverFrame() {
        if (bytes_ > 0) meter_->Release(bytes_);
    }
    HandedOverFrame(const HandedOverFrame&) = delete;
    HandedOverFrame& operator=(const HandedOverFrame&) = delete;

    // On the I/O thread: send does what was handed over, and the frame the
    // library makes of it takes this one's count over.
    void Run(const std::function<void()>& send) {
        meter_->Prepay(bytes_);
        bytes_ = 0;
        send();
        meter_->ForgetPrepaid();
    }

private:
    const std::shared_ptr<SendMeter> meter_;
    size_t bytes_;
};

// A client frame's header at its longest: two bytes, eight of length and
// four of mask.
constexpr size_t kMostFrameHeader = 14;

class MeteredMessage;

// The library makes one manager per connection; all its frames share the
// manager's meter.
template <typename Message>
class MeteredManager : public websocketpp::lib::enable_shared_from_this<MeteredManager<Message>> {
public:
    using ptr = websocketpp::lib::shared_ptr<MeteredManager>;
    using weak_ptr = websocketpp::lib::weak_ptr<MeteredManager>;
    using message_ptr = websocketpp::lib::shared_ptr<MeteredMessage>;

    message_ptr get_message();
    message_ptr get_message(websocketpp::frame::opcode::value op, size_t size);
    bool recycle(Message*) { return false; }

private:
    const std::shared_ptr<SendMeter> meter_ = std::make_shared<SendMeter>();
};

// A frame that charges its meter from the moment it is made ready for the
// wire (its header set) until it is freed once written or dropped. Frames
// that arrive are never made ready, so they cost nothing.
class MeteredMessage : public websocketpp::message_buffer::message<MeteredManager> {
public:
    using base = websocketpp::message_buffer::message<MeteredManager>;
    using ptr = websocketpp::lib::shared_ptr<MeteredMessage>;
    // The frame object, its shared count and its queue slots, beyond the
    // bytes that go out.
    static constexpr size_t kFrameCost = 256;

    MeteredMessage(const con_msg_man_ptr& manager, std::shared_ptr<SendMeter> meter)
        : base(manager), meter_(std::move(meter)) {}
    MeteredMessage(const con_msg_man_ptr& manager, std::shared_ptr<SendMeter> meter,
                   websocketpp::frame::opcode::value op, size_t size)
        : base(manager, op, size), meter_(std::move(meter)) {}
    ~MeteredMessage() {
        if (charged_ > 0) meter_->Release(charged_);
    }
    MeteredMessage(const MeteredMessage&) = delete;
    MeteredMessage& operator=(const MeteredMessage&) = delete;

    // Hides the library's own: the processor sets the header last, once the
    // payload has its final size.
    void set_header(const std::string& header) {
        base::set_header(header);
        const size_t cost = header.size() + get_payload().size() + kFrameCost;
        meter_->ChargeFrame(cost);
        if (charged_ > 0) meter_->Release(charged_);
        charged_ = cost;
    }
    const std::shared_ptr<SendMeter>& meter() const { return meter_; }

private:
    const std::shared_ptr<SendMeter> meter_;
    size_t charged_ = 0;
};

template <typename Message>
typename MeteredManager<Message>::message_ptr MeteredManager<Message>::get_message() {
    return websocketpp::lib::make_shared<MeteredMessage>(this->shared_from_this(), meter_);
}

template <typename Message>
typename MeteredManager<Message>::message_ptr MeteredManager<Message>::get_message(
    websocketpp::frame::opcode::value op, size_t size) {
    return websocketpp::lib::make_shared<MeteredMessage>(this->shared_from_this(), meter_, op, size);
}

struct ClientConfig : public websocketpp::config::asio_tls_client {
    using type = ClientConfig;
    using base = websocketpp::config::asio_tls_client;
    struct transport_config : public base::transport_config {
        using socket_type = ServiceTlsSocket;
    };
    using transport_type = websocketpp::transport::asio::endpoint<transport_config>;
    using message_type = MeteredMessage;
    using con_msg_manager_type = MeteredManager<MeteredMessage::base>;
    using endpoint_msg_manager_type = websocketpp::message_buffer::alloc::endpoint_msg_manager<con_msg_manager_type>;
};

using Client = websocketpp::client<ClientConfig>;

// On the I/O thread, or once its loop has ended.
ErrorCode PingOn(Client& client, websocketpp::connection_hdl handle) {
    ErrorCode ec;
    client.ping(handle, std::string(), ec);
    return ec;
}

}  // namespace

struct ServiceTransport::Session {
    Client client;
    websocketpp::connection_hdl handle;
    std::string host;  // the name the service's certificate must carry
    platform::Event ended{platform::Event::Reset::kManual};
    std::atomic<bool> closing{false};  // a close has been asked for
    // The connection's frames waiting to be written; set once the
    // connection is made, before the I/O thread starts.
    std::shared_ptr<SendMeter> meter;
    std::atomic<bool> dropped{false};

    // Runs work on the I/O thread. It runs only while the session's loop
    // runs, and that loop holds the session, so work may use it.
    template <typename Work>
    void Post(Work work) {
        client.get_io_service().post(std::move(work));
    }
};

// What the I/O thread made of a close handed to it.
struct ServiceTransport::CloseAnswer {
    platform::Event done{platform::Event::Reset::kManual};
    bool accepted = false;  // read once done is set
};

ServiceTransport::ServiceTransport(const char* sourceFile, Handlers handlers, Options options)
    : sourceFile_(sourceFile), handlers_(std::move(handlers)), options_(options) {}

ServiceTransport::ServiceTransport(const char* sourceFile, Handlers handlers)
    : ServiceTransport(sourceFile, std::move(handlers), Options()) {}

ServiceTransport::~ServiceTransport() {
    Abandon();
}

bool ServiceTransport::Connect(const std::string& url) {
    Abandon();
    auto session = std::make_shared<Session>();
    Client& client = session->client;
    ErrorCode ec;
    client.clear_access_channels(websocketpp::log::alevel::all);
    client.init_asio(ec);
    if (ec) {
        TRANSPORT_LOG(Logger::kError, L"get_connection error: %hs", ec.message().c_str());
        return false;
    }
    client.set_close_handshake_timeout(options_.closeHandshakeTimeoutMs);
    client.set_pong_timeout(options_.pongTimeoutMs);
    Session* s = session.get();
    client.set_socket_init_handler([this](websocketpp::connection_hdl, ssl::stream<boost::asio::ip::tcp::socket>&) {
        TRANSPORT_LOG(Logger::kDebug, L"on_socket_init");
    });
    // The library asks for the TLS context before the connection knows its
    // URL, so the host comes from the URL itself.
    session->host = websocketpp::uri(url).get_host();
    client.set_tls_init_handler([this, s](websocketpp::connection_hdl) -> ContextPtr {
        TRANSPORT_LOG(Logger::kInfo, L"on_tls_init");
        return MakeTlsContext(s->host);
    });
    client.set_message_handler([this](websocketpp::connection_hdl, Client::message_ptr message) {
        if (handlers_.onMessage) handlers_.onMessage(message->get_payload());
    });
    client.set_open_handler([this](websocketpp::connection_hdl) {
        if (handlers_.onOpen) handlers_.onOpen();
    });
    client.set_close_handler([this, s](websocketpp::connection_hdl hdl) { OnClose(s, hdl); });
    client.set_fail_handler([this, s](websocketpp::connection_hdl hdl) { OnFail(s, hdl); });
    // A service that pings without reading what we write would otherwise
    // have us queue pongs for it without end.
    client.set_ping_handler([this, s](websocketpp::connection_hdl, std::string payload) {
        return HasRoomFor(s, payload.size(), "pong");
    });
    // The library waits for a pong only when someone listens for its absence.
    if (handlers_.onPongTimeout) {
        client.set_pong_timeout_handler([this](websocketpp::connection_hdl, std::string) {
            TRANSPORT_LOG(Logger::kError, L"on_pong_timeout: no pong within %d ms",
                          static_cast<int>(options_.pongTimeoutMs));
            handlers_.onPongTimeout();
        });
    }

    Client::connection_ptr con = client.get_connection(url, ec);
    if (ec) {
        TRANSPORT_LOG(Logger::kError, L"get_connection error: %hs", ec.message().c_str());
        return false;
    }
    session->handle = con->get_handle();
    session->meter = con->get_message(websocketpp::frame::opcode::binary, 0)->meter();
    client.connect(con);
    // A handler may abandon its session before the thread is stored; its
    // Abandon waits here for the lock and then finds its own thread.
    std::lock_guard<std::mutex> lock(sessionLock_);
    session_ = session;
    ioThread_ = std::thread(&ServiceTransport::RunLoop, this, session);
    return true;
}

std::shared_ptr<boost::asio::ssl::context> ServiceTransport::MakeTlsContext(const std::string& host) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code ec;
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::single_dh_use,
                         ec);
    // The service's certificate must chain to a trusted authority and name
    // the host we asked for; without both the session carries the user's
    // speech to whoever answers.
    context->set_default_verify_paths(ec);
    if (ec) {
        TRANSPORT_LOG(Logger::kError, L"on_tls_init: no trust store: %hs", ec.message().c_str());
    }
    context->set_verify_mode(ssl::verify_peer);
    context->set_verify_callback(ssl::host_name_verification(host));
    return context;
}

void ServiceTransport::OnFail(Session* s, websocketpp::connection_hdl hdl) {
    ErrorCode ec;
    Client::connection_ptr con = s->client.get_con_from_hdl(hdl, ec);
    if (con) {
        const ErrorCode reason = con->get_ec();
        TRANSPORT_LOG(Logger::kError, L"on_fail: %d, %d, %hs, %d, %hs, %d, %hs", static_cast<int>(con->get_state()),
                      static_cast<int>(con->get_local_close_code()), con->get_local_close_reason().c_str(),
                      static_cast<int>(con->get_remote_close_code()), con->get_remote_close_reason().c_str(),
                      reason.value(), reason.message().c_str());
    }
    if (handlers_.onFail) handlers_.onFail();
}

void ServiceTransport::OnClose(Session* s, websocketpp::connection_hdl hdl) {
    ErrorCode ec;
    Client::connection_ptr con = s->client.get_con_from_hdl(hdl, ec);
    if (!con) return;
    const uint16_t code = con->get_remote_close_code();
    const std::string text = "close code: " + std::to_string(code) + " (" +
                             websocketpp::close::status::get_string(code) +
                             "), close reason: " + con->get_remote_close_reason();
    TRANSPORT_LOG(Logger::kError, L"ws close, %hs", text.c_str());
    if (code != kNormalClose && handlers_.onClose) handlers_.onClose();
}

std::shared_ptr<ServiceTransport::Session> ServiceTransport::Current() const {
    std::lock_guard<std::mutex> lock(sessionLock_);
    return session_;
}

bool ServiceTransport::Send(const std::string& text) {
    const std::shared_ptr<Session> s = Current();
    if (!s) {
        const ErrorCode ec = websocketpp::error::make_error_code(websocketpp::error::bad_connection);
        LogSendFailure(text, ec.message());
        return false;
    }
    if (!HasRoomFor(s.get(), text.size(), "sendMsg")) return false;
    Session* session = s.get();
    if (!OnIoThread() && HandOver(session, text.size(), [this, session, text] { SendNow(session, text); })) {
        return true;
    }
    return SendNow(session, text);
}

// On the I/O thread, or once its loop has ended.
bool ServiceTransport::SendNow(Session* s, const std::string& text) {
    ErrorCode ec;
    s->client.send(s->handle, text, websocketpp::frame::opcode::binary, ec);
    if (!ec) return true;
    LogSendFailure(text, ec.message());
    return false;
}

void ServiceTransport::LogSendFailure(const std::string& text, const std::string& reason) {
    if (options_.logRequestOnSendFailure) {
        TRANSPORT_LOG(Logger::kError, L"sendMsg %hs failed because: %hs", MaskServiceKey(text).c_str(),
                      reason.c_str());
    } else {
        TRANSPORT_LOG(Logger::kError, L"sendMsg failed because: %hs", reason.c_str());
    }
}

// The library changes a connection's state on the I/O thread without the
// lock its sends take, so another thread hands what it does with the
// connection over to that thread. The frame counts against the bound from
// here on, as if the library had queued it. False once the loop has ended:
// nothing else touches the connection then, and the caller does it itself.
// A session that ends before the I/O thread got to the work drops it, as the
// library drops the frames it had queued.
bool ServiceTransport::HandOver(Session* s, size_t payloadBytes, std::function<void()> work) {
    if (s->ended.IsSet()) return false;
    const size_t bytes = payloadBytes + kMostFrameHeader + MeteredMessage::kFrameCost;
    auto frame = std::make_shared<HandedOverFrame>(s->meter, bytes);
    s->Post([frame, work = std::move(work)] { frame->Run(work); });
    return true;
}

bool ServiceTransport::Fits(const Session* s, size_t bytes) const {
    return s->meter->Bytes() + bytes + MeteredMessage::kFrameCost <= options_.maxBacklogBytes;
}

bool ServiceTransport::WaitForRoom(size_t bytes, int maxMs) {
    const std::shared_ptr<Session> s = Current();
    if (!s) return true;
    return s->meter->WaitFor([&] { return s->ended.IsSet() || Fits(s.get(), bytes); }, maxMs) && !s->ended.IsSet();
}

// A frame of bytes that would take what waits past the bound is not queued;
// the connection is dropped instead. Any thread.
bool ServiceTransport::HasRoomFor(Session* s, size_t bytes, const char* what) {
    if (s->dropped) return false;
    if (Fits(s, bytes)) return true;
    TRANSPORT_LOG(Logger::kError, L"%hs failed because: %d bytes wait for a service that does not read", what,
                  static_cast<int>(s->meter->Bytes()));
    DropConnection(s);
    return false;
}

// The socket goes as if the network had failed: the write waiting for the
// service ends with an error, and the library reports the connection lost
// through the usual handlers.
void ServiceTransport::DropConnection(Session* s) {
    if (s->dropped.exchange(true)) return;
    s->Post([s] {
        ErrorCode ec;
        Client::connection_ptr con = s->client.get_con_from_hdl(s->handle, ec);
        if (!con) return;
        boost::system::error_code closeError;
        con->get_raw_socket().close(closeError);
    });
}

bool ServiceTransport::Ping() {
    const std::shared_ptr<Session> s = Current();
    if (!s || !HasRoomFor(s.get(), 0, "ping")) return false;
    Session* session = s.get();
    const auto handedOver = [this, session] {
        const ErrorCode ec = PingOn(session->client, session->handle);
        if (ec) TRANSPORT_LOG(Logger::kError, L"ping failed because: %hs", ec.message().c_str());
    };
    if (!OnIoThread() && HandOver(session, 0, handedOver)) return true;
    return !PingOn(session->client, session->handle);
}

void ServiceTransport::SetTimer(long ms, std::function<void()> done) {
    const std::shared_ptr<Session> s = Current();
    if (!s) return;
    s->client.set_timer(ms, [done = std::move(done)](const ErrorCode& ec) {
        if (!ec) done();
    });
}

// The I/O thread reads the connection's state without the library's lock
// while frames arrive, and the close changes that state: it is sent from
// there.
bool ServiceTransport::Close() {
    const std::shared_ptr<Session> s = Current();
    if (!s || OnIoThread()) return SendClose(s.get());
    auto answer = std::make_shared<CloseAnswer>();
    Session* session = s.get();
    s->Post([this, session, answer] {
        answer->accepted = SendClose(session);
        answer->done.Set();
    });
    platform::Event::WaitAny({&answer->done, &s->ended}, kCloseHandOverMs);
    // Read before done: a loop that ended without running the close never
    // will, and nothing else touches the connection once it has ended.
    const bool ended = s->ended.IsSet();
    if (answer->done.IsSet()) return answer->accepted;
    if (ended) return SendClose(session);
    // A thread held up in a handler sends the close once it is free.
    return true;
}

// On the I/O thread, or once its loop has ended.
bool ServiceTransport::SendClose(Session* s) {
    ErrorCode ec = websocketpp::error::make_error_code(websocketpp::error::bad_connection);
    if (s) {
        ec.clear();
        s->client.close(s->handle, kNormalClose, std::string(), ec);
    }
    if (!ec) {
        s->closing = true;
        return true;
    }
    TRANSPORT_LOG(Logger::kError, L"close error: %hs", ec.message().c_str());
    return false;
}

void ServiceTransport::RunLoop(std::shared_ptr<Session> session) {
    bool broken = true;
    try {
        session->client.run();
        broken = false;
    } catch (const std::exception& e) {
        TRANSPORT_LOG(Logger::kError, L"websocket event loop ended: %hs", e.what());
    } catch (...) {
        TRANSPORT_LOG(Logger::kError, L"websocket event loop ended: %hs", "unknown exception");
    }
    // A handler that threw took the loop with it while the connection may
    // still be up: no close or failure would ever be told otherwise, and the
    // session's owner would wait for ever.
    if (broken && handlers_.onFail) handlers_.onFail();
    session->ended.Set();
    // A sender waiting for room waits no more.
    session->meter->Wake();
}

bool ServiceTransport::WaitForEnd(int maxMs) {
    const std::shared_ptr<Session> s = Current();
    if (!s) return true;
    const bool ended = s->ended.Wait(maxMs);
    EndSession(false);
    return ended;
}

void ServiceTransport::Abandon() {
    EndSession(true);
}

void ServiceTransport::EndSession(bool letCloseOut) {
    const std::shared_ptr<Session> s = Current();
    if (!s) return;
    // The close frame is only queued when Close returns; stopping the loop
    // at once would often drop it, and the service would see the connection
    // vanish instead of a normal end. Once nothing waits to be written the
    // frame is on its way; the rest of the handshake is not waited for.
    if (letCloseOut && s->closing && !OnIoThread()) {
        s->meter->WaitFor([&s] { return s->ended.IsSet() || s->meter->Bytes() == 0; }, kPendingCloseMs);
    }
    // Handlers still queued for the old connection die with its client
    // instead of running in the next session.
    s->client.stop();
    // From a handler the loop ends once the handler returns; the thread is
    // joined by the next Connect or the destructor.
    if (OnIoThread()) return;
    if (ioThread_.joinable()) ioThread_.join();
    std::lock_guard<std::mutex> lock(sessionLock_);
    session_.reset();
}

bool ServiceTransport::OnIoThread() const {
    return ioThread_.get_id() == std::this_thread::get_id();
}

bool ServiceTransport::Running() const {
    const std::shared_ptr<Session> s = Current();
    return s && !s->ended.IsSet();
}
