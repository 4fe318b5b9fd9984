#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "core/IRegistryWindow.h"
#include "platform/dui/WindowImplBase.h"
#include "transcription/ZhuanxieFileUploadTask.h"
#include "transcription/ZhuanxieItem.h"
#include "transcription/ZhuanxieTask.h"
#include "ui/ToastLabel.h"

namespace DuiLib {
class CControlUI;
class CEditUI;
class CLabelUI;
class CProgressUI;
}  // namespace DuiLib

// The window of the file-transcription module. The user picks one audio or
// video file (file dialog or drop); the dialog decodes it to PCM on a thread
// of its own, uploads the PCM, and once the user commits a title has the
// service transcribe it into the job folder. A finished job becomes a
// transcription history record. One job at a time, shown in one panel whose
// look follows JobState. The decoding thread and the tasks reach the dialog
// only by posting messages to its window. UI thread only.
class ZhuanxieDlg : public DuiLib::WindowImplBase, public IRegistryWindow {
public:
    enum JobState {
        kChooseFile = 0,
        kUploading = 1,  // also while decoding
        kUploadFailed = 2,
        kUploaded = 3,
        kTranscribing = 4,
        kTranscriptionFailed = 5,
        kDone = 6,
    };

    // Larger files are refused; exactly 2 GiB is accepted.
    static constexpr int64_t kMaxFileSize = 2147483648LL;
    static constexpr size_t kMaxTitleLength = 20;

    ZhuanxieDlg() = default;
    ~ZhuanxieDlg() override;

    const wchar_t* GetWindowClassName() const override { return L"ZhuanxieDlgClass"; }
    DuiLib::CDuiString GetSkinFile() override { return L"zhuanxie_dlg.xml"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // IRegistryWindow.
    bool IsLive() const override;
    bool IsMinimized() const override { return CWindowWnd::IsMinimized(); }
    void Restore() override { CWindowWnd::Restore(); }
    void BringToFront() override { ShowWindow(true, true); }
    void PostClose() override { PostMessage(win::WM_CLOSE, 1, 0); }

    // Starts a job for the file at path (size and folder checks first).
    void AddFile(const std::wstring& path);
    JobState GetState() const { return state_; }
    const std::shared_ptr<ZhuanxieItem>& GetCurrentJob() const { return job_; }
    bool HasUploadTask() const { return uploadTask_ != nullptr; }
    bool HasZhuanxieTask() const { return zhuanxieTask_ != nullptr; }

    // The file name shown for a path: after the last "/" or "\".
    static std::wstring FileNameOf(const std::wstring& path);
    // Whether a dropped file's extension is one the service takes; the
    // comparison is case-sensitive.
    static bool IsAcceptedExtension(const std::wstring& path);
    // The estimated transcription time of a job of duration seconds.
    static int64_t EstimatedSeconds(int32_t duration);

protected:
    win::LRESULT HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                     bool& handled) override;
    win::LRESULT OnClose(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    void FindControls();
    void SetState(JobState state);
    void ShowTip(bool show, const std::wstring& text);
    void ShowTipById(const wchar_t* id);
    void UpdateCommitButton();

    void OnAddFileClicked();
    void OnDropFiles();
    void OnDecodeFinished(bool success, int32_t decodedSeconds);
    // The job's length in seconds, shown in the panel and the time estimate.
    void SetDuration(int32_t seconds);
    void OnUploadProgress(win::WPARAM ok, win::LPARAM percent);
    void OnZhuanxieProgress(win::WPARAM ok, win::LPARAM percent);
    void OnCommit();
    void StartUpload();
    void StartZhuanxie();
    void OnNewJob();
    void JoinDecoder();
    // Asks whether to leave while a task runs; true keeps the window open.
    // During a termination nothing is asked and the answer is leave.
    bool KeepOpenOnClose();
    void ContinueCloseCascade();

    DuiLib::CControlUI* conSelectFile_ = nullptr;
    DuiLib::CControlUI* btnAddFile_ = nullptr;
    DuiLib::CControlUI* conProcessing_ = nullptr;
    DuiLib::CControlUI* conItemBk_ = nullptr;
    DuiLib::CControlUI* conFileIcon_ = nullptr;
    DuiLib::CLabelUI* lbItemTitle_ = nullptr;
    DuiLib::CControlUI* conSuccess_ = nullptr;
    DuiLib::CLabelUI* lbItemStatus_ = nullptr;
    DuiLib::CProgressUI* pgsItemProcess_ = nullptr;
    DuiLib::CLabelUI* lbItemDesc_ = nullptr;
    DuiLib::CControlUI* btnReUpload_ = nullptr;
    DuiLib::CControlUI* btnReZhuanxie_ = nullptr;
    DuiLib::CControlUI* btnLook_ = nullptr;
    DuiLib::CControlUI* btnDelFile_ = nullptr;
    DuiLib::CEditUI* etZhuanxieName_ = nullptr;
    DuiLib::CControlUI* btnCommit_ = nullptr;
    DuiLib::CControlUI* btnAddNew_ = nullptr;
    DuiLib::CLabelUI* lbZhuanxieTime_ = nullptr;
    ToastLabel tip_;

    std::unique_ptr<FileUploadTask> uploadTask_;
    std::unique_ptr<ZhuanxieTask> zhuanxieTask_;
    std::unique_ptr<std::thread> decodeThread_;
    bool uploaded_ = false;
    JobState state_ = kChooseFile;
    std::shared_ptr<ZhuanxieItem> job_;
    std::atomic<bool> closing_{false};
    bool asking_ = false;  // the leave-or-stay question is open
};
