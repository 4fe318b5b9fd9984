#pragma once

#include "platform/dui/CLabelUI.h"

namespace DuiLib {

// One entry of a list such as a combo box's: a line of text that knows its
// place in the list, shows whether it is selected or under the mouse, and
// sends "itemclick" when the mouse is released over it.
class CListLabelElementUI : public CLabelUI {
public:
    CListLabelElementUI();

    CDuiString GetClass() const override { return L"ListLabelElementUI"; }
    void* GetInterface(const CDuiString& name) override;

    int GetIndex() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    bool IsSelected() const { return selected_; }
    void Select(bool selected = true);
    bool IsHot() const { return hot_; }

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(cairo_t* cr) override;

protected:
    uint32_t CurrentTextColor() const override;

private:
    int index_ = -1;
    bool selected_ = false;
    bool hot_ = false;
    bool pressed_ = false;
    uint32_t hotBkColor_ = 0;
    uint32_t selectedBkColor_ = 0;
    uint32_t hotTextColor_ = 0;
    uint32_t selectedTextColor_ = 0;
};

}  // namespace DuiLib
