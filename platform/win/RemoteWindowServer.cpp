/*
 * Serves the per-class sockets through which a second copy reaches this copy's windows. The
 * constructor binds a listener for each class that no live copy already answers, then starts one
 * thread that polls the listeners and a wake-up pipe. Each accepted connection from the same user
 * is read, answered and closed in turn on that thread. Posts go straight to the window, while
 * WM_COPYDATA becomes a task for the UI thread whose answer the server thread waits for. The
 * destructor sets stopping_, wakes the poll through the pipe, joins the thread and removes the
 * socket files.
 */
#include "platform/win/RemoteWindowServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/win/RemoteWindowProtocol.h"
#include "platform/win/RuntimeFolder.h"
#include "platform/win/Window.h"

namespace win {
namespace {

// The UI thread's answer to a WM_COPYDATA that the server thread waits for.
// A task that is dropped unrun (its window went first) still answers, with 0.
class CopyDataAnswer {
public:
    // Only the first call counts, so the task's own answer and the drop guard's later Finish(0,
    // false) never overwrite each other.
    void Finish(LRESULT value, bool delivered) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!finished_) {
            finished_ = true;
            delivered_ = delivered;
            result_ = value;
            done_.notify_all();
        }
    }

    // False when the window never got it, nothing came within the time-out,
    // or the server is stopping.
    bool Wait(const std::atomic<bool>& stopping, LRESULT* result) {
        // The deadline is fixed once, so the 50 ms slices never stretch the total wait beyond
        // kTimeoutMs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(remote::kTimeoutMs);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!finished_ && !stopping && std::chrono::steady_clock::now() < deadline) {
            // Short slices, so a stopping server is never held up for long.
            done_.wait_for(lock, std::chrono::milliseconds(50));
        }
        *result = result_;
        return finished_ && delivered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool delivered_ = false;
    LRESULT result_ = 0;
};

// Held by the posted task; when the task has run or is destroyed unrun, the last owner goes and
// marks the answer undelivered, which does nothing if the task already answered.
class FinishOnDrop {
public:
    explicit FinishOnDrop(std::shared_ptr<CopyDataAnswer> answer) : answer_(std::move(answer)) {}
    ~FinishOnDrop() { answer_->Finish(0, false); }
    FinishOnDrop(const FinishOnDrop&) = delete;
    FinishOnDrop& operator=(const FinishOnDrop&) = delete;

private:
    std::shared_ptr<CopyDataAnswer> answer_;
};

// SO_PEERCRED reports the peer's credentials; a peer of another user id, or one whose credentials
// cannot be read, is closed unanswered.
bool FromSameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

UniqueFd BindListener(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return fd;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The socket file is narrowed to the owner before listen starts taking connections; a backlog
    // of 8 queues clients while the thread serves one at a time.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 8) != 0) {
        return UniqueFd();
    }
    return fd;
}

}  // namespace

RemoteWindowServer::RemoteWindowServer(const std::vector<std::wstring>& classNames, const std::string& folder) {
    const std::string base = folder.empty() ? GetRuntimeFolder() : folder;
    for (const std::wstring& className : classNames) {
        Listen(className, base);
    }
    int pipeFds[2];
    // Without a listener there is nothing to serve, and without the pipe the destructor could not
    // wake the thread, so no thread starts in either case.
    if (listeners_.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    wakeRead_.Reset(pipeFds[0]);
    wakeWrite_.Reset(pipeFds[1]);
    thread_ = std::thread(&RemoteWindowServer::Serve, this);
}

RemoteWindowServer::~RemoteWindowServer() {
    // Set before the wake byte so the thread, once out of poll, sees it and leaves its loop.
    stopping_ = true;
    if (wakeWrite_) {
        const char byte = 0;
        [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_.get(), &byte, 1);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Only paths this copy bound are listed, so a socket left to another running copy is never
    // removed.
    for (const Listener& listener : listeners_) {
        ::unlink(listener.path.c_str());
    }
}

bool RemoteWindowServer::serves(const std::wstring& className) const {
    for (const Listener& listener : listeners_) {
        if (listener.className == className) {
            return true;
        }
    }
    return false;
}

void RemoteWindowServer::Listen(const std::wstring& className, const std::string& folder) {
    const std::string path = remote::SocketPath(folder, className);
    // serves() skips a class name given twice, whose path is already bound.
    if (path.empty() || serves(className)) {
        return;
    }
    // A socket that answers belongs to another running copy; one that does
    // not is left over from a copy that ended without cleaning up.
    if (remote::Connect(path)) {
        return;
    }
    ::unlink(path.c_str());
    // The stale file was unlinked first because bind fails on a path that already exists.
    UniqueFd fd = BindListener(path);
    if (fd) {
        listeners_.push_back({className, path, std::move(fd)});
    }
}

void RemoteWindowServer::Serve() {
    // Slot 0 is the wake pipe and slot i + 1 is listener i, hence listeners_[i - 1] below.
    std::vector<pollfd> polled(listeners_.size() + 1);
    polled[0] = {wakeRead_.get(), POLLIN, 0};
    for (size_t i = 0; i < listeners_.size(); ++i) {
        polled[i + 1] = {listeners_[i].fd.get(), POLLIN, 0};
    }
    while (!stopping_) {
        // poll waits without limit; a failed poll, such as one cut short by EINTR, simply retries.
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            continue;
        }
        for (size_t i = 1; i < polled.size() && !stopping_; ++i) {
            if ((polled[i].revents & POLLIN) == 0) {
                continue;
            }
            // client closes when it leaves scope after Answer, so each connection carries one
            // request and its reply.
            UniqueFd client(::accept4(polled[i].fd, nullptr, nullptr, SOCK_CLOEXEC));
            if (client && FromSameUser(client.get())) {
                remote::SetTimeouts(client.get(), remote::kTimeoutMs);
                Answer(client.get(), listeners_[i - 1].className);
            }
        }
    }
}

void RemoteWindowServer::Answer(int fd, const std::wstring& className) {
    remote::Request request;
    // A bad magic, an oversized length or a short read drops the connection with no reply, so the
    // caller's read fails.
    if (!remote::ReadAll(fd, &request, sizeof(request)) || request.magic != remote::kMagic ||
        request.dataLength > remote::kMaxData) {
        return;
    }
    std::string data(request.dataLength, '\0');
    if (!data.empty() && !remote::ReadAll(fd, data.data(), data.size())) {
        return;
    }
    // The window is looked up per request, so the socket answers for whichever window of the class
    // exists now.
    const remote::Reply reply = Handle(request, data, FindWindow(className));
    remote::WriteAll(fd, &reply, sizeof(reply));
}

remote::Reply RemoteWindowServer::Handle(const remote::Request& request, const std::string& data, HWND hwnd) {
    remote::Reply reply;
    if (!hwnd) {
        reply.status = remote::Status::kNoWindow;
        return reply;
    }
    // Any other posted message, a kSend of anything but WM_COPYDATA, or an unknown op leaves the
    // reply at kRefused.
    const bool postable = request.message == WM_CLOSE || request.message == WM_BRING_TO_FRONT;
    switch (request.op) {
    case remote::Op::kFind:
        reply.status = remote::Status::kDone;
        break;
    case remote::Op::kPost:
        if (!postable) {
            break;
        }
        // A failed PostMessage is reported as kNoWindow, as for a window that has gone.
        reply.status = PostMessage(hwnd, request.message, static_cast<WPARAM>(request.wParam),
                                   static_cast<LPARAM>(request.lParam))
                           ? remote::Status::kDone
                           : remote::Status::kNoWindow;
        break;
    case remote::Op::kSend: {
        if (request.message != WM_COPYDATA) {
            break;
        }
        LRESULT result = 0;
        reply.status = DeliverCopyData(hwnd, request, data, &result) ? remote::Status::kDone : remote::Status::kNoWindow;
        reply.result = result;
        break;
    }
    }
    return reply;
}

// Handled on the UI thread like a sent message, while this thread waits; the
// record points into a copy that lives as long as the call.
bool RemoteWindowServer::DeliverCopyData(HWND hwnd, const remote::Request& request, const std::string& data,
                                         LRESULT* result) {
    // answer is shared with the task so it outlives whichever side finishes first, since the
    // server may time out before the task runs.
    auto answer = std::make_shared<CopyDataAnswer>();
    // After the reset below the task holds the guard's only reference, so the guard fires once the
    // task has run or has been destroyed unrun.
    auto dropGuard = std::make_shared<FinishOnDrop>(answer);
    const ULONG_PTR dataId = static_cast<ULONG_PTR>(request.dataId);
    const bool posted = PostTask(hwnd, [hwnd, answer, dropGuard, data, dataId] {
        // data is the task's own copy, so the record's pointer stays valid for the whole
        // synchronous SendMessage.
        COPYDATASTRUCT record{dataId, static_cast<DWORD>(data.size()), data.data()};
        answer->Finish(SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), true);
    });
    dropGuard.reset();
    // A failed post skips the wait and leaves *result as the caller set it.
    return posted && answer->Wait(stopping_, result);
}

}  // namespace win
