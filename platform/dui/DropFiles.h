#pragma once

#include <string>
#include <vector>

namespace DuiLib {

// The files dropped on a window that accepts them, the payload of
// WM_DROPFILES (wParam holds its address). The receiver takes it with
// win::TakePayload<DropFiles>(); one it leaves is freed with the message.
struct DropFiles {
    std::vector<std::wstring> paths;
};

// Copies dropped path `index` into buffer (at most size - 1 characters and
// a terminating 0) and returns the characters copied; 0 for a missing path.
// Without a buffer it returns the path's length (its terminating 0 not
// counted), to size one that takes it whole. With index 0xFFFFFFFF it
// returns the number of paths.
unsigned DragQueryFile(const DropFiles& drop, unsigned index, wchar_t* buffer, unsigned size);

}  // namespace DuiLib
