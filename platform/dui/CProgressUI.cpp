/*
 * Keeps a value between min and max and turns it into the part of the control's rectangle to fill,
 * which the fore colour and the fore image both paint in place of the whole rectangle. Each setter
 * invalidates, so the next paint shows the change, and layout attributes reach the same setters
 * through SetAttribute.
 */
#include "platform/dui/CProgressUI.h"

#include <algorithm>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

void* CProgressUI::GetInterface(const CDuiString& name) {
    if (name == L"Progress") return this;
    return CLabelUI::GetInterface(name);
}

void CProgressUI::SetHorizontal(bool horizontal) {
    horizontal_ = horizontal;
    Invalidate();
}

void CProgressUI::SetMinValue(int value) {
    min_ = value;
    Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
    max_ = value;
    Invalidate();
}

void CProgressUI::SetValue(int value) {
    // Clamped to the range whichever way round min and max were set, so std::clamp never gets its
    // bounds reversed; changing min or max afterwards does not re-clamp the stored value.
    value_ = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    Invalidate();
}

CDuiRect CProgressUI::GetFilledRect() const {
    CDuiRect rc = rcItem_;
    // An empty or inverted range fills nothing, a zero-width rectangle at the left edge, which
    // also keeps the division below from dividing by zero.
    if (max_ <= min_) return CDuiRect(rc.left, rc.top, rc.left, rc.bottom);
    // With min 0, max 200 and value 50 the fraction is 0.25, so a horizontal bar 120 wide fills
    // its left 30 pixels; the cast truncates.
    const double fraction = static_cast<double>(value_ - min_) / (max_ - min_);
    if (horizontal_) {
        rc.right = rc.left + static_cast<int>(rc.GetWidth() * fraction);
    } else {
        // Vertical bars grow upward from the bottom edge.
        rc.top = rc.bottom - static_cast<int>(rc.GetHeight() * fraction);
    }
    return rc;
}

void CProgressUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"hor" || name == L"horizontal") {
        SetHorizontal(ParseBool(value));
    } else if (name == L"min") {
        SetMinValue(ParseInt(value));
    } else if (name == L"max") {
        SetMaxValue(ParseInt(value));
    } else if (name == L"value") {
        SetValue(ParseInt(value));
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CProgressUI::PaintForeColor(cairo_t* cr) {
    CRenderEngine::DrawColor(cr, GetFilledRect(), GetAdjustColor(foreColor_));
}

void CProgressUI::PaintForeImage(cairo_t* cr) {
    if (foreImage_.empty()) return;
    CRenderEngine::DrawImageString(cr, manager_, GetFilledRect(), foreImage_);
}

}  // namespace DuiLib
