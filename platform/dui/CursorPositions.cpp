#include "platform/dui/CursorPositions.h"

#include <pango/pango.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// Far enough each way for the clusters text carries in practice (a family
// of four with skin tones is eleven code points); a longer one is crossed
// in steps of this.
constexpr int kReach = 32;

// Pango's cursor positions of text[begin, end], index 0 at `begin`.
std::vector<bool> CursorPositionsIn(const CDuiString& text, int begin, int end) {
    CDuiString stretch = text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
    // A NUL is looked at as the layouts draw it: as a space.
    std::replace(stretch.begin(), stretch.end(), L'\0', L' ');
    const std::string utf8 = WideToUtf8(stretch);
    std::vector<PangoLogAttr> attrs(stretch.size() + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_get_default(), attrs.data(),
                        static_cast<int>(attrs.size()));
    std::vector<bool> cursor(attrs.size());
    std::transform(attrs.begin(), attrs.end(), cursor.begin(),
                   [](const PangoLogAttr& attr) { return attr.is_cursor_position != 0; });
    return cursor;
}

// The nearest cursor position from `position` on in `step`'s direction,
// `position` itself included when `inclusive`.
int FindCursorPosition(const CDuiString& text, int position, int step, bool inclusive) {
    const int length = static_cast<int>(text.size());
    const int begin = std::clamp(position - kReach, 0, length);
    const int end = std::clamp(position + kReach, 0, length);
    const std::vector<bool> cursor = CursorPositionsIn(text, begin, end);
    int at = std::clamp(position, begin, end);
    if (!inclusive) at += step;
    for (; at > begin && at < end; at += step) {
        if (cursor[static_cast<size_t>(at - begin)]) return at;
    }
    return std::clamp(at, begin, end);
}

}  // namespace

int NextCursorPosition(const CDuiString& text, int position) { return FindCursorPosition(text, position, 1, false); }

int PreviousCursorPosition(const CDuiString& text, int position) {
    return FindCursorPosition(text, position, -1, false);
}

int CursorPositionAt(const CDuiString& text, int position, bool forward) {
    return FindCursorPosition(text, position, forward ? 1 : -1, true);
}

size_t WholeCharacters(const CDuiString& text, size_t most) {
    if (most >= text.size()) return text.size();
    return static_cast<size_t>(CursorPositionAt(text, static_cast<int>(most), false));
}

}  // namespace DuiLib
