#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/system/error_code.hpp>
#include <utility>
#include <websocketpp/transport/asio/security/tls.hpp>

// The library's TLS socket for the session transport, but one that does not
// try a TLS shutdown on a link the network has already reset. Such a
// shutdown can hang on a read of the dead socket until the library's 5 s
// shutdown timer gives up, while the session, and a stop that waits for it,
// waits with it; a link that is gone ends at once instead, as when the reset
// is first seen on a read.
class ServiceTlsConnection : public websocketpp::transport::asio::tls_socket::connection {
public:
    using base = websocketpp::transport::asio::tls_socket::connection;
    using ptr = websocketpp::lib::shared_ptr<ServiceTlsConnection>;

protected:
    // Hides the library's own: the transport calls it by this class's name
    // when the connection ends. Closing the socket ends every read and write
    // still waiting on it, and the shutdown then fails at once.
    void async_shutdown(websocketpp::transport::asio::socket::shutdown_handler callback) {
        if (LinkReset()) {
            boost::system::error_code ignored;
            get_raw_socket().close(ignored);
        }
        base::async_shutdown(std::move(callback));
    }

private:
    // A reset leaves the TCP connection closed while the TLS layer above
    // still has a read or a write waiting on it.
    bool LinkReset() {
        tcp_info info{};
        socklen_t size = sizeof(info);
        if (getsockopt(get_raw_socket().native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
        return info.tcpi_state == TCP_CLOSE;
    }
};

struct ServiceTlsSocket : public websocketpp::transport::asio::tls_socket::endpoint {
    using socket_con_type = ServiceTlsConnection;
    using socket_con_ptr = ServiceTlsConnection::ptr;
};
