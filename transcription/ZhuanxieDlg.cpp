/*
 * Drives one transcription job from choosing a media file to a saved history record. AddFile,
 * reached from the file dialog or a drop, creates the job folder and starts a thread that decodes
 * the file to PCM; that thread posts WM_DECODE_FINISHED, and OnDecodeFinished then starts the
 * upload task. The upload task reports through WM_UPLOAD_PROGRESS, and committing a title starts
 * the transcription task, which reports through WM_ZHUANXIE_PROGRESS until 100 adds the record to
 * history. SetState switches the panel's controls for each step. On closing, running tasks prompt
 * a question, and the destructor stops the decoder and tasks before the job goes.
 */
#include "transcription/ZhuanxieDlg.h"

#include <algorithm>
#include <vector>

#include "core/FileUtil.h"
#include "core/IMainDlg.h"
#include "core/ISubtitleWnd.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CProgressUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/DropFiles.h"
#include "platform/dui/FileDialog.h"
#include "platform/win/Window.h"
#include "transcription/MediaDecoder.h"
#include "ui/MyMsgBoxDlg.h"
#include "ui/SubtitleWnd.h"
#include "user/HistoryController.h"

using namespace DuiLib;

namespace {

// The progress bar is recolored with the first color for the upload and the second for the
// transcription (through ResetBar in SetState), and description text takes the error color or the
// plain one.
constexpr uint32_t kUploadBarColor = 0xff0a85ff;
constexpr uint32_t kZhuanxieBarColor = 0xff49b625;
constexpr uint32_t kErrorTextColor = 0xffff4040;
constexpr uint32_t kDescTextColor = 0xff595959;
// The kind of history folder that holds transcription jobs.
constexpr int kZhuanxieHistory = 1;

// The file dialog matches its patterns without regard to case.
const wchar_t kFileFilter[] =
    L"(*.mp3;*.wav;*.m4a;*.w4a;*.wma;*.aac;*.flac;*.mp4;*.3gp;*.avi;*.mov;*.mkv;*.mpeg)\0"
    L"*.mp3;*.wav;*.m4a;*.w4a;*.wma;*.aac;*.flac;*.mp4;*.3gp;*.avi;*.mov;*.mkv;*.mpeg\0";

// Looks up the localized text for an id such as "network_err" in the resource manager.
std::wstring UiText(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

// These helpers do nothing for a null control, because FindControls stores null for any name the
// skin lacks, so SetState and the progress handlers still run with such a skin.
void SetVisible(CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

void SetText(CControlUI* control, const std::wstring& text) {
    if (control != nullptr) control->SetText(text);
}

void SetDesc(CLabelUI* label, uint32_t color, const std::wstring& text) {
    if (label == nullptr) return;
    label->SetTextColor(color);
    label->SetText(text);
}

// Recolors the bar and sets it to zero, so the same bar restarts at 0 for each phase.
void ResetBar(CProgressUI* bar, uint32_t color) {
    if (bar == nullptr) return;
    bar->SetForeColor(color);
    bar->SetValue(0);
}

}  // namespace

// closing_ is the flag handed to DecodeToPcm, and it is set before the join so the decode thread
// can see that the window is going.
ZhuanxieDlg::~ZhuanxieDlg() {
    closing_ = true;
    JoinDecoder();
    WindowRegistry& registry = WindowRegistry::Instance();
    registry.OnWindowDestroyed(this);
    // Runs after the registry has dropped this window, so the registry no longer counts it when
    // the next window is asked to close.
    ContinueCloseCascade();
    // The tasks stop before the job they share goes, so an unfinished job's
    // folder is removed only once nothing writes into it.
    zhuanxieTask_.reset();
    uploadTask_.reset();
    job_.reset();
}

// While quitting or closing all windows, each closed window asks the next one: the subtitle window
// first if one exists, and otherwise the main dialog, flagged to quit or to sign out. With neither
// flag set it does nothing.
void ZhuanxieDlg::ContinueCloseCascade() {
    WindowRegistry& registry = WindowRegistry::Instance();
    if (!registry.IsQuitting() && !registry.IsClosingAll()) return;
    if (ISubtitleWnd* subtitle = registry.GetSubtitleWnd()) {
        WindowRegistry::AskToClose(subtitle);
        return;
    }
    IMainDlg* main = registry.GetMainDlg();
    if (main == nullptr) return;
    if (registry.IsQuitting()) {
        main->SetQuitFlag();
    } else {
        main->SetSignOutFlag();
    }
    WindowRegistry::AskToClose(main);
}

// The dialog owns itself: the destructor runs here, and no member may be touched after this call.
void ZhuanxieDlg::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

bool ZhuanxieDlg::IsLive() const { return GetHWND() != nullptr && win::IsWindow(GetHWND()); }

// The title editor is capped at kMaxTitleLength, the same cut AddFile applies when it fills in the
// file name.
void ZhuanxieDlg::InitWindow() {
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    FindControls();
    tip_.Bind(this, &pm_, static_cast<CLabelUI*>(FindControl(L"lblErr")));
    if (etZhuanxieName_ != nullptr) etZhuanxieName_->SetMaxChar(kMaxTitleLength);
    DragAcceptFiles(true);
}

void ZhuanxieDlg::FindControls() {
    conSelectFile_ = FindControl(L"conSelectFile");
    btnAddFile_ = FindControl(L"btnAddFile");
    conProcessing_ = FindControl(L"conProcessing");
    conItemBk_ = FindControl(L"conItemBk");
    conFileIcon_ = FindControl(L"conFileIcon");
    lbItemTitle_ = static_cast<CLabelUI*>(FindControl(L"lbItemTitle"));
    conSuccess_ = FindControl(L"conSuccess");
    lbItemStatus_ = static_cast<CLabelUI*>(FindControl(L"lbItemStatus"));
    pgsItemProcess_ = static_cast<CProgressUI*>(FindControl(L"pgsItemProcess"));
    lbItemDesc_ = static_cast<CLabelUI*>(FindControl(L"lbItemDesc"));
    btnReUpload_ = FindControl(L"btnReUpload");
    btnReZhuanxie_ = FindControl(L"btnReZhuanxie");
    btnLook_ = FindControl(L"btnLook");
    btnDelFile_ = FindControl(L"btnDelFile");
    etZhuanxieName_ = static_cast<CEditUI*>(FindControl(L"etZhuanxieName"));
    btnCommit_ = FindControl(L"btnCommit");
    btnAddNew_ = FindControl(L"btnAddNew");
    lbZhuanxieTime_ = static_cast<CLabelUI*>(FindControl(L"lbZhuanxieTime"));
}

// ------------------------------------------------------------ state

void ZhuanxieDlg::SetState(JobState state) {
    // Setting the same state again changes nothing, including whether drops are accepted.
    if (state == state_) return;
    state_ = state;
    // Drops are taken only while no job is shown.
    DragAcceptFiles(state == kChooseFile);
    switch (state) {
        case kChooseFile:
            // The cast gives the braced list a single element type, since the controls have
            // different pointer types.
            for (CControlUI* c : {conSelectFile_, static_cast<CControlUI*>(etZhuanxieName_), btnCommit_}) {
                SetVisible(c, true);
            }
            for (CControlUI* c : {conProcessing_, btnAddNew_}) SetVisible(c, false);
            SetText(etZhuanxieName_, L"");
            // Commit stays off until UpdateCommitButton sees both a finished upload and a title.
            if (btnCommit_ != nullptr) btnCommit_->SetEnabled(false);
            break;
        case kUploading:
            for (CControlUI* c : {conProcessing_, conFileIcon_, static_cast<CControlUI*>(lbItemStatus_),
                                  static_cast<CControlUI*>(pgsItemProcess_)}) {
                SetVisible(c, true);
            }
            for (CControlUI* c : {static_cast<CControlUI*>(lbItemDesc_), conSelectFile_, btnReUpload_, btnReZhuanxie_,
                                  btnDelFile_, btnLook_, conItemBk_}) {
                SetVisible(c, false);
            }
            SetText(lbItemStatus_, UiText(L"file_uploading"));
            ResetBar(pgsItemProcess_, kUploadBarColor);
            break;
        // Only the description and the re-upload button change here; the file icon and title stay
        // as kUploading left them.
        case kUploadFailed:
            for (CControlUI* c : {static_cast<CControlUI*>(lbItemDesc_), btnReUpload_}) SetVisible(c, true);
            for (CControlUI* c : {static_cast<CControlUI*>(pgsItemProcess_), static_cast<CControlUI*>(lbItemStatus_)}) {
                SetVisible(c, false);
            }
            SetDesc(lbItemDesc_, kErrorTextColor, UiText(L"reupload_reason"));
            break;
        case kUploaded:
            for (CControlUI* c : {static_cast<CControlUI*>(lbItemDesc_), btnDelFile_, conItemBk_}) SetVisible(c, true);
            for (CControlUI* c : {static_cast<CControlUI*>(pgsItemProcess_), static_cast<CControlUI*>(lbItemStatus_)}) {
                SetVisible(c, false);
            }
            SetDesc(lbItemDesc_, kDescTextColor, job_ ? job_->durationText : std::wstring());
            break;
        // The title editor and commit button are hidden so the title cannot change during the run,
        // and the status text is cleared for OnZhuanxieProgress to fill with the percentage.
        case kTranscribing:
            for (CControlUI* c : {static_cast<CControlUI*>(pgsItemProcess_), static_cast<CControlUI*>(lbItemStatus_),
                                  static_cast<CControlUI*>(lbZhuanxieTime_)}) {
                SetVisible(c, true);
            }
            for (CControlUI* c : {static_cast<CControlUI*>(lbItemDesc_), btnDelFile_, btnCommit_,
                                  static_cast<CControlUI*>(etZhuanxieName_), btnReZhuanxie_}) {
                SetVisible(c, false);
            }
            ResetBar(pgsItemProcess_, kZhuanxieBarColor);
            SetText(lbItemStatus_, L"");
            break;
        // The retry button calls StartZhuanxie again with the same job and its uploaded file.
        case kTranscriptionFailed:
            for (CControlUI* c : {static_cast<CControlUI*>(lbItemDesc_), btnReZhuanxie_}) SetVisible(c, true);
            for (CControlUI* c : {static_cast<CControlUI*>(pgsItemProcess_), static_cast<CControlUI*>(lbItemStatus_)}) {
                SetVisible(c, false);
            }
            SetDesc(lbItemDesc_, kErrorTextColor, UiText(L"network_err"));
            break;
        case kDone:
            for (CControlUI* c : {static_cast<CControlUI*>(lbItemDesc_), btnLook_, btnAddNew_}) SetVisible(c, true);
            for (CControlUI* c : {static_cast<CControlUI*>(pgsItemProcess_), static_cast<CControlUI*>(lbItemStatus_),
                                  btnReZhuanxie_, static_cast<CControlUI*>(lbZhuanxieTime_)}) {
                SetVisible(c, false);
            }
            SetDesc(lbItemDesc_, kDescTextColor, job_ ? job_->durationText : std::wstring());
            break;
    }
    // The success mark shows in kDone and is hidden in every other state.
    SetVisible(conSuccess_, state == kDone);
}

// Example: if the title is erased after the upload, uploaded_ is still true but titled is false,
// so commit turns off until text is typed again.
void ZhuanxieDlg::UpdateCommitButton() {
    if (btnCommit_ == nullptr) return;
    const bool titled = etZhuanxieName_ != nullptr && !etZhuanxieName_->GetText().empty();
    btnCommit_->SetEnabled(uploaded_ && titled);
}

// Every tip that is shown is also logged as an error, and it is always shown in the failure style
// (false).
void ZhuanxieDlg::ShowTip(bool show, const std::wstring& text) {
    if (show) LOG_ERROR(L"%s", text.c_str());
    tip_.Show(show, text, false);
}

void ZhuanxieDlg::ShowTipById(const wchar_t* id) { ShowTip(true, UiText(id)); }

// ------------------------------------------------------------ notifications

void ZhuanxieDlg::Notify(TNotifyUI& msg) {
    // Timer messages that belong to the tip's own hiding are used up here and never reach the base
    // class.
    if (msg.sType == L"timer" && tip_.OnTimer(msg)) return;
    if (msg.pSender != nullptr && msg.sType == L"click") {
        const CDuiString& name = msg.pSender->GetName();
        if (name == L"btnAddFile") {
            OnAddFileClicked();
        } else if (name == L"btnCommit") {
            OnCommit();
        } else if (name == L"btnReZhuanxie") {
            StartZhuanxie();
        } else if (name == L"btnReUpload") {
            // SetState(kUploading) after StartUpload puts the bar back to 0 and the upload color
            // before any progress message is handled.
            StartUpload();
            SetState(kUploading);
        } else if (name == L"btnDelFile" || name == L"btnAddNew") {
            // Both buttons only return the panel to choosing a file; job_ stays until AddFile
            // replaces it.
            OnNewJob();
        } else if (name == L"btnLook") {
            WindowRegistry::Instance().ShowMainDlg(2);
        }
    } else if (msg.pSender != nullptr && msg.sType == L"textchanged" && msg.pSender->GetName() == L"etZhuanxieName") {
        UpdateCommitButton();
    }
    // The base class sees every notification, including the clicks handled above.
    WindowImplBase::Notify(msg);
}

void ZhuanxieDlg::OnAddFileClicked() {
    FileDialog dialog;
    dialog.SetOwner(GetHWND());
    dialog.SetFilter(kFileFilter);
    // False also when this window was asked to close meanwhile: its close
    // waits until this has returned, so nothing more may be done here.
    if (!dialog.GetOpenFileName()) return;
    AddFile(dialog.GetFileName());
}

// uploaded_ is cleared before UpdateCommitButton, so commit stays off for the next file until its
// upload finishes.
void ZhuanxieDlg::OnNewJob() {
    uploaded_ = false;
    SetState(kChooseFile);
    UpdateCommitButton();
}

// ------------------------------------------------------------ messages

win::LRESULT ZhuanxieDlg::HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // Drops are handled here, and every other message goes to the base class.
    if (message != win::WM_DROPFILES) return WindowImplBase::HandleMessage(message, wParam, lParam);
    OnDropFiles();
    return 0;
}

// Only the first of the dropped files, index 0, is taken.
void ZhuanxieDlg::OnDropFiles() {
    // The payload is freed when this returns, whatever happens to the drop.
    const std::unique_ptr<DropFiles> drop = win::TakePayload<DropFiles>();
    if (!drop) return;
    // The whole path: one cut to a fixed buffer would name another file.
    const unsigned length = DragQueryFile(*drop, 0, nullptr, 0);
    if (length == 0) return;
    std::vector<wchar_t> buffer(length + 1, L'\0');
    if (DragQueryFile(*drop, 0, buffer.data(), length + 1) == 0) return;
    const std::wstring path(buffer.data());
    // A directory or a path that no longer exists is dropped silently, while a file with an
    // unknown extension gets the format message box.
    if (IsDirectory(path) || !FileExists(path)) return;
    if (IsAcceptedExtension(path)) {
        AddFile(path);
        return;
    }
    MyMsgBoxDlg::Show(GetHWND(), UiText(L"zhuanxie_file_format_error_tip"), [](MsgBoxRet) {}, L"", L"", false, true,
                      false);
}

win::LRESULT ZhuanxieDlg::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                              bool& handled) {
    // The two progress messages are marked handled, while WM_DECODE_FINISHED also reaches the base
    // class with handled unchanged.
    switch (message) {
        case WM_UPLOAD_PROGRESS:
            handled = true;
            OnUploadProgress(wParam, lParam);
            return 0;
        case WM_ZHUANXIE_PROGRESS:
            handled = true;
            OnZhuanxieProgress(wParam, lParam);
            return 0;
        case WM_DECODE_FINISHED:
            // wParam carries success as 1 or 0, and lParam carries the decoded seconds as posted
            // in AddFile's thread.
            OnDecodeFinished(wParam != 0, static_cast<int32_t>(lParam));
            break;
        default:
            break;
    }
    return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
}

// ------------------------------------------------------------ the job

std::wstring ZhuanxieDlg::FileNameOf(const std::wstring& path) {
    // Example: "C:\rec\b.mp3" becomes "C:/rec/b.mp3", and the text after the last slash, "b.mp3",
    // is returned; a path without a slash is returned whole.
    std::wstring name = path;
    std::replace(name.begin(), name.end(), L'\\', L'/');
    const size_t slash = name.rfind(L'/');
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// "TALK.MP3" is as good as "talk.mp3"; ".m4a" is the usual file of voice
// recorders ("w4a" is kept for whoever named files that way).
bool ZhuanxieDlg::IsAcceptedExtension(const std::wstring& path) {
    static const wchar_t* const kExtensions[] = {L"mp3", L"wav", L"m4a", L"w4a", L"wma", L"aac",  L"flac",
                                                 L"mp4", L"3gp", L"avi", L"mov", L"mkv", L"mpeg"};
    // Example: "D:\Talk.MP3" gives "MP3", lowercased to "mp3", which matches. With no dot, the
    // whole path is compared and matches only a bare extension.
    const size_t dot = path.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? path : path.substr(dot + 1);
    for (wchar_t& c : extension) c = AsciiLower(c);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const wchar_t* accepted) { return extension == accepted; });
}

// Estimates transcription time as 15% of the audio, truncated: 600 s gives 90 s, and 5 s gives
// 0.75, which becomes 0.
int64_t ZhuanxieDlg::EstimatedSeconds(int32_t duration) {
    return static_cast<int64_t>(static_cast<float>(duration) * 0.15f);
}

void ZhuanxieDlg::AddFile(const std::wstring& path) {
    int64_t size = 0;
    // A size that cannot be read counts as 0, so the size check passes and the decoding decides
    // whether the file is usable.
    if (!GetFileSize64(path, size)) size = 0;
    if (size > kMaxFileSize) {
        ShowTipById(L"zhuanxieFilesizeLimit");
        return;
    }
    // A new job replaces the shown one, with a fresh task id and its own folder under the
    // transcription history.
    job_ = MakeZhuanxieItem();
    job_->taskId = GenerateTaskId();
    job_->SetFolder(HistoryController::GetHistoryDir(kZhuanxieHistory));
    // A result of 0 means the folder could not be made, so the state is left as it was and no
    // decoding starts.
    if (CreateDirectories(job_->folder.c_str()) == 0) {
        ShowTipById(L"saveFileError");
        return;
    }
    SetState(kUploading);
    const std::wstring name = FileNameOf(path);
    SetText(lbItemTitle_, name);
    // What the container declares stands until the decoding tells how much
    // audio the file really holds.
    SetDuration(GetMediaDuration(path));
    SetText(etZhuanxieName_, name.substr(0, kMaxTitleLength));

    // Waits for any earlier decode thread, so at most one decode thread runs at a time.
    JoinDecoder();
    const win::HWND window = GetHWND();
    // The thread copies the path and the PCM path and keeps the window handle, then reports by
    // posting a message, so the result is handled on the UI thread.
    decodeThread_ = std::make_unique<std::thread>([this, window, path, output = job_->pcmPath] {
        DecodeToPcm(closing_, path, output, [window](bool success, int32_t seconds) {
            win::PostMessage(window, WM_DECODE_FINISHED, success ? 1 : 0, seconds);
        });
    });
}

void ZhuanxieDlg::JoinDecoder() {
    if (!decodeThread_) return;
    if (decodeThread_->joinable()) decodeThread_->join();
    decodeThread_.reset();
}

// job_ must be set before this is called; AddFile sets it first, and OnDecodeFinished checks it.
void ZhuanxieDlg::SetDuration(int32_t seconds) {
    job_->SetDuration(seconds);
    const std::wstring estimate = FormatDuration(EstimatedSeconds(seconds));
    SetText(lbZhuanxieTime_, SubtitleWnd::FormatText(UiText(L"zhuanxieNeedTime"), estimate));
    SetText(lbItemDesc_, job_->durationText);
}

void ZhuanxieDlg::OnDecodeFinished(bool success, int32_t decodedSeconds) {
    // The thread has posted its result, so this join only reclaims it.
    JoinDecoder();
    if (!success) {
        SetState(kChooseFile);
        ShowTipById(L"changeAudioFormatError");
        return;
    }
    // A file cut off at its end declares more than it holds; the job, the
    // panel and the history record go by the audio that was decoded.
    if (job_) SetDuration(decodedSeconds);
    LOG_DEBUG(L"change audio format success, begin upload file");
    StartUpload();
}

void ZhuanxieDlg::StartUpload() {
    if (!job_) return;
    // The old task is destroyed before the new one is built, so two uploads never run at once for
    // this dialog.
    uploadTask_.reset();
    uploadTask_ = std::make_unique<FileUploadTask>(job_, GetHWND());
    uploadTask_->Start();
}

void ZhuanxieDlg::OnUploadProgress(win::WPARAM ok, win::LPARAM percent) {
    if (ok == 0) {
        ShowTipById(L"network_err");
        uploadTask_.reset();
        SetState(kUploadFailed);
        return;
    }
    // Percentages outside 0–100 are ignored, and 100 alone marks the upload finished.
    if (percent < 0 || percent > 100) return;
    if (pgsItemProcess_ != nullptr) pgsItemProcess_->SetValue(static_cast<int>(percent));
    if (percent != 100) return;
    uploaded_ = true;
    SetState(kUploaded);
    UpdateCommitButton();
    uploadTask_.reset();
}

// The title is read when commit is pressed, and the result paths are set from it before the
// transcription starts.
void ZhuanxieDlg::OnCommit() {
    if (!job_ || etZhuanxieName_ == nullptr) return;
    job_->title = etZhuanxieName_->GetText();
    job_->SetResultPaths();
    SetText(lbItemTitle_, job_->title);
    StartZhuanxie();
}

void ZhuanxieDlg::StartZhuanxie() {
    if (!job_) return;
    zhuanxieTask_.reset();
    zhuanxieTask_ = std::make_unique<ZhuanxieTask>(job_, GetHWND());
    // The state is set before Start, so the bar is reset to 0 before the task's first progress
    // message is handled.
    SetState(kTranscribing);
    zhuanxieTask_->Start();
}

void ZhuanxieDlg::OnZhuanxieProgress(win::WPARAM ok, win::LPARAM percent) {
    if (ok == 0) {
        ShowTipById(L"network_err");
        zhuanxieTask_.reset();
        SetState(kTranscriptionFailed);
        return;
    }
    if (pgsItemProcess_ != nullptr) pgsItemProcess_->SetValue(static_cast<int>(percent));
    // Example: a percent of 57 shows "57%" beside a bar at 57.
    SetText(lbItemStatus_, std::to_wstring(percent) + L"%");
    if (percent != 100) return;
    SetState(kDone);
    // kept makes the history record be added once per job, even if 100 arrives again.
    if (job_ && !job_->kept) {
        HistoryController::Instance().AddZhuanxieRecord(Utf8ToWide(job_->taskId), job_->title, job_->duration);
    }
    zhuanxieTask_.reset();
    if (job_) job_->kept = true;
}

// ------------------------------------------------------------ closing

win::LRESULT ZhuanxieDlg::OnClose(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    // A termination while the question is open answers it; the close that
    // asked it then goes on and closes the window.
    if (asking_ && WindowRegistry::Instance().IsTerminating()) {
        // The question box is found by its window class and closed, which lets the pending close
        // in KeepOpenOnClose go on.
        handled = true;
        win::PostMessage(win::FindWindow(MyMsgBoxDlg::kClassName), win::WM_CLOSE, 0, 0);
        return 0;
    }
    if (KeepOpenOnClose()) {
        handled = true;
        // Clearing the quitting flag stops the close cascade at this window, because the user
        // chose to stay.
        WindowRegistry::Instance().ClearQuitting();
        return 0;
    }
    return WindowImplBase::OnClose(message, wParam, lParam, handled);
}

bool ZhuanxieDlg::KeepOpenOnClose() {
    // With no upload or transcription running, the window closes without asking.
    if (!uploadTask_ && !zhuanxieTask_) return false;
    // A termination signal means leave: nobody may be there to answer.
    if (WindowRegistry::Instance().IsTerminating()) return false;
    // The window is restored and shown first, so the question appears over a visible window.
    if (IsMinimized()) Restore();
    ShowWindow(true, true);
    const bool upload = uploadTask_ != nullptr;
    // The box's own result is the same whichever button closed it; the
    // answer comes through the callback, and closing the box means stay.
    MsgBoxRet answer = MsgBoxCancel;
    // asking_ tells OnClose that a question is open while Show runs; answer is captured by
    // reference and is read only after Show returns.
    asking_ = true;
    MyMsgBoxDlg::Show(GetHWND(), UiText(upload ? L"zhuanxieCloseTipUpload" : L"zhuanxieCloseTipZhuanxie"),
                      [&answer](MsgBoxRet ret) { answer = ret; },
                      UiText(upload ? L"zhuanxieCloseTipUploadConfirm" : L"zhuanxieCloseTipZhuanxieConfirm"),
                      UiText(upload ? L"zhuanxieCloseTipUploadCancel" : L"zhuanxieCloseTipZhuanxieCancel"), true, true,
                      true);
    asking_ = false;
    // A termination that arrived while the box was open closes the window, whatever the answer.
    if (WindowRegistry::Instance().IsTerminating()) return false;
    // Only the confirm button closes the window; cancel or closing the box keeps it open.
    return answer != MsgBoxConfirm;
}
