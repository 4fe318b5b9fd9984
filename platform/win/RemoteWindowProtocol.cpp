/*
 * Shared helpers for both ends of the window socket protocol. SocketPath maps a folder and a class
 * name to one socket file, and Connect opens a stream to it with the protocol time-out set on both
 * directions. WriteAll and ReadAll then move whole records over that stream, so a silent or
 * departed peer gives false instead of a hang.
 */
#include "platform/win/RemoteWindowProtocol.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/Utf8.h"

namespace win::remote {

std::string SocketPath(const std::string& folder, const std::wstring& className) {
    const std::string name = platform::WideToUtf8(className);
    // Refusing ".", "..", "/" and NUL keeps the name to one file directly inside folder; the set
    // is built with an explicit length so the NUL is part of it.
    if (folder.empty() || name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        return {};
    }
    std::string path = folder.back() == '/' ? folder : folder + "/";
    path += name + ".sock";
    // sun_path must also hold the terminating NUL, so a path of exactly its size is refused too:
    // with a 108-byte sun_path, at most 107 bytes fit.
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure here instead of a
        // SIGPIPE for the whole process.
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed before size bytes came, and a timed-out recv fails with
        // EAGAIN, so both end the read with false.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void SetTimeouts(int fd, int timeoutMs) {
    timeval timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

UniqueFd Connect(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return UniqueFd();
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return fd;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return UniqueFd();
    }
    // Time-outs go on only after connect, so they bound each request and reply, not the connect
    // itself.
    SetTimeouts(fd.get(), kTimeoutMs);
    return fd;
}

}  // namespace win::remote
