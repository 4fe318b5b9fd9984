#include "speech/SrtBlock.h"

#include "core/StringUtil.h"

std::wstring FormatSrtBlock(int32_t index, int32_t startTime, int32_t endTime, const std::wstring& text) {
    return std::to_wstring(index) + L"\n" + FormatSrtTime(startTime) + L" -->" + FormatSrtTime(endTime) + L"\n" +
           text + L"\n\n";
}
