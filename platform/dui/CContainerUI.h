#pragma once

#include <vector>

#include "platform/dui/CControlUI.h"

namespace DuiLib {

// A control with children. It owns them: removing a child deletes it unless
// asked not to. Children fill the inner rectangle (the item rectangle less
// the inset) minus their padding; floating children are placed on their own.
class CContainerUI : public CControlUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    CDuiString GetClass() const override { return L"ContainerUI"; }
    void* GetInterface(const CDuiString& name) override;

    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    bool SetItemIndex(CControlUI* control, int index);
    int GetCount() const { return static_cast<int>(items_.size()); }
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Deletes the child unless doNotDestroy; false when it is not a child.
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
    virtual bool RemoveAt(int index, bool doNotDestroy = false);
    virtual void RemoveAll();

    CDuiRect GetInset() const;
    void SetInset(const CDuiRect& inset);
    int GetChildPadding() const;
    void SetChildPadding(int padding);
    ChildAlign GetChildAlign() const { return childAlign_; }
    void SetChildAlign(ChildAlign align);
    ChildAlign GetChildVAlign() const { return childVAlign_; }
    void SetChildVAlign(ChildAlign align);
    bool IsMouseChildEnabled() const { return mouseChild_; }
    void SetMouseChildEnabled(bool enabled) { mouseChild_ = enabled; }

    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetPos(CDuiRect rc, bool needInvalidate = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    CControlUI* FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) override;
    bool DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) override;

protected:
    // The flow of a vertical or horizontal layout: children with a size
    // along the axis keep it, the others share what is left; min and max
    // sizes hold; child alignment places them when nothing stretches.
    void ArrangeLinear(const CDuiRect& rc, bool vertical);
    void PlaceFloats(const CDuiRect& rc);
    // Tells the children from `from` on where they are kept.
    void Renumber(size_t from);

    std::vector<CControlUI*> items_;
    CDuiRect inset_;
    int childPadding_ = 0;
    ChildAlign childAlign_ = ChildAlign::kStart;
    ChildAlign childVAlign_ = ChildAlign::kStart;
    bool mouseChild_ = true;
};

}  // namespace DuiLib
