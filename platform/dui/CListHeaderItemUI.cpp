/*
 * One header column title. SetAttribute stores its own attributes directly and repaints once at
 * the end, while every other attribute goes to the horizontal layout, which handles its own
 * repaint. PaintText draws the title inside the item rect less the DPI-scaled padding.
 */
#include "platform/dui/CListHeaderItemUI.h"

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

void* CListHeaderItemUI::GetInterface(const CDuiString& name) {
    if (name == L"ListHeaderItem") return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CListHeaderItemUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"font") {
        font_ = ParseInt(value);
    } else if (name == L"textcolor") {
        textColor_ = ParseColor(value);
    } else if (name == L"textpadding") {
        textPadding_ = ParseRect(value);
    } else if (name == L"align") {
        // Any value other than "left" or "right" centres. Both the centre and right bits are
        // cleared before the chosen flag is OR-ed in.
        const uint32_t flag = value == L"left" ? DT_LEFT : value == L"right" ? DT_RIGHT : DT_CENTER;
        textStyle_ = (textStyle_ & ~(DT_CENTER | DT_RIGHT)) | flag;
    } else {
        CHorizontalLayoutUI::SetAttribute(name, value);
        // Returning skips the Invalidate below for attributes the base handled.
        return;
    }
    Invalidate();
}

void CListHeaderItemUI::PaintText(cairo_t* cr) {
    if (text_.empty()) return;
    CDuiRect rc = rcItem_;
    rc.Deflate(manager_ != nullptr ? manager_->GetDPIObj()->Scale(textPadding_) : textPadding_);
    CRenderEngine::DrawText(cr, manager_, rc, text_, GetAdjustColor(textColor_), font_, textStyle_, false);
}

}  // namespace DuiLib
