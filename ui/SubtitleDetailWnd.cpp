#include "ui/SubtitleDetailWnd.h"

#include <cerrno>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/TextFile.h"
#include "core/WindowRegistry.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/win/ShowInFolder.h"
#include "platform/win/Window.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

// A live record holds a session's sentences with their translations, some
// hundreds of kilobytes for a day of speech. Past this much the rest is not
// read, so that no file can fill the memory or hold the window.
constexpr size_t kMaxRecordBytes = size_t{16} << 20;

// Drops the byte-order mark and turns each stored line break into one line
// feed: the record file writes CR CR LF, older or hand-made files CR LF.
std::string NormaliseLineBreaks(const std::string& bytes) {
    const size_t start = TextFile::ByteOrderMarkSize(bytes.data(), bytes.size());
    std::string text;
    text.reserve(bytes.size() - start);
    for (size_t i = start; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            size_t j = i;
            while (j < bytes.size() && bytes[j] == '\r') ++j;
            if (j < bytes.size() && bytes[j] == '\n') {
                text += '\n';
                i = j;
                continue;
            }
        }
        text += bytes[i];
    }
    return text;
}

}  // namespace

bool SubtitleDetailWnd::ReadRecordText(const std::wstring& path, std::wstring& text) {
    text.clear();
    // No link is followed out of the folder, and a FIFO or a folder is no
    // record.
    std::string bytes;
    if (!ReadRegularFile(path, bytes, kMaxRecordBytes)) return false;
    if (bytes.size() >= kMaxRecordBytes) {
        LOG_ERROR(L"record file %s shown only in its first %d MiB", path.c_str(), static_cast<int>(kMaxRecordBytes >> 20));
    }
    text = Utf8ToWide(NormaliseLineBreaks(bytes));
    return true;
}

std::wstring SubtitleDetailWnd::RecordFilePath() const {
    // The name comes from history.json; one that leads out of the user's
    // folder opens nothing.
    return PathInFolder(UserController::Instance().GetUserDataPath(), record_.path);
}

void SubtitleDetailWnd::InitWindow() {
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    etSubtitle_ = static_cast<CRichEditUI*>(FindControl(L"etSubtitle"));
    lblTitle_ = FindControl(L"lblTitle");
    lblTime_ = FindControl(L"lblTime");
    // The viewer's heading is the word for a note, not the stored title.
    if (lblTitle_ != nullptr) lblTitle_->SetText(CResourceManager::GetInstance()->GetText(L"subtitle"));
    if (lblTime_ != nullptr) {
        lblTime_->SetText(FormatTime(&record_.begin_time) + L"~" + FormatTime(&record_.end_time));
    }
    LoadRecordText();
}

void SubtitleDetailWnd::LoadRecordText() {
    const std::wstring path = RecordFilePath();
    if (path.empty()) {
        LOG_ERROR(L"refused record file name \"%s\"", record_.path.c_str());
        return;
    }
    std::wstring text;
    if (!ReadRecordText(path, text)) {
        LOG_ERROR(L"Unable to load record file.: %s %d.", path.c_str(), errno);
        return;
    }
    if (etSubtitle_ != nullptr) etSubtitle_->SetText(text);
}

void SubtitleDetailWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->GetName() == L"btnOpenLocalFolder") {
        const std::wstring path = RecordFilePath();
        if (!path.empty()) ShowInFolder(path);
    }
    WindowImplBase::Notify(msg);
}

bool SubtitleDetailWnd::IsLive() const { return GetHWND() != nullptr && win::IsWindow(GetHWND()); }

void SubtitleDetailWnd::PostClose() { PostMessage(win::WM_CLOSE, 1, 0); }

void SubtitleDetailWnd::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    WindowRegistry::Instance().OnWindowDestroyed(this);
    delete this;
}
