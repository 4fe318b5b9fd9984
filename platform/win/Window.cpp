/*
 * Maps the Win32-shaped window calls onto the MessageQueue of the current loop. Most functions
 * fetch MessageQueue::Current() and forward to it. When no queue exists they return that call's
 * failure value: false, a null handle, an empty procedure or string, or 0. Only DefWindowProc and
 * DispatchedPayload do without a queue, and the HasWeakGuard overload goes through the guard
 * overload.
 */
#include "platform/win/Window.h"

#include "platform/win/MessageQueue.h"

namespace win {

bool RegisterClass(const std::wstring& className, WNDPROC proc) {
    auto queue = MessageQueue::Current();
    // The procedure is moved into the queue, so the caller's copy is left empty.
    return queue && queue->RegisterClass(className, std::move(proc));
}

HWND CreateWindow(const std::wstring& className, HWND parent, WNDPROC proc) {
    auto queue = MessageQueue::Current();
    return queue ? queue->CreateWindow(className, parent, std::move(proc)) : nullptr;
}

bool DestroyWindow(HWND hwnd) {
    auto queue = MessageQueue::Current();
    return queue && queue->DestroyWindow(hwnd);
}

bool IsWindow(HWND hwnd) {
    auto queue = MessageQueue::Current();
    return queue && queue->IsWindow(hwnd);
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
    auto queue = MessageQueue::Current();
    // The returned procedure is the old one, so a hook can chain to it; an empty one also means no
    // queue.
    return queue ? queue->SetWindowProc(hwnd, std::move(proc)) : WNDPROC();
}

HWND FindWindow(const std::wstring& className) {
    auto queue = MessageQueue::Current();
    return queue ? queue->FindWindow(className) : nullptr;
}

std::wstring GetClassName(HWND hwnd) {
    auto queue = MessageQueue::Current();
    return queue ? queue->GetClassName(hwnd) : std::wstring();
}

// Only WM_CLOSE has a default action here, and that goes through DestroyWindow, so it also sends
// WM_DESTROY and WM_NCDESTROY. Every message gets 0, including WM_CREATE, which therefore never
// refuses the window.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) {
        DestroyWindow(hwnd);
    }
    return 0;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Payload payload) {
    auto queue = MessageQueue::Current();
    // If no queue exists, the payload is destroyed here when the by-value parameter goes out of
    // scope.
    return queue && queue->Post(hwnd, message, wParam, lParam, std::move(payload));
}

Payload* DispatchedPayload() {
    // A static call: it needs no current queue and reads what the dispatching thread is handling.
    return MessageQueue::DispatchedPayload();
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = MessageQueue::Current();
    return queue ? queue->Send(hwnd, message, wParam, lParam) : 0;
}

bool PostTask(HWND hwnd, std::function<void()> task) {
    auto queue = MessageQueue::Current();
    // A null hwnd is refused here because the queue reads a null window together with a null guard
    // as the guard-less case.
    return hwnd && queue && queue->PostTask(hwnd, nullptr, std::move(task));
}

bool PostTask(const WeakGuard& guard, std::function<void()> task) {
    auto queue = MessageQueue::Current();
    // Only the guard's address reaches the queue, with a null window, so the task is tied to the
    // guard and not to any window.
    return queue && queue->PostTask(nullptr, &guard, std::move(task));
}

bool PostTask(const HasWeakGuard& object, std::function<void()> task) {
    // Uses the object's own guard, so the task is dropped once that object is gone.
    return PostTask(object.weakGuard(), std::move(task));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    auto queue = MessageQueue::Current();
    return queue ? queue->SetTimer(hwnd, id, elapseMs) : 0;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    auto queue = MessageQueue::Current();
    return queue && queue->KillTimer(hwnd, id);
}

// Gives no result; with no queue the quit request is lost without notice.
void PostQuitMessage(int exitCode) {
    auto queue = MessageQueue::Current();
    if (queue) {
        queue->PostQuit(exitCode);
    }
}

}  // namespace win
