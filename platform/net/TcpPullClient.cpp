/*
 * Runs a pull-style TCP client on Boost.Asio. Start builds a Connection, queues its name lookup
 * and runs its io_context on a new thread; resolve, connect and the read loop then all run on that
 * thread, and each completion handler first checks closed_ so that nothing happens after Close.
 * Received bytes collect in received_ under receivedMutex_ until the listener takes them with
 * Fetch or Peek, while connection_, the flags and the thread sit under mutex_. Send and Stop reach
 * the connection only by posting to its io_context. After Close no work is left, Run returns, and
 * the next Stop or Start joins the thread.
 */
#include "platform/net/TcpPullClient.h"

#include <array>
#include <boost/asio.hpp>
#include <cerrno>
#include <cstring>

#include "platform/base/Utf8.h"

namespace platform {

namespace {

using boost::asio::ip::tcp;

}  // namespace

// One connection and the I/O context that serves it. Everything here runs on
// the I/O thread except construction, Post and destruction, which the client
// does only while that thread is not running.
class TcpPullClient::Connection {
public:
    // io_ is declared before socket_ and resolver_, so it is built first and can be handed to them
    // here; reordering the fields would pass them an unbuilt context.
    Connection(TcpPullClient* owner, std::string host, uint16_t port)
        : owner_(owner), host_(std::move(host)), port_(port), socket_(io_), resolver_(io_) {}

    // Returns once no work is left, which is after Close and after the completions of the
    // operations it cancelled.
    void Run() { io_.run(); }

    template <typename Handler>
    void Post(Handler handler) {
        // The handler runs on the I/O thread inside Run; once Run has returned it is not run.
        boost::asio::post(io_, std::move(handler));
    }

    void Begin() {
        // Only queues the lookup, so Start can call it before the thread runs; the port goes as a
        // service string, 443 becoming "443".
        resolver_.async_resolve(host_, std::to_string(port_),
                                [this](const boost::system::error_code& ec, tcp::resolver::results_type results) {
                                    OnResolved(ec, std::move(results));
                                });
    }

    void Queue(std::string bytes) {
        // Bytes sent after the closing are dropped.
        if (closed_) {
            return;
        }
        pending_ += bytes;
        // A non-empty writing_ means a write is in flight; the new bytes wait in pending_ until
        // OnWritten sends them.
        if (writing_.empty()) {
            WriteNext();
        }
    }

    // Ends the connection and reports it once; later completions of the
    // cancelled operations find closed_ set and do nothing.
    void Close(ITcpClientListener::Operation operation, int errorCode) {
        if (closed_) {
            return;
        }
        closed_ = true;
        // A Start made as soon as the listener hears of the closing (from
        // another thread) must already find the client free.
        owner_->SetConnected(false);
        owner_->SetActive(false);
        boost::system::error_code ignored;
        // The cancelled and closed operations complete with errors and find closed_ set; errors
        // from the shutdown are ignored because the connection is ending anyway.
        resolver_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        // Runs on the I/O thread after both flags are cleared.
        owner_->listener_->OnClose(owner_, operation, errorCode);
    }

private:
    void OnResolved(const boost::system::error_code& ec, tcp::resolver::results_type results) {
        if (closed_) {
            return;
        }
        if (ec) {
            Close(ITcpClientListener::kConnect, ec.value());
            return;
        }
        // Only kError stops the connection, reported under kConnect with ECANCELED; kIgnore goes
        // on like kOk.
        if (owner_->listener_->OnPrepareConnect(owner_) == ITcpClientListener::kError) {
            Close(ITcpClientListener::kConnect, ECANCELED);
            return;
        }
        // Tries the resolved endpoints in turn until one connects; the error of the last try is
        // what OnConnected sees.
        boost::asio::async_connect(socket_, results,
                                   [this](const boost::system::error_code& error, const tcp::endpoint&) {
                                       OnConnected(error);
                                   });
    }

    void OnConnected(const boost::system::error_code& ec) {
        if (closed_) {
            return;
        }
        if (ec) {
            Close(ITcpClientListener::kConnect, ec.value());
            return;
        }
        // Frames are small and latency matters more than packet count.
        boost::system::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        // Set before OnConnect, so a Send made inside OnConnect is accepted.
        owner_->SetConnected(true);
        ITcpClientListener* listener = owner_->listener_;
        // OnHandShake is called only when OnConnect did not return kError.
        if (listener->OnConnect(owner_) == ITcpClientListener::kError ||
            listener->OnHandShake(owner_) == ITcpClientListener::kError) {
            Close(ITcpClientListener::kConnect, ECANCELED);
            return;
        }
        // Reading starts only after both callbacks have accepted the connection.
        ReadNext();
    }

    void ReadNext() {
        // At most 16384 bytes per completion; larger bursts arrive over several reads.
        socket_.async_read_some(boost::asio::buffer(readBuffer_),
                                [this](const boost::system::error_code& ec, size_t length) {
                                    OnRead(ec, length);
                                });
    }

    void OnRead(const boost::system::error_code& ec, size_t length) {
        if (closed_) {
            return;
        }
        if (ec) {
            Close(ITcpClientListener::kReceive, ec.value());
            return;
        }
        // Appended before the listener hears of it, and Available also counts bytes left
        // unfetched: 10 left over plus 100 new gives OnReceive 110.
        owner_->AppendReceived(readBuffer_.data(), length);
        if (owner_->listener_->OnReceive(owner_, owner_->Available()) == ITcpClientListener::kError) {
            Close(ITcpClientListener::kReceive, EPROTO);
            return;
        }
        // The next read starts only after OnReceive returns, so there is one read in flight and
        // OnReceive calls never overlap.
        ReadNext();
    }

    // Everything queued while a write was in flight goes out in one write.
    void WriteNext() {
        // writing_ is empty here (Queue checks it and OnWritten clears it), so the swap empties
        // pending_; three 10-byte sends queued during a write go out as one 30-byte write.
        writing_.swap(pending_);
        // The buffer points into writing_, which must stay untouched until OnWritten; that is why
        // new bytes go to pending_.
        boost::asio::async_write(socket_, boost::asio::buffer(writing_),
                                 [this](const boost::system::error_code& ec, size_t) { OnWritten(ec); });
    }

    void OnWritten(const boost::system::error_code& ec) {
        if (closed_) {
            return;
        }
        if (ec) {
            Close(ITcpClientListener::kSend, ec.value());
            return;
        }
        // An empty writing_ tells Queue that no write is in flight.
        writing_.clear();
        if (!pending_.empty()) {
            WriteNext();
        }
    }

    TcpPullClient* owner_;
    std::string host_;
    uint16_t port_;
    boost::asio::io_context io_;
    tcp::socket socket_;
    tcp::resolver resolver_;
    std::array<uint8_t, 16384> readBuffer_{};
    std::string writing_;
    std::string pending_;
    bool closed_ = false;
};

TcpPullClient::TcpPullClient(ITcpClientListener* listener) : listener_(listener) {}

TcpPullClient::~TcpPullClient() {
    Stop();
}

bool TcpPullClient::Start(const std::wstring& address, uint16_t port, bool asyncConnect,
                          const wchar_t* bindAddress, uint16_t localPort) {
    (void)asyncConnect;
    // A non-empty bind address or a non-zero local port is refused rather than ignored.
    if (address.empty() || (bindAddress != nullptr && *bindAddress != L'\0') || localPort != 0) {
        return false;
    }
    // From the I/O thread, the join below would wait for the calling thread itself.
    if (OnIoThread()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // active_ turns false in Close, so a connection that has ended but whose thread is not yet
        // joined lets Start go on to the join.
        if (active_) {
            return false;
        }
    }
    // The previous connection has been reported closed; let its thread finish.
    JoinIoThread();

    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes the previous connection left unfetched are dropped.
    ClearReceived();
    // Replacing connection_ destroys the previous Connection, whose thread was joined above.
    connection_ = std::make_unique<Connection>(this, WideToUtf8(address), port);
    active_ = true;
    connection_->Begin();
    Connection* connection = connection_.get();
    ioThread_ = std::thread([connection] { connection->Run(); });
    // mutex_ is held until the id is set, so a callback on the new thread that calls OnIoThread
    // waits for it instead of reading a stale id.
    ioThreadId_ = ioThread_.get_id();
    return true;
}

bool TcpPullClient::Stop() {
    // A callback calling Stop would otherwise join its own thread.
    if (OnIoThread()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connection_) {
            return false;
        }
        Connection* connection = connection_.get();
        // When the thread has already ended, the connection was reported
        // closed and this close never runs, as it should.
        connection->Post([connection] { connection->Close(ITcpClientListener::kClose, 0); });
    }
    // Joined with mutex_ released, because Close on the I/O thread takes mutex_ in SetConnected
    // and SetActive; holding it here would deadlock.
    JoinIoThread();
    std::lock_guard<std::mutex> lock(mutex_);
    // The Connection is destroyed only after its thread has ended.
    connection_.reset();
    active_ = false;
    connected_ = false;
    ClearReceived();
    return true;
}

bool TcpPullClient::Send(const uint8_t* data, int length, int offset) {
    if (data == nullptr || length <= 0 || offset < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Refused before OnConnected sets connected_ and after Close clears it.
    if (!connected_ || !connection_) {
        return false;
    }
    Connection* connection = connection_.get();
    // The bytes at data + offset are copied here, so the caller may reuse its buffer as soon as
    // Send returns.
    std::string bytes(reinterpret_cast<const char*>(data) + offset, static_cast<size_t>(length));
    // mutable lets the lambda move its copy into Queue instead of copying it again.
    connection->Post([connection, bytes = std::move(bytes)]() mutable { connection->Queue(std::move(bytes)); });
    return true;
}

bool TcpPullClient::IsConnected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

TcpPullClient::FetchResult TcpPullClient::Fetch(uint8_t* buffer, int length) {
    return Copy(buffer, length, true);
}

TcpPullClient::FetchResult TcpPullClient::Peek(uint8_t* buffer, int length) {
    return Copy(buffer, length, false);
}

TcpPullClient::FetchResult TcpPullClient::Copy(uint8_t* buffer, int length, bool consume) {
    // A negative length, or a null buffer with a positive length, gives kDataNotFound; length 0
    // gives kOk and copies nothing, even with a null buffer.
    if (length < 0 || (buffer == nullptr && length > 0)) {
        return FetchResult::kDataNotFound;
    }
    std::lock_guard<std::mutex> lock(receivedMutex_);
    size_t available = received_.size() - receivedHead_;
    // With 5 bytes waiting, asking for 8 gives kLengthTooLong, and nothing is copied or consumed.
    if (static_cast<size_t>(length) > available) {
        return FetchResult::kLengthTooLong;
    }
    if (length > 0) {
        std::memcpy(buffer, received_.data() + receivedHead_, static_cast<size_t>(length));
    }
    if (consume) {
        // Only the head moves; the fetched bytes are erased at the next AppendReceived.
        receivedHead_ += static_cast<size_t>(length);
    }
    return FetchResult::kOk;
}

void TcpPullClient::JoinIoThread() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moved out under the lock and joined outside it, so the I/O thread can still take mutex_
        // while it finishes; ioThread_ is left not joinable, which makes OnIoThread false.
        thread = std::move(ioThread_);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

bool TcpPullClient::OnIoThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once JoinIoThread has moved the thread out, this is false on every thread.
    return ioThread_.joinable() && std::this_thread::get_id() == ioThreadId_;
}

void TcpPullClient::AppendReceived(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(receivedMutex_);
    // Drop what has been fetched before the buffer grows again.
    if (receivedHead_ > 0) {
        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(receivedHead_));
        receivedHead_ = 0;
    }
    received_.insert(received_.end(), data, data + length);
}

int TcpPullClient::Available() const {
    std::lock_guard<std::mutex> lock(receivedMutex_);
    return static_cast<int>(received_.size() - receivedHead_);
}

void TcpPullClient::ClearReceived() {
    std::lock_guard<std::mutex> lock(receivedMutex_);
    received_.clear();
    receivedHead_ = 0;
}

void TcpPullClient::SetConnected(bool connected) {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = connected;
}

void TcpPullClient::SetActive(bool active) {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = active;
}

}  // namespace platform
