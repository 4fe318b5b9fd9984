#pragma once

#include <cstdint>

// The Win32 window styles the program's top-level windows are made with.
namespace winstyle {
constexpr uint32_t kPopup = 0x80000000;
constexpr uint32_t kVisible = 0x10000000;
constexpr uint32_t kBorder = 0x00800000;
constexpr uint32_t kSysMenu = 0x00080000;
constexpr uint32_t kMinimizeBox = 0x00020000;
constexpr uint32_t kOverlappedWindow = 0x00CF0000;
constexpr uint32_t kExTopmost = 0x00000008;
constexpr uint32_t kExAcceptFiles = 0x00000010;
constexpr uint32_t kExToolWindow = 0x00000080;
}  // namespace winstyle

// How the window registry wants a top-level window made: without a parent,
// titled with the string-table text of titleId (no title when empty), with
// these styles, centred on the screen unless the window places itself, and
// shown with the focus.
struct WindowCreateOptions {
    const wchar_t* titleId;
    uint32_t style;
    uint32_t exStyle;
    bool centred;
};
