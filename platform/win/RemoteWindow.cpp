/*
 * Talks to a window of a running copy over a local socket, sending a fixed request record followed
 * by optional data bytes and reading one fixed reply record per connection. Find probes whether
 * the window answers before handing back a handle, which later posts, WM_COPYDATA sends or
 * bring-to-front requests reuse.
 */
#include "platform/win/RemoteWindow.h"

#include "platform/win/RemoteWindowProtocol.h"
#include "platform/win/RuntimeFolder.h"

namespace win {

// An empty folder means the runtime folder. An empty socket path, a failed connection or any reply
// other than done gives nullopt.
std::optional<RemoteWindow> RemoteWindow::Find(const std::wstring& className, const std::string& folder) {
    std::string path = remote::SocketPath(folder.empty() ? GetRuntimeFolder() : folder, className);
    if (path.empty()) {
        return std::nullopt;
    }
    RemoteWindow window(std::move(path));
    remote::Request request;
    request.op = remote::Op::kFind;
    if (!window.Ask(request, nullptr, 0, nullptr)) {
        return std::nullopt;
    }
    return window;
}

bool RemoteWindow::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    remote::Request request;
    request.op = remote::Op::kPost;
    request.message = message;
    request.wParam = wParam;
    request.lParam = lParam;
    return Ask(request, nullptr, 0, nullptr);
}

bool RemoteWindow::SendCopyData(ULONG_PTR dataId, const void* data, DWORD size, LRESULT* result) const {
    // Oversized data is refused before any connection is made; null data is allowed only when size
    // is 0.
    if (size > remote::kMaxData || (size > 0 && !data)) {
        return false;
    }
    remote::Request request;
    request.op = remote::Op::kSend;
    request.message = WM_COPYDATA;
    request.dataId = dataId;
    request.dataLength = size;
    return Ask(request, data, size, result);
}

bool RemoteWindow::BringToFront() const {
    return PostMessage(WM_BRING_TO_FRONT, 0, 0);
}

// One connection per request: the record, the bytes, then the reply. True
// when the running copy had the window and did what was asked.
bool RemoteWindow::Ask(const remote::Request& request, const void* data, DWORD size, LRESULT* result) const {
    // A new connection is opened for every request.
    UniqueFd fd = remote::Connect(socketPath_);
    if (!fd) {
        return false;
    }
    // The request record is written as raw bytes, so both ends must share its layout.
    if (!remote::WriteAll(fd.get(), &request, sizeof(request))) {
        return false;
    }
    if (size > 0 && !remote::WriteAll(fd.get(), data, size)) {
        return false;
    }
    remote::Reply reply;
    // A short read or any status other than kDone counts as failure, and result is then left
    // untouched.
    if (!remote::ReadAll(fd.get(), &reply, sizeof(reply)) || reply.status != remote::Status::kDone) {
        return false;
    }
    if (result) {
        *result = static_cast<LRESULT>(reply.result);
    }
    return true;
}

}  // namespace win
