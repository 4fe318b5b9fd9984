#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "platform/dui/CTextSelection.h"

namespace DuiLib {

// What Ctrl+Z takes back and Ctrl+Y (or Ctrl+Shift+Z) does again in an
// editor: each step is one replacement of text at a position, with the
// selection before it, so that an undo puts back both. Characters typed one
// after another make one step, as do Backspaces or Deletes one after
// another, as in the desktop's own text boxes.
class CEditHistory {
public:
    enum class Kind { Typing, Deleting, Other };

    // The text at `position` that `removed` was replaced with `inserted`,
    // the selection being `before`. A new change forgets what was undone.
    void Record(Kind kind, int position, const CDuiString& removed, const CDuiString& inserted,
                const CTextSelection& before);
    // Ends the step being typed, so the next change starts another (a move
    // of the caret, a click).
    void Break() { merging_ = false; }
    // What an undo or a redo did to the text: `removed` characters at
    // `position` gave way to `inserted` ones.
    struct Change {
        size_t position;
        size_t removed;
        size_t inserted;
    };
    // Apply the step to the text and the selection; none when there was
    // none.
    std::optional<Change> Undo(CDuiString& text, CTextSelection& selection);
    std::optional<Change> Redo(CDuiString& text, CTextSelection& selection);
    void Clear();
    bool CanUndo() const { return !done_.empty(); }
    bool CanRedo() const { return !undone_.empty(); }
    // The most steps kept, and the most text they hold: past either the
    // oldest steps go, so a long session or large pastes cannot grow it
    // without bound. A step larger than the text allowed is kept alone, so
    // the last change can always be undone.
    static constexpr size_t kMaxSteps = 1000;
    static constexpr size_t kMaxCharacters = 2000000;

private:
    struct Step {
        Kind kind;
        int position;
        CDuiString removed;
        CDuiString inserted;
        CTextSelection before;
    };
    bool Extends(const Step& last, Kind kind, int position, const CDuiString& removed,
                 const CDuiString& inserted) const;
    // Drops the oldest steps while there are too many or they hold too much
    // text, but never the last one.
    void Trim();

    std::deque<Step> done_;
    std::vector<Step> undone_;
    // The characters removed and inserted of every step kept, done and
    // undone.
    size_t characters_ = 0;
    bool merging_ = false;
};

}  // namespace DuiLib
