/*
 * Keeps undo and redo stacks of text edits, each Step holding a position, the removed and inserted
 * text, and the selection before the edit. Record merges runs of typing or deleting into one step,
 * drops the redo stack, and trims old steps to limits on step count and characters held. Undo and
 * Redo rewrite the given text in place, move its steps between the two stacks, and return the
 * range they changed.
 */
#include "platform/dui/CEditHistory.h"

namespace DuiLib {

namespace {

// The characters one step holds, counted against kMaxCharacters.
size_t CharactersOf(const CDuiString& removed, const CDuiString& inserted) { return removed.size() + inserted.size(); }

}  // namespace

bool CEditHistory::Extends(const Step& last, Kind kind, int position, const CDuiString& removed,
                           const CDuiString& inserted) const {
    // merging_ is off after Undo, Redo, Clear or an Other step, so the next edit starts a new
    // step.
    if (!merging_ || kind != last.kind || kind == Kind::Other) return false;
    if (kind == Kind::Typing) {
        // Typing on at the end of what was typed, a line break ending the word.
        return removed.empty() && position == last.position + static_cast<int>(last.inserted.size()) &&
               (last.inserted.empty() || last.inserted.back() != L'\n');
    }
    // Backspace takes the character before the last one taken, Delete the
    // one at the same place.
    return inserted.empty() && last.inserted.empty() &&
           (position + static_cast<int>(removed.size()) == last.position || position == last.position);
}

void CEditHistory::Record(Kind kind, int position, const CDuiString& removed, const CDuiString& inserted,
                          const CTextSelection& before) {
    // A new edit makes the redo stack unreachable, so its characters leave the count along with
    // it.
    for (const Step& step : undone_) characters_ -= CharactersOf(step.removed, step.inserted);
    undone_.clear();
    // The count grows by the new text even when it merges into the last step.
    characters_ += CharactersOf(removed, inserted);
    if (!done_.empty() && Extends(done_.back(), kind, position, removed, inserted)) {
        Step& last = done_.back();
        if (kind == Kind::Typing) {
            last.inserted += inserted;
        } else if (position < last.position) {
            last.removed = removed + last.removed;
            last.position = position;
        } else {
            last.removed += removed;
        }
        Trim();
        return;
    }
    done_.push_back(Step{kind, position, removed, inserted, before});
    merging_ = kind != Kind::Other;
    Trim();
}

void CEditHistory::Trim() {
    // At least one step is always kept, however large it is.
    while (done_.size() > 1 && (done_.size() > kMaxSteps || characters_ > kMaxCharacters)) {
        characters_ -= CharactersOf(done_.front().removed, done_.front().inserted);
        done_.pop_front();
    }
}

std::optional<CEditHistory::Change> CEditHistory::Undo(CDuiString& text, CTextSelection& selection) {
    merging_ = false;
    if (done_.empty()) return std::nullopt;
    Step step = std::move(done_.back());
    done_.pop_back();
    // Puts the removed text back where the inserted text was, then restores the selection held
    // before the edit.
    text.replace(static_cast<size_t>(step.position), step.inserted.size(), step.removed);
    const int length = static_cast<int>(text.size());
    selection.Select(step.before.GetAnchor(), step.before.GetCaret(), length);
    // The Change gives the position, the length that was there before, and the length now there.
    const Change change{static_cast<size_t>(step.position), step.inserted.size(), step.removed.size()};
    undone_.push_back(std::move(step));
    return change;
}

std::optional<CEditHistory::Change> CEditHistory::Redo(CDuiString& text, CTextSelection& selection) {
    merging_ = false;
    if (undone_.empty()) return std::nullopt;
    Step step = std::move(undone_.back());
    undone_.pop_back();
    text.replace(static_cast<size_t>(step.position), step.removed.size(), step.inserted);
    // After redo the caret sits just after the inserted text, with nothing selected.
    const int caret = step.position + static_cast<int>(step.inserted.size());
    selection.Select(caret, caret, static_cast<int>(text.size()));
    const Change change{static_cast<size_t>(step.position), step.removed.size(), step.inserted.size()};
    done_.push_back(std::move(step));
    return change;
}

// Also turns merging off, so the next edit opens a fresh step.
void CEditHistory::Clear() {
    done_.clear();
    undone_.clear();
    characters_ = 0;
    merging_ = false;
}

}  // namespace DuiLib
