/*
 * Paints a combo as a rounded shape and swaps its arrow image when the list opens and closes.
 * SetAttribute keeps the corner size and both arrow images. OnDropDownChanged picks the current
 * arrow and repaints, and PaintBkImage draws that arrow in place of any background image.
 */
#include "ui/CMyRoundComboUI.h"

#include "ui/RoundShape.h"

namespace DuiLib {

void* CMyRoundComboUI::GetInterface(const CDuiString& name) {
    if (name == L"MyRoundCombo") return this;
    return CComboUI::GetInterface(name);
}

void CMyRoundComboUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"round") {
        ParseRoundValue(value, round_);
    } else if (name == L"arrow_up") {
        arrowUp_ = value;
    } else if (name == L"arrow_down") {
        arrowDown_ = value;
        // The closed arrow is also the starting one, so it shows before the list has ever been
        // opened.
        currentArrow_ = value;
    }
    CComboUI::SetAttribute(name, value);
}

void CMyRoundComboUI::PaintBkColor(cairo_t* cr) {
    PaintRoundShape(cr, *this, rcItem_, round_.cx, GetBorderSize(), RoundBorderColor(*this), GetBkColor());
}

void CMyRoundComboUI::PaintBkImage(cairo_t* cr) { DrawImage(cr, currentArrow_); }

void CMyRoundComboUI::PaintBorder(cairo_t*) {}

void CMyRoundComboUI::OnDropDownChanged(bool open) {
    if (!open) {
        currentArrow_ = arrowDown_;
    } else if (!arrowUp_.empty()) {
        currentArrow_ = arrowUp_;
    }
    Invalidate();
}

}  // namespace DuiLib
