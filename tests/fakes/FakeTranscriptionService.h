#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/TestCertificates.h"
#include "tests/support/Patience.h"

namespace fakes {

// The transcription service on 127.0.0.1, a TLS websocket server at a port of
// its own choosing that answers on any path ("/rt" and "/nrt" alike). It
// presents a certificate of its own throw-away authority; a test trusts it
// with WriteCaFile and SSL_CERT_FILE. What it answers is set by a table of
// rules keyed by the "Action" of each request; tests can also push replies,
// closes, pings and dropped connections by hand. Every request text is kept.
class FakeTranscriptionService {
public:
    // What the service does each time a request with this Action arrives.
    struct Rule {
        int action = 0;
        std::vector<std::string> replies;  // sent as text messages, in order
        bool ping = false;                 // a ping after the replies
        uint16_t closeCode = 0;            // a close with this code after them (0: none)
        bool drop = false;                 // the TCP connection cut after them
        // Then this many more text messages, each made by streamed(n) for
        // n = 0, 1, ... as the connection takes them, so that a service that
        // sends without end holds no more than a few of them at a time.
        int streamedCount = 0;
        std::function<std::string(int)> streamed = nullptr;
        // When set, line n goes out only while n is below what it returns,
        // so that a test can keep the stream a few lines ahead of what its
        // client took: a client that stops taking lines, as one that closes
        // does, then has only those few to read before the service's answer,
        // however slow the machine.
        std::function<int()> streamLimit = nullptr;
    };

    enum class Handshake {
        kAccept,
        kRefuse,  // the websocket upgrade is answered with 403
        kStall,   // TCP is accepted and nothing ever answered
    };

    struct Request {
        std::string path;
        std::string text;
        int opcode = 0;  // 1 text, 2 binary
    };

    struct Script {
        Handshake handshake = Handshake::kAccept;
        std::vector<Rule> rules;
        // false: the client's pings go unanswered, as over a dead link.
        bool answerPings = true;
        // When set, answers every request after the rules: each text it
        // returns goes out as a text message. Runs on the service's thread.
        std::function<std::vector<std::string>(const Request&)> answer = nullptr;
        // false: requests are not kept, for a service that runs for hours.
        bool keepRequests = true;
        // After this many requests the service stops reading (and answering
        // anything), so the client's frames pile up; -1: it always reads.
        // With resumeAfterMs above 0 it goes on after that pause.
        int readRequests = -1;
        int resumeAfterMs = 0;
        // Once it stops reading, it sends this many pings every millisecond
        // instead of falling silent, until the connection ends.
        int floodPings = 0;
        // Keeps each connection's socket buffers small, on the client's
        // side too: otherwise the system lets them grow to megabytes before
        // a client's frames start to wait in the client itself.
        bool smallSocketBuffers = false;
    };

    explicit FakeTranscriptionService(Script script);
    ~FakeTranscriptionService();
    FakeTranscriptionService(const FakeTranscriptionService&) = delete;
    FakeTranscriptionService& operator=(const FakeTranscriptionService&) = delete;

    uint16_t port() const { return port_; }
    // "wss://127.0.0.1:<port>" + path
    std::string Url(const std::string& path) const;
    void WriteCaFile(const std::string& path) const { certificates_.WriteCaFile(path); }

    std::vector<Request> Requests() const;
    int Connections() const;  // TCP connections accepted (kStall) or upgrades tried
    int Opened() const;       // websocket sessions opened
    // Close codes the client sent, one per closed session.
    std::vector<int> ClientCloseCodes() const;
    // Pongs the client sent to the service's pings.
    int Pongs() const;
    // Pings the client sent, answered or not.
    int Pings() const;
    // Requests read, kept or not.
    int Received() const;
    // Pings the service sent.
    long PingsSent() const;
    // Connections reset by Reset.
    int Resets() const;

    // Waits until the predicate holds, checking after every change; false
    // after timeoutMs.
    bool WaitUntil(const std::function<bool(const FakeTranscriptionService&)>& predicate, int timeoutMs = test::kPatienceMs);

    // To the newest open connection, on the service's own thread.
    void SendText(const std::string& text);
    void Close(uint16_t code);
    void Drop();
    // Resets the TCP connection, as a service that goes away does: the
    // client's next read or write fails with "Connection reset by peer"
    // instead of seeing an end.
    void Reset();
    void SendPing();
    // Ends a pause in reading now.
    void Resume();

private:
    struct Server;

    void Changed();
    void Stall(int resumeAfterMs);
    void Flood(std::weak_ptr<void> hdl);

    TestCertificates certificates_;
    Script script_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    int connections_ = 0;
    int opened_ = 0;
    int pongs_ = 0;
    int pings_ = 0;
    int received_ = 0;  // requests read, kept or not
    long pingsSent_ = 0;
    int resets_ = 0;
    std::mutex stallMutex_;
    std::condition_variable stallEnded_;
    bool leaving_ = false;
    bool resumed_ = false;
    std::vector<int> closeCodes_;
    std::unique_ptr<Server> server_;
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace fakes
