#pragma once

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// The text clipboard behind the edits' Ctrl+C, Ctrl+X and Ctrl+V. With a
// display it is the desktop's clipboard; without one (the headless host) it
// is a text private to the process, so the same keys work in tests. UI
// thread.
CDuiString GetClipboardText();
void SetClipboardText(const CDuiString& text);

}  // namespace DuiLib
