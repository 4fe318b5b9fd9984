#pragma once

#include "platform/dui/CLabelUI.h"

namespace DuiLib {

// A one-line text entry: typed characters go in at the caret (replacing a
// selection) up to the maximum length, and each change sends "textchanged";
// Enter sends "return", and the Caps Lock key "capslock" while the edit has
// the focus. Ctrl+A selects everything, Ctrl+C, Ctrl+X and Ctrl+V copy, cut
// and paste through the clipboard (a password is never copied out). Password
// mode shows the password character in place of the text; an empty edit
// shows its hint.
class CEditUI : public CLabelUI {
public:
    CEditUI();

    CDuiString GetClass() const override { return L"EditUI"; }
    void* GetInterface(const CDuiString& name) override;

    void SetText(const CDuiString& text) override;
    void SetMaxChar(unsigned maxChar);
    unsigned GetMaxChar() const { return maxChar_; }
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return readOnly_; }
    void SetPasswordMode(bool password);
    bool IsPasswordMode() const { return password_; }
    void SetPasswordChar(wchar_t ch);
    wchar_t GetPasswordChar() const { return passwordChar_; }
    void SetTipValue(const CDuiString& hint);
    CDuiString GetTipValue() const { return hint_; }
    void SetTipValueColor(uint32_t color);
    uint32_t GetTipValueColor() const { return hintColor_; }
    // The system's balloon tips (such as its own Caps Lock warning) are not
    // shown here, so the flag is only kept.
    bool IsSystemTipDisabled() const { return systemTipDisabled_; }

    void SetSel(int start, int end);
    void SetSelAll();
    void SetReplaceSel(const CDuiString& text);
    int GetSelStart() const { return selStart_; }
    int GetSelEnd() const { return selEnd_; }
    CDuiString GetSelText() const;

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(cairo_t* cr) override;
    void PaintText(cairo_t* cr) override;

private:
    // Replaces the selection with `text` within the maximum length; true
    // when the text changed.
    bool ReplaceSelection(const CDuiString& text);
    void HandleKey(uint32_t key);
    // The editing shortcuts, which arrive as the control characters a
    // keyboard makes of Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V; false for any
    // other character.
    bool HandleShortcut(wchar_t ch);
    void Paste();

    unsigned maxChar_ = 255;
    bool readOnly_ = false;
    bool password_ = false;
    wchar_t passwordChar_ = L'*';
    CDuiString hint_;
    uint32_t hintColor_ = 0xFFBAC0C5;
    uint32_t nativeBkColor_ = 0;
    bool systemTipDisabled_ = false;
    int selStart_ = 0;
    int selEnd_ = 0;
    CDuiString normalImage_;
    CDuiString hotImage_;
    CDuiString focusedImage_;
    CDuiString disabledImage_;
    bool hot_ = false;
};

}  // namespace DuiLib
