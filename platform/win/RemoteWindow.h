#pragma once

#include <optional>
#include <string>

#include "platform/win/WindowTypes.h"

namespace win {

namespace remote {
struct Request;
}

// A window of the running copy of the program, as a second copy sees it
// (FindWindow across processes). The running copy answers through its
// RemoteWindowServer; only WM_CLOSE, WM_BRING_TO_FRONT (posted) and
// WM_COPYDATA (sent) get through. Every call gives up after a few seconds
// when the running copy does not answer.
class RemoteWindow {
public:
    // The running copy's window of this class, or nothing when no copy runs
    // or it has no such window. folder: empty means GetRuntimeFolder().
    static std::optional<RemoteWindow> Find(const std::wstring& className, const std::string& folder = std::string());

    bool PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const;
    // Sends WM_COPYDATA with this data word and bytes and waits until the
    // window has handled it; result receives its procedure's answer.
    bool SendCopyData(ULONG_PTR dataId, const void* data, DWORD size, LRESULT* result = nullptr) const;
    // Restore if minimised, show and bring to the foreground.
    bool BringToFront() const;

private:
    explicit RemoteWindow(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    bool Ask(const remote::Request& request, const void* data, DWORD size, LRESULT* result) const;

    std::string socketPath_;
};

}  // namespace win
