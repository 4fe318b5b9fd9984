/*
 * Exercises TcpPullClient against a real loopback socket. LoopbackServer plays the peer with
 * blocking accept, read and write calls on the test thread. RecordingListener records the client's
 * callbacks under one mutex and wakes waiters through a condition variable. Each test starts the
 * client, accepts on the server, then waits for the listener to see an event before checking it,
 * since callbacks may come from another thread. The listener pulls received data itself with Fetch
 * inside OnReceive, so whatever it leaves unfetched is counted again in the next callback.
 */
#include "platform/net/TcpPullClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Patience.h"

namespace {

using boost::asio::ip::tcp;
using platform::ITcpClientListener;
using platform::TcpPullClient;

// A blocking loopback server for one connection at a time.
class LoopbackServer {
public:
    // Port 0 lets the system pick a free loopback port, which port() reads back, so each server
    // gets its own.
    LoopbackServer() : acceptor_(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {}

    uint16_t port() const { return acceptor_.local_endpoint().port(); }

    void Accept() {
        // Replaces any earlier peer socket, closing it, so a second Accept after the client
        // restarts serves the new connection.
        peer_ = std::make_unique<tcp::socket>(io_);
        acceptor_.accept(*peer_);
        // Turns off Nagle batching so small writes such as one-byte messages leave at once.
        peer_->set_option(tcp::no_delay(true));
    }

    void Write(const std::string& bytes) { boost::asio::write(*peer_, boost::asio::buffer(bytes)); }

    std::string Read(size_t length) {
        std::string bytes(length, '\0');
        // Blocks until exactly length bytes have arrived, gathering several segments if needed; a
        // stream that ends sooner makes boost::asio::read throw.
        boost::asio::read(*peer_, boost::asio::buffer(bytes));
        return bytes;
    }

    // True when the client closed its side.
    bool ReadsEndOfStream() {
        char byte;
        boost::system::error_code ec;
        // One read of at most one byte: eof means the client shut down normally and
        // connection_reset means it aborted; a data byte or any other error gives false.
        peer_->read_some(boost::asio::buffer(&byte, 1), ec);
        return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
    }

    // Destroying the socket closes the server side, which the client sees as the end of the
    // stream.
    void ClosePeer() { peer_.reset(); }

private:
    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    std::unique_ptr<tcp::socket> peer_;
};

// Records the callbacks; fetches received bytes in units of `unit`.
class RecordingListener : public ITcpClientListener {
public:
    explicit RecordingListener(int unit = 1) : unit_(unit) {}

    Result OnConnect(TcpPullClient*) override { return Note("connect"); }
    Result OnHandShake(TcpPullClient*) override { return Note("handshake"); }

    Result OnReceive(TcpPullClient* client, int available) override {
        std::vector<uint8_t> part(static_cast<size_t>(unit_));
        std::lock_guard<std::mutex> lock(mutex_);
        availableSeen_.push_back(available);
        // Fetches whole units only: with unit 4 and available 6, one Fetch of 4 runs and 2 bytes
        // stay in the client to be counted again.
        while (available >= unit_) {
            // Returning kError from OnReceive is what makes the client close, as the refusal case
            // below expects.
            if (client->Fetch(part.data(), unit_) != TcpPullClient::FetchResult::kOk) {
                return kError;
            }
            available -= unit_;
            fetched_.append(part.begin(), part.end());
        }
        changed_.notify_all();
        // The refusal is checked after fetching, so the byte is still taken before the connection
        // closes.
        return refuseData_ ? kError : kOk;
    }

    Result OnClose(TcpPullClient*, Operation operation, int) override {
        std::lock_guard<std::mutex> lock(mutex_);
        closeOperations_.push_back(operation);
        events_.push_back("close");
        changed_.notify_all();
        return kOk;
    }

    template <typename Predicate>
    bool WaitFor(Predicate predicate) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is rechecked under the mutex after each notify; false on timeout lets
        // callers ASSERT instead of hanging.
        return changed_.wait_for(lock, test::kPatience, [&] { return predicate(*this); });
    }

    bool WaitForEvent(const std::string& event) {
        return WaitFor([&](const RecordingListener& l) {
            for (const auto& e : l.events_) {
                if (e == event) return true;
            }
            return false;
        });
    }

    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    // Public so tests can read the records directly, which they do only after a WaitFor or Stop
    // has let them settle.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<int> availableSeen_;
    std::vector<Operation> closeOperations_;
    std::string fetched_;
    int unit_;
    // Atomic because the test thread sets it while the receiving callback reads it.
    std::atomic<bool> refuseData_{false};

private:
    Result Note(const char* event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
        return kOk;
    }
};

TEST(TcpPullClientTest, ConnectsThenSendsFromManyThreadsInOrderPerThread) {
    LoopbackServer server;
    RecordingListener listener;
    TcpPullClient client(&listener);
    // Sending before Start fails, as there is no connection yet.
    EXPECT_FALSE(client.Send(reinterpret_cast<const uint8_t*>("x"), 1));

    ASSERT_TRUE(client.Start(L"127.0.0.1", server.port()));
    // A second Start is refused while the first is still connecting, even before the server
    // accepts.
    EXPECT_FALSE(client.Start(L"127.0.0.1", server.port())) << "a second start while connecting";
    server.Accept();
    ASSERT_TRUE(listener.WaitForEvent("handshake"));
    // connect is always reported before handshake.
    EXPECT_EQ((std::vector<std::string>{"connect", "handshake"}), listener.Events());
    EXPECT_TRUE(client.IsConnected());

    // Each thread sends 200 two-byte messages: its letter, then a counter; the third byte 0xEE
    // lies beyond the length given to Send and must never reach the server.
    constexpr int kThreads = 4;
    constexpr int kMessages = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&client, t] {
            for (int i = 0; i < kMessages; ++i) {
                const uint8_t message[3] = {static_cast<uint8_t>('a' + t), static_cast<uint8_t>(i), 0xEE};
                ASSERT_TRUE(client.Send(message, 2, 0));
            }
        });
    }
    for (auto& sender : senders) sender.join();

    // 4 threads x 200 messages x 2 bytes = 1600 bytes; a stray 0xEE would shift the pairs and
    // break the letter checks below.
    std::string received = server.Read(kThreads * kMessages * 2);
    std::vector<int> next(kThreads, 0);
    // Threads may interleave, but each one's counter must arrive in order: the pairs tagged 'b' (t
    // = 1) must read 0, 1, 2 and so on. Both sides are cast to uint8_t, and 200 messages stay
    // below the wrap at 256.
    for (size_t i = 0; i < received.size(); i += 2) {
        int t = received[i] - 'a';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(static_cast<uint8_t>(next[t]++), static_cast<uint8_t>(received[i + 1]));
    }

    // Stop is synchronous: the close callback has already run when it returns.
    EXPECT_TRUE(client.Stop());
    EXPECT_EQ("close", listener.Events().back()) << "Stop returns after the close callback";
    EXPECT_EQ(ITcpClientListener::kClose, listener.closeOperations_.back());
    // A second Stop has nothing left to stop and reports no further close.
    EXPECT_FALSE(client.Stop());
    EXPECT_EQ(1u, listener.closeOperations_.size());
    EXPECT_TRUE(server.ReadsEndOfStream());
}

TEST(TcpPullClientTest, UnfetchedBytesAreCountedAgainInTheNextReceive) {
    LoopbackServer server;
    RecordingListener listener(4);
    TcpPullClient client(&listener);
    ASSERT_TRUE(client.Start(L"127.0.0.1", server.port()));
    server.Accept();
    ASSERT_TRUE(listener.WaitForEvent("handshake"));

    // Six bytes with unit 4: the listener fetches "abcd" and leaves "ef" in the client.
    server.Write("abcdef");
    ASSERT_TRUE(listener.WaitFor([](const RecordingListener& l) { return l.fetched_.size() == 4; }));
    uint8_t peeked[2] = {};
    // Fetching 3 when only 2 are buffered is refused with kLengthTooLong, and the 2 bytes stay.
    EXPECT_EQ(TcpPullClient::FetchResult::kLengthTooLong, client.Fetch(peeked, 3));
    // Peek reads the leftover bytes without removing them, so the next receive still counts them.
    EXPECT_EQ(TcpPullClient::FetchResult::kOk, client.Peek(peeked, 2));
    EXPECT_EQ('e', peeked[0]);
    EXPECT_EQ('f', peeked[1]);

    server.Write("gh");
    ASSERT_TRUE(listener.WaitFor([](const RecordingListener& l) { return l.fetched_.size() == 8; }));
    EXPECT_EQ("abcdefgh", listener.fetched_);
    // 2 leftover + 2 new = 4, one whole unit, so the listener fetches "efgh" in a single call.
    EXPECT_EQ(4, listener.availableSeen_.back()) << "the two bytes left over count again with the two new ones";
    client.Stop();
}

TEST(TcpPullClientTest, ClosingIsReportedOnceWithItsCause) {
    struct Case {
        const char* name;
        void (*provoke)(LoopbackServer&, RecordingListener&);
        ITcpClientListener::Operation operation;
    };
    // Both causes are expected to be reported as a close during the receive operation.
    const Case cases[] = {
        {"server closes", [](LoopbackServer& s, RecordingListener&) { s.ClosePeer(); },
         ITcpClientListener::kReceive},
        {"listener refuses data",
         [](LoopbackServer& s, RecordingListener& l) {
             l.refuseData_ = true;
             s.Write("z");
         },
         ITcpClientListener::kReceive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        RecordingListener listener;
        TcpPullClient client(&listener);
        ASSERT_TRUE(client.Start(L"127.0.0.1", server.port()));
        server.Accept();
        ASSERT_TRUE(listener.WaitForEvent("handshake"));
        c.provoke(server, listener);
        ASSERT_TRUE(listener.WaitForEvent("close"));
        // front() is the close of this round, before the restart adds a second one.
        EXPECT_EQ(c.operation, listener.closeOperations_.front());
        EXPECT_FALSE(client.IsConnected());
        EXPECT_FALSE(client.Send(reinterpret_cast<const uint8_t*>("x"), 1));

        // The client starts again on the same object, with nothing left over.
        listener.refuseData_ = false;
        // The same server accepts again on its port; its Accept drops the old peer socket.
        ASSERT_TRUE(client.Start(L"127.0.0.1", server.port()));
        server.Accept();
        // Five events: connect, handshake and close from the first round, then connect and
        // handshake of the second.
        ASSERT_TRUE(listener.WaitFor([](const RecordingListener& l) { return l.events_.size() == 5; }));
        server.Write("w");
        // In the refusal case fetched_ already ends with 'z', so seeing 'w' last shows the new
        // connection delivers data.
        ASSERT_TRUE(listener.WaitFor([](const RecordingListener& l) { return !l.fetched_.empty() && l.fetched_.back() == 'w'; }));
        EXPECT_TRUE(client.Stop());
        EXPECT_EQ(2u, listener.closeOperations_.size());
    }
}

TEST(TcpPullClientTest, RefusedConnectionReportsCloseWithoutConnect) {
    uint16_t port;
    {
        LoopbackServer closed;
        port = closed.port();
    }
    RecordingListener listener;
    TcpPullClient client(&listener);
    // An empty host is rejected by Start itself; no callback follows, as the event list below
    // shows.
    EXPECT_FALSE(client.Start(L"", port));
    ASSERT_TRUE(client.Start(L"127.0.0.1", port));
    ASSERT_TRUE(listener.WaitForEvent("close"));
    // A refused attempt reports close without any connect or handshake first.
    EXPECT_EQ((std::vector<std::string>{"close"}), listener.Events());
    EXPECT_EQ(ITcpClientListener::kConnect, listener.closeOperations_.front());
    // Stop still returns true for an attempt that already ended, and does not report a second
    // close.
    EXPECT_TRUE(client.Stop()) << "releases the finished attempt";
    EXPECT_EQ(1u, listener.closeOperations_.size());
}

TEST(TcpPullClientTest, StopWhileConnectingReportsTheClose) {
    LoopbackServer server;  // never accepts: the connection completes in the backlog at most
    RecordingListener listener;
    TcpPullClient client(&listener);
    ASSERT_TRUE(client.Start(L"127.0.0.1", server.port()));
    // Stop right after Start, before any handshake; connect may or may not have been seen by then,
    // so only the last event is checked.
    EXPECT_TRUE(client.Stop());
    auto events = listener.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("close", events.back());
    EXPECT_FALSE(client.IsConnected());
}

}  // namespace
