#pragma once

#include <cstdint>

namespace platform {

class TcpPullClient;

// What a TcpPullClient reports, on its own I/O thread. A listener returns
// kError from OnReceive to have the client close the connection; the closing is
// then reported through OnClose like any other.
class ITcpClientListener {
public:
    enum Result { kOk = 0, kIgnore = 1, kError = 2 };
    // The step that was running when a connection ended.
    enum Operation { kUnknown = 0, kConnect = 1, kSend = 2, kReceive = 3, kClose = 4 };

    virtual ~ITcpClientListener() {}

    virtual Result OnPrepareConnect(TcpPullClient* client) {
        (void)client;
        return kOk;
    }
    virtual Result OnConnect(TcpPullClient* client) = 0;
    // Raised right after OnConnect: a plain TCP connection needs no hand-shake.
    virtual Result OnHandShake(TcpPullClient* client) {
        (void)client;
        return kOk;
    }
    // Pull form: `available` bytes wait in the client; take them with Fetch.
    // Bytes left unfetched are counted again in the next call.
    virtual Result OnReceive(TcpPullClient* client, int available) = 0;
    // Push form; a pull client never calls it.
    virtual Result OnReceive(TcpPullClient* client, const uint8_t* data, int length) {
        (void)client;
        (void)data;
        (void)length;
        return kOk;
    }
    // The connection could not be made, was lost, was refused by the listener
    // or was closed by TcpPullClient::Stop. Reported once per connection.
    virtual Result OnClose(TcpPullClient* client, Operation operation, int errorCode) = 0;
};

}  // namespace platform
