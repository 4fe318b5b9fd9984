#include "platform/dui/CEditUI.h"

#include <algorithm>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/Clipboard.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// What a keyboard makes of Ctrl and a letter: the letter's place in the alphabet.
constexpr wchar_t kCtrlA = 0x01;
constexpr wchar_t kCtrlC = 0x03;
constexpr wchar_t kCtrlV = 0x16;
constexpr wchar_t kCtrlX = 0x18;

}  // namespace

CEditUI::CEditUI() { textStyle_ = DT_VCENTER | DT_SINGLELINE; }

void* CEditUI::GetInterface(const CDuiString& name) {
    if (name == L"Edit") return this;
    return CLabelUI::GetInterface(name);
}

void CEditUI::SetText(const CDuiString& text) {
    CLabelUI::SetText(text.size() > maxChar_ ? text.substr(0, maxChar_) : text);
    selStart_ = selEnd_ = static_cast<int>(text_.size());
}

void CEditUI::SetMaxChar(unsigned maxChar) {
    maxChar_ = maxChar;
    if (text_.size() > maxChar_) SetText(text_);
}

void CEditUI::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    Invalidate();
}

void CEditUI::SetPasswordMode(bool password) {
    password_ = password;
    Invalidate();
}

void CEditUI::SetPasswordChar(wchar_t ch) {
    passwordChar_ = ch;
    Invalidate();
}

void CEditUI::SetTipValue(const CDuiString& hint) {
    hint_ = hint;
    Invalidate();
}

void CEditUI::SetTipValueColor(uint32_t color) {
    hintColor_ = color;
    Invalidate();
}

void CEditUI::SetSel(int start, int end) {
    const int length = static_cast<int>(text_.size());
    // -1 as the end means "to the end", as in the native edit.
    if (end < 0) end = length;
    selStart_ = std::clamp(start, 0, length);
    selEnd_ = std::clamp(end, 0, length);
    if (selStart_ > selEnd_) std::swap(selStart_, selEnd_);
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

CDuiString CEditUI::GetSelText() const { return text_.substr(selStart_, selEnd_ - selStart_); }

void CEditUI::SetReplaceSel(const CDuiString& text) {
    if (ReplaceSelection(text) && manager_ != nullptr) manager_->SendNotify(this, L"textchanged");
}

bool CEditUI::ReplaceSelection(const CDuiString& text) {
    const size_t kept = text_.size() - (selEnd_ - selStart_);
    const size_t room = maxChar_ > kept ? maxChar_ - kept : 0;
    const CDuiString inserted = text.substr(0, room);
    if (inserted.empty() && selStart_ == selEnd_) return false;
    text_.replace(selStart_, selEnd_ - selStart_, inserted);
    selStart_ = selEnd_ = selStart_ + static_cast<int>(inserted.size());
    Invalidate();
    return true;
}

void CEditUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"maxchar") {
        SetMaxChar(static_cast<unsigned>(std::max(0, ParseInt(value))));
    } else if (name == L"readonly") {
        SetReadOnly(ParseBool(value));
    } else if (name == L"password") {
        SetPasswordMode(ParseBool(value));
    } else if (name == L"passwordchar") {
        if (!value.empty()) SetPasswordChar(value[0]);
    } else if (name == L"prompttext" || name == L"tipvalue") {
        SetTipValue(CResourceManager::GetInstance()->GetText(value));
    } else if (name == L"promptcolor" || name == L"tipvaluecolor") {
        SetTipValueColor(ParseColor(value));
    } else if (name == L"nativebkcolor") {
        nativeBkColor_ = ParseColor(value);
    } else if (name == L"disbale_system_tip") {
        systemTipDisabled_ = ParseBool(value);
    } else if (name == L"normalimage") {
        normalImage_ = value;
    } else if (name == L"hotimage") {
        hotImage_ = value;
    } else if (name == L"focusedimage") {
        focusedImage_ = value;
    } else if (name == L"disabledimage") {
        disabledImage_ = value;
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CEditUI::HandleKey(uint32_t key) {
    const int length = static_cast<int>(text_.size());
    switch (key) {
        case VK_CAPITAL: manager_->SendNotify(this, L"capslock"); return;
        case VK_RETURN: manager_->SendNotify(this, L"return"); return;
        case VK_LEFT: SetSel(selStart_ == selEnd_ ? selStart_ - 1 : selStart_, selStart_ == selEnd_ ? selStart_ - 1 : selStart_); return;
        case VK_RIGHT: SetSel(selStart_ == selEnd_ ? selEnd_ + 1 : selEnd_, selStart_ == selEnd_ ? selEnd_ + 1 : selEnd_); return;
        case VK_HOME: SetSel(0, 0); return;
        case VK_END: SetSel(length, length); return;
        case VK_BACK:
        case VK_DELETE:
            if (readOnly_) return;
            if (selStart_ == selEnd_) {
                if (key == VK_BACK && selStart_ == 0) return;
                if (key == VK_DELETE && selEnd_ == length) return;
                if (key == VK_BACK) --selStart_; else ++selEnd_;
            }
            if (ReplaceSelection(L"")) manager_->SendNotify(this, L"textchanged");
            return;
        default: return;
    }
}

bool CEditUI::HandleShortcut(wchar_t ch) {
    switch (ch) {
        case kCtrlA:
            SetSelAll();
            return true;
        case kCtrlC:
            if (!password_ && selStart_ != selEnd_) SetClipboardText(GetSelText());
            return true;
        case kCtrlX:
            if (password_ || readOnly_ || selStart_ == selEnd_) return true;
            SetClipboardText(GetSelText());
            SetReplaceSel(L"");
            return true;
        case kCtrlV:
            if (!readOnly_) Paste();
            return true;
        default:
            return false;
    }
}

void CEditUI::Paste() {
    // One line only: a pasted text ends at its first line break, and its
    // tabs and other control characters are left out.
    CDuiString line;
    for (const wchar_t ch : GetClipboardText()) {
        if (ch == L'\r' || ch == L'\n') break;
        if (ch >= 0x20 && ch != 0x7F) line += ch;
    }
    SetReplaceSel(line);
}

void CEditUI::DoEvent(TEventUI& event) {
    if (manager_ == nullptr) return CLabelUI::DoEvent(event);
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            CLabelUI::DoEvent(event);
            manager_->SendNotify(this, L"setfocus");
            return;
        case UIEVENT_KILLFOCUS:
            CLabelUI::DoEvent(event);
            manager_->SendNotify(this, L"killfocus");
            return;
        case UIEVENT_MOUSEENTER:
            hot_ = true;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            hot_ = false;
            Invalidate();
            return;
        case UIEVENT_KEYDOWN:
            HandleKey(event.chKey);
            return;
        case UIEVENT_CHAR:
            if (HandleShortcut(event.chKey)) return;
            // Other control characters arrive as key-downs.
            if (readOnly_ || event.chKey < 0x20 || event.chKey == 0x7F) return;
            if (ReplaceSelection(CDuiString(1, event.chKey))) manager_->SendNotify(this, L"textchanged");
            return;
        default:
            CLabelUI::DoEvent(event);
    }
}

void CEditUI::PaintStatusImage(cairo_t* cr) {
    if (!IsEnabled() && DrawImage(cr, disabledImage_)) return;
    if (focused_ && DrawImage(cr, focusedImage_)) return;
    if (hot_ && DrawImage(cr, hotImage_)) return;
    DrawImage(cr, normalImage_);
}

void CEditUI::PaintText(cairo_t* cr) {
    const CDuiString shown = password_ ? CDuiString(text_.size(), passwordChar_) : text_;
    if (text_.empty() && !hint_.empty()) {
        CRenderEngine::DrawText(cr, manager_, TextRect(), hint_, GetAdjustColor(hintColor_), font_, textStyle_, false);
    } else if (!text_.empty()) {
        CRenderEngine::DrawText(cr, manager_, TextRect(), shown, GetAdjustColor(CurrentTextColor()), font_, textStyle_, false);
    }
    if (!focused_ || readOnly_ || manager_ == nullptr) return;
    // The caret: a line after the text before it, as tall as one line.
    const CDuiRect rc = TextRect();
    const uint32_t singleLine = (textStyle_ & ~(DT_WORDBREAK | DT_END_ELLIPSIS)) | DT_SINGLELINE;
    const CDuiRect before = manager_->MeasureText(rc, shown.substr(0, selEnd_) + L"|", font_, singleLine, false);
    const CDuiRect bar = manager_->MeasureText(rc, L"|", font_, singleLine, false);
    const int x = std::min(rc.right - 1, rc.left + before.GetWidth() - bar.GetWidth());
    const int top = rc.top + (rc.GetHeight() - before.GetHeight()) / 2;
    CRenderEngine::DrawColor(cr, CDuiRect(x, top, x + 1, top + before.GetHeight()), GetAdjustColor(CurrentTextColor()));
}

}  // namespace DuiLib
