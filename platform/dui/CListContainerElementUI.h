#pragma once

#include "platform/dui/CHorizontalLayoutUI.h"

namespace DuiLib {

class CListUI;

// A row of a list made of any controls (usually built from a row template):
// it knows its list and its place there, paints the list's item colours for
// its state, selects itself on a click and, on a right click, selects
// itself and has the list send "menu". Derived rows override EstimateSize
// to give a height that follows their content.
class CListContainerElementUI : public CHorizontalLayoutUI {
public:
    CDuiString GetClass() const override { return L"ListContainerElementUI"; }
    void* GetInterface(const CDuiString& name) override;

    CListUI* GetOwner() const { return owner_; }
    void SetOwner(CListUI* owner) { owner_ = owner; }
    int GetIndex() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    bool IsSelected() const { return selected_; }
    // Marks the row; the list's SelectItem is what changes the selection.
    void SetSelectedFlag(bool selected);
    // Whether the mouse is over the row or anything in it.
    bool IsHot() const;

    void DoEvent(TEventUI& event) override;
    void PaintBkColor(cairo_t* cr) override;

private:
    CListUI* owner_ = nullptr;
    int index_ = -1;
    bool selected_ = false;
};

}  // namespace DuiLib
