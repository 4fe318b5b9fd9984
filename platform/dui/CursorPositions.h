#pragma once

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// Where a caret may stand in a text: between characters as they are drawn,
// never inside a letter with its combining accents, an emoji with its
// skin-tone modifier or a joined emoji sequence. Only a stretch of the text
// around the position is looked at, so that a move costs the same in a
// line as in megabytes of text.

// The first cursor position after `position`, or the text's end.
int NextCursorPosition(const CDuiString& text, int position);
// The last cursor position before `position`, or 0.
int PreviousCursorPosition(const CDuiString& text, int position);
// `position` when a caret may stand there, else the cursor position after
// it (forward) or before it.
int CursorPositionAt(const CDuiString& text, int position, bool forward);
// How many of the text's first characters, at most `most`, make whole
// characters: a text cut there to fit a box never parts a letter from its
// accent or splits a sequence drawn as one.
size_t WholeCharacters(const CDuiString& text, size_t most);

}  // namespace DuiLib
