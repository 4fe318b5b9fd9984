#pragma once

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// The text clipboard behind the edits' Ctrl+C, Ctrl+X and Ctrl+V. With a
// display it is the desktop's clipboard; without one (the headless host) it
// is a text private to the process, so the same keys work in tests. UI
// thread.
CDuiString GetClipboardText();
void SetClipboardText(const CDuiString& text);

// A clipboard's text as a text box takes it: a one-line box takes its first
// line; a multi-line box its lines, with "\r\n" and "\r" breaks as "\n"
// (what Enter types) and tabs as spaces. Other control characters, which no
// key types, are left out.
CDuiString PastedText(const CDuiString& text, bool multiLine);

}  // namespace DuiLib
