#pragma once

#include <cstdint>
#include <functional>

#include "platform/win/WindowHandle.h"

// The vocabulary of window messages as the program's windows speak it: handles,
// message ids, the two message parameters and the window procedure.
namespace win {

using HWND = WindowHandle;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;

// A window procedure. Windows made by the toolkit hook their own object in
// here (a lambda capturing it); plain message windows use a free function.
using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Parent of a message-only window: it receives messages but is never shown,
// and FindWindow does not find it.
inline constexpr HWND HWND_MESSAGE = WindowHandle::FromValue(~std::uint64_t{0} - 2);

// System message ids the program relies on; their numbers are the ones the
// other copy of the program and the toolkit expect.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Asks a window of this program to restore itself if minimised, show itself
// and come to the foreground. A second copy of the program sends it to the
// running copy's window, where a Windows build would have called ShowWindow
// and SetForegroundWindow on the foreign window directly.
inline constexpr UINT WM_BRING_TO_FRONT = WM_APP + 1;

// Win32 never fires a timer more often than this.
inline constexpr UINT USER_TIMER_MINIMUM = 10;

// The record that WM_COPYDATA carries in its lParam. It is only valid while
// the receiving window procedure runs.
struct COPYDATASTRUCT {
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    const void* lpData = nullptr;
};

}  // namespace win
