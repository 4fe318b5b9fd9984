#pragma once

#include <map>

#include "platform/dui/CContainerUI.h"

namespace DuiLib {

class CComboWnd;

// A combo box: a closed box that shows the selected entry's text, and a
// drop-down window listing its entries (CListLabelElementUI children) that
// opens on a click. The children are the list's data; the box itself paints
// only its own background, state image and text.
//
// Notifications: "dropdown" when the list opens, "itemselect" (wParam the new
// index, lParam the old one) when the selection changes, also while the list
// is still open when the user picks an entry in it.
class CComboUI : public CContainerUI {
public:
    CComboUI();
    ~CComboUI() override;

    CDuiString GetClass() const override { return L"ComboUI"; }
    void* GetInterface(const CDuiString& name) override;

    // The selected entry's text (empty with nothing selected).
    CDuiString GetText() const override;

    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;

    int GetCurSel() const { return curSel_; }
    // Selects the entry at index (a negative index clears the selection);
    // "itemselect" follows a change when triggerEvent is set. False for an
    // index past the end.
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true);

    // Opens the drop-down list (a click does the same); false when the combo
    // is disabled, already open, or no window can be made.
    bool Activate() override;
    bool IsDropDownOpen() const { return dropWnd_ != nullptr; }
    void CloseDropDown();
    // The open list's window, or null.
    CComboWnd* GetDropWindow() const { return dropWnd_; }

    // The look the list's entries take, as attributes of an entry
    // ("itemtextcolor" becomes the entry's "textcolor", and so on).
    const std::map<CDuiString, CDuiString>& GetItemAttributes() const { return itemAttributes_; }
    // Attributes of the list's own container ("dropbox" attribute list).
    CDuiString GetDropBoxAttributeList() const { return dropBoxAttributes_; }
    // The list's width and greatest height at 100 % (0: the combo's width;
    // as tall as its entries). A list cut short scrolls.
    CDuiSize GetDropBoxSize() const { return dropBoxSize_; }

    void SetEnabled(bool enabled = true) override;
    // A combo that disappears takes its open list with it.
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetPos(CDuiRect rc, bool needInvalidate = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    CControlUI* FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) override;
    bool DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(cairo_t* cr) override;
    void PaintText(cairo_t* cr) override;

protected:
    // Called with true right after "dropdown" has been sent for an opening
    // list, and with false when the list's window has closed.
    virtual void OnDropDownChanged(bool open);

private:
    friend class CComboWnd;
    // The list's window is gone.
    void OnDropWindowClosed();
    void Renumber();
    uint32_t CurrentTextColor() const;

    int curSel_ = -1;
    CComboWnd* dropWnd_ = nullptr;  // deletes itself when its window is destroyed
    uint32_t buttonState_ = 0;
    uint32_t textStyle_;
    int font_ = -1;
    uint32_t textColor_ = 0;
    uint32_t disabledTextColor_ = 0;
    CDuiRect textPadding_;
    bool showHtml_ = false;
    CDuiString normalImage_;
    CDuiString hotImage_;
    CDuiString pushedImage_;
    CDuiString focusedImage_;
    CDuiString disabledImage_;
    std::map<CDuiString, CDuiString> itemAttributes_;
    CDuiString dropBoxAttributes_;
    CDuiSize dropBoxSize_;
};

}  // namespace DuiLib
