#pragma once

#include <string>

#include "platform/dui/CLabelUI.h"

namespace DuiLib {
class CPaintManagerUI;
class CWindowWnd;
}  // namespace DuiLib

// The short notice the program's windows float at the top of their client
// area: an icon and a coloured text in a white pill that sizes itself to the
// text and hides itself after three seconds. The label is the window's
// "lblErr"; its timer is keyed by the label, so other timers of the window
// with the same id are left alone.
class ToastLabel {
public:
    static constexpr unsigned kTimerId = 0;
    static constexpr unsigned kShowMs = 3000;
    // How far below the top of the client area the toast floats, unscaled.
    static constexpr int kTopOffset = 20;

    ToastLabel() = default;
    // A window whose top row holds controls of its own passes a top below
    // that row, so that a long toast covers none of them.
    void Bind(DuiLib::CWindowWnd* window, DuiLib::CPaintManagerUI* manager, DuiLib::CLabelUI* label,
              int top = kTopOffset);

    // Shows the text (error look unless success), or hides the toast.
    void Show(bool show, const std::wstring& text, bool success);
    // True when the notification was this toast's timer, which it then
    // handles by hiding the toast.
    bool OnTimer(const DuiLib::TNotifyUI& msg);

    // The markup of a toast's text.
    static std::wstring MakeHtml(const std::wstring& text, bool success);

private:
    void Hide();
    int LineHeight();

    DuiLib::CWindowWnd* window_ = nullptr;
    DuiLib::CPaintManagerUI* manager_ = nullptr;
    DuiLib::CLabelUI* label_ = nullptr;
    int top_ = kTopOffset;
};
