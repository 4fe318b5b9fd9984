#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Patience.h"

namespace fakes {

// The live-translation speech service, on 127.0.0.1 at a port of its own
// choosing, speaking the frame protocol from the server's side. What it
// answers is set by a Script; what the client sent is recorded per session
// and checked as it arrives (frame sizes, one end frame per utterance, audio
// only after the session was confirmed, the subscription key).
class FakeSpeechServer {
public:
    enum class Split {
        kNone,        // each reply frame in one write
        kByteByByte,  // every byte in a write of its own, a millisecond apart
        kCoalesced,   // every frame due at one moment in one write
    };

    struct Session {
        int64_t id = 0;
        std::string startJson;
        bool keyValid = false;
        std::string audio;       // every audio payload, in order
        size_t audioBytes = 0;   // their total size, kept or not
        int audioFrames = 0;
        int endFrames = 0;
        bool readySent = false;
    };

    struct Script {
        // Delay of the ready reply (1000) after a session start; -1 never.
        int readyDelayMs = 0;
        // Replies (JSON texts) sent right after the ready reply.
        std::vector<std::string> afterReady;
        // Replies sent when the end frame arrives, before the finish (1001).
        std::vector<std::string> afterEnd;
        bool finishAfterEnd = true;
        Split split = Split::kNone;
        // Close the connection abruptly once this many frames have arrived
        // on it (0: never).
        int closeAfterFrames = 0;
        // When set, makes the replies at the end frame, in place of
        // afterEnd, from the session as it then stands. Runs on the server's
        // thread under its lock, so it must not call back into the server.
        std::function<std::vector<std::string>(const Session&)> answerAtEnd = nullptr;
        // false: audio is counted in audioBytes but not kept, for a server
        // that runs for hours.
        bool keepAudio = true;
        // false: a session is forgotten once its finish (1001) is sent, so
        // that the server holds nothing per utterance; FinishedSessions
        // still counts it.
        bool keepFinishedSessions = true;
    };

    FakeSpeechServer(Script script, std::string keyPrefix, std::string key);
    ~FakeSpeechServer();
    FakeSpeechServer(const FakeSpeechServer&) = delete;
    FakeSpeechServer& operator=(const FakeSpeechServer&) = delete;

    uint16_t port() const { return port_; }
    // "127.0.0.1:<port>", as the configuration holds a server.
    std::string host() const;

    void SetScript(const Script& script);
    std::vector<Session> Sessions() const;
    // Everything the client sent that breaks the protocol.
    std::vector<std::string> Problems() const;
    // Sessions whose finish the server has sent.
    int FinishedSessions() const;
    int Connections() const;
    int OpenConnections() const;

    // Waits until the predicate holds, checking it after every change; false
    // after timeoutMs.
    bool WaitUntil(const std::function<bool(const FakeSpeechServer&)>& predicate, int timeoutMs = test::kPatienceMs);

    // To the newest connection.
    void SendRaw(const std::string& bytes);
    void SendReply(int64_t sessionId, const std::string& json);
    // Confirms a session by hand (for scripts that never do): the ready reply
    // and the script's replies after it.
    void ConfirmSession(int64_t sessionId);
    void CloseConnections();

    static std::string Frame(int64_t sessionId, uint8_t type, const std::string& payload);

private:
    class Connection;
    struct Io;

    void AcceptNext();
    // Under mutex_.
    Session& SessionFor(int64_t id);
    void ForgetSession(int64_t id);
    void Problem(const std::string& text);
    bool KeyIsValid(const std::string& json, int64_t id) const;
    void Changed();

    const std::string keyPrefix_;
    const std::string key_;
    uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t changes_ = 0;  // counts the changes that wake WaitUntil
    Script script_;
    std::vector<Session> sessions_;
    std::vector<std::string> problems_;
    int connections_ = 0;
    int openConnections_ = 0;
    int finishedSessions_ = 0;

    std::unique_ptr<Io> io_;
    std::thread thread_;
};

}  // namespace fakes
