#pragma once

#include "platform/dui/CButtonUI.h"

namespace DuiLib {

// A button that stays selected. In a group exactly one option is selected:
// selecting one quietly clears the others, and only the newly selected one
// sends "selectchanged". An option may be bound to a page of a tab layout.
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;

    CDuiString GetClass() const override { return L"OptionUI"; }
    void* GetInterface(const CDuiString& name) override;

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    bool Activate() override;

    CDuiString GetGroup() const { return group_; }
    void SetGroup(const CDuiString& group);
    bool IsSelected() const { return selected_; }
    virtual void Selected(bool selected, bool triggerEvent = true);
    void SetSelectedImage(const CDuiString& image);
    void SetBindTab(const CDuiString& tabLayout, int index);

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintBkColor(cairo_t* cr) override;
    void PaintStatusImage(cairo_t* cr) override;

protected:
    uint32_t CurrentTextColor() const override;
    void SelectBoundTab();

    CDuiString group_;
    bool selected_ = false;
    CDuiString selectedImage_;
    CDuiString selectedHotImage_;
    uint32_t selectedBkColor_ = 0;
    uint32_t selectedTextColor_ = 0;
    CDuiString bindTabLayout_;
    int bindTabIndex_ = -1;
};

}  // namespace DuiLib
