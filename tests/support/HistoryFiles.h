#pragma once

#include <string>

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "tests/support/TempDir.h"
#include "user/HistoryController.h"

namespace test {

// Both history files of the signed-in user as earlier sessions left them,
// `live` live-translation records in the user's folder and `jobs`
// transcription records, read by the store as the sign-in does.
inline void WriteHistoryFiles(const std::string& userFolder, int live, int jobs) {
    std::string text = "[";
    for (int i = 0; i < live; ++i) {
        const std::string n = std::to_string(i);
        text += std::string(i ? "," : "") + "{\"title\":\"Note\",\"content\":\"content " + n +
                "\",\"begin_time\":" + std::to_string(1714997007 + i) + ",\"end_time\":" +
                std::to_string(1714997007 + i + 3725) + ",\"path\":\"record" + n + ".txt\"}";
    }
    WriteWholeFile(userFolder + "history.json", text + "]");
    text = "[";
    for (int i = 0; i < jobs; ++i) {
        const std::string n = std::to_string(i);
        text += std::string(i ? "," : "") + "{\"unique_name\":\"job" + n + "\",\"title\":\"job title " + n +
                "\",\"update_time\":1714997007,\"duration\":" + std::to_string(60 + i) + "}";
    }
    CreateDirectories(HistoryController::GetHistoryDir(1).c_str());
    WriteWholeFile(WideToUtf8(HistoryController::GetHistoryDir(1)) + "history.json", text + "]");
    HistoryController::Instance().LoadHistory();
}

}  // namespace test
