/*
 * Reads a control's rounding setting and draws its rounded outline and fill with cairo through the
 * render engine, choosing the outline colour from the control's state.
 */
#include "ui/RoundShape.h"

#include <cwchar>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"

namespace DuiLib {

bool ParseRoundValue(const CDuiString& value, CDuiSize& round) {
    const wchar_t* text = value.c_str();
    wchar_t* end = nullptr;
    const long width = std::wcstol(text, &end, 10);
    if (end == text) return false;
    // With nothing after the width, as in "42", the height stays 0.
    long height = 0;
    // One separator of any kind stands between the two numbers.
    if (*end != L'\0') height = std::wcstol(end + 1, nullptr, 10);
    round = CDuiSize{static_cast<int>(width), static_cast<int>(height)};
    return true;
}

uint32_t RoundBorderColor(const CControlUI& control) {
    // Focus wins over disabled, so a focused, disabled control with both colours set takes the
    // focus colour; a colour of 0 counts as unset.
    if (control.ShowsFocus() && control.GetFocusBorderColor() != 0) return control.GetFocusBorderColor();
    if (!control.IsEnabled() && control.GetDisabledBorderColor() != 0) return control.GetDisabledBorderColor();
    return control.GetBorderColor();
}

void PaintRoundShape(cairo_t* cr, const CControlUI& control, const CDuiRect& rc, int roundWidth, int penWidth,
                     uint32_t penColor, uint32_t fillColor) {
    if (rc.GetWidth() < 0 || rc.GetHeight() < 0) return;
    const CPaintManagerUI* manager = control.GetManager();
    // Without a paint manager the width is used unscaled, so a round width of 42 gives a radius of
    // 21.
    const int scaled = manager != nullptr ? manager->GetDPIObj()->Scale(roundWidth) : roundWidth;
    CRenderEngine::DrawRoundShape(cr, rc, scaled / 2, penWidth, control.GetAdjustColor(penColor),
                                  control.GetAdjustColor(fillColor));
}

}  // namespace DuiLib
