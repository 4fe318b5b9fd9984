#include "transcription/ZhuanxieItem.h"

#include "core/FileUtil.h"
#include "core/StringUtil.h"

void ZhuanxieItem::SetFolder(const std::wstring& historyFolder) {
    folder = historyFolder + Utf8ToWide(taskId) + L"/";
    pcmPath = folder + L"out.pcm";
}

void ZhuanxieItem::SetDuration(int32_t seconds) {
    duration = seconds;
    durationText = FormatJobDuration(seconds);
}

void ZhuanxieItem::SetResultPaths() {
    srtPath = folder + L"0.srt";
    txtPath = folder + L"0.txt";
}

std::wstring FormatJobDuration(int32_t seconds) {
    return FormatWide(L"%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void ReleaseZhuanxieItem(ZhuanxieItem* item) {
    // A record whose folder was never set must not delete a folder it does
    // not own (an empty path would name the current directory).
    if (item && !item->kept && !item->taskId.empty() && !item->folder.empty()) {
        DeleteDirectory(item->folder.c_str());
    }
    delete item;
}

std::shared_ptr<ZhuanxieItem> MakeZhuanxieItem() {
    return std::shared_ptr<ZhuanxieItem>(new ZhuanxieItem(), ReleaseZhuanxieItem);
}
