/*
 * Runs a fake speech server on a loopback port, with one Boost.Asio thread that accepts
 * connections and serves each one through a Connection. A Connection reads each fixed header and
 * then its payload, and treats the frame as a session start, audio or an end. It records what
 * arrived per session under the server's mutex_ and queues reply frames built by Frame, as the
 * current Script directs. Calls from the test thread either read state under mutex_ or post work
 * to the I/O thread, which owns the sockets and the connection list while it runs. Every recorded
 * change bumps changes_ and wakes WaitUntil.
 */
#include "tests/fakes/FakeSpeechServer.h"

#include <json/json.h>
#include <openssl/evp.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <chrono>
#include <deque>

namespace fakes {

namespace {

using boost::asio::ip::tcp;

// The first four bytes of every frame in both directions; OnHeader closes any connection whose
// header starts with anything else.
constexpr uint32_t kMagic = 0x0FFFFFFF;
// 4 bytes of magic, 1 type byte, 8 bytes of session id and a 4-byte payload length, all
// big-endian.
constexpr size_t kHeaderSize = 17;
// The only audio payload size accepted without a recorded problem.
constexpr size_t kAudioFrameBytes = 320;

// Reads the first count bytes as one unsigned number, most significant first; for example 00 00 01
// 40 gives 320.
uint64_t ReadBigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Appends the low count bytes of value, most significant first; WriteBigEndian(out, 320, 4)
// appends 00 00 01 40.
void WriteBigEndian(std::string& out, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Turns each pair of hex digits into one byte; an odd final character is dropped.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// AES-128-ECB with PKCS#7 padding, the key filled up with zero bytes.
bool Decrypt(const std::string& cipher, std::string key, std::string& plain) {
    key.resize(16, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1) {
        return false;
    }
    // Room for the update step, which may write up to a block more than its input, plus the final
    // block; the real length is set once both steps are done.
    plain.assign(cipher.size() + 16, '\0');
    int length = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(&plain[0]);
    if (EVP_DecryptUpdate(ctx.get(), out, &length, reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + length, &last) != 1) {
        return false;
    }
    // A cipher that is not a whole number of 16-byte blocks, or whose padding does not check out,
    // makes the final step fail and returns false before this point.
    plain.resize(static_cast<size_t>(length + last));
    return true;
}

// Reply(1000) gives {"code":1000,"message":"fake"}.
std::string Reply(int code) { return "{\"code\":" + std::to_string(code) + ",\"message\":\"fake\"}"; }

}  // namespace

struct FakeSpeechServer::Io {
    boost::asio::io_context context;
    tcp::acceptor acceptor{context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
    // Every accepted connection stays here, closed or not, until the destructor, so the newest is
    // always the last one.
    std::vector<std::shared_ptr<Connection>> connections;  // I/O thread only
};

// One client connection: reads frames, records them, answers by the script.
class FakeSpeechServer::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(FakeSpeechServer* server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {
        socket_.set_option(tcp::no_delay(true));
    }

    // Starts the read loop, which uses shared_from_this, so it may only be called once the
    // connection is owned by a shared_ptr.
    void Begin() { ReadHeader(); }

    // Safe to call more than once; only the first call closes the socket and lowers the open
    // count, so OpenConnections never counts a connection twice.
    void Close() {
        if (closed_) return;
        closed_ = true;
        boost::system::error_code ignored;
        socket_.close(ignored);
        std::lock_guard<std::mutex> lock(server_->mutex_);
        --server_->openConnections_;
        server_->Changed();
    }

    // Sends frames due at one moment, split as the script says.
    void Send(const std::vector<std::string>& frames) {
        Split split;
        {
            std::lock_guard<std::mutex> lock(server_->mutex_);
            split = server_->script_.split;
        }
        // The script is copied under the lock because the test thread may replace it through
        // SetScript at any time.
        if (split == Split::kCoalesced) {
            std::string all;
            for (const auto& f : frames) all += f;
            Queue(all, 0);
            return;
        }
        for (const auto& f : frames) {
            if (split == Split::kNone) {
                Queue(f, 0);
                continue;
            }
            // A 19-byte frame becomes 19 one-byte writes, each sent after a 1 ms wait.
            for (char c : f) Queue(std::string(1, c), 1);
        }
    }

private:
    struct Pending {
        std::string bytes;
        int delayMs;
    };

    // Only the call that finds the queue empty starts the write chain; later entries are picked up
    // by the chain itself, so one async_write is in flight at a time.
    void Queue(std::string bytes, int delayMs) {
        writes_.push_back({std::move(bytes), delayMs});
        if (writes_.size() == 1) WriteNext();
    }

    void WriteNext() {
        if (writes_.empty() || closed_) return;
        auto self = shared_from_this();
        // The timer is captured by its own handler to keep it alive, and self keeps the connection
        // alive until the write finishes.
        auto timer = std::make_shared<boost::asio::steady_timer>(socket_.get_executor());
        timer->expires_after(std::chrono::milliseconds(writes_.front().delayMs));
        timer->async_wait([this, self, timer](const boost::system::error_code&) {
            if (closed_) return;
            // The entry stays at the front of the queue until its write completes, so the buffer
            // handed to async_write stays valid.
            boost::asio::async_write(socket_, boost::asio::buffer(writes_.front().bytes),
                                     [this, self](const boost::system::error_code& ec, size_t) {
                                         if (ec || closed_) return;
                                         writes_.pop_front();
                                         WriteNext();
                                     });
        });
    }

    void ReadHeader() {
        auto self = shared_from_this();
        boost::asio::async_read(socket_, boost::asio::buffer(header_),
                                [this, self](const boost::system::error_code& ec, size_t) {
                                    if (ec || closed_) return Close();
                                    OnHeader();
                                });
    }

    void OnHeader() {
        // A frame with a wrong magic value is reported and ends the connection, since there is no
        // way to find the next frame boundary.
        if (ReadBigEndian(header_, 4) != kMagic) {
            Report("wrong magic from the client");
            return Close();
        }
        type_ = header_[4];
        sessionId_ = static_cast<int64_t>(ReadBigEndian(header_ + 5, 8));
        // A zero length gives an empty buffer, whose read completes at once, so an end frame goes
        // straight to OnFrame.
        payload_.assign(ReadBigEndian(header_ + 13, 4), '\0');
        auto self = shared_from_this();
        boost::asio::async_read(socket_, boost::asio::buffer(payload_),
                                [this, self](const boost::system::error_code& ec, size_t) {
                                    if (ec || closed_) return Close();
                                    OnFrame();
                                    // OnFrame may have closed the connection (closeAfterFrames);
                                    // reading on would only fail.
                                    if (closed_) return;
                                    ReadHeader();
                                });
    }

    void OnFrame() {
        ++frames_;
        // A type-0 frame is always a session start, even with an empty payload; only other types
        // with no payload count as an end.
        if (type_ == 0) {
            OnSessionStart();
        } else if (payload_.empty()) {
            OnEnd();
        } else {
            OnAudio();
        }
        int closeAfter;
        {
            std::lock_guard<std::mutex> lock(server_->mutex_);
            closeAfter = server_->script_.closeAfterFrames;
        }
        // frames_ counts frames on this connection only; with closeAfterFrames 3, the third frame
        // is handled and then the socket closes.
        if (closeAfter > 0 && frames_ >= closeAfter) Close();
    }

    void OnSessionStart() {
        int delay;
        {
            std::lock_guard<std::mutex> lock(server_->mutex_);
            Session& session = server_->SessionFor(sessionId_);
            if (!session.startJson.empty()) server_->Problem("second session start for one id");
            session.startJson = payload_;
            session.keyValid = server_->KeyIsValid(payload_, sessionId_);
            delay = server_->script_.readyDelayMs;
            server_->Changed();
        }
        // A negative delay means no ready reply; the test then sends it through ConfirmSession.
        if (delay < 0) return;
        auto self = shared_from_this();
        auto timer = std::make_shared<boost::asio::steady_timer>(socket_.get_executor());
        timer->expires_after(std::chrono::milliseconds(delay));
        // The id is copied because sessionId_ changes as soon as the next header is read.
        int64_t id = sessionId_;
        timer->async_wait([this, self, timer, id](const boost::system::error_code&) {
            if (!closed_) SendReady(id);
        });
    }

  public:
    void SendReady(int64_t id) {
        std::vector<std::string> frames{Frame(id, 0, Reply(1000))};
        {
            std::lock_guard<std::mutex> lock(server_->mutex_);
            // Marked before the frames are queued, so audio the client sends in reply is not
            // reported as early.
            server_->SessionFor(id).readySent = true;
            for (const auto& json : server_->script_.afterReady) frames.push_back(Frame(id, 0, json));
            server_->Changed();
        }
        // Sent after the lock is released, because Send takes mutex_ itself and the mutex is not
        // recursive.
        Send(frames);
    }

  private:
    void OnAudio() {
        std::lock_guard<std::mutex> lock(server_->mutex_);
        Session& session = server_->SessionFor(sessionId_);
        // Each check records a problem but still counts the audio, so tests see both the fault and
        // the totals.
        if (payload_.size() != kAudioFrameBytes) server_->Problem("audio frame of " + std::to_string(payload_.size()));
        if (!session.readySent) server_->Problem("audio before the session was ready");
        if (session.endFrames > 0) server_->Problem("audio after the end frame");
        if (server_->script_.keepAudio) session.audio += payload_;
        session.audioBytes += payload_.size();
        ++session.audioFrames;
        server_->Changed();
    }

    void OnEnd() {
        std::vector<std::string> frames;
        {
            std::lock_guard<std::mutex> lock(server_->mutex_);
            Session& session = server_->SessionFor(sessionId_);
            if (++session.endFrames > 1) server_->Problem("second end frame");
            const auto& script = server_->script_;
            // answerAtEnd, when set, replaces afterEnd; it sees the session with this end frame
            // already counted.
            const auto replies = script.answerAtEnd ? script.answerAtEnd(session) : script.afterEnd;
            for (const auto& json : replies) frames.push_back(Frame(sessionId_, 0, json));
            if (script.finishAfterEnd) {
                frames.push_back(Frame(sessionId_, 0, Reply(1001)));
                ++server_->finishedSessions_;
                // A later frame with the same id makes SessionFor create a fresh record, with no
                // start and no ready.
                if (!script.keepFinishedSessions) server_->ForgetSession(sessionId_);
            }
            server_->Changed();
        }
        Send(frames);
    }

    void Report(const std::string& text) {
        std::lock_guard<std::mutex> lock(server_->mutex_);
        server_->Problem(text);
    }

    FakeSpeechServer* server_;
    tcp::socket socket_;
    // Filled completely by each header read before OnHeader looks at it.
    uint8_t header_[kHeaderSize] = {};
    uint8_t type_ = 0;
    int64_t sessionId_ = 0;
    std::string payload_;
    std::deque<Pending> writes_;
    int frames_ = 0;
    bool closed_ = false;
};

FakeSpeechServer::FakeSpeechServer(Script script, std::string keyPrefix, std::string key)
    : keyPrefix_(std::move(keyPrefix)), key_(std::move(key)), script_(std::move(script)), io_(std::make_unique<Io>()) {
    // The acceptor was bound to port 0 when Io was built, so the chosen port is known before the
    // thread starts.
    port_ = io_->acceptor.local_endpoint().port();
    AcceptNext();
    thread_ = std::thread([io = io_.get()] { io->context.run(); });
}

void FakeSpeechServer::AcceptNext() {
    // An error, as when the destructor closes the acceptor, ends the accept loop by not re-arming
    // it.
    io_->acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        if (ec) return;
        auto connection = std::make_shared<Connection>(this, std::move(socket));
        io_->connections.push_back(connection);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++connections_;
            ++openConnections_;
            Changed();
        }
        connection->Begin();
        AcceptNext();
    });
}

FakeSpeechServer::~FakeSpeechServer() {
    // Runs on the I/O thread because the acceptor, the sockets and the connection list belong to
    // it; Close still takes mutex_ for the counts.
    boost::asio::post(io_->context, [io = io_.get()] {
        boost::system::error_code ignored;
        io->acceptor.close(ignored);
        for (auto& connection : io->connections) connection->Close();
        io->context.stop();  // pending timers are dropped, not waited for
    });
    thread_.join();
    // Dropped only after the thread has ended, so no handler can still use a connection.
    io_->connections.clear();
}

std::string FakeSpeechServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeSpeechServer::SetScript(const Script& script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = script;
}

std::vector<FakeSpeechServer::Session> FakeSpeechServer::Sessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_;
}

std::vector<std::string> FakeSpeechServer::Problems() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
}

int FakeSpeechServer::FinishedSessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finishedSessions_;
}

int FakeSpeechServer::Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

int FakeSpeechServer::OpenConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return openConnections_;
}

bool FakeSpeechServer::WaitUntil(const std::function<bool(const FakeSpeechServer&)>& predicate, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen = changes_;
        }
        // The predicate runs without the lock because the accessors it calls take mutex_
        // themselves.
        if (predicate(*this)) return true;
        // A change between the check and this wait is not missed: the count
        // tells.
        std::unique_lock<std::mutex> lock(mutex_);
        // On timeout this returns false without checking the predicate again.
        if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) return false;
    }
}

void FakeSpeechServer::SendRaw(const std::string& bytes) {
    boost::asio::post(io_->context, [io = io_.get(), bytes] {
        // Goes through Send, so the script's split also applies to raw bytes; with no connection
        // yet nothing is sent, and a closed newest connection drops them.
        if (!io->connections.empty()) io->connections.back()->Send({bytes});
    });
}

void FakeSpeechServer::SendReply(int64_t sessionId, const std::string& json) { SendRaw(Frame(sessionId, 0, json)); }

void FakeSpeechServer::ConfirmSession(int64_t sessionId) {
    boost::asio::post(io_->context, [io = io_.get(), sessionId] {
        if (!io->connections.empty()) io->connections.back()->SendReady(sessionId);
    });
}

void FakeSpeechServer::CloseConnections() {
    boost::asio::post(io_->context, [io = io_.get()] {
        for (auto& connection : io->connections) connection->Close();
    });
}

// Frame(7, 0, "{}") gives 19 bytes: magic, type 0, the id 7 in eight bytes, the length 00 00 00
// 02, then the payload.
std::string FakeSpeechServer::Frame(int64_t sessionId, uint8_t type, const std::string& payload) {
    std::string out;
    WriteBigEndian(out, kMagic, 4);
    out += static_cast<char>(type);
    WriteBigEndian(out, static_cast<uint64_t>(sessionId), 8);
    WriteBigEndian(out, payload.size(), 4);
    return out + payload;
}

// Creates a record for an unknown id; the returned reference is valid only until sessions_ next
// grows or shrinks, so callers use it within one lock scope.
FakeSpeechServer::Session& FakeSpeechServer::SessionFor(int64_t id) {
    for (Session& session : sessions_) {
        if (session.id == id) return session;
    }
    sessions_.push_back(Session());
    sessions_.back().id = id;
    return sessions_.back();
}

void FakeSpeechServer::ForgetSession(int64_t id) {
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(), [id](const Session& s) { return s.id == id; }),
                    sessions_.end());
}

void FakeSpeechServer::Problem(const std::string& text) { problems_.push_back(text); }

// Called with mutex_ held, so a waiter's snapshot of changes_ and this increment never interleave.
void FakeSpeechServer::Changed() {
    ++changes_;
    changed_.notify_all();
}

bool FakeSpeechServer::KeyIsValid(const std::string& json, int64_t id) const {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(json.data(), json.data() + json.size(), &root, nullptr) || !root.isObject()) return false;
    std::string plain;
    // The hex field must decrypt with key_ to keyPrefix_ followed by the session id in decimal;
    // with a prefix "p-" and id 42 the plaintext must be "p-42".
    return Decrypt(Unhex(root["subscriptionKey"].asString()), key_, plain) && plain == keyPrefix_ + std::to_string(id);
}

}  // namespace fakes
