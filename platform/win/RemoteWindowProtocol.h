#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/UniqueFd.h"

// What a second copy of the program and the running copy say to each other
// over the Unix-domain socket of a window class. Both sides are the same
// build on the same machine, so the records travel in native byte order.
// Each connection carries one request and its reply.
namespace win::remote {

inline constexpr std::uint32_t kMagic = 0x4D57504Cu;  // "LPWM"
// Large enough for any WM_COPYDATA the program sends ("exit" is 4 bytes).
inline constexpr std::uint32_t kMaxData = 64 * 1024;
// How long either side waits for the other before it gives up.
inline constexpr int kTimeoutMs = 5000;

enum class Op : std::uint32_t { kFind = 1, kPost = 2, kSend = 3 };
enum class Status : std::int32_t { kRefused = -1, kNoWindow = 0, kDone = 1 };

struct Request {
    std::uint32_t magic = kMagic;
    Op op = Op::kFind;
    std::uint32_t message = 0;
    std::uint32_t dataLength = 0;  // bytes that follow the record
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint64_t dataId = 0;  // the copy-data record's data word
};

struct Reply {
    Status status = Status::kRefused;
    std::int32_t reserved = 0;
    std::int64_t result = 0;
};

// "<folder>/<class name in UTF-8>.sock"; empty when the class name could name
// another path or the result would not fit a socket address.
std::string SocketPath(const std::string& folder, const std::wstring& className);

bool WriteAll(int fd, const void* data, std::size_t size);
bool ReadAll(int fd, void* data, std::size_t size);
void SetTimeouts(int fd, int timeoutMs);

// A connected stream socket to path, or an empty one.
UniqueFd Connect(const std::string& path);

}  // namespace win::remote
