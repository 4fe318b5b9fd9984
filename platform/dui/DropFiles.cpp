/*
 * Answers DragQueryFile calls over a DropFiles payload, one path at a time.
 */
#include "platform/dui/DropFiles.h"

#include <algorithm>

namespace DuiLib {

unsigned DragQueryFile(const DropFiles& drop, unsigned index, wchar_t* buffer, unsigned size) {
    if (index == 0xFFFFFFFFu) return static_cast<unsigned>(drop.paths.size());
    if (index >= drop.paths.size()) return 0;
    const std::wstring& path = drop.paths[index];
    if (buffer == nullptr) return static_cast<unsigned>(path.size());
    if (size == 0) return 0;
    // Room for the terminator is kept: path "abc" with size 3 copies "ab" and returns 2.
    const size_t copied = std::min<size_t>(path.size(), size - 1);
    std::copy_n(path.begin(), copied, buffer);
    buffer[copied] = L'\0';
    return static_cast<unsigned>(copied);
}

}  // namespace DuiLib
