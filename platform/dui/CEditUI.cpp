/*
 * A one-line text entry built on the label: it keeps the text, a selection and an undo history,
 * and caches one Pango layout of the shown text. Events come in through DoEvent and go to the
 * Handle methods. Each edit goes through ChangeSelection, Change and Replace, which record the
 * step and then change the text. Any method that moves the caret or changes the text ends in
 * ShowCaret, which scrolls and redraws. PaintText, PosFromChar and CharFromPos all measure with
 * the layout that Line() keeps, so they agree on where each character is.
 */
#include "platform/dui/CEditUI.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/CursorPositions.h"
#include "platform/dui/Clipboard.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// Shared by every edit in the process and counted up each time Line() builds its layout again.
// Relaxed order is enough because nothing else is read along with the count.
std::atomic<uint64_t> g_linesLaidOut{0};

// The logical size of the whole laid-out text, in pixels. This is the text's own width, not the
// edit's.
CDuiSize SizeOf(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return CDuiSize{logical.width, logical.height};
}

// The layout's byte index of a character position.
int ByteOf(PangoLayout* layout, int position) {
    // Pango indexes its text by UTF-8 bytes while the edit counts characters, so the offset is
    // walked from the start. The position must not be past the line's last character.
    const char* text = pango_layout_get_text(layout);
    return static_cast<int>(g_utf8_offset_to_pointer(text, position) - text);
}

// The x of the boundary before a character, from the line's left edge.
int XOf(PangoLayout* layout, int position) {
    PangoRectangle strong;
    // Only the strong cursor is asked for. PANGO_PIXELS turns Pango units into whole pixels.
    pango_layout_get_cursor_pos(layout, ByteOf(layout, position), &strong, nullptr);
    return PANGO_PIXELS(strong.x);
}

// The boundary nearest to x: Pango says whether x is in the first or the
// second half of the character under it. Left of the line is its start,
// right of it its end.
int PositionAt(PangoLayout* layout, int x) {
    int index = 0;
    int trailing = 0;
    // y is 0 because the layout holds a single paragraph on one line. With x in the right half of
    // the third character, index points at that character and trailing is 1, so the boundary
    // returned is 3.
    pango_layout_xy_to_index(layout, x * PANGO_SCALE, 0, &index, &trailing);
    const char* text = pango_layout_get_text(layout);
    return static_cast<int>(g_utf8_pointer_to_offset(text, text + index)) + trailing;
}

int LineTop(const CDuiRect& rc, uint32_t style, int lineHeight) {
    if (style & DT_VCENTER) return rc.top + (rc.GetHeight() - lineHeight) / 2;
    if (style & DT_BOTTOM) return rc.bottom - lineHeight;
    return rc.top;
}

}  // namespace

// The layout and its font copy start empty; Line() creates them on first use, and each one has its
// matching Pango free function.
CEditUI::CEditUI() : line_(nullptr, FreePangoLayout), lineFont_(nullptr, pango_font_description_free) {
    textStyle_ = DT_VCENTER | DT_SINGLELINE;
}

uint64_t CEditUI::LinesLaidOut() { return g_linesLaidOut.load(std::memory_order_relaxed); }

void* CEditUI::GetInterface(const CDuiString& name) {
    if (name == L"Edit") return this;
    return CLabelUI::GetInterface(name);
}

void CEditUI::SetText(const CDuiString& text) {
    // Text longer than the maximum is cut to maxChar_ characters before the label stores it.
    CLabelUI::SetText(text.size() > maxChar_ ? text.substr(0, maxChar_) : text);
    history_.Clear();
    // The anchor and the caret both go to the text's end, leaving nothing selected.
    selection_.Select(Length(), Length(), Length());
    ShowCaret();
}

void CEditUI::SetMaxChar(unsigned maxChar) {
    maxChar_ = maxChar;
    // Only a maximum below the current length goes through SetText, which cuts the text, clears
    // the history and moves the caret. A larger maximum leaves all three alone.
    if (text_.size() > maxChar_) SetText(text_);
}

void CEditUI::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    Invalidate();
}

void CEditUI::SetPasswordMode(bool password) {
    password_ = password;
    // The shown characters change, and with them the caret's x, so the scroll is worked out again.
    ShowCaret();
}

void CEditUI::SetPasswordChar(wchar_t ch) {
    passwordChar_ = ch;
    ShowCaret();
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
    // -1 as the end means "to the end", as in the native edit.
    selection_.Select(start, end < 0 ? Length() : end, Length());
    // A selection set by the program ends the step being typed, so the next character starts a new
    // undo step.
    history_.Break();
    ShowCaret();
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

CDuiString CEditUI::GetSelText() const { return selection_.TextIn(text_); }

void CEditUI::SetReplaceSel(const CDuiString& text) { ChangeSelection(text, CEditHistory::Kind::Other); }

// One password character for each stored character, so positions in the shown text match positions
// in text_.
CDuiString CEditUI::ShownText() const { return password_ ? CDuiString(text_.size(), passwordChar_) : text_; }

PangoLayout* CEditUI::Line() const {
    const PangoFontDescription* font = manager_->GetFont(font_);
    // The password character only matters while password mode is on.
    const bool sameLook = password_ == linePassword_ && (!password_ || passwordChar_ == linePasswordChar_);
    // The font is compared by value with the copy kept, because the font the manager hands back
    // can change when the window's scale does.
    if (line_ && sameLook && text_ == lineText_ && pango_font_description_equal(font, lineFont_.get())) {
        return line_.get();
    }
    if (!line_) {
        // Kept apart from the window's cache of drawn texts, so that
        // measuring the caret's place evicts nothing that is on screen.
        line_.reset(NewPangoLayout());
        pango_layout_set_single_paragraph_mode(line_.get(), TRUE);
    }
    // Even a change of the text alone takes a fresh copy of the font.
    lineFont_.reset(pango_font_description_copy(font));
    pango_layout_set_font_description(line_.get(), lineFont_.get());
    SetPangoText(line_.get(), WideToUtf8(ShownText()));
    // The real text is kept, not the shown one; with the two password fields, it fixes what was
    // shown.
    lineText_ = text_;
    linePassword_ = password_;
    linePasswordChar_ = passwordChar_;
    g_linesLaidOut.fetch_add(1, std::memory_order_relaxed);
    return line_.get();
}

// With rc from 0 to 100 and a text 60 wide, DT_CENTER gives a left of 20 and DT_RIGHT 40. A text
// 150 wide ignores the alignment and starts at rc.left - scrollX_.
int CEditUI::TextLeft(int textWidth) const {
    const CDuiRect rc = TextRect();
    // A text wider than the edit starts at its left and scrolls.
    if (textWidth > rc.GetWidth()) return rc.left - scrollX_;
    if (textStyle_ & DT_CENTER) return rc.left + (rc.GetWidth() - textWidth) / 2;
    if (textStyle_ & DT_RIGHT) return rc.right - textWidth;
    return rc.left;
}

CDuiPoint CEditUI::PosFromChar(int position) const {
    // Without a manager there is no font to measure with.
    if (manager_ == nullptr) return CDuiPoint{};
    PangoLayout* layout = Line();
    const CDuiSize size = SizeOf(layout);
    const CDuiRect rc = TextRect();
    const int x = TextLeft(size.cx) + XOf(layout, std::clamp(position, 0, Length()));
    // The y is halfway down the line wherever the style places it.
    return CDuiPoint{x, LineTop(rc, textStyle_, size.cy) + size.cy / 2};
}

int CEditUI::CharFromPos(CDuiPoint pt) const {
    if (manager_ == nullptr) return 0;
    PangoLayout* layout = Line();
    // The point is moved into the line's own coordinates; its y is not used, since there is only
    // one line.
    return std::clamp(PositionAt(layout, pt.x - TextLeft(SizeOf(layout).cx)), 0, Length());
}

void CEditUI::ShowCaret() {
    // Measuring needs the manager's font; the redraw is asked for either way.
    if (manager_ != nullptr) ScrollToCaret(Line());
    Invalidate();
}

void CEditUI::ScrollToCaret(PangoLayout* layout) {
    const int width = TextRect().GetWidth();
    // With no room to show text, the scroll stays as it was.
    if (width <= 0) return;
    const int textWidth = SizeOf(layout).cx;
    if (textWidth <= width) {
        scrollX_ = 0;
        return;
    }
    // The caret's bar stays inside the edit, and the text's end never
    // leaves an empty space on the right.
    const int caretX = XOf(layout, selection_.GetCaret());
    // Example: width 100, text 300 wide, caret at 250, scrollX_ 0. The first clamp gives 151, so
    // the caret is drawn 99 pixels in, the last column. The second clamp caps the scroll at 201,
    // leaving one column for the caret after the last character.
    scrollX_ = std::clamp(scrollX_, caretX - width + 1, caretX);
    scrollX_ = std::clamp(scrollX_, 0, textWidth - width + 1);
}

bool CEditUI::Replace(int start, int end, const CDuiString& text, CEditHistory::Kind kind) {
    // kept counts the characters outside [start, end). For example, a maximum of 10, a text of 8
    // and 2 replaced give kept 6 and room 4, so a pasted "abcdef" is cut to what WholeCharacters
    // allows within 4. Callers pass 0 <= start <= end <= Length().
    const size_t kept = text_.size() - static_cast<size_t>(end - start);
    const size_t room = maxChar_ > kept ? maxChar_ - kept : 0;
    const CDuiString inserted = text.substr(0, WholeCharacters(text, room));
    // Nothing removed and nothing inserted makes no step and sends no notification.
    if (inserted.empty() && start == end) return false;
    // The step is recorded before text_ changes, so the removed part comes from the old text and
    // the selection is the one before the change.
    history_.Record(kind, start, text_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), inserted,
                    selection_);
    text_.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), inserted);
    const int caret = start + static_cast<int>(inserted.size());
    // The caret lands after the inserted text, with nothing selected.
    selection_.Select(caret, caret, Length());
    ShowCaret();
    return true;
}

void CEditUI::Change(int start, int end, const CDuiString& text, CEditHistory::Kind kind) {
    // Listeners hear only of real changes, and only when there is a manager to tell them.
    if (Replace(start, end, text, kind) && manager_ != nullptr) manager_->SendNotify(this, L"textchanged");
}

void CEditUI::ChangeSelection(const CDuiString& text, CEditHistory::Kind kind) {
    Change(selection_.GetStart(), selection_.GetEnd(), text, kind);
}

void CEditUI::Delete(bool forward, bool byWord) {
    // With a selection, Backspace and Delete remove just the selection.
    if (!selection_.IsEmpty()) return ChangeSelection(L"", CEditHistory::Kind::Deleting);
    const int caret = selection_.GetCaret();
    // Measured on the shown text, so in password mode a word deletion sees only password
    // characters. When nothing lies in that direction, to equals caret.
    const int to = CTextSelection::DeletionEnd(ShownText(), caret, forward, byWord);
    if (to == caret) return;
    // A backward deletion ends before the caret, so the ends are put in order.
    Change(std::min(caret, to), std::max(caret, to), L"", CEditHistory::Kind::Deleting);
}

void CEditUI::Paste() {
    // The clipboard's text comes later. readOnly_ is checked again when it arrives, since it may
    // have changed in the meantime.
    RequestClipboardText(weakGuard(), [this](const CDuiString& text) {
        if (CanTakePaste(*this, readOnly_)) ChangeSelection(PastedText(text, false), CEditHistory::Kind::Other);
    });
}

void CEditUI::UndoOrRedo(bool redo) {
    // The history writes text_ and the selection itself, so no new step is recorded and maxChar_
    // is not applied again.
    const auto changed = redo ? history_.Redo(text_, selection_) : history_.Undo(text_, selection_);
    if (!changed) return;
    ShowCaret();
    if (manager_ != nullptr) manager_->SendNotify(this, L"textchanged");
}

void CEditUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"maxchar") {
        // A negative maximum is taken as zero.
        SetMaxChar(static_cast<unsigned>(std::max(0, ParseInt(value))));
    } else if (name == L"readonly") {
        SetReadOnly(ParseBool(value));
    } else if (name == L"password") {
        SetPasswordMode(ParseBool(value));
    } else if (name == L"passwordchar") {
        // Only the value's first character is used; an empty value changes nothing.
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

void CEditUI::HandleKey(uint32_t key, uint32_t keyState) {
    switch (key) {
        // Caps Lock and Enter are reported even in a read-only edit.
        case VK_CAPITAL: manager_->SendNotify(this, L"capslock"); return;
        case VK_RETURN: manager_->SendNotify(this, L"return"); return;
        case VK_BACK:
        case VK_DELETE:
            // Ctrl with Backspace or Delete removes a whole word.
            if (!readOnly_) Delete(key == VK_DELETE, (keyState & MK_CONTROL) != 0);
            return;
        default: MoveCaretByKey(key, keyState); return;
    }
}

void CEditUI::MoveCaretByKey(uint32_t key, uint32_t keyState) {
    // A password's words are not told apart: Ctrl with an arrow goes to
    // its start or its end.
    if (!selection_.MoveByKey(ShownText(), key, keyState)) {
        // The text is one line, so Home and End are its start and its end.
        if (key != VK_HOME && key != VK_END) return;
        // Shift keeps the anchor, so Shift+Home selects back to the start.
        selection_.MoveCaret(key == VK_HOME ? 0 : Length(), (keyState & MK_SHIFT) != 0, Length());
    }
    // Any caret move ends the step being typed.
    history_.Break();
    ShowCaret();
}

bool CEditUI::HandleShortcut(wchar_t ch, uint32_t keyState) {
    switch (ShortcutOf(ch, keyState)) {
        case TextShortcut::None: return false;
        case TextShortcut::SelectAll: SetSelAll(); return true;
        case TextShortcut::Copy:
            // Shortcuts return true even when they do nothing, so their control character is never
            // typed as text.
            if (!password_ && !selection_.IsEmpty()) SetClipboardText(GetSelText());
            return true;
        case TextShortcut::Cut:
            if (password_ || readOnly_ || selection_.IsEmpty()) return true;
            SetClipboardText(GetSelText());
            // A cut is its own step (Kind::Other), so it never joins the typing or deleting around
            // it.
            ChangeSelection(L"", CEditHistory::Kind::Other);
            return true;
        case TextShortcut::Paste:
            if (!readOnly_) Paste();
            return true;
        case TextShortcut::Undo:
            if (!readOnly_) UndoOrRedo(false);
            return true;
        case TextShortcut::Redo:
            if (!readOnly_) UndoOrRedo(true);
            return true;
    }
    return false;
}

void CEditUI::HandleChar(wchar_t ch, uint32_t keyState) {
    if (HandleShortcut(ch, keyState)) return;
    // Other control characters arrive as key-downs.
    if (readOnly_ || ch < 0x20 || ch == 0x7F) return;
    // Typing kind, so that characters typed one after another join one undo step.
    ChangeSelection(CDuiString(1, ch), CEditHistory::Kind::Typing);
}

void CEditUI::HandleButtonDown(CDuiPoint pt, uint32_t keyState) {
    // Shift with a click extends the selection from its anchor.
    selection_.MoveCaret(CharFromPos(pt), (keyState & MK_SHIFT) != 0, Length());
    dragging_ = true;
    history_.Break();
    ShowCaret();
}

void CEditUI::HandleMouseMove(CDuiPoint pt) {
    if (!dragging_) return;
    // A drag keeps the anchor where the button went down and moves only the caret.
    selection_.MoveCaret(CharFromPos(pt), true, Length());
    ShowCaret();
}

void CEditUI::HandleDoubleClick(CDuiPoint pt) {
    // The button is down again, but what it selects is the word: a move
    // before it is let go leaves the word selected.
    dragging_ = false;
    selection_.SelectWordAt(ShownText(), CharFromPos(pt));
    history_.Break();
    ShowCaret();
}

void CEditUI::DoEvent(TEventUI& event) {
    // Without a manager there is neither a font nor anyone to notify, so the label handles
    // everything.
    if (manager_ == nullptr) return CLabelUI::DoEvent(event);
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            CLabelUI::DoEvent(event);
            manager_->SendNotify(this, L"setfocus");
            return;
        case UIEVENT_KILLFOCUS:
            // A drag ends when the focus goes, so later moves without the button held do not
            // select.
            dragging_ = false;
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
            // Key and character events stop here; the mouse cases below fall through to the label.
            if (IsEnabled()) HandleKey(event.chKey, event.wKeyState);
            return;
        case UIEVENT_CHAR:
            if (IsEnabled()) HandleChar(event.chKey, event.wKeyState);
            return;
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) HandleButtonDown(event.ptMouse, event.wKeyState);
            break;
        case UIEVENT_MOUSEMOVE:
            if (IsEnabled()) HandleMouseMove(event.ptMouse);
            break;
        case UIEVENT_BUTTONUP:
            // A button release ends the drag even in a disabled edit.
            dragging_ = false;
            break;
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) HandleDoubleClick(event.ptMouse);
            break;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::PaintStatusImage(cairo_t* cr) {
    // The first state whose image DrawImage reports as drawn wins: disabled, then focused, then
    // hot, then normal.
    if (!IsEnabled() && DrawImage(cr, disabledImage_)) return;
    if (focused_ && DrawImage(cr, focusedImage_)) return;
    if (hot_ && DrawImage(cr, hotImage_)) return;
    DrawImage(cr, normalImage_);
}

void CEditUI::PaintText(cairo_t* cr) {
    if (manager_ == nullptr) return;
    const CDuiRect rc = TextRect();
    // The hint shows only for an empty text; the empty line is still laid out so the caret can be
    // drawn.
    if (text_.empty() && !hint_.empty()) {
        CRenderEngine::DrawText(cr, manager_, rc, hint_, GetAdjustColor(hintColor_), font_, textStyle_, false);
    }
    PangoLayout* layout = Line();
    // The edit may have been resized since the caret last moved.
    ScrollToCaret(layout);
    const CDuiSize size = SizeOf(layout);
    const int left = TextLeft(size.cx);
    const int top = LineTop(rc, textStyle_, size.cy);
    const CDuiRect line(left, top, left + size.cx, top + size.cy);
    // The whole line at its scrolled place, cut at the edit's text area, its
    // selected part in the selection's colours: readable whatever the
    // edit's own colours.
    const TLayoutSelection selected{ByteOf(layout, GetSelStart()), ByteOf(layout, GetSelEnd()),
                                    GetAdjustColor(SelectionBackground(focused_)),
                                    GetAdjustColor(SelectionTextColor(focused_, CurrentTextColor()))};
    cairo_save(cr);
    // The clip keeps a scrolled text inside the text area; save and restore stop it from cutting
    // later painting.
    cairo_rectangle(cr, rc.left, rc.top, rc.GetWidth(), rc.GetHeight());
    cairo_clip(cr);
    ShowPangoLayout(cr, layout, line.left, line.top, GetAdjustColor(CurrentTextColor()), &selected);
    cairo_restore(cr);
    // The caret is drawn after the clip is removed; PaintCaret keeps it inside the area by
    // clamping its x instead.
    PaintCaret(cr, rc, line, layout);
}

void CEditUI::PaintCaret(cairo_t* cr, const CDuiRect& rc, const CDuiRect& line, PangoLayout* layout) {
    // No caret without the focus, and none in a read-only edit.
    if (!focused_ || readOnly_) return;
    // The one-pixel bar stays inside rc: with rc.right at 100, x is at most 99.
    const int x = std::clamp(line.left + XOf(layout, selection_.GetCaret()), rc.left, rc.right - 1);
    CRenderEngine::DrawColor(cr, CDuiRect(x, line.top, x + 1, line.bottom), GetAdjustColor(CurrentTextColor()));
}

}  // namespace DuiLib
