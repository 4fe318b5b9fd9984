#pragma once

#include <cstdint>
#include <memory>

#include "platform/dui/CEditHistory.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CTextSelection.h"
#include "platform/win/HasWeakGuard.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace DuiLib {

// A one-line text entry that takes the keyboard and the mouse as the
// desktop's own text boxes do: typed characters go in at the caret
// (replacing a selection) up to the maximum length, and each change sends
// "textchanged"; a click places the caret, a drag or Shift with a click or a
// key selects, a double-click selects a word; Ctrl+A, Ctrl+C, Ctrl+X and
// Ctrl+V select, copy, cut and paste (a password is never copied out), and
// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z undo and redo. Enter sends "return", and
// the Caps Lock key "capslock" while the edit has the focus. A read-only
// edit selects and copies but does not change; a disabled one takes nothing.
// Password mode shows the password character in place of the text; an empty
// edit shows its hint. A text wider than the edit scrolls to keep the caret
// in view.
class CEditUI : public CLabelUI, public win::HasWeakGuard {
public:
    CEditUI();

    CDuiString GetClass() const override { return L"EditUI"; }
    void* GetInterface(const CDuiString& name) override;

    // The program's own text: the caret goes to its end and what could be
    // undone is forgotten, since the user did not type it.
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

    // The selection from `start` (where it is anchored) to `end` (where the
    // caret is), which may be before it; -1 as the end means the text's end.
    void SetSel(int start, int end);
    void SetSelAll();
    void SetReplaceSel(const CDuiString& text);
    // The selection's ends in text order (start <= end).
    int GetSelStart() const { return selection_.GetStart(); }
    int GetSelEnd() const { return selection_.GetEnd(); }
    // Which end is the anchor and which the caret.
    const CTextSelection& GetSelection() const { return selection_; }
    CDuiString GetSelText() const;
    // Where the character boundary before `position` is drawn now: its left
    // edge in window coordinates, halfway down the text.
    CDuiPoint PosFromChar(int position) const;

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(cairo_t* cr) override;
    void PaintText(cairo_t* cr) override;

    // How many times the edits of this process have laid out their line:
    // the cost of a paint or a measure, as a count.
    static uint64_t LinesLaidOut();

protected:
    // Its caret and selection show the focus.
    bool HasFocusedLook() const override { return true; }

private:
    int Length() const { return static_cast<int>(text_.size()); }
    // What is drawn: the text, or as many password characters.
    CDuiString ShownText() const;
    // The character boundary nearest to a point (window coordinates).
    int CharFromPos(CDuiPoint pt) const;
    // The left edge of the text as drawn now, in window coordinates.
    int TextLeft(int textWidth) const;
    // The shown text's line, kept between paints and laid out again only
    // when what it shows or the font it is shown in has changed. Its width is
    // the text's own, so the edit's width does not change it.
    PangoLayout* Line() const;

    // Replaces [start, end) with `text` within the maximum length,
    // recording the step for undo; true when the text changed.
    bool Replace(int start, int end, const CDuiString& text, CEditHistory::Kind kind);
    // Replace, then "textchanged" for the listeners.
    void Change(int start, int end, const CDuiString& text, CEditHistory::Kind kind);
    void ChangeSelection(const CDuiString& text, CEditHistory::Kind kind);
    void Delete(bool forward, bool byWord);
    void Paste();
    // A step of the history taken back or done again, reported as a typed
    // change is.
    void UndoOrRedo(bool redo);
    // Scrolls the text so the caret is in view, and draws again.
    void ShowCaret();
    // `layout` is the shown text's line.
    void ScrollToCaret(PangoLayout* layout);

    void HandleKey(uint32_t key, uint32_t keyState);
    void MoveCaretByKey(uint32_t key, uint32_t keyState);
    // The editing shortcuts, which arrive as the control characters a
    // keyboard makes of Ctrl and a letter; false for any other character.
    bool HandleShortcut(wchar_t ch, uint32_t keyState);
    void HandleChar(wchar_t ch, uint32_t keyState);
    void HandleButtonDown(CDuiPoint pt, uint32_t keyState);
    void HandleMouseMove(CDuiPoint pt);
    void HandleDoubleClick(CDuiPoint pt);

    // `line` is where the shown text is drawn, `rc` the text area that cuts
    // it.
    void PaintCaret(cairo_t* cr, const CDuiRect& rc, const CDuiRect& line, PangoLayout* layout);

    unsigned maxChar_ = 255;
    bool readOnly_ = false;
    bool password_ = false;
    wchar_t passwordChar_ = L'*';
    CDuiString hint_;
    uint32_t hintColor_ = 0xFFBAC0C5;
    uint32_t nativeBkColor_ = 0;
    bool systemTipDisabled_ = false;
    CTextSelection selection_;
    CEditHistory history_;
    // How far the text is scrolled left to keep the caret in view, in pixels.
    int scrollX_ = 0;
    // The button went down in the edit and is still held: moves select.
    bool dragging_ = false;
    CDuiString normalImage_;
    CDuiString hotImage_;
    CDuiString focusedImage_;
    CDuiString disabledImage_;
    bool hot_ = false;
    // Line() and what it was laid out from: the text, how a password is
    // shown, and a copy of the font (the window's scale changes the one it
    // is given).
    mutable std::unique_ptr<PangoLayout, void (*)(PangoLayout*)> line_;
    mutable std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> lineFont_;
    mutable CDuiString lineText_;
    mutable bool linePassword_ = false;
    mutable wchar_t linePasswordChar_ = 0;
};

}  // namespace DuiLib
