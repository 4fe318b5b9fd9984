/*
 * Paints a button as a rounded shape. The "round" attribute sets the corner size, the background
 * and outline are drawn as one shape in the current state's colour, the square border is skipped,
 * and the focus ring follows the corners.
 */
#include "ui/CMyRoundButtonUI.h"

#include "ui/RoundShape.h"

namespace DuiLib {

void* CMyRoundButtonUI::GetInterface(const CDuiString& name) {
    if (name == L"MyRoundButton") return this;
    return CButtonUI::GetInterface(name);
}

void CMyRoundButtonUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    // Parsed here and still passed on, so the base also sees every attribute.
    if (name == L"round") ParseRoundValue(value, round_);
    CButtonUI::SetAttribute(name, value);
}

void CMyRoundButtonUI::PaintBkColor(cairo_t* cr) {
    PaintRoundShape(cr, *this, rcItem_, round_.cx, GetBorderSize(), RoundBorderColor(*this), CurrentBkColor());
}

void CMyRoundButtonUI::PaintBorder(cairo_t*) {}

// Half the scaled corner width.
int CMyRoundButtonUI::FocusRingRadius() const { return ScaleValue(round_.cx) / 2; }

}  // namespace DuiLib
