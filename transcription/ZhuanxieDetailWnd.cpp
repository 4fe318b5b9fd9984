#include "transcription/ZhuanxieDetailWnd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/TextFile.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CSliderUI.h"
#include "platform/win/ShowInFolder.h"
#include "platform/win/Window.h"
#include "speech/SrtBlock.h"
#include "speech/TranscriptLimits.h"
#include "transcription/CZhuanxieDetailItemUI.h"
#include "transcription/ZhuanxieDetailPlayback.h"
#include "user/HistoryController.h"

using namespace DuiLib;
namespace playback = zhuanxie_playback;

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kBlue = 0xFF0A85FF;
// The tip floats just below the title row (80 high in the layout): at the
// top it would cover the row's buttons, the folder button first, when its
// text is long.
constexpr int kTipTop = 90;
// Lines built at once: more than a tall window shows.
constexpr size_t kFirstRows = 40;
constexpr wchar_t kItemLayout[] = L"zhuanxie_detail_list_item.xml";

void SetVisible(CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

std::wstring UiText(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

// Physical lines a block takes at most: a job writes four (number, time,
// text, blank line); files from elsewhere may break a text in two.
constexpr size_t kLinesPerBlock = 6;

// Looks the file's bytes over before they become text: a line too long to
// show, or far more lines than the blocks the window shows can hold, would
// first cost ten times the file's size and more in memory before being
// refused. A character takes at most four bytes; the CR of the CR LF that a
// save writes ends the line and is no character of it, or a line of the
// most four-byte characters the editor takes would never open again; nor is
// the byte-order mark before the first line. The line feeds are found a
// chunk at a time, not byte by byte: the look-over adds little to the read.
bool LinesFitTheWindow(const std::wstring& path, size_t maxChars, size_t maxBlocks) {
    std::ifstream file(WideToUtf8(path), std::ios::binary);
    if (!file) return true;  // the read that follows reports why
    const size_t maxLineBytes = maxChars * 4;
    const size_t maxLines = maxBlocks * kLinesPerBlock;
    std::vector<char> chunk(64 * 1024);
    size_t lineBytes = 0;
    bool endsInCr = false;
    // The line goes on with [from, to); false once it is too long. A CR
    // that no LF follows is a byte of its line: one at the end of the bytes
    // so far is left out until the next byte tells.
    auto fits = [&](const char* from, const char* to) {
        lineBytes += static_cast<size_t>(to - from);
        if (from != to) endsInCr = to[-1] == '\r';
        return lineBytes - (endsInCr ? 1 : 0) <= maxLineBytes;
    };
    size_t lines = 0;
    bool atStart = true;
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
        const char* const end = chunk.data() + file.gcount();
        const char* begin = chunk.data();
        // The mark before the first line is skipped, as the read skips it.
        if (atStart) begin += TextFile::ByteOrderMarkSize(begin, static_cast<size_t>(end - begin));
        atStart = false;
        for (;;) {
            const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
            if (!fits(begin, feed != nullptr ? feed : end)) return false;
            if (feed == nullptr) break;
            lineBytes = 0;
            endsInCr = false;
            if (++lines > maxLines) return false;
            begin = feed + 1;
        }
    }
    return true;
}

}  // namespace

ZhuanxieDetailWnd::ZhuanxieDetailWnd(const ZhuanxieRecord& record) : record_(record) {}

ZhuanxieDetailWnd::~ZhuanxieDetailWnd() {
    StopPlayback();
    stream_.reset();
    WindowRegistry::Instance().OnWindowDestroyed(this);
}

void ZhuanxieDetailWnd::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

bool ZhuanxieDetailWnd::IsLive() const { return GetHWND() != nullptr && win::IsWindow(GetHWND()); }

void ZhuanxieDetailWnd::PostClose() { PostMessage(win::WM_CLOSE, 1, 0); }

CControlUI* ZhuanxieDetailWnd::CreateControl(const CDuiString& className) {
    if (className == L"ZhuanxieDetailItem") return new CZhuanxieDetailItemUI();
    return nullptr;
}

// Empty when there is no history folder (nobody signed in) or when the
// record's name would lead out of it: the job's files are then not opened,
// rather than looked for relative to wherever the program runs.
std::wstring ZhuanxieDetailWnd::JobFolder() const {
    return PathInFolder(HistoryController::GetHistoryDir(HistoryController::kZhuanxie), record_.unique_name);
}

std::wstring ZhuanxieDetailWnd::JobFile(const wchar_t* name) const {
    const std::wstring folder = JobFolder();
    return folder.empty() ? folder : folder + L"/" + name;
}

CZhuanxieDetailItemUI* ZhuanxieDetailWnd::GetItem(int index) const {
    if (listContent_ == nullptr || index < 0 || index >= listContent_->GetCount()) return nullptr;
    return dynamic_cast<CZhuanxieDetailItemUI*>(listContent_->GetItemAt(index));
}

int ZhuanxieDetailWnd::GetItemCount() const { return listContent_ != nullptr ? listContent_->GetCount() : 0; }

// ---------------------------------------------------------------- loading

void ZhuanxieDetailWnd::InitWindow() {
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    FindControls();
    LoadRecord();
}

void ZhuanxieDetailWnd::FindControls() {
    btnEdit_ = static_cast<CButtonUI*>(FindControl(L"btnEdit"));
    btnSave_ = static_cast<CButtonUI*>(FindControl(L"btnSave"));
    btnPlay_ = static_cast<CButtonUI*>(FindControl(L"btnPlay"));
    btnPause_ = static_cast<CButtonUI*>(FindControl(L"btnPause"));
    btnVolume_ = static_cast<CButtonUI*>(FindControl(L"btnVolume"));
    etTitle_ = static_cast<CEditUI*>(FindControl(L"etTitle"));
    lblDuration_ = static_cast<CLabelUI*>(FindControl(L"lblDuration"));
    lblTime_ = static_cast<CLabelUI*>(FindControl(L"lblTime"));
    listContent_ = static_cast<CListUI*>(FindControl(L"listContent"));
    sldTimebar_ = static_cast<CSliderUI*>(FindControl(L"sldTimebar"));
    sldVolume_ = static_cast<CSliderUI*>(FindControl(L"sldVolume"));
    horTool_ = FindControl(L"horTool");
    conBottomSpace_ = FindControl(L"conBottomSpace");
    lblTooLarge_ = static_cast<CLabelUI*>(FindControl(L"lblTooLarge"));
    if (listContent_ != nullptr) listContent_->SetRowMaker([this](int index) { return BuildRow(index); });
    tip_.Bind(this, &pm_, static_cast<CLabelUI*>(FindControl(L"lblErr")), kTipTop);
}

void ZhuanxieDetailWnd::LoadRecord() {
    if (sldVolume_ != nullptr) sldVolume_->SetValue(playback::Volume().load());
    UpdateVolumeIcon();
    if (etTitle_ != nullptr) etTitle_->SetText(record_.title);
    if (lblDuration_ != nullptr) lblDuration_->SetText(FormatTime(&record_.update_time));
    StartPlayback();
    UpdateTimeLabel(true);
    LoadSrt();
    modified_ = false;
}

void ZhuanxieDetailWnd::OpenRecord(const ZhuanxieRecord& asked) {
    // Copied before the save below: it can rename and move the history row
    // that the caller's reference points at.
    ZhuanxieRecord record = asked;
    if (record.unique_name == record_.unique_name) return;
    // Edits that cannot be saved keep the window on their record; the tip
    // of the refused save tells why.
    if (editMode_ && !Save()) return;
    StopPlayback();
    stream_.reset();
    if (listContent_ != nullptr) listContent_->RemoveAll();
    playback::SetPlaybackPaused(true);
    positionMs_ = 0;
    currentItem_ = -1;
    editItem_ = -1;
    SetVisible(btnPlay_, true);
    SetVisible(btnPause_, false);
    record_ = std::move(record);
    LoadRecord();
}

void ZhuanxieDetailWnd::LoadSrt() {
    lines_.clear();
    linesRead_ = 0;
    ShowTooLarge(false);
    const std::wstring path = JobFile(L"0.srt");
    const TranscriptLimits limits;
    int64_t size = 0;
    // Measured before reading: a file far beyond the limits is never read.
    if (!path.empty() && GetFileSize64(path, size) && static_cast<uint64_t>(size) > limits.maxBytes) {
        LOG_ERROR(L"%s: %lld bytes, not shown", path.c_str(), static_cast<long long>(size));
        ShowTooLarge(true);
        return;
    }
    if (!path.empty() && !LinesFitTheWindow(path, kMaxShownChars, limits.maxLines)) {
        LOG_ERROR(L"%s: a line too long or too many lines to show, not shown", path.c_str());
        ShowTooLarge(true);
        return;
    }
    std::wstring text;
    if (path.empty() || !TextFile::ReadAll(path, text)) {
        LOG_ERROR(L"Unable to load record file.: %s %d.", path.c_str(), errno);
        return;
    }
    std::vector<SrtBlock> blocks = ParseSrtBlocks(text);
    text = std::wstring();
    const bool tooLong = std::any_of(blocks.begin(), blocks.end(),
                                     [](const SrtBlock& block) { return block.text.size() > kMaxShownChars; });
    if (blocks.size() > limits.maxLines || tooLong) {
        LOG_ERROR(L"%s: %d lines, or one too long to show, not shown", path.c_str(), static_cast<int>(blocks.size()));
        ShowTooLarge(true);
        return;
    }
    linesRead_ = blocks.size();
    lines_.reserve(blocks.size());
    for (SrtBlock& block : blocks) {
        lines_.push_back(Line{std::move(block.text), WideToUtf8(block.timeLine), block.startMs, block.endMs});
        block = SrtBlock();
    }
    AddRows();
}

// A transcript not shown cannot be edited: a save would write it without
// the lines it did not show.
void ZhuanxieDetailWnd::ShowTooLarge(bool tooLarge) {
    if (tooLarge) linesRead_ = static_cast<size_t>(-1);
    if (lblTooLarge_ != nullptr) {
        lblTooLarge_->SetText(tooLarge ? UiText(L"transcriptTooLarge") : std::wstring());
        lblTooLarge_->SetVisible(tooLarge);
    }
    if (btnEdit_ != nullptr) btnEdit_->SetEnabled(!tooLarge);
}

void ZhuanxieDetailWnd::AddRows() {
    if (listContent_ == nullptr) return;
    const int first = static_cast<int>(std::min(lines_.size(), kFirstRows));
    for (int i = 0; i < first; ++i) {
        // A line without its row is never saved over: the save sees fewer
        // rows than lines read and refuses.
        if (BuildRow(i) == nullptr) return;
    }
    CZhuanxieDetailItemUI* model = GetItem(0);
    if (model == nullptr) return;
    const int height = pm_.GetDPIObj()->ScaleBack(model->OneLineHeight());
    listContent_->AddStandIns(static_cast<int>(lines_.size()) - first, height);
}

// The row of line index, added at that index.
CZhuanxieDetailItemUI* ZhuanxieDetailWnd::BuildRow(int index) {
    if (index < 0 || static_cast<size_t>(index) >= lines_.size()) return nullptr;
    CControlUI* control = itemBuilder_.CreateFromTemplate(kItemLayout, this, &pm_);
    auto* item = dynamic_cast<CZhuanxieDetailItemUI*>(control);
    if (item == nullptr) {
        delete control;
        LOG_ERROR(L"%s makes no transcript line", kItemLayout);
        return nullptr;
    }
    listContent_->AddAt(item, index);
    const Line& line = lines_[static_cast<size_t>(index)];
    const std::wstring timeLine = Utf8ToWide(line.timeLine);
    item->SetLine(SrtLabel(timeLine), line.text, line.startMs, line.endMs, timeLine);
    return item;
}

CZhuanxieDetailItemUI* ZhuanxieDetailWnd::Row(int index) {
    if (listContent_ == nullptr) return nullptr;
    return dynamic_cast<CZhuanxieDetailItemUI*>(listContent_->MakeRow(index));
}

// ---------------------------------------------------------------- playback

void ZhuanxieDetailWnd::StartPlayback() {
    const std::wstring path = JobFile(L"out.pcm");
    // Read only: playing needs no write access to the job's audio.
    stream_.reset(path.empty() ? nullptr : std::fopen(WideToUtf8(path).c_str(), "rb"));
    if (stream_ == nullptr) {
        LOG_ERROR(L"cannot open this file");
        audioLengthMs_ = 0;
        return;
    }
    std::fseek(stream_.get(), 0, SEEK_END);
    const long size = std::ftell(stream_.get());
    std::fseek(stream_.get(), 0, SEEK_SET);
    audioLengthMs_ = size > 0 ? size / playback::kBytesPerMs : 0;
    if (audioLengthMs_ == 0) {
        // Less than a millisecond of audio: nothing to play, and a tick
        // would find the end at once.
        LOG_ERROR(L"%s holds no audio", path.c_str());
        stream_.reset();
        return;
    }
    record_.duration = static_cast<int>(audioLengthMs_);
    stopPlayback_ = false;
    std::FILE* stream = stream_.get();
    const win::HWND window = GetHWND();
    playbackThread_ = std::thread([this, stream, window] {
        playback::PcmPlaybackThread(window, stream, stopPlayback_);
    });
}

void ZhuanxieDetailWnd::StopPlayback() {
    if (!playbackThread_.joinable()) return;
    stopPlayback_ = true;
    playbackThread_.join();
    stopPlayback_ = false;
}

void ZhuanxieDetailWnd::Seek(int64_t positionMs) {
    if (stream_ == nullptr) return;
    std::fseek(stream_.get(), static_cast<long>(positionMs * playback::kBytesPerMs), SEEK_SET);
}

void ZhuanxieDetailWnd::Play() {
    SetVisible(btnPause_, true);
    SetVisible(btnPlay_, false);
    Seek(positionMs_);
    playback::SetPlaybackPaused(false);
}

void ZhuanxieDetailWnd::Pause() {
    playback::SetPlaybackPaused(true);
    SetVisible(btnPlay_, true);
    SetVisible(btnPause_, false);
}

std::wstring ZhuanxieDetailWnd::FormatTimeLabel(int64_t positionMs, int64_t lengthMs) {
    const int64_t length = lengthMs / 1000;
    const int64_t position = positionMs / 1000;
    const int lh = static_cast<int>(length / 3600), lm = static_cast<int>(length / 60 % 60),
              ls = static_cast<int>(length % 60);
    const int ph = static_cast<int>(position / 3600), pm = static_cast<int>(position / 60 % 60),
              ps = static_cast<int>(position % 60);
    if (lh > 0) return FormatWide(L"%02d:%02d:%02d/%02d:%02d:%02d", ph, pm, ps, lh, lm, ls);
    return FormatWide(L"%02d:%02d/%02d:%02d", pm, ps, lm, ls);
}

void ZhuanxieDetailWnd::UpdateTimeLabel(bool first) {
    // Without audio the stored duration (seconds) stands in for the length.
    const int64_t length = stream_ != nullptr ? audioLengthMs_ : int64_t{record_.duration} * 1000;
    if (first && sldTimebar_ != nullptr) sldTimebar_->SetMaxValue(static_cast<int>(length));
    if (lblTime_ != nullptr) lblTime_->SetText(FormatTimeLabel(positionMs_, length));
    if (sldTimebar_ != nullptr && !sldTimebar_->IsDragging()) sldTimebar_->SetValue(static_cast<int>(positionMs_));
    if (first) return;
    const auto found = std::find_if(lines_.begin(), lines_.end(), [this](const Line& line) {
        return line.startMs <= positionMs_ && positionMs_ < line.endMs;
    });
    SetCurrentItem(found == lines_.end() ? -1 : static_cast<int>(found - lines_.begin()));
}

void ZhuanxieDetailWnd::SetCurrentItem(int index) {
    if (index == currentItem_) return;
    if (CZhuanxieDetailItemUI* previous = GetItem(currentItem_)) previous->GetContentLabel()->SetTextColor(kBlack);
    currentItem_ = index;
    CZhuanxieDetailItemUI* item = Row(index);
    if (item == nullptr) return;
    item->GetContentLabel()->SetTextColor(kBlue);
    listContent_->EnsureVisible(index);
}

win::LRESULT ZhuanxieDetailWnd::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                                    bool& handled) {
    if (message != WM_PLAYBACK_PROGRESS) return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
    if (editMode_) {
        OnLineTick();
    } else {
        OnPlaybackTick();
    }
    handled = true;
    return 0;
}

void ZhuanxieDetailWnd::OnPlaybackTick() {
    positionMs_ += playback::kTickMs;
    if (positionMs_ >= audioLengthMs_) {
        positionMs_ = 0;
        Pause();
        Seek(0);
        if (listContent_ != nullptr) listContent_->SelectItem(-1);
    }
    UpdateTimeLabel(false);
}

void ZhuanxieDetailWnd::OnLineTick() {
    CZhuanxieDetailItemUI* item = GetItem(editItem_);
    if (item == nullptr) return;
    item->SetPlayPosMs(item->GetPlayPosMs() + playback::kTickMs);
    if (item->GetPlayPosMs() < item->GetEndMs()) return;
    if (item->GetPlayButton() != nullptr) item->GetPlayButton()->Selected(false, true);
    playback::SetPlaybackPaused(true);
    item->SetEditorColor(kBlack);
}

void ZhuanxieDetailWnd::OnLinePlayChanged(TNotifyUI& msg) {
    auto* item = reinterpret_cast<CZhuanxieDetailItemUI*>(msg.pSender->GetTag());
    auto* option = static_cast<COptionUI*>(msg.pSender);
    if (item == nullptr || stream_ == nullptr) return;
    if (!option->IsSelected()) {
        playback::SetPlaybackPaused(true);
        return;
    }
    item->SetPlayPosMs(item->GetStartMs());
    Seek(item->GetStartMs());
    playback::SetPlaybackPaused(false);
    item->SetEditorColor(kBlue);
}

// ---------------------------------------------------------------- volume

void ZhuanxieDetailWnd::SetVolume(int volume) {
    playback::Volume() = volume;
    if (sldVolume_ != nullptr) sldVolume_->SetValue(volume);
}

void ZhuanxieDetailWnd::UpdateVolumeIcon() {
    if (btnVolume_ == nullptr) return;
    const bool mute = playback::Volume().load() == 0;
    btnVolume_->SetAttribute(L"normalimage", mute ? L"record_icon_mute_nor.png" : L"record_icon_audio_nor.png");
    btnVolume_->SetAttribute(L"hotimage", mute ? L"record_icon_mute_hover.png" : L"record_icon_audio_hover.png");
    btnVolume_->SetAttribute(L"pushedimage", mute ? L"record_icon_mute_press.png" : L"record_icon_audio_press.png");
}

// ---------------------------------------------------------------- editing

void ZhuanxieDetailWnd::EnterEditMode() {
    editMode_ = true;
    SetVisible(btnEdit_, false);
    SetVisible(horTool_, false);
    SetVisible(sldTimebar_, false);
    SetVisible(btnSave_, true);
    SetVisible(conBottomSpace_, true);
    if (etTitle_ != nullptr) etTitle_->SetEnabled(true);
    if (stream_ != nullptr) Pause();
    SetCurrentItem(-1);
    if (listContent_ != nullptr) listContent_->SelectItem(-1);
    if (GetItemCount() > 0) {
        SetEditItem(0);
        return;
    }
    if (etTitle_ == nullptr) return;
    etTitle_->SetFocus();
    const int end = static_cast<int>(etTitle_->GetText().size());
    etTitle_->SetSel(end, end);
}

void ZhuanxieDetailWnd::SetEditItem(int index) {
    if (index == editItem_) return;
    if (CZhuanxieDetailItemUI* previous = GetItem(editItem_)) previous->SetEditMode(false);
    editItem_ = index;
    CZhuanxieDetailItemUI* item = Row(index);
    if (item == nullptr) return;
    listContent_->EnsureVisible(index);
    item->SetEditMode(true);
}

void ZhuanxieDetailWnd::LeaveEditModeOnScreen() {
    SetVisible(btnEdit_, true);
    SetVisible(horTool_, true);
    SetVisible(sldTimebar_, true);
    SetVisible(btnSave_, false);
    SetVisible(conBottomSpace_, false);
    if (etTitle_ != nullptr) etTitle_->SetEnabled(false);
    SetEditItem(-1);
    if (listContent_ != nullptr) listContent_->SelectItem(-1);
}

bool ZhuanxieDetailWnd::Save() {
    std::wstring title = etTitle_ != nullptr ? std::wstring(etTitle_->GetText()) : record_.title;
    TrimLeft(title);
    TrimRight(title);
    if (title.empty()) {
        ShowTip(true, UiText(L"inputTitle"), false);
        return false;
    }
    // A save that did not reach the disk keeps the window in edit mode with
    // the edits, so that they are not lost without the user knowing.
    if (modified_ && !WriteJobFiles()) {
        ShowTip(true, UiText(L"saveFailed"), false);
        return false;
    }
    LeaveEditModeOnScreen();
    editMode_ = false;
    if (!modified_) return true;
    HistoryController::Instance().RenameZhuanxieRecord(record_.unique_name, title);
    record_.title = title;
    ShowTip(true, UiText(L"saveSuccess"), true);
    return true;
}

// Both files are written beside the old ones first and moved over them only
// when both are complete, so a failed save leaves the previous transcript.
bool ZhuanxieDetailWnd::WriteJobFiles() {
    const std::wstring srtPath = JobFile(L"0.srt");
    const std::wstring txtPath = JobFile(L"0.txt");
    if (srtPath.empty()) {
        LOG_ERROR(L"Unable to open file.: %s %d.", record_.unique_name.c_str(), ENOENT);
        return false;
    }
    // A line that was read but never made it into the list would be gone
    // from the files for good.
    if (static_cast<size_t>(GetItemCount()) < linesRead_ || lines_.size() < linesRead_) {
        LOG_ERROR(L"%s: %d of %d lines shown, not saved", srtPath.c_str(), GetItemCount(),
                  static_cast<int>(linesRead_));
        return false;
    }
    // Each file is written whole at once: a line at a time, a long
    // transcript would go to the disk in as many writes.
    std::vector<std::wstring> texts;
    texts.reserve(lines_.size());
    std::wstring srtText;
    std::wstring txtText;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const CZhuanxieDetailItemUI* item = GetItem(static_cast<int>(i));
        texts.push_back(SrtTextLine(item != nullptr ? item->GetText() : lines_[i].text));
        srtText += std::to_wstring(i + 1) + L"\n" + Utf8ToWide(lines_[i].timeLine) + texts.back() + L"\n\n";
        txtText += texts.back() + L"\n";
    }
    if (!WriteBothFiles(srtPath, srtText, txtPath, txtText)) return false;
    // The list shows what the files now hold.
    for (size_t i = 0; i < lines_.size(); ++i) {
        CZhuanxieDetailItemUI* item = GetItem(static_cast<int>(i));
        if (item != nullptr && texts[i] != item->GetText() && item->GetContentLabel() != nullptr) {
            item->GetContentLabel()->SetText(texts[i]);
        }
        lines_[i].text = std::move(texts[i]);
    }
    return true;
}

bool ZhuanxieDetailWnd::WriteBothFiles(const std::wstring& srtPath, const std::wstring& srtText,
                                       const std::wstring& txtPath, const std::wstring& txtText) {
    const std::wstring srtTemp = srtPath + L".saving";
    const std::wstring txtTemp = txtPath + L".saving";
    TextFile srt;
    TextFile txt;
    if (!srt.Open(srtTemp, TextFile::Mode::kTruncate)) {
        LOG_ERROR(L"Unable to open file.: %s %d.", srtPath.c_str(), errno);
        return false;
    }
    if (!txt.Open(txtTemp, TextFile::Mode::kTruncate)) {
        LOG_ERROR(L"Unable to open file.: %s %d.", txtPath.c_str(), errno);
        srt.Close();
        std::remove(WideToUtf8(srtTemp).c_str());
        return false;
    }
    const bool written = srt.Write(srtText) && txt.Write(txtText);
    srt.Close();
    txt.Close();
    if (!written || !MoveTo(srtTemp, srtPath) || !MoveTo(txtTemp, txtPath)) {
        LOG_ERROR(L"Unable to open file.: %s %d.", srtPath.c_str(), errno);
        std::remove(WideToUtf8(srtTemp).c_str());
        std::remove(WideToUtf8(txtTemp).c_str());
        return false;
    }
    return true;
}

void ZhuanxieDetailWnd::ShowTip(bool show, const std::wstring& text, bool success) { tip_.Show(show, text, success); }

// ---------------------------------------------------------------- notifications

void ZhuanxieDetailWnd::OnClick(TNotifyUI& msg) {
    const CDuiString& name = msg.pSender->GetName();
    if (name == L"btnEdit") {
        EnterEditMode();
    } else if (name == L"btnSave") {
        Save();
    } else if (name == L"btnOpenLocalFolder") {
        const std::wstring srt = JobFile(L"0.srt");
        if (!srt.empty()) ShowItemsInFolder({srt, JobFile(L"0.txt")});
    } else if (name == L"btnVolume") {
        const int volume = playback::Volume().load();
        if (volume > 0) playback::VolumeBeforeMute() = volume;
        SetVolume(volume > 0 ? 0 : playback::VolumeBeforeMute());
        UpdateVolumeIcon();
    } else if (name == L"btnPlay" && stream_ != nullptr) {
        Play();
    } else if (name == L"btnPause" && stream_ != nullptr) {
        Pause();
    }
}

void ZhuanxieDetailWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    const bool playerControl = name == L"btnPlay" || name == L"btnPause" || name == L"sldTimebar";
    if (playerControl && stream_ == nullptr) return;
    if (msg.sType == L"click") {
        OnClick(msg);
    } else if (msg.sType == L"valuechanged" && name == L"sldTimebar") {
        positionMs_ = sldTimebar_->GetValue();
        UpdateTimeLabel(false);
        Seek(positionMs_);
    } else if ((msg.sType == L"valuechanged" || msg.sType == L"movevaluechanged") && name == L"sldVolume") {
        playback::Volume() = sldVolume_->GetValue();
        UpdateVolumeIcon();
    } else if (msg.sType == L"itemselect" && msg.pSender == listContent_) {
        const int index = static_cast<int>(msg.wParam);
        if (editMode_) {
            SetEditItem(index);
        } else if (index >= 0 && static_cast<size_t>(index) < lines_.size()) {
            positionMs_ = lines_[static_cast<size_t>(index)].startMs;
            UpdateTimeLabel(false);
            Seek(positionMs_);
        }
    } else if (msg.sType == L"timer") {
        tip_.OnTimer(msg);
    } else if (msg.sType == L"textchanged" && (name == L"etTitle" || name == L"etContent")) {
        modified_ = true;
    } else if (msg.sType == L"selectchanged" && name == L"btnPlayItem") {
        OnLinePlayChanged(msg);
    }
    WindowImplBase::Notify(msg);
}
