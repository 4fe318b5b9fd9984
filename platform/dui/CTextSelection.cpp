/*
 * Tracks a text box's anchor and caret as indices of its wide characters and works out the moves
 * that keys and double-clicks make. Word moves classify each character as space, word or
 * punctuation with ClassOf, then snap the result with CursorPositionAt so that it never lands
 * inside a character drawn as one. The free functions turn control characters into editing
 * shortcuts and pick the selection's colours by focus.
 */
#include "platform/dui/CTextSelection.h"

#include <algorithm>
#include <cwctype>

#include "platform/dui/CursorPositions.h"

namespace DuiLib {

namespace {

enum class CharClass { Space, Word, Punctuation };

// Letters and digits of any script are word characters; so is every
// character beyond ASCII that is not a known space or punctuation, which
// keeps words of CJK text together without the locale's tables.
CharClass ClassOf(wchar_t ch) {
    if (ch == L' ' || ch == L'\t' || ch == L'\n' || ch == L'\r' || ch == 0xA0 || ch == 0x3000) return CharClass::Space;
    // The joiners hold an emoji sequence or a ligature of a word together.
    if (ch == 0x200C || ch == 0x200D) return CharClass::Word;
    if (ch < 0x80) return std::iswalnum(static_cast<wint_t>(ch)) || ch == L'_' ? CharClass::Word : CharClass::Punctuation;
    const bool punctuation = (ch >= 0x2000 && ch <= 0x206F) || (ch >= 0x3001 && ch <= 0x303F) ||
                             (ch >= 0xFF01 && ch <= 0xFF0F) || (ch >= 0xFF1A && ch <= 0xFF20) ||
                             (ch >= 0xFF3B && ch <= 0xFF40) || (ch >= 0xFF5B && ch <= 0xFF65) ||
                             (ch >= 0xA1 && ch <= 0xBF);
    return punctuation ? CharClass::Punctuation : CharClass::Word;
}

// i must lie in [0, size).
bool IsWord(const CDuiString& text, int i) { return ClassOf(text[static_cast<size_t>(i)]) == CharClass::Word; }

constexpr uint32_t kFocusedBackground = 0xFF3584E4;
constexpr uint32_t kUnfocusedBackground = 0xFFC8D8EC;
constexpr uint32_t kFocusedText = 0xFFFFFFFF;

}  // namespace

void CTextSelection::Select(int anchor, int caret, int length) {
    anchor_ = std::clamp(anchor, 0, length);
    caret_ = std::clamp(caret, 0, length);
}

void CTextSelection::MoveCaret(int position, bool extend, int length) {
    // With extend the anchor is kept; without it both ends go to the new position.
    Select(extend ? anchor_ : position, position, length);
}

bool CTextSelection::MoveByKey(const CDuiString& text, uint32_t key, uint32_t keyState) {
    const int length = static_cast<int>(text.size());
    const bool shift = (keyState & MK_SHIFT) != 0;
    const bool ctrl = (keyState & MK_CONTROL) != 0;
    switch (key) {
        case VK_LEFT:
            if (ctrl) {
                MoveCaret(PreviousWordStart(text, caret_), shift, length);
            } else if (!shift && !IsEmpty()) {
                MoveCaret(GetStart(), false, length);
            } else {
                MoveCaret(PreviousCursorPosition(text, caret_), shift, length);
            }
            return true;
        case VK_RIGHT:
            if (ctrl) {
                MoveCaret(NextWordEnd(text, caret_), shift, length);
            } else if (!shift && !IsEmpty()) {
                MoveCaret(GetEnd(), false, length);
            } else {
                MoveCaret(NextCursorPosition(text, caret_), shift, length);
            }
            return true;
        case VK_HOME:
        case VK_END:
            // Home and End without Ctrl return false, leaving them to the caller.
            if (!ctrl) return false;
            MoveCaret(key == VK_HOME ? 0 : length, shift, length);
            return true;
        default:
            return false;
    }
}

void CTextSelection::SelectWordAt(const CDuiString& text, int position) {
    const int length = static_cast<int>(text.size());
    if (length == 0) return Select(0, 0, 0);
    // A click after the last character, or at a line's end, picks what is
    // before it.
    int at = std::clamp(position, 0, length - 1);
    // Worked example: in "ab\ncd", position 2 is on the newline, so at becomes 1 and "ab" is
    // picked; position 5 is past the end and gives at = 4, the 'd'.
    if (at > 0 && (position >= length || text[static_cast<size_t>(at)] == L'\n')) at = std::min(position, length) - 1;
    const CharClass kind = ClassOf(text[static_cast<size_t>(at)]);
    // Only a newline left at at, as in "\nx" clicked at 0, selects nothing.
    if (text[static_cast<size_t>(at)] == L'\n') return Select(at, at, length);
    int begin = at;
    while (begin > 0 && text[static_cast<size_t>(begin - 1)] != L'\n' && ClassOf(text[static_cast<size_t>(begin - 1)]) == kind) --begin;
    int end = at + 1;
    while (end < length && text[static_cast<size_t>(end)] != L'\n' && ClassOf(text[static_cast<size_t>(end)]) == kind) ++end;
    // A character drawn as one may mix the classes above (a keycap "#️⃣",
    // an accent on a punctuation mark): the ends go where a caret may stand.
    Select(CursorPositionAt(text, begin, false), CursorPositionAt(text, end, true), length);
}

int CTextSelection::PreviousWordStart(const CDuiString& text, int position) {
    // Skips non-word characters, then the word: in "foo bar" from 7 this gives 4, and from 4 it
    // gives 0.
    int i = std::clamp(position, 0, static_cast<int>(text.size()));
    while (i > 0 && !IsWord(text, i - 1)) --i;
    while (i > 0 && IsWord(text, i - 1)) --i;
    return CursorPositionAt(text, i, false);
}

int CTextSelection::NextWordEnd(const CDuiString& text, int position) {
    const int length = static_cast<int>(text.size());
    int i = std::clamp(position, 0, length);
    while (i < length && !IsWord(text, i)) ++i;
    while (i < length && IsWord(text, i)) ++i;
    return CursorPositionAt(text, i, true);
}

int CTextSelection::DeletionEnd(const CDuiString& text, int caret, bool forward, bool byWord) {
    if (byWord) return forward ? NextWordEnd(text, caret) : PreviousWordStart(text, caret);
    // Backspace steps back one unit of the text; Delete goes to the next caret position.
    return forward ? NextCursorPosition(text, caret) : std::clamp(caret - 1, 0, static_cast<int>(text.size()));
}

TextShortcut ShortcutOf(wchar_t ch, uint32_t keyState) {
    switch (ch) {
        case 0x01: return TextShortcut::SelectAll;
        case 0x03: return TextShortcut::Copy;
        case 0x18: return TextShortcut::Cut;
        case 0x16: return TextShortcut::Paste;
        // Shift with Ctrl+Z is redo; without it, undo.
        case 0x1A: return (keyState & MK_SHIFT) != 0 ? TextShortcut::Redo : TextShortcut::Undo;
        case 0x19: return TextShortcut::Redo;
        default: return TextShortcut::None;
    }
}

uint32_t SelectionBackground(bool focused) { return focused ? kFocusedBackground : kUnfocusedBackground; }

uint32_t SelectionTextColor(bool focused, uint32_t textColor) { return focused ? kFocusedText : textColor; }

}  // namespace DuiLib
