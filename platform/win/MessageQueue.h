#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/HasWeakGuard.h"
#include "platform/win/Payload.h"
#include "platform/win/WindowTypes.h"

namespace win {

// The UI thread's windows and their message queue. Any thread may post to a
// window, ask whether it is still a window, or post a task; everything else
// (creating and destroying windows, timers, dispatch) belongs to the UI
// thread, the thread that made the queue. The loop that drains it is
// MessageLoop; the free functions of Window.h reach the current queue.
class MessageQueue {
public:
    explicit MessageQueue(Clock& clock);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // The queue the free functions of Window.h use; null when no loop exists.
    static std::shared_ptr<MessageQueue> Current();
    static void SetCurrent(std::shared_ptr<MessageQueue> queue);

    // The payload of the message being dispatched on this thread, if any.
    static Payload* DispatchedPayload();

    bool RegisterClass(const std::wstring& className, WNDPROC proc);
    HWND CreateWindow(const std::wstring& className, HWND parent, WNDPROC proc);
    bool DestroyWindow(HWND hwnd);
    bool IsWindow(HWND hwnd) const;
    WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
    HWND FindWindow(const std::wstring& className) const;
    std::wstring GetClassName(HWND hwnd) const;

    bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Payload payload);
    bool PostTask(HWND hwnd, const WeakGuard* guard, std::function<void()> task);
    LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void PostQuit(int exitCode);

    // Dispatches the messages that were waiting when called (messages sent
    // from other threads first), then the timers that are due, each once.
    // Stops early when the quit message is taken or stop() turns true.
    int DispatchPending(const std::function<bool()>& stop);

    bool HasPendingMessages() const;
    // Time until the earliest timer is due: zero when one is due, negative
    // when there is none.
    Clock::Duration TimeToNextTimer() const;
    // Blocks until a message arrives, Wake is called or the next timer is due.
    void WaitForWork();
    void Wake();

    // Called with the queue's lock held whenever something is posted from any
    // thread; an outer event loop (GLib) uses it to wake up.
    void SetWakeHook(std::function<void()> hook);

    bool quitReceived() const;
    int quitCode() const;
    void ClearQuit();

    // Drops every window, timer and waiting message (their payloads are freed)
    // and refuses all further posts. Called when the loop ends for good.
    void Close();

    bool IsUiThread() const { return std::this_thread::get_id() == uiThread_; }

private:
    struct Window {
        HWND hwnd;
        std::wstring className;
        bool messageOnly = false;
        bool destroying = false;
        std::shared_ptr<const WNDPROC> proc;
    };

    // What a thread waits on after sending to the UI thread from outside it.
    struct SentReply {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        LRESULT result = 0;
        void Finish(LRESULT value);
    };

    enum class EntryKind { kMessage, kTask, kQuit };

    struct Entry {
        EntryKind kind = EntryKind::kMessage;
        HWND hwnd;
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        Payload payload;
        std::function<void()> task;
        bool guarded = false;
        WeakGuard guard;
        std::shared_ptr<SentReply> reply;  // set for a message sent from another thread
        ~Entry();
        Entry() = default;
        Entry(Entry&&) = default;
        Entry& operator=(Entry&&) = default;
    };

    struct Timer {
        Clock::Duration interval;
        Clock::TimePoint due;
    };

    using TimerKey = std::pair<std::uint64_t, UINT_PTR>;

    std::shared_ptr<Window> FindLocked(HWND hwnd) const;
    bool PushLocked(Entry& entry, std::unique_lock<std::mutex>& lock);
    bool PopEntry(Entry* entry);
    void Dispatch(Entry& entry);
    LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Payload* payload);
    int DispatchDueTimers(const std::function<bool()>& stop);
    void PurgeWindowLocked(std::uint64_t id, std::vector<Entry>* dropped);

    Clock& clock_;
    const std::thread::id uiThread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool closed_ = false;
    bool quitReceived_ = false;
    int quitCode_ = 0;
    std::function<void()> wakeHook_;
    std::map<std::wstring, WNDPROC> classes_;
    std::map<std::uint64_t, std::shared_ptr<Window>> windows_;
    std::deque<Entry> sent_;
    std::deque<Entry> posted_;
    std::map<TimerKey, Timer> timers_;
};

}  // namespace win
