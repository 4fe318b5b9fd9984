#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The plain value types shared by every part of the window toolkit.
namespace DuiLib {

class CControlUI;

using CDuiString = std::wstring;

struct CDuiPoint {
    int x = 0;
    int y = 0;
};

struct CDuiSize {
    int cx = 0;
    int cy = 0;
};

struct CDuiRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    CDuiRect() = default;
    CDuiRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    int GetWidth() const { return right - left; }
    int GetHeight() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(const CDuiPoint& pt) const {
        return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
    }
    // Moves the edges inwards by the four amounts of `inset`.
    void Deflate(const CDuiRect& inset) {
        left += inset.left;
        top += inset.top;
        right -= inset.right;
        bottom -= inset.bottom;
    }
    void Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    bool Intersects(const CDuiRect& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool operator==(const CDuiRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CDuiRect& o) const { return !(*this == o); }
};

// A notification from a control to whoever listens: the window, a panel, or a
// delegate bound to the control itself.
struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    uint64_t dwTimestamp = 0;
    CDuiPoint ptMouse;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Input and life-cycle events delivered to one control.
enum UIEventType {
    UIEVENT_MOUSEMOVE = 1,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_MOUSEHOVER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_DBLCLICK,
    UIEVENT_SCROLLWHEEL,
    UIEVENT_KEYDOWN,
    UIEVENT_KEYUP,
    UIEVENT_CHAR,
    UIEVENT_SETFOCUS,
    UIEVENT_KILLFOCUS,
    UIEVENT_TIMER,
    UIEVENT_SETCURSOR,
};

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    uint64_t dwTimestamp = 0;
    CDuiPoint ptMouse;
    wchar_t chKey = 0;
    uint32_t wKeyState = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Virtual key codes of the keys the controls react to.
enum : uint32_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_DELETE = 0x2E,
};

// The modifier keys held with a key or a click (TEventUI::wKeyState), as
// the host reads them off the desktop's own event.
enum : uint32_t {
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
};

// Control states, combined as bits.
enum : uint32_t {
    UISTATE_FOCUSED = 0x01,
    UISTATE_SELECTED = 0x02,
    UISTATE_DISABLED = 0x04,
    UISTATE_HOT = 0x08,
    UISTATE_PUSHED = 0x10,
    UISTATE_READONLY = 0x20,
    UISTATE_CAPTURED = 0x40,
};

// Text placement flags (the values of the Windows text-drawing flags, so
// callers that pass them keep their meaning).
enum : uint32_t {
    DT_LEFT = 0x0000,
    DT_TOP = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
    DT_END_ELLIPSIS = 0x8000,
};

// Flags of FindControl walks.
enum : uint32_t {
    UIFIND_ALL = 0x00,
    UIFIND_VISIBLE = 0x01,
    UIFIND_ENABLED = 0x02,
    UIFIND_HITTEST = 0x04,
    UIFIND_TOP_FIRST = 0x08,
    UIFIND_ME_FIRST = 0x80,
};

// Child alignment inside a layout.
enum class ChildAlign { kStart, kCenter, kEnd };

using FINDCONTROLPROC = std::function<CControlUI*(CControlUI*, void*)>;

// An event source a control exposes (OnNotify, OnInit, OnSize, ...): every
// handler sees the argument; a false return stops the ones after it. Most
// controls never get a handler, so the list is made with the first one.
class CEventSource {
public:
    using Handler = std::function<bool(void*)>;

    void operator+=(Handler handler) {
        if (!handlers_) handlers_ = std::make_unique<std::vector<Handler>>();
        handlers_->push_back(std::move(handler));
    }
    void Clear() { handlers_.reset(); }
    bool IsEmpty() const { return !handlers_ || handlers_->empty(); }
    bool operator()(void* param) const {
        if (IsEmpty()) return true;
        // Copied so a handler may add or clear handlers while it runs.
        const std::vector<Handler> handlers = *handlers_;
        for (const Handler& handler : handlers) {
            if (!handler(param)) return false;
        }
        return true;
    }

private:
    std::unique_ptr<std::vector<Handler>> handlers_;
};

}  // namespace DuiLib
