/*
 * Sizes, places and times the toast label. Show measures the marked-up text against the room the
 * window leaves and chooses whether to wrap. It then sets a fixed size and a centred position in
 * unscaled units, and starts a timer that OnTimer turns into Hide. Bind must come first.
 */
#include "ui/ToastLabel.h"

#include <algorithm>

#include "core/StringUtil.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/CWindowWnd.h"

using namespace DuiLib;

namespace {

constexpr int kMinHeight = 40;
constexpr int kSideRoom = 80;
constexpr int kBottomRoom = 20;

}  // namespace

void ToastLabel::Bind(CWindowWnd* window, CPaintManagerUI* manager, CLabelUI* label, int top) {
    window_ = window;
    manager_ = manager;
    label_ = label;
    top_ = top;
}

std::wstring ToastLabel::MakeHtml(const std::wstring& text, bool success) {
    return FormatWide(L"<i %s><x 2><c %s>%s</c></x></i>", success ? L"ic_ok.png" : L"ic_err.png",
                      success ? L"#49b625" : L"#ff4040", text.c_str());
}

int ToastLabel::LineHeight() {
    // Measured once: every window's toast uses the same font.
    static const int lineHeight = [this] {
        CTextLayout layout(manager_, L"test", label_->GetFont(), DT_CALCRECT, true, 0);
        return layout.Measure(CDuiRect(0, 0, 100, 50)).GetHeight();
    }();
    return lineHeight;
}

void ToastLabel::Hide() {
    label_->SetVisible(false);
    manager_->KillTimer(label_, kTimerId);
}

void ToastLabel::Show(bool show, const std::wstring& text, bool success) {
    if (label_ == nullptr) return;
    if (!show) {
        Hide();
        return;
    }
    const CDPI& dpi = *manager_->GetDPIObj();
    const CDuiRect insets = label_->GetTextPadding();
    const CDuiRect window = window_->GetWindowRect();
    // The width left for the text, in pixels: an 800-pixel window at 100 % with 10+10 padding
    // leaves 800-20-80 = 700.
    const int maxWidth = window.GetWidth() - dpi.Scale(insets.left + insets.right) - dpi.Scale(kSideRoom);
    const int maxHeight =
        window.GetHeight() - dpi.Scale(insets.top + insets.bottom) - dpi.Scale(kBottomRoom) - dpi.Scale(top_ - kTopOffset);

    const std::wstring html = MakeHtml(text, success);
    CTextLayout layout(manager_, html, label_->GetFont(), DT_CALCRECT | DT_WORDBREAK, true, 0);
    const CDuiRect measured = layout.Measure(CDuiRect(0, 0, std::max(1, maxWidth), 10000));
    // Wrapping is switched on only when the measured height exceeds one line, so a short text
    // stays on a single line.
    label_->SetAttribute(L"wordbreak", measured.GetHeight() > LineHeight() ? L"true" : L"false");

    // Fixed sizes are kept at 100 % and scaled by the toolkit.
    const int width = dpi.ScaleBack(measured.GetWidth()) + insets.left + insets.right;
    int height = std::max(kMinHeight, dpi.ScaleBack(measured.GetHeight()) + insets.top + insets.bottom);
    height = std::min(height, dpi.ScaleBack(maxHeight));
    label_->SetFixedWidth(width);
    label_->SetFixedHeight(height);
    // The toast is centred: an unscaled client width of 800 and a toast 300 wide put x at 250.
    label_->SetFixedXY(CDuiPoint{(dpi.ScaleBack(window.GetWidth()) - width) / 2, top_});

    label_->SetText(html);
    label_->SetVisible(true);
    // The timer is killed before it is set, so a second toast restarts the full three seconds.
    manager_->KillTimer(label_, kTimerId);
    manager_->SetTimer(label_, kTimerId, kShowMs);
}

bool ToastLabel::OnTimer(const TNotifyUI& msg) {
    if (label_ == nullptr || msg.pSender != label_ || msg.wParam != kTimerId) return false;
    Hide();
    return true;
}
