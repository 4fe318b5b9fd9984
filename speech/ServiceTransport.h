#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/Event.h"

namespace boost::asio::ssl {
class context;
}

// One secure websocket session with the transcription service, as the
// real-time link and the two file-transcription tasks use it: a TLS websocket
// client with its own I/O thread, the common handlers and their log lines,
// sends of whole requests, an orderly close with 1000 and a stop that
// abandons what is left.
//
// The certificate of the service is verified against the system's trust store
// (SSL_CERT_FILE, when set, names it) and must be issued for the URL's host.
//
// Every handler runs on the I/O thread. A fresh client is made for each
// session, so nothing of an abandoned session can reach the next one.
class ServiceTransport {
public:
    struct Handlers {
        std::function<void()> onOpen;
        std::function<void(const std::string& payload)> onMessage;
        // The connection could not be made, or was lost before it opened,
        // or a handler threw and so ended the session's event loop.
        std::function<void()> onFail;
        // The service closed the connection with a code other than 1000.
        std::function<void()> onClose;
        // A ping of ours got no pong within the pong timeout: the connection
        // is dead even though no socket error says so. Without this handler
        // a missing pong goes unnoticed.
        std::function<void()> onPongTimeout = nullptr;
    };

    struct Options {
        // 0 switches the close-handshake timer off.
        long closeHandshakeTimeoutMs = 5000;
        // The upload task names the request in its send failures (its key
        // masked).
        bool logRequestOnSendFailure = false;
        // How long a ping may wait for its pong; 0 switches the wait off.
        long pongTimeoutMs = 5000;
        // Bytes that may wait to be written while the service does not read
        // them, counting every frame with what it holds beyond its bytes:
        // our requests, pings and close as well as the pongs the library
        // sends by itself. A frame that would go past it drops the
        // connection.
        size_t maxBacklogBytes = kDefaultMaxBacklogBytes;
    };

    // Enough for a sender that waits for room, as a file's does.
    static constexpr size_t kDefaultMaxBacklogBytes = 256 * 1024;

    // sourceFile names the client in the log lines of the common handlers.
    ServiceTransport(const char* sourceFile, Handlers handlers, Options options);
    ServiceTransport(const char* sourceFile, Handlers handlers);
    // Abandons a session that is still running.
    ~ServiceTransport();
    ServiceTransport(const ServiceTransport&) = delete;
    ServiceTransport& operator=(const ServiceTransport&) = delete;

    // Starts a connection to url and the I/O thread. False, with
    // "get_connection error: %s" logged, for an unusable URL. A session still
    // running is abandoned first.
    bool Connect(const std::string& url);
    // Sends text as one binary message. Failures are logged, never retried.
    // A service that stops reading must not make the frames waiting for it
    // grow without end: a send that would take them past maxBacklogBytes
    // fails and drops the connection, which the handlers then report as the
    // lost connection it is (onClose once open). From another thread the
    // message is handed to the I/O thread and true means it is on its way;
    // a failure there is logged there.
    bool Send(const std::string& text);
    // For a sender that can wait (a file, not live audio): waits until a
    // message of bytes fits, woken as frames are written. False when the
    // session ended or maxMs passed first (0 only asks); true at once when
    // none runs.
    bool WaitForRoom(size_t bytes, int maxMs);
    // A ping with an empty payload; the service answers with a pong, or
    // onPongTimeout reports that it did not. A new ping restarts the wait.
    // Bounded, and from another thread handed over, as Send is.
    bool Ping();
    // Calls done on the I/O thread after ms, unless the session ends first.
    void SetTimer(long ms, std::function<void()> done);
    // Closes the connection with 1000 and an empty reason; false, with
    // "close error: %s" logged, when the connection is not open. From another
    // thread the close is handed to the I/O thread, and this waits up to a
    // second for its outcome; a close that the I/O thread has not got to by
    // then counts as on its way.
    bool Close();
    // Waits up to maxMs for the session to end by itself (a close handshake
    // or the service going away), then abandons it. Returns whether it ended
    // by itself.
    bool WaitForEnd(int maxMs);
    // Stops the I/O thread and drops the connection without a close; a close
    // asked for before gets up to a second to go out first. From a handler it
    // only stops the event loop.
    void Abandon();
    bool Running() const;

private:
    struct Session;
    struct CloseAnswer;

    std::shared_ptr<boost::asio::ssl::context> MakeTlsContext(const std::string& host);
    void OnFail(Session* s, std::weak_ptr<void> hdl);
    void OnClose(Session* s, std::weak_ptr<void> hdl);
    std::shared_ptr<Session> Current() const;
    void RunLoop(std::shared_ptr<Session> session);
    void EndSession(bool letCloseOut);
    bool Fits(const Session* s, size_t bytes) const;
    bool HasRoomFor(Session* s, size_t bytes, const char* what);
    bool HandOver(Session* s, size_t payloadBytes, std::function<void()> work);
    bool SendNow(Session* s, const std::string& text);
    void LogSendFailure(const std::string& text, const std::string& reason);
    void DropConnection(Session* s);
    bool SendClose(Session* s);
    bool OnIoThread() const;

    const char* sourceFile_;
    Handlers handlers_;
    Options options_;
    // Guards session_ (not what it points to), and ioThread_ while Connect
    // starts it, so that a handler of the new session finds it stored.
    mutable std::mutex sessionLock_;
    std::shared_ptr<Session> session_;
    std::thread ioThread_;
};
