/*
 * Paints an edit as a rounded shape and skips the square border. It draws a password-eye image
 * under the base's background image only when both "show_psd_eye" and "psdimg" are set.
 */
#include "ui/CMyRoundEditUI.h"

#include "ui/RoundShape.h"

namespace DuiLib {

void* CMyRoundEditUI::GetInterface(const CDuiString& name) {
    if (name == L"MyRoundEdit") return this;
    return CEditUI::GetInterface(name);
}

void CMyRoundEditUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"round") {
        ParseRoundValue(value, round_);
    } else if (name == L"psdimg") {
        // Repaints only on a real change.
        if (value != psdImage_) {
            psdImage_ = value;
            Invalidate();
        }
    } else if (name == L"show_psd_eye") {
        // Only the exact text "true" shows the eye; "1" or "True" hide it.
        const bool show = value == L"true";
        if (show != showPsdEye_) {
            showPsdEye_ = show;
            Invalidate();
        }
    }
    CEditUI::SetAttribute(name, value);
}

void CMyRoundEditUI::PaintBkColor(cairo_t* cr) {
    PaintRoundShape(cr, *this, rcItem_, round_.cx, GetBorderSize(), RoundBorderColor(*this), GetBkColor());
}

void CMyRoundEditUI::PaintBkImage(cairo_t* cr) {
    // The eye is drawn first, so the base's background image paints over it.
    if (showPsdEye_ && !psdImage_.empty()) DrawImage(cr, psdImage_);
    CEditUI::PaintBkImage(cr);
}

void CMyRoundEditUI::PaintBorder(cairo_t*) {}

}  // namespace DuiLib
