#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/ITcpClientListener.h"

namespace platform {

// A TCP client whose received bytes stay in the client until the listener
// fetches them, in exactly the sizes it wants. Each Start opens one connection
// served by one I/O thread that the client owns; every listener call runs on
// that thread.
class TcpPullClient {
public:
    enum class FetchResult { kOk, kLengthTooLong, kDataNotFound };

    explicit TcpPullClient(ITcpClientListener* listener);
    ~TcpPullClient();
    TcpPullClient(const TcpPullClient&) = delete;
    TcpPullClient& operator=(const TcpPullClient&) = delete;

    // Starts connecting and returns at once; the outcome arrives as OnConnect
    // or OnClose. False when a connection is still open or the address is
    // empty. Connecting is always asynchronous; the bind address and local
    // port are accepted for the callers' sake, and only their defaults are
    // supported. Must not be called from a listener callback.
    bool Start(const std::wstring& address, uint16_t port, bool asyncConnect = true,
               const wchar_t* bindAddress = nullptr, uint16_t localPort = 0);

    // Closes the connection; returns after OnClose has run (when the
    // connection was still open) and the I/O thread has ended. False when
    // nothing was started or when called from a listener callback.
    bool Stop();

    // Queues a copy of data[offset, offset + length) for sending; any thread.
    bool Send(const uint8_t* data, int length, int offset = 0);

    bool IsConnected() const;

    // Copies exactly `length` received bytes out, or nothing when fewer wait.
    FetchResult Fetch(uint8_t* buffer, int length);
    // As Fetch, but the bytes stay for a later fetch.
    FetchResult Peek(uint8_t* buffer, int length);

private:
    class Connection;

    FetchResult Copy(uint8_t* buffer, int length, bool consume);
    void JoinIoThread();
    bool OnIoThread() const;
    void ClearReceived();

    // Called by the connection on the I/O thread.
    void AppendReceived(const uint8_t* data, size_t length);
    int Available() const;
    void SetConnected(bool connected);
    void SetActive(bool active);

    ITcpClientListener* listener_;
    mutable std::mutex mutex_;  // guards connection_, the two flags and ioThread_
    std::unique_ptr<Connection> connection_;
    bool connected_ = false;
    // From Start until the connection's closing has been reported.
    bool active_ = false;
    std::thread ioThread_;
    std::thread::id ioThreadId_;

    mutable std::mutex receivedMutex_;
    std::vector<uint8_t> received_;
    size_t receivedHead_ = 0;
};

}  // namespace platform
