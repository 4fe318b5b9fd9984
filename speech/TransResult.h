#pragma once

#include <cstdint>
#include <string>

// One recognition result on its way from a link thread to the UI thread, as
// the payload of WM_TRANS_RESULT; the receiver of the message frees it.
struct TransResult {
    std::wstring rText;  // the recognised text
    std::wstring tText;  // its translation, empty when the link gives none
    uint32_t lineId = 0;
    uint32_t lineIndex = 0;
};
