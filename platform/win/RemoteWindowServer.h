#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/UniqueFd.h"
#include "platform/win/WindowTypes.h"

namespace win {

namespace remote {
struct Request;
struct Reply;
}

// Lets a second copy of the program reach this copy's windows by class name
// (see RemoteWindow): one Unix-domain socket per class in the runtime folder,
// served by one thread. A request is answered for the live window of that
// class at that moment (FindWindow), so the socket may outlive the windows.
// Only this user's processes are heard, and only WM_CLOSE and
// WM_BRING_TO_FRONT (posted) and WM_COPYDATA (sent, handled on the UI thread)
// reach a window.
class RemoteWindowServer {
public:
    // folder: empty means GetRuntimeFolder(). A class whose socket another
    // running copy already serves is left to it.
    explicit RemoteWindowServer(const std::vector<std::wstring>& classNames, const std::string& folder = std::string());
    ~RemoteWindowServer();
    RemoteWindowServer(const RemoteWindowServer&) = delete;
    RemoteWindowServer& operator=(const RemoteWindowServer&) = delete;

    bool serves(const std::wstring& className) const;

private:
    struct Listener {
        std::wstring className;
        std::string path;
        UniqueFd fd;
    };

    void Listen(const std::wstring& className, const std::string& folder);
    void Serve();
    void Answer(int fd, const std::wstring& className);
    remote::Reply Handle(const remote::Request& request, const std::string& data, HWND hwnd);
    bool DeliverCopyData(HWND hwnd, const remote::Request& request, const std::string& data, LRESULT* result);

    std::vector<Listener> listeners_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace win
