/*
 * Paints a progress bar as a rounded shape filled from the left. SetProgress stores the fraction
 * and repaints, and PaintForeColor draws the filled part in the fore colour on top of the button's
 * rounded background.
 */
#include "ui/CMyRoundProgressUI.h"

#include <algorithm>

#include "ui/RoundShape.h"

namespace DuiLib {

void* CMyRoundProgressUI::GetInterface(const CDuiString& name) {
    if (name == L"MyRoundProgress") return this;
    return CMyRoundButtonUI::GetInterface(name);
}

void CMyRoundProgressUI::SetProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    Invalidate();
}

void CMyRoundProgressUI::PaintForeColor(cairo_t* cr) {
    // A zero or negative fraction draws nothing.
    if (progress_ <= 0) return;
    // A total that was reported too small must not paint over the neighbours.
    const double fraction = std::min(progress_, 1.0);
    CDuiRect filled = rcItem_;
    // At a width of 200, 0.333 fills 66 pixels because the cast drops the fraction of 66.6; 1.7 is
    // held to the full 200.
    filled.right = filled.left + static_cast<int>((rcItem_.right - rcItem_.left) * fraction);
    PaintRoundShape(cr, *this, filled, round_.cx, GetBorderSize(), GetForeColor(), GetForeColor());
}

}  // namespace DuiLib
