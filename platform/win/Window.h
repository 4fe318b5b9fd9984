#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win/HasWeakGuard.h"
#include "platform/win/Payload.h"
#include "platform/win/WindowTypes.h"

// The window functions the program calls, shaped after their Win32 namesakes.
// They act on the current MessageLoop's queue; with no loop they fail the way
// a call on a dead window does.
//
// Threads: PostMessage, PostTask, PostQuitMessage, IsWindow and FindWindow
// work from any thread. SendMessage from another thread waits until the UI
// thread has handled the message. The rest belongs to the UI thread and fails
// elsewhere.
namespace win {

// A window class: the procedure of every window made with that class name.
// False when the name is taken (or empty).
bool RegisterClass(const std::wstring& className, WNDPROC proc);

// Makes a window of a registered class, or with its own procedure when proc
// is given (the toolkit hooks each of its window objects in that way). With
// parent HWND_MESSAGE it is a message-only window. The procedure receives
// WM_CREATE first; -1 from it refuses the window. Null on failure.
HWND CreateWindow(const std::wstring& className, HWND parent = nullptr, WNDPROC proc = {});

// Sends WM_DESTROY, then WM_NCDESTROY; afterwards the handle is dead, its
// timers are gone and the messages still waiting for it are freed.
bool DestroyWindow(HWND hwnd);

bool IsWindow(HWND hwnd);

// Replaces the window's procedure and returns the one it had (empty when the
// handle is dead), so a hook can hand messages on to it.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);

// The first live window of the class in this process, message-only windows
// left out. (A second copy of the program finds the running copy's windows
// through RemoteWindow.)
HWND FindWindow(const std::wstring& className);
std::wstring GetClassName(HWND hwnd);

// What a procedure hands on for messages it does not handle: WM_CLOSE
// destroys the window, everything else gives 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Queues a message for the window. False when the handle is not a live
// window (or no loop runs); the payload is then freed at once. A payload that
// is still queued when its window is destroyed is freed then. The receiver
// takes it with TakePayload.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Payload payload = Payload());

// The payload of the message now being handled by this thread's window
// procedure, owned by the caller from here on; null when the message carries
// none of type T. What a procedure does not take is freed after it returns.
template <class T>
std::unique_ptr<T> TakePayload();

// Calls the window procedure and returns its result; 0 for a dead window.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs task on the UI thread unless, by then, the window is gone.
bool PostTask(HWND hwnd, std::function<void()> task);
// Runs task on the UI thread unless, by then, the guarded object is gone.
bool PostTask(const WeakGuard& guard, std::function<void()> task);
bool PostTask(const HasWeakGuard& object, std::function<void()> task);

// WM_TIMER with wParam = id every elapseMs (at least USER_TIMER_MINIMUM)
// until killed or the window is destroyed. Setting an existing id restarts
// it. Returns a non-zero value on success, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
bool KillTimer(HWND hwnd, UINT_PTR id);

// Ends the message loop (nested loops included) once the messages posted
// before it have been handled; MessageLoop::Run returns exitCode.
void PostQuitMessage(int exitCode);

// -- implementation --

Payload* DispatchedPayload();

template <class T>
std::unique_ptr<T> TakePayload() {
    Payload* payload = DispatchedPayload();
    return payload ? payload->Take<T>() : nullptr;
}

}  // namespace win
