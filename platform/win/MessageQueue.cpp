/*
 * Keeps the UI thread's windows, timers and waiting messages behind one mutex, and releases that
 * lock before any window procedure, task or payload destructor runs. Windows live in a map keyed
 * by handle values that are never reused; messages sent from other threads wait in sent_ and all
 * other entries in posted_. Posting pushes an entry, calls the wake hook and signals the condition
 * variable that WaitForWork sleeps on. DispatchPending pops only the entries that were waiting on
 * entry, sent_ first, then fires due timers. Entries that are never dispatched still free their
 * payload and release a blocked sender when they are destroyed.
 */
#include "platform/win/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace win {
namespace {

// Guards g_current only; Current hands back a shared_ptr by value, so a caller on any thread keeps
// the queue alive even if SetCurrent replaces it meanwhile.
std::mutex g_currentMutex;
std::shared_ptr<MessageQueue> g_current;

// Handles are never reused, across queues too, so a stale handle stays dead.
std::atomic<std::uint64_t> g_nextHandle{1};

// Null outside a dispatch, and also during calls that carry no payload: sends made on the UI
// thread, WM_CREATE, WM_DESTROY and WM_TIMER.
thread_local Payload* t_dispatchedPayload = nullptr;

// Makes the payload of the message being dispatched reachable through
// TakePayload for the length of one window procedure call, nested calls
// included.
class ScopedDispatchedPayload {
public:
    // Saves the outer value so that a procedure which dispatches again (a nested loop) gets its
    // own payload back when the inner call returns.
    explicit ScopedDispatchedPayload(Payload* payload) : saved_(t_dispatchedPayload) {
        t_dispatchedPayload = payload;
    }
    ~ScopedDispatchedPayload() { t_dispatchedPayload = saved_; }
    ScopedDispatchedPayload(const ScopedDispatchedPayload&) = delete;
    ScopedDispatchedPayload& operator=(const ScopedDispatchedPayload&) = delete;

private:
    Payload* saved_;
};

}  // namespace

// Only the first call counts: after Dispatch finishes with the real result, the entry's destructor
// calls Finish(0), and that second call is ignored.
void MessageQueue::SentReply::Finish(LRESULT value) {
    std::lock_guard<std::mutex> lock(mutex);
    if (finished) {
        return;
    }
    finished = true;
    result = value;
    done.notify_all();
}

// reply is set only by Send from another thread; a moved-from Entry holds an empty shared_ptr, so
// the shells left behind in the deques finish nothing.
MessageQueue::Entry::~Entry() {
    // A message sent from another thread that is never dispatched still
    // releases its sender, with the result of a message nobody handled.
    if (reply) {
        reply->Finish(0);
    }
}

// The constructing thread becomes the UI thread that IsUiThread compares against.
MessageQueue::MessageQueue(Clock& clock) : clock_(clock), uiThread_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() {
    Close();
}

std::shared_ptr<MessageQueue> MessageQueue::Current() {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    return g_current;
}

void MessageQueue::SetCurrent(std::shared_ptr<MessageQueue> queue) {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    g_current = std::move(queue);
}

Payload* MessageQueue::DispatchedPayload() {
    return t_dispatchedPayload;
}

// emplace keeps the first registration, so registering a name twice returns false and leaves the
// earlier procedure in place.
bool MessageQueue::RegisterClass(const std::wstring& className, WNDPROC proc) {
    if (className.empty() || !proc) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return classes_.emplace(className, std::move(proc)).second;
}

// A non-null proc overrides the class lookup. The handle is drawn before the lock, so a creation
// that fails (queue closed, class unknown) still uses up a handle value.
HWND MessageQueue::CreateWindow(const std::wstring& className, HWND parent, WNDPROC proc) {
    if (!IsUiThread()) {
        return nullptr;
    }
    auto window = std::make_shared<Window>();
    window->hwnd = WindowHandle::FromValue(g_nextHandle++);
    window->className = className;
    window->messageOnly = parent == HWND_MESSAGE;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return nullptr;
        }
        if (!proc) {
            auto found = classes_.find(className);
            if (found == classes_.end()) {
                return nullptr;
            }
            proc = found->second;
        }
        window->proc = std::make_shared<const WNDPROC>(std::move(proc));
        // The window is in the map before WM_CREATE, so its procedure can already post to, query
        // or set timers on its own handle.
        windows_.emplace(window->hwnd.value(), window);
    }
    // As on Windows, a window procedure that answers WM_CREATE with -1
    // refuses to be made.
    if (CallProc(window->hwnd, WM_CREATE, 0, 0, nullptr) == -1) {
        // This sends WM_DESTROY and WM_NCDESTROY too, and purges anything the procedure queued
        // during WM_CREATE.
        DestroyWindow(window->hwnd);
        return nullptr;
    }
    return window->hwnd;
}

// The destroying flag makes a second DestroyWindow on the same handle, such as one made from its
// own WM_DESTROY handler, return false. The window stays in the map during both calls, so CallProc
// still reaches it.
bool MessageQueue::DestroyWindow(HWND hwnd) {
    if (!IsUiThread()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto window = FindLocked(hwnd);
        if (!window || window->destroying) {
            return false;
        }
        window->destroying = true;
    }
    CallProc(hwnd, WM_DESTROY, 0, 0, nullptr);
    CallProc(hwnd, WM_NCDESTROY, 0, 0, nullptr);
    // Freed after the lock is released: a payload's destructor may post.
    std::vector<Entry> dropped;
    {
        // dropped is destroyed when the function returns, after this lock is released.
        std::lock_guard<std::mutex> lock(mutex_);
        PurgeWindowLocked(hwnd.value(), &dropped);
    }
    return true;
}

// Caller holds mutex_. Removes the window, every timer keyed to its handle and its queued entries.
void MessageQueue::PurgeWindowLocked(std::uint64_t id, std::vector<Entry>* dropped) {
    windows_.erase(id);
    for (auto it = timers_.begin(); it != timers_.end();) {
        it = it->first.first == id ? timers_.erase(it) : std::next(it);
    }
    // Messages still waiting for the window can never be delivered; dropping
    // them now frees their payloads at once rather than at the next pump.
    for (std::deque<Entry>* queue : {&sent_, &posted_}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->hwnd.value() != id) {
                ++it;
                continue;
            }
            // A sender blocked on this window is released with 0 when the entry is destroyed in
            // dropped.
            dropped->push_back(std::move(*it));
            it = queue->erase(it);
        }
    }
}

bool MessageQueue::IsWindow(HWND hwnd) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return FindLocked(hwnd) != nullptr;
}

// A null proc is refused. The previous procedure is returned so the caller can forward to it. A
// fresh shared object is installed rather than overwriting the old one, so a call already running
// keeps its own copy.
WNDPROC MessageQueue::SetWindowProc(HWND hwnd, WNDPROC proc) {
    if (!proc) {
        return {};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto window = FindLocked(hwnd);
    if (!window) {
        return {};
    }
    WNDPROC previous = *window->proc;
    window->proc = std::make_shared<const WNDPROC>(std::move(proc));
    return previous;
}

// The map is ordered by handle value and handles only grow, so among live matches the earliest
// created wins.
HWND MessageQueue::FindWindow(const std::wstring& className) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, window] : windows_) {
        if (!window->messageOnly && !window->destroying && window->className == className) {
            return window->hwnd;
        }
    }
    return nullptr;
}

std::wstring MessageQueue::GetClassName(HWND hwnd) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto window = FindLocked(hwnd);
    return window ? window->className : std::wstring();
}

// Caller must hold mutex_; a handle that is unknown or already purged gives null.
std::shared_ptr<MessageQueue::Window> MessageQueue::FindLocked(HWND hwnd) const {
    auto found = windows_.find(hwnd.value());
    return found == windows_.end() ? nullptr : found->second;
}

// The payload is moved in before the checks, so when the window is gone or the queue is closed,
// the entry's destruction frees it at once.
bool MessageQueue::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Payload payload) {
    Entry entry;
    entry.hwnd = hwnd;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.payload = std::move(payload);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!FindLocked(hwnd)) {
        return false;
    }
    return PushLocked(entry, lock);
}

// A null hwnd posts a task tied to no window. The guard is copied and checked only at dispatch, so
// a task whose owner died is skipped, not refused.
bool MessageQueue::PostTask(HWND hwnd, const WeakGuard* guard, std::function<void()> task) {
    if (!task) {
        return false;
    }
    Entry entry;
    entry.kind = EntryKind::kTask;
    entry.hwnd = hwnd;
    entry.task = std::move(task);
    if (guard) {
        entry.guarded = true;
        entry.guard = *guard;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (hwnd && !FindLocked(hwnd)) {
        return false;
    }
    return PushLocked(entry, lock);
}

// Not addressed to a window, so no handle check; the exit code rides in wParam and Dispatch casts
// it back.
void MessageQueue::PostQuit(int exitCode) {
    Entry entry;
    entry.kind = EntryKind::kQuit;
    entry.wParam = static_cast<WPARAM>(exitCode);
    std::unique_lock<std::mutex> lock(mutex_);
    PushLocked(entry, lock);
}

// The caller's lock must hold mutex_. It is released before notify_all, so the woken thread does
// not wake only to block on the mutex.
bool MessageQueue::PushLocked(Entry& entry, std::unique_lock<std::mutex>& lock) {
    if (closed_) {
        return false;
    }
    if (entry.reply) {
        sent_.push_back(std::move(entry));
    } else {
        posted_.push_back(std::move(entry));
    }
    if (wakeHook_) {
        wakeHook_();
    }
    lock.unlock();
    wake_.notify_all();
    return true;
}

// On the UI thread the procedure runs at once, ahead of anything already queued. From another
// thread it returns 0 when the window is gone or the queue is closed. The reply is shared between
// the entry and this thread, so it outlives whichever finishes first.
LRESULT MessageQueue::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsUiThread()) {
        return CallProc(hwnd, message, wParam, lParam, nullptr);
    }
    // From another thread the call waits until the UI thread has handled it;
    // lParam may point into the sender's stack, which stays valid meanwhile.
    auto reply = std::make_shared<SentReply>();
    Entry entry;
    entry.hwnd = hwnd;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.reply = reply;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!FindLocked(hwnd) || !PushLocked(entry, lock)) {
            return 0;
        }
    }
    // Waits on the reply's own mutex, so the UI thread can keep using mutex_ while this thread
    // blocks.
    std::unique_lock<std::mutex> lock(reply->mutex);
    reply->done.wait(lock, [&reply] { return reply->finished; });
    return reply->result;
}

// Returns 0 on failure, otherwise the id; an id of 0 is reported as 1 so the result stays
// non-zero.
UINT_PTR MessageQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    if (!IsUiThread()) {
        return 0;
    }
    Timer timer;
    // An elapse below USER_TIMER_MINIMUM, 0 included, is raised to it. The due time is computed
    // before the lock is taken.
    timer.interval = std::chrono::milliseconds(std::max(elapseMs, USER_TIMER_MINIMUM));
    timer.due = clock_.Now() + timer.interval;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!FindLocked(hwnd)) {
        return 0;
    }
    // Setting a timer that exists restarts it with the new interval.
    timers_[TimerKey(hwnd.value(), id)] = timer;
    // Lets an outer loop, which only learns of new work through the hook, recompute how long it
    // may sleep.
    if (wakeHook_) {
        wakeHook_();
    }
    return id == 0 ? 1 : id;
}

// Has no UI-thread check; it returns true only when a timer with that window and id existed.
bool MessageQueue::KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.erase(TimerKey(hwnd.value(), id)) > 0;
}

// Example: three entries are waiting and a handler posts two more, so three are dispatched here
// and the other two on the next call. Clearing woken_ consumes any Wake made before this call.
int MessageQueue::DispatchPending(const std::function<bool()>& stop) {
    if (!IsUiThread()) {
        return 0;
    }
    size_t budget = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        budget = sent_.size() + posted_.size();
        woken_ = false;
    }
    // Only what was waiting on entry: a handler that posts to itself must not
    // keep this call from returning to the loop and the timers.
    int dispatched = 0;
    while (budget-- > 0) {
        // Destroyed at the end of each turn, outside the lock: that frees a
        // payload the receiver left and releases a waiting sender.
        Entry entry;
        // The queues can hold fewer entries than the budget, for instance after a handler
        // destroyed a window and its entries were purged.
        if (!PopEntry(&entry)) {
            break;
        }
        Dispatch(entry);
        ++dispatched;
        // Taking the quit entry returns before the timers run, so nothing queued after it is
        // handled in this call.
        if (entry.kind == EntryKind::kQuit || (stop && stop())) {
            return dispatched;
        }
    }
    return dispatched + DispatchDueTimers(stop);
}

bool MessageQueue::PopEntry(Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Messages sent from other threads go ahead of posted ones, so a blocked sender is released as
    // early as possible.
    std::deque<Entry>& from = sent_.empty() ? posted_ : sent_;
    if (from.empty()) {
        return false;
    }
    *entry = std::move(from.front());
    from.pop_front();
    return true;
}

void MessageQueue::Dispatch(Entry& entry) {
    switch (entry.kind) {
    // Only records the quit; the loop decides what to do by reading quitReceived.
    case EntryKind::kQuit: {
        std::lock_guard<std::mutex> lock(mutex_);
        quitReceived_ = true;
        quitCode_ = static_cast<int>(entry.wParam);
        return;
    }
    case EntryKind::kTask:
        // A task bound to a window that has since been destroyed is dropped silently.
        if (entry.hwnd && !IsWindow(entry.hwnd)) {
            return;
        }
        if (entry.guarded && !entry.guard.alive()) {
            return;
        }
        entry.task();
        return;
    case EntryKind::kMessage: {
        // The receiver may Take the payload during the call; otherwise it is freed when the entry
        // is destroyed.
        LRESULT result = CallProc(entry.hwnd, entry.message, entry.wParam, entry.lParam, &entry.payload);
        if (entry.reply) {
            entry.reply->Finish(result);
        }
        return;
    }
    }
}

// An unknown handle gives 0, the same result as an unhandled message.
LRESULT MessageQueue::CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Payload* payload) {
    std::shared_ptr<const WNDPROC> proc;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto window = FindLocked(hwnd);
        if (!window) {
            return 0;
        }
        // Held for the call, so a procedure that replaces itself or destroys
        // its own window keeps running on a live object.
        proc = window->proc;
    }
    ScopedDispatchedPayload scope(payload);
    return (*proc)(hwnd, message, wParam, lParam);
}

// now is read once. Every due timer is rescheduled before any handler runs, so a handler that
// calls SetTimer overrides that schedule. Example: interval 100 ms, due at 1000, now 1350, so it
// fires once and is next due at 1450.
int MessageQueue::DispatchDueTimers(const std::function<bool()>& stop) {
    const Clock::TimePoint now = clock_.Now();
    std::vector<TimerKey> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [key, timer] : timers_) {
            if (timer.due <= now) {
                due.push_back(key);
                // A timer that fell behind fires once, as WM_TIMER does.
                timer.due = now + timer.interval;
            }
        }
    }
    int dispatched = 0;
    for (const TimerKey& key : due) {
        {
            // An earlier timer's handler may have killed this one.
            std::lock_guard<std::mutex> lock(mutex_);
            // This also skips timers purged because their window was destroyed by an earlier
            // handler.
            if (timers_.count(key) == 0) {
                continue;
            }
        }
        // As with WM_TIMER on Windows, wParam carries the timer id and lParam is 0.
        CallProc(WindowHandle::FromValue(key.first), WM_TIMER, key.second, 0, nullptr);
        ++dispatched;
        if (stop && stop()) {
            break;
        }
    }
    return dispatched;
}

bool MessageQueue::HasPendingMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !sent_.empty() || !posted_.empty();
}

// Scans every timer; -1 means no timer exists and WaitForWork then sleeps without a timeout.
Clock::Duration MessageQueue::TimeToNextTimer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timers_.empty()) {
        return Clock::Duration(-1);
    }
    Clock::TimePoint earliest = Clock::TimePoint::max();
    for (const auto& [key, timer] : timers_) {
        earliest = std::min(earliest, timer.due);
    }
    // An overdue timer gives zero, never a negative value that would read as no timer.
    return std::max(Clock::Duration::zero(), earliest - clock_.Now());
}

// TimeToNextTimer takes mutex_ itself, so it is called before this lock is taken.
void MessageQueue::WaitForWork() {
    const Clock::Duration untilTimer = TimeToNextTimer();
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return woken_ || closed_ || !sent_.empty() || !posted_.empty(); };
    if (untilTimer < Clock::Duration::zero()) {
        wake_.wait(lock, ready);
    } else {
        // When the timeout expires, the wait returns even though ready is false, which lets the
        // caller fire the timer.
        wake_.wait_for(lock, untilTimer, ready);
    }
    woken_ = false;
}

// Used to end a WaitForWork that has no message to report; the flag stays set until the waiter or
// DispatchPending clears it.
void MessageQueue::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        if (wakeHook_) {
            wakeHook_();
        }
    }
    wake_.notify_all();
}

void MessageQueue::SetWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    wakeHook_ = std::move(hook);
}

bool MessageQueue::quitReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return quitReceived_;
}

int MessageQueue::quitCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return quitCode_;
}

// Clears only the flag; quitCode keeps the last code.
void MessageQueue::ClearQuit() {
    std::lock_guard<std::mutex> lock(mutex_);
    quitReceived_ = false;
}

// Windows get no WM_DESTROY here. Everything is swapped into locals that are destroyed on return,
// after the lock is released; closed_ makes PushLocked refuse every later post.
void MessageQueue::Close() {
    std::deque<Entry> sent;
    std::deque<Entry> posted;
    std::map<std::uint64_t, std::shared_ptr<Window>> windows;
    std::map<std::wstring, WNDPROC> classes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        wakeHook_ = nullptr;
        sent.swap(sent_);
        posted.swap(posted_);
        windows.swap(windows_);
        timers_.clear();
        classes.swap(classes_);
    }
    wake_.notify_all();
    // The dropped entries free their payloads and release waiting senders
    // here, outside the lock, since a payload's destructor may post again.
}

}  // namespace win
