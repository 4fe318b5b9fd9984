#pragma once

#include <functional>

#include "platform/dui/CControlUI.h"
#include "platform/dui/UIDefine.h"
#include "platform/win/HasWeakGuard.h"

namespace DuiLib {

// The text clipboard behind the edits' Ctrl+C, Ctrl+X and Ctrl+V. With a
// display it is the desktop's clipboard; without one (the headless host) it
// is a text private to the process, so the same keys work in tests. UI
// thread.
void SetClipboardText(const CDuiString& text);

// Asks the clipboard for its text and gives it to `take` on the UI thread.
// The desktop's clipboard answers when its owner does, which may take
// seconds; the window goes on taking input meanwhile, since a nested loop
// would let a click free the box the paste is for. `take` is dropped when
// the object of `guard` is gone by the answer, and is not called at all when
// the clipboard holds no text (no owner, only an image, bytes that are not
// UTF-8, an empty text). The headless clipboard answers before this returns.
void RequestClipboardText(const win::WeakGuard& guard, std::function<void(const CDuiString&)> take);

// Whether a box that asked for a paste can take the text when it comes:
// clicks handled while the clipboard's owner answered may have disabled it,
// made it read-only, hidden it or what holds it (a page, a form), taken it
// out of its window or closed the window.
bool CanTakePaste(const CControlUI& box, bool readOnly);

// The headless clipboard's text, which the tests read back. The desktop's
// clipboard is never read at once (see RequestClipboardText): with a display
// this is empty.
CDuiString GetClipboardText();

// A clipboard's text as a text box takes it: a one-line box takes its first
// line; a multi-line box its lines, with "\r\n" and "\r" breaks as "\n"
// (what Enter types) and tabs as spaces. Other control characters, which no
// key types, are left out.
CDuiString PastedText(const CDuiString& text, bool multiLine);

}  // namespace DuiLib
