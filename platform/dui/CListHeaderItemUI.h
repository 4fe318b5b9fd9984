#pragma once

#include "platform/dui/CHorizontalLayoutUI.h"

namespace DuiLib {

// One column title of a list header: a text (font, colour, alignment,
// padding) that may also hold controls of its own, such as a button beside
// the title.
class CListHeaderItemUI : public CHorizontalLayoutUI {
public:
    CDuiString GetClass() const override { return L"ListHeaderItemUI"; }
    void* GetInterface(const CDuiString& name) override;

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintText(cairo_t* cr) override;

private:
    int font_ = -1;
    uint32_t textColor_ = 0xFF000000;
    uint32_t textStyle_ = DT_VCENTER | DT_SINGLELINE | DT_CENTER;
    CDuiRect textPadding_;
};

}  // namespace DuiLib
