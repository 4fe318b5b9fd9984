#pragma once

#include <cstdint>
#include <utility>

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// The caret and the selection of a text box, as character positions of its
// text. The anchor is where a selection began and the caret where it ends
// now, so Shift with a key or a click moves the caret's end only, as in the
// desktop's own text boxes; the two are equal when nothing is selected.
class CTextSelection {
public:
    int GetAnchor() const { return anchor_; }
    int GetCaret() const { return caret_; }
    int GetStart() const { return std::min(anchor_, caret_); }
    int GetEnd() const { return std::max(anchor_, caret_); }
    bool IsEmpty() const { return anchor_ == caret_; }
    // The selected part of the text the positions are of.
    CDuiString TextIn(const CDuiString& text) const {
        return text.substr(static_cast<size_t>(GetStart()), static_cast<size_t>(GetEnd() - GetStart()));
    }

    // Both ends clamped to [0, length].
    void Select(int anchor, int caret, int length);
    // With extend the anchor stays where it is; without, the selection
    // collapses at the new caret.
    void MoveCaret(int position, bool extend, int length);
    // The moves a key makes that need only the text: Left and Right (by word
    // with Ctrl; without Shift a selection collapses to that side) and
    // Ctrl+Home and Ctrl+End. False for any other key.
    bool MoveByKey(const CDuiString& text, uint32_t key, uint32_t keyState);
    // What a double-click selects: the word at the position, or the run of
    // spaces or of punctuation there.
    void SelectWordAt(const CDuiString& text, int position);

    // Ctrl+Left: the start of the word before the position (or the one it is in).
    static int PreviousWordStart(const CDuiString& text, int position);
    // Ctrl+Right: the end of the word after the position (or the one it is in).
    static int NextWordEnd(const CDuiString& text, int position);

    // The other end of what Delete (forward) or Backspace takes from the
    // caret, a word with byWord: Delete takes a whole character as drawn,
    // Backspace one code point, so that an accent typed last goes alone.
    static int DeletionEnd(const CDuiString& text, int caret, bool forward, bool byWord);

private:
    int anchor_ = 0;
    int caret_ = 0;
};

// The editing shortcuts, which reach a text box as the control character a
// keyboard makes of Ctrl and the letter (Ctrl+A as 0x01); Ctrl+Shift+Z is a
// redo like Ctrl+Y.
enum class TextShortcut { None, SelectAll, Copy, Cut, Paste, Undo, Redo };
TextShortcut ShortcutOf(wchar_t ch, uint32_t keyState);

// The colours a selection is drawn in. With the focus: white text on the
// desktop's blue, readable whatever the box's own text colour; without it
// the selection stays, paler, in the box's own text colour.
uint32_t SelectionBackground(bool focused);
uint32_t SelectionTextColor(bool focused, uint32_t textColor);

}  // namespace DuiLib
