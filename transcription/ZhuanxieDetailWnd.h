#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/FileUtil.h"
#include "core/IZhuanxieDetailWnd.h"
#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/WindowImplBase.h"
#include "transcription/CZhuanxieDetailItemUI.h"
#include "ui/ToastLabel.h"
#include "user/ZhuanxieRecord.h"

namespace DuiLib {
class CButtonUI;
class CControlUI;
class CEditUI;
class CHorizontalLayoutUI;
class CLabelUI;
class CListUI;
class CSliderUI;
}  // namespace DuiLib

// The transcript of one transcription record: its timed lines from the job
// folder's "0.srt", playback of the job's "out.pcm" with the line being
// played highlighted, and editing of the title and the lines, saved back
// into "0.srt" and "0.txt". One such window at a time; the window registry
// hands it other records through OpenRecord. UI thread only.
//
// A transcript of any length opens at once: the first page of lines gets
// its rows of controls, the others hold their places with empty rows of one
// text line's height until they are scrolled into view (or played, or
// edited). A file beyond what a job writes (TranscriptLimits) or with a line
// too long to lay out is not shown: the window says so and offers no edit.
class ZhuanxieDetailWnd : public DuiLib::WindowImplBase, public IZhuanxieDetailWnd {
public:
    explicit ZhuanxieDetailWnd(const ZhuanxieRecord& record);
    ~ZhuanxieDetailWnd() override;

    const wchar_t* GetWindowClassName() const override { return L"ZhuanxieDetailWndClass"; }
    DuiLib::CDuiString GetSkinFile() override { return L"zhuanxie_detail_dlg.xml"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(const DuiLib::CDuiString& className) override;

    // IZhuanxieDetailWnd and IRegistryWindow.
    void OpenRecord(const ZhuanxieRecord& record) override;
    bool IsLive() const override;
    bool IsMinimized() const override { return CWindowWnd::IsMinimized(); }
    void Restore() override { CWindowWnd::Restore(); }
    void BringToFront() override { ShowWindow(true, true); }
    void PostClose() override;

    // Saves the edited title and lines and leaves edit mode. While the title
    // is blank, or when the files cannot be written, it shows why and stays
    // in edit mode with the edits; false then.
    bool Save();
    void ShowTip(bool show, const std::wstring& text, bool success);

    const ZhuanxieRecord& GetRecord() const { return record_; }
    int64_t GetPositionMs() const { return positionMs_; }
    int64_t GetAudioLengthMs() const { return audioLengthMs_; }
    int GetCurrentItem() const { return currentItem_; }
    int GetEditItem() const { return editItem_; }
    bool IsEditMode() const { return editMode_; }
    bool IsModified() const { return modified_; }
    bool HasAudio() const { return stream_ != nullptr; }
    // The row of a line; null while the line holds its place with an empty row.
    DuiLib::CZhuanxieDetailItemUI* GetItem(int index) const;
    int GetItemCount() const;
    // The longest text of a line the window lays out: as much as its editor takes.
    static constexpr size_t kMaxShownChars = DuiLib::CZhuanxieDetailItemUI::kMaxTextChars;

    // The time label's text for a position and a length in milliseconds.
    static std::wstring FormatTimeLabel(int64_t positionMs, int64_t lengthMs);

protected:
    void OnFinalMessage(win::HWND hwnd) override;
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                     bool& handled) override;

private:
    // A line as the window keeps it: the time line (as read, for saving) in
    // UTF-8 and without the label that the row derives from it, so that a
    // long transcript takes little beyond its text.
    struct Line {
        std::wstring text;
        std::string timeLine;
        int64_t startMs = 0;
        int64_t endMs = 0;
    };

    std::wstring JobFolder() const;
    std::wstring JobFile(const wchar_t* name) const;
    void FindControls();
    void LoadRecord();
    void LoadSrt();
    void ShowTooLarge(bool tooLarge);
    void AddRows();
    DuiLib::CZhuanxieDetailItemUI* BuildRow(int index);
    // The row of a line, built now when a stand-in held its place.
    DuiLib::CZhuanxieDetailItemUI* Row(int index);
    void StartPlayback();
    void StopPlayback();
    void UpdateTimeLabel(bool first);
    void SetCurrentItem(int index);
    void SetEditItem(int index);
    void UpdateVolumeIcon();
    void SetVolume(int volume);
    void EnterEditMode();
    void LeaveEditModeOnScreen();
    bool WriteJobFiles();
    // Both files beside the old ones, moved over them once both are whole.
    bool WriteBothFiles(const std::wstring& srtPath, const std::wstring& srtText, const std::wstring& txtPath,
                        const std::wstring& txtText);
    void OnPlaybackTick();
    void OnLineTick();

    // --- notifications
    void OnClick(DuiLib::TNotifyUI& msg);
    void Seek(int64_t positionMs);
    void Play();
    void Pause();
    void OnLinePlayChanged(DuiLib::TNotifyUI& msg);

    DuiLib::CButtonUI* btnEdit_ = nullptr;
    DuiLib::CButtonUI* btnSave_ = nullptr;
    DuiLib::CButtonUI* btnPlay_ = nullptr;
    DuiLib::CButtonUI* btnPause_ = nullptr;
    DuiLib::CButtonUI* btnVolume_ = nullptr;
    DuiLib::CEditUI* etTitle_ = nullptr;
    DuiLib::CLabelUI* lblDuration_ = nullptr;
    DuiLib::CLabelUI* lblTime_ = nullptr;
    DuiLib::CListUI* listContent_ = nullptr;
    DuiLib::CSliderUI* sldTimebar_ = nullptr;
    DuiLib::CSliderUI* sldVolume_ = nullptr;
    DuiLib::CControlUI* horTool_ = nullptr;
    DuiLib::CControlUI* conBottomSpace_ = nullptr;
    DuiLib::CLabelUI* lblTooLarge_ = nullptr;
    ToastLabel tip_;

    ZhuanxieRecord record_;
    DuiLib::CDialogBuilder itemBuilder_;
    std::thread playbackThread_;
    std::atomic<bool> stopPlayback_{false};
    int64_t positionMs_ = 0;
    int64_t audioLengthMs_ = 0;
    int currentItem_ = -1;
    UniqueFile stream_;
    bool modified_ = false;
    int editItem_ = -1;
    bool editMode_ = false;
    size_t linesRead_ = 0;  // lines of "0.srt" as read; a save writes no fewer
    // The lines as read, or as last saved; a row shows each.
    std::vector<Line> lines_;
};
