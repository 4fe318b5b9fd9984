/*
 * Runs the floating subtitle bar: it starts and stops a capture session, shows each recognised and
 * translated line as it arrives, and saves the session to the history when it ends. A start goes
 * through three steps: the listener is prepared, the link is started, and capture begins only once
 * the link's opening comes back as WM_TRANS_CONNECTED. The listener and link call the sink methods
 * on their own threads. Those methods only post messages to sinkTarget_, so everything that
 * touches controls or state runs on the window thread. A stop runs on a detached thread and ends
 * in WM_TRANS_STOPPED. A close, a hide or a mode swap asked for during a stop is kept in a pending
 * flag and carried out by OnStopped.
 */
#include "ui/SubtitleWnd.h"

#include <cerrno>
#include <ctime>
#include <system_error>
#include <thread>

#include "core/AllConfig.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CMonitorInfo.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/Window.h"
#include "speech/TransResult.h"
#include "speech/VoiceTranslateSink.h"
#include "speech/VoiceTranslateSinkWebsocket.h"
#include "ui/CMyLanguageComboUI.h"
#include "ui/CSubtitleItemUI.h"
#include "ui/LiveTranslateSettingDlg.h"
#include "ui/RealtimeTranslateSettingDlg.h"
#include "ui/SettingControls.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

// Timer periods in milliseconds. The hover check also decides whether the toolbar shows, so 300 ms
// is how long the bar can lag behind the cursor.
constexpr int kHoverMs = 300;
constexpr int kClockMs = 1000;
constexpr int kSilenceCheckMs = 10000;
constexpr int kScrollDelayMs = 300;
constexpr int kReconnectMs = 5000;
constexpr int kToastMs = 3000;
constexpr int kDelayedHideMs = 500;
// Height of the bar in unscaled pixels; ComputePlacement scales it to the monitor's DPI.
constexpr int kWindowHeight = 130;
// The font ids kLineFontBase to kLineFontBase + 14 are registered by AddLineFonts, one for each
// font_size setting from 0 to 14.
constexpr int kLineFontBase = 20;
constexpr int kLineFontCount = 15;
constexpr int kEscape = 27;
constexpr uint32_t kHoverBarLightColor = 0x26FFFFFF;

// The colour choices for src_color and dest_color, picked by index; LineColor falls back to the
// first for any other index.
constexpr uint32_t kLineColors[] = {0xFFFFFFFF, 0xFF58DCFF, 0xFF83CF77, 0xFFFFCF66, 0xFFCC8BFF};

AllConfig& Config() { return *g_allConfig; }

std::wstring UiText(const std::wstring& id) { return CResourceManager::GetInstance()->GetText(id); }

void SetVisible(CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

void SetEnabled(CControlUI* control, bool enabled) {
    if (control != nullptr) control->SetEnabled(enabled);
}

int64_t SystemNow() { return static_cast<int64_t>(std::time(nullptr)); }

// The real-time transcription link, or null for a link of the other mode.
VoiceTranslateSinkWebsocket* RealtimeLink(IAudioSink* link) { return dynamic_cast<VoiceTranslateSinkWebsocket*>(link); }

// Only the real-time link can end at its transcript limits, so a live-mode link always gives false
// here.
bool EndedAtTranscriptLimits(IAudioSink* link) {
    const VoiceTranslateSinkWebsocket* realtime = RealtimeLink(link);
    return realtime != nullptr && realtime->EndedAtTranscriptLimits();
}

}  // namespace

SubtitleWnd::SubtitleWnd(bool realtimeMode, Services services)
    : services_(std::move(services)), realtimeMode_(realtimeMode) {
    // Each service left empty by the caller gets the real implementation. A caller can therefore
    // replace only the parts it wants, such as the clock or the cursor.
    if (!services_.makeListener) {
        services_.makeListener = [](IAudioListenerSink* sink) { return std::make_unique<AudioListener>(sink); };
    }
    if (!services_.makeLink) {
        services_.makeLink = [](bool realtime, ITransSink* sink) -> std::unique_ptr<IAudioSink> {
            if (realtime) return std::make_unique<VoiceTranslateSinkWebsocket>(sink);
            return std::make_unique<VoiceTranslateSink>(sink);
        };
    }
    if (!services_.cursor) services_.cursor = [] { return std::optional<CDuiPoint>(CMonitorInfo::GetCursorPos()); };
    if (!services_.workArea) services_.workArea = [] { return CMonitorInfo::GetWorkAreaNearCursor(); };
    if (!services_.now) services_.now = SystemNow;
    // Registered from construction to destruction, so OnConfigChanged can run before InitWindow
    // has found any controls; every control use there is null-checked.
    g_allConfig->AddObserver(this);
}

SubtitleWnd::~SubtitleWnd() {
    // The settings dialogs are owned by this window and go with it.
    for (win::HWND dialog : {liveSettingsDlg_, realtimeSettingsDlg_}) {
        if (win::IsWindow(dialog)) win::DestroyWindow(dialog);
    }
    WindowRegistry& registry = WindowRegistry::Instance();
    registry.OnWindowDestroyed(this);
    // The exit and the sign-out close the subtitle window before the main
    // window; its end carries their cascade on.
    if (IMainDlg* main = registry.GetMainDlg()) {
        if (registry.IsQuitting()) {
            main->SetQuitFlag();
            WindowRegistry::AskToClose(main);
        } else if (registry.IsClosingAll()) {
            main->SetSignOutFlag();
            WindowRegistry::AskToClose(main);
        }
    }
    g_allConfig->RemoveObserver(this);
    // The link is released before the listener.
    link_.reset();
    listener_.reset();
}

void SubtitleWnd::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // The window owns itself: nothing else deletes it, and nothing may use the object after this
    // returns.
    delete this;
}

// ---------------------------------------------------------------- set-up

void SubtitleWnd::InitWindow() {
    // The order matters: the controls must be found before the colours and alpha are applied to
    // them, and the window must be placed before its handle is copied.
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    FindControls();
    FillLanguageCombos();
    ApplyAlpha(Config().alpha);
    ApplySrcColor(Config().src_color);
    ApplyDestColor(Config().dest_color);
    MoveWindow(ComputePlacement());
    // Copied before the listener and the link exist, so that their threads
    // never read the handle while the window clears it on destruction.
    sinkTarget_ = GetHWND();
    listener_ = services_.makeListener(this);
    link_ = MakeLink(realtimeMode_);
    // The hover timer runs for the whole life of the window, whether or not a session is running.
    pm_.SetTimer(pm_.GetRoot(), kHoverTimer, kHoverMs);
    if (listSubtitle_ != nullptr) {
        // Each resize kills and restarts the scroll timer, so a burst of resizes leads to one
        // scroll, 300 ms after the last of them.
        listSubtitle_->OnSize += [this](void*) {
            pm_.KillTimer(listSubtitle_, kScrollTimer);
            pm_.SetTimer(listSubtitle_, kScrollTimer, kScrollDelayMs);
            return true;
        };
    }
    AddLineFonts();
    ResetView(realtimeMode_, true);
}

void SubtitleWnd::FindControls() {
    conDefault_ = FindControl(L"conDefault");
    horTop_ = FindControl(L"horTop");
    // dynamic_cast leaves a member null when the skin has no control of that name or type; every
    // later use checks for null.
    lblDefault_ = dynamic_cast<CLabelUI*>(FindControl(L"lblDefault"));
    listSubtitle_ = dynamic_cast<CListUI*>(FindControl(L"listSubtitle"));
    conBk_ = FindControl(L"conBk");
    btnPlay_ = dynamic_cast<CButtonUI*>(FindControl(L"btnPlay"));
    btnStop_ = dynamic_cast<CButtonUI*>(FindControl(L"btnStop"));
    btnSetting_ = dynamic_cast<CButtonUI*>(FindControl(L"btnSetting"));
    subtitleclosebtn_ = dynamic_cast<CButtonUI*>(FindControl(L"subtitleclosebtn"));
    cmbSrc_ = dynamic_cast<CMyLanguageComboUI*>(FindControl(L"cmbSrc"));
    cmbDest_ = dynamic_cast<CMyLanguageComboUI*>(FindControl(L"cmbDest"));
    btnArrow_ = dynamic_cast<CButtonUI*>(FindControl(L"btnArrow"));
    lblErr_ = dynamic_cast<CLabelUI*>(FindControl(L"lblErr"));
    lblRtt_ = dynamic_cast<CLabelUI*>(FindControl(L"lblRtt"));
}

void SubtitleWnd::FillLanguageCombos() {
    settingcontrols::FillLanguagePair(cmbSrc_, cmbDest_);
    SelectLanguages();
}

void SubtitleWnd::SelectLanguages() { settingcontrols::ShowLanguagePair(cmbSrc_, cmbDest_); }

void SubtitleWnd::AddLineFonts() {
    for (int index = 0; index < kLineFontCount; ++index) {
        // Font index i gets 16 + 4·i points: index 0 is 16 points and index 14 is 72 points.
        pm_.AddFont(kLineFontBase + index, L"Arial", 16 + 4 * index, false, false, false);
    }
}

std::unique_ptr<IAudioSink> SubtitleWnd::MakeLink(bool realtimeMode) { return services_.makeLink(realtimeMode, this); }

void SubtitleWnd::ReplaceLink(bool realtimeMode) {
    // The old link is destroyed before the new one is made, so the two never exist at the same
    // time.
    link_.reset();
    link_ = MakeLink(realtimeMode);
}

CControlUI* SubtitleWnd::CreateControl(const CDuiString& className) {
    if (className == L"SubtitleItem") return new CSubtitleItemUI;
    return nullptr;
}

win::HWND SubtitleWnd::GetSettingDlg() const {
    // Only the dialog of the current mode counts. A dialog left open from the other mode is not
    // reused and stays open until this window is destroyed.
    const win::HWND dialog = realtimeMode_ ? realtimeSettingsDlg_ : liveSettingsDlg_;
    return win::IsWindow(dialog) ? dialog : win::HWND{};
}

void SubtitleWnd::OpenSettingDlg() {
    if (win::HWND open = GetSettingDlg()) {
        // A dialog that already exists is brought forward instead of opening a second one.
        if (CWindowWnd* dialog = CWindowWnd::FromHandle(open)) dialog->ShowWindow(true, true);
        return;
    }
    // Both dialogs delete themselves when their window is destroyed.
    std::unique_ptr<WindowImplBase> dialog;
    if (realtimeMode_) {
        dialog = std::make_unique<RealtimeTranslateSettingDlg>();
    } else {
        dialog = std::make_unique<LiveTranslateSettingDlg>();
    }
    win::HWND& handle = realtimeMode_ ? realtimeSettingsDlg_ : liveSettingsDlg_;
    // Until Create succeeds the unique_ptr still owns the dialog, so a failed create frees it on
    // return.
    handle = dialog->Create(GetHWND(), L"", WS_POPUP | WS_VISIBLE, 0);
    if (!handle) {
        LOG_ERROR(L"the subtitle settings dialog could not be created");
        return;
    }
    // After a successful create the dialog frees itself, so ownership is given up here.
    dialog.release()->ShowWindow(true, true);
}

// ------------------------------------------------------ registry services

bool SubtitleWnd::IsLive() const { return GetHWND() != nullptr && win::IsWindow(GetHWND()); }

void SubtitleWnd::BringToFront() { ShowWindow(true, true); }

void SubtitleWnd::PostClose() { PostMessage(win::WM_CLOSE, 1, 0); }

// ---------------------------------------------------------------- sinks

void SubtitleWnd::OnTransResult(const std::wstring& rText, std::wstring tText, bool isLast, uint32_t lineId,
                                uint32_t lineIndex) {
    // Runs on the link's thread: the texts are copied into a heap record that travels with the
    // message to the window thread.
    auto result = std::make_unique<TransResult>();
    result->rText = rText;
    result->tText = std::move(tText);
    result->lineId = lineId;
    result->lineIndex = lineIndex;
    // When the window is gone the post fails and the queue frees the record.
    win::PostMessage(sinkTarget_, WM_TRANS_RESULT, 0, isLast ? 1 : 0, win::Payload(std::move(result)));
}

void SubtitleWnd::OnLinkClosed() { win::PostMessage(sinkTarget_, WM_TRANS_CLOSED, 0, 0); }

void SubtitleWnd::OnLinkOpened() { win::PostMessage(sinkTarget_, WM_TRANS_CONNECTED, 0, 0); }

void SubtitleWnd::OnStreamSwitchFailed() { win::PostMessage(sinkTarget_, WM_AUDIO_SWITCH_FAILED, 0, 0); }

// The HRESULT goes through uint32_t so that a negative code keeps its bit pattern in the wider
// WPARAM without sign extension.
void SubtitleWnd::OnCaptureError(int32_t hr) {
    win::PostMessage(sinkTarget_, WM_AUDIO_CAPTURE_ERROR, static_cast<win::WPARAM>(static_cast<uint32_t>(hr)), 0);
}

// ------------------------------------------------------------- messages

win::LRESULT SubtitleWnd::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                              bool& handled) {
    switch (message) {
        case WM_TRANS_RESULT: {
            handled = true;
            // The record posted by OnTransResult is taken back here; lParam carries the isLast
            // flag.
            std::unique_ptr<TransResult> result = win::TakePayload<TransResult>();
            if (result) OnResult(result->rText, result->tText, lParam != 0, result->lineId, result->lineIndex);
            return 0;
        }
        case WM_TRANS_CLOSED:
            handled = true;
            OnLinkLost();
            return 0;
        // A failed device switch and a capture error both end the session in the normal way, so
        // its record is still saved; only the toast differs.
        case WM_AUDIO_SWITCH_FAILED:
            handled = true;
            RequestStop(false);
            ShowToastById(L"audio_device_changed");
            return 0;
        case WM_AUDIO_CAPTURE_ERROR:
            handled = true;
            RequestStop(false);
            ShowToastById(L"capture_audio_err");
            return 0;
        case WM_TRANS_STOPPED:
            handled = true;
            OnStopped(wParam != 0);
            return 0;
        case WM_TRANS_CONNECTED:
            handled = true;
            OnLinkConnected();
            return 0;
        // This message carries a round-trip latency in milliseconds in lParam for the rtt label.
        case WM_SUBTITLE_HOVER_CHECK:
            handled = true;
            OnLatency(static_cast<int>(lParam));
            return 0;
        case WM_SUBTITLE_HIDE:
            handled = true;
            HideNow();
            return 0;
        default:
            return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
    }
}

void SubtitleWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == L"click") {
        if (msg.pSender == btnPlay_) {
            OnPlayClicked();
        } else if (msg.pSender == btnStop_) {
            RequestStop(false);
        } else if (msg.pSender == subtitleclosebtn_) {
            OnHideClicked();
        } else if (msg.pSender == btnArrow_) {
            // The arrow swaps the two languages. The combos follow through OnConfigChanged with
            // the "code" tag.
            Config().SetLangCode(Config().dest_code, Config().src_code);
        } else if (msg.pSender == btnSetting_) {
            OpenSettingDlg();
        }
    } else if (msg.sType == L"itemselect" && (msg.pSender == cmbSrc_ || msg.pSender == cmbDest_)) {
        OnLanguagePicked(msg.pSender, static_cast<int>(msg.wParam));
    } else if (msg.sType == L"timer") {
        switch (msg.wParam) {
            case kToastTimer: ShowToast(false); break;
            case kHoverTimer: CheckHover(); break;
            case kClockTimer: ++elapsedSeconds_; break;
            // Every 10 s this checks how long no result has arrived. A stop here passes noResult,
            // so the bar shows "no result" text instead of the welcome text.
            case kSilenceTimer:
                if (services_.now() - lastResultTime_ >= kSilenceStopSeconds) {
                    LOG_INFO(L"slient time over, auto stop");
                    RequestStop(true);
                }
                break;
            case kScrollTimer:
                // The scroll timer is a one-shot: it is killed as soon as it fires.
                pm_.KillTimer(listSubtitle_, kScrollTimer);
                ScrollToEndIfFollowing();
                break;
            case kReconnectTimer: OnReconnectTimer(); break;
            default: break;
        }
    } else if (msg.sType == L"scroll") {
        OnListScrolled();
    }
    WindowImplBase::Notify(msg);
}

// -------------------------------------------------------------- session

void SubtitleWnd::OnPlayClicked() {
    LOG_INFO(L"----start1----");
    // A click during a running session, a pending start or a stop does nothing. IsRunning is not
    // defined here; connecting_ is set only after the link has started, so a second click inside
    // that window is also caught through the disabled play button.
    if (IsRunning() || stopping_) return;
    if (!listener_->Init(Config().voice_from)) {
        listener_->UnInit();
        ShowToastById(L"find_devices_err");
        return;
    }
    SetEnabled(btnPlay_, false);
    // The play button stays disabled from here until the link opens or the start fails.
    if (!StartSink()) {
        SetEnabled(btnPlay_, true);
        return;
    }
    connecting_ = true;
}

bool SubtitleWnd::StartSink() {
    LOG_INFO(L"----start2----");
    const int code = link_->Start();
    // Any non-zero code is a failure. The listener, which is already prepared, is undone along
    // with the link.
    if (code == 0) return true;
    link_->Stop(true);
    listener_->UnInit();
    ShowToastById(code == VoiceTranslateSink::kTcpStartFailed ? L"check_network" : L"recognize_start_err");
    return false;
}

void SubtitleWnd::OnLinkConnected() {
    pm_.KillTimer(pm_.GetRoot(), kReconnectTimer);
    reconnectTries_ = 0;
    // A link that reopens during a session only ends the reconnect cycle; capture kept running and
    // nothing else changes.
    if (running_) return;  // a reconnection: capture never stopped
    // Only a start that is still waiting for its link goes on; an opening
    // that arrives after a stop began belongs to a session already ended.
    if (!connecting_ || stopping_) return;
    connecting_ = false;
    if (StartCapture()) {
        SetVisible(btnPlay_, false);
        SetVisible(btnStop_, true);
    } else {
        SetEnabled(btnPlay_, true);
    }
}

bool SubtitleWnd::StartCapture() {
    LOG_INFO(L"----start3----");
    // The listener feeds its audio straight into the link. On failure all three earlier steps are
    // undone in reverse.
    if (!listener_->Start(link_.get())) {
        link_->Stop(true);
        listener_->Stop();
        listener_->UnInit();
        ShowToastById(L"capture_start_err");
        return false;
    }
    beginTime_ = services_.now();
    // Only live mode writes its own record file. Real-time records are taken from the link by
    // SaveZhuanxieRecord.
    if (!realtimeMode_) OpenRecordFile();
    SetVisible(listSubtitle_, false);
    ClearLines();
    // Real-time mode shows a fixed English language name, because no source combo applies to it.
    const std::wstring language = realtimeMode_ ? UiText(L"en-US") : SourceLanguageName();
    ShowDefaultView(FormatText(UiText(L"capturing"), language));
    LOG_INFO(L"----started...----");
    // The silence clock starts counting at the start of capture, not at the first result.
    lastResultTime_ = services_.now();
    elapsedSeconds_ = 0;
    pm_.SetTimer(pm_.GetRoot(), kClockTimer, kClockMs);
    pm_.SetTimer(pm_.GetRoot(), kSilenceTimer, kSilenceCheckMs);
    running_ = true;
    return true;
}

void SubtitleWnd::OpenRecordFile() {
    // The file is named after the start time in local time, year first down to the second, so
    // sessions started in different seconds get different names.
    const std::time_t begin = static_cast<std::time_t>(beginTime_);
    std::tm local{};
    localtime_r(&begin, &local);
    wchar_t name[64] = {};
    std::wcsftime(name, sizeof name / sizeof name[0], L"%Y-%m-%d-%H-%M-%S.txt", &local);
    recordFileName_ = name;
    const std::wstring folder = UserController::Instance().GetUserDataPath();
    // errno is cleared so that the logged value belongs to this open and not to an earlier call.
    errno = 0;
    // Without a signed-in user there is no folder to keep the record in.
    if (folder.empty() || !recordFile_.Open(folder + recordFileName_)) {
        LOG_ERROR(L"Unable to create record file.: %d.", errno);
    }
}

void SubtitleWnd::FlushCachedPair() {
    if (recordFile_.IsOpen() && (!recognisedCache_.empty() || !translatedCache_.empty())) {
        // The first translation written in a session becomes the history entry's content. If that
        // pair has no translation, content_ stays empty and the next flush tries again.
        if (content_.empty()) content_ = translatedCache_;
        if (!recordFile_.WritePair(recognisedCache_, translatedCache_)) {
            LOG_ERROR(L"Unable to write the record file.: %d.", errno);
        }
    }
    // The caches are cleared even when nothing was written, so a pair is never flushed twice.
    recognisedCache_.clear();
    translatedCache_.clear();
}

bool SubtitleWnd::RequestStop(bool noResult) {
    // Returns true when there is nothing to stop or a stop is already under way, and the caller
    // may go ahead at once. Returns false when a stop has just begun and its end will arrive as
    // WM_TRANS_STOPPED.
    if (!IsRunning() || stopping_) return true;
    stopping_ = true;
    LOG_INFO(L"----stop1----");
    SetEnabled(btnStop_, false);
    try {
        // The listener and link may block while they shut down; a detached thread keeps the window
        // responsive in the meantime.
        std::thread([this, noResult] { StopSession(noResult); }).detach();
    } catch (const std::system_error& error) {
        // Without a thread the stop still has to happen; the UI waits for it.
        LOG_ERROR(L"stop thread not started: %hs", error.what());
        StopSession(noResult);
    }
    return false;
}

void SubtitleWnd::StopSession(bool noResult) {
    // The stop thread owns the listener and the link until it posts; the
    // window stays alive because a close waits for WM_TRANS_STOPPED.
    const win::HWND hwnd = sinkTarget_;
    LOG_INFO(L"----stop2----");
    // Capture is stopped before the link, so no audio goes into a link that is closing.
    listener_->Stop();
    LOG_INFO(L"----stop3----");
    listener_->UnInit();
    LOG_INFO(L"----stop4----");
    link_->Stop(true);
    LOG_INFO(L"----stop5----");
    win::PostMessage(hwnd, WM_TRANS_STOPPED, noResult ? 1 : 0, 0);
}

void SubtitleWnd::StopTimers() {
    pm_.KillTimer(pm_.GetRoot(), kSilenceTimer);
    pm_.KillTimer(pm_.GetRoot(), kClockTimer);
    pm_.KillTimer(pm_.GetRoot(), kReconnectTimer);
}

void SubtitleWnd::OnStopped(bool noResult) {
    SetEnabled(btnStop_, true);
    stopping_ = false;
    connecting_ = false;
    // running_ is false when the stop came before the link opened, in which case no capture took
    // place.
    const bool captured = running_;
    // The end time is computed before the clock is reset. For example, a start at 1000 s with 65
    // clock ticks ends at 1065.
    const int64_t end = beginTime_ + elapsedSeconds_;
    running_ = false;
    SetVisible(lblRtt_, false);
    // The last partial pair is written before the file closes, so a line cut off by the stop is
    // still kept.
    if (recordFile_.IsOpen()) {
        FlushCachedPair();
        recordFile_.Close();
    }
    StopTimers();
    reconnectTries_ = 0;
    elapsedSeconds_ = 0;
    if (noResult) {
        SetVisible(listSubtitle_, false);
        ShowDefaultView(FormatText(UiText(L"recognize_not_result"), SourceLanguageName()));
    } else if (lblDefault_ != nullptr && lblDefault_->IsVisible()) {
        lblDefault_->SetText(WelcomeText(realtimeMode_));
    }
    SetEnabled(cmbSrc_, true);
    SetEnabled(cmbDest_, true);
    SetVisible(btnStop_, false);
    SetVisible(btnPlay_, true);
    SetEnabled(btnPlay_, true);
    // A stop while still connecting captured nothing and saves nothing.
    if (captured) SaveHistory(end);
    content_.clear();
    recognisedCache_.clear();
    translatedCache_.clear();
    // The pending actions run in this order: a mode swap, then a close, then a hide. After a
    // close, the hide flag is still read from this object.
    if (swapPending_) {
        swapPending_ = false;
        realtimeMode_ = !realtimeMode_;
        ResetView(realtimeMode_, false);
        ReplaceLink(realtimeMode_);
    }
    if (closePending_) {
        closePending_ = false;
        Close();
    }
    if (hidePending_) {
        hidePending_ = false;
        StartDelayedHide();
    }
    LOG_INFO(L"----stoped----");
}

void SubtitleWnd::SaveHistory(int64_t endTime) {
    if (realtimeMode_) {
        SaveZhuanxieRecord();
        return;
    }
    // A live session is saved only if it lasted at least one second and wrote at least one
    // translation.
    if (endTime - beginTime_ >= 1 && !content_.empty()) {
        HistoryController::Instance().AddTongchuanRecord(UiText(L"subtitle"), content_, beginTime_, endTime,
                                                         recordFileName_);
    }
}

void SubtitleWnd::SaveZhuanxieRecord() {
    VoiceTranslateSinkWebsocket* websocket = RealtimeLink(link_.get());
    if (websocket == nullptr) return;
    std::wstring uniqueName;
    std::wstring title;
    int duration = 0;
    // Saves only when the real-time link hands over a finished record.
    if (websocket->TakeZhuanxieRecord(uniqueName, title, duration)) {
        HistoryController::Instance().AddZhuanxieRecord(uniqueName, title, duration);
    }
}

void SubtitleWnd::OnLinkLost() {
    // The link closes as part of the stop, so this message is expected then and is not treated as
    // a loss.
    if (stopping_) return;  // the stop thread owns the link
    if (running_) {
        // The session is over, not cut off: the user must learn that it
        // cannot go on and that its record is kept.
        if (EndedAtTranscriptLimits(link_.get())) {
            RequestStop(false);
            ShowToastById(L"transcript_limit_reached");
            return;
        }
        // A reconnect is tried only if the setting allows it, the link supports it and the
        // attempts are not used up. Capture keeps running while the timer waits.
        if (Config().tcp_reconnect && link_->CanReconnect() && reconnectTries_ < kMaxReconnectTries) {
            pm_.SetTimer(pm_.GetRoot(), kReconnectTimer, kReconnectMs);
            return;
        }
        RequestStop(false);
        ShowToastById(L"network_disconnect");
        return;
    }
    // A close while neither running nor connecting concerns no session and is ignored.
    if (!connecting_) return;
    connecting_ = false;
    // The lost link failed to open for a start: the start is undone and the play button works
    // again.
    listener_->UnInit();
    link_->Stop(true);
    SetEnabled(btnPlay_, true);
    ShowToastById(L"check_network");
}

void SubtitleWnd::OnReconnectTimer() {
    // The count grows before the state check, so every timer firing uses up one attempt.
    ++reconnectTries_;
    pm_.KillTimer(pm_.GetRoot(), kReconnectTimer);
    if (stopping_ || !running_) return;
    // A successful call only reissues the request. The link opening later resets the count in
    // OnLinkConnected, and another loss comes back through OnLinkLost.
    if (link_->Reconnect()) return;
    if (reconnectTries_ < kMaxReconnectTries) {
        pm_.SetTimer(pm_.GetRoot(), kReconnectTimer, kReconnectMs);
        return;
    }
    RequestStop(false);
    ShowToastById(L"network_disconnect");
}

void SubtitleWnd::RestartLink(const wchar_t* what) {
    LOG_DEBUG(L"begin switch %s", what);
    link_->Stop(false);
    // In real-time mode the part before the restart is a finished job of its
    // own: its record is taken now, as the restart would drop it.
    if (realtimeMode_) SaveZhuanxieRecord();
    // The pair cached before the restart is written now, because the new link starts new lines.
    FlushCachedPair();
    const int code = link_->Start();
    if (code != 0) {
        // The session cannot go on without its link: end it as a stop does,
        // so that what it recorded is saved and nothing is left half alive.
        ShowToastById(code == VoiceTranslateSink::kTcpStartFailed ? L"check_network" : L"recognize_start_err");
        RequestStop(false);
    }
    LOG_DEBUG(L"end switch %s", what);
}

// --------------------------------------------------------- configuration

void SubtitleWnd::OnConfigChanged(const std::string& tag) {
    // During a stop the stop thread owns the listener and link, so no setting may restart or
    // redirect them.
    const bool capturing = running_ && !stopping_;
    if (tag == "code") {
        SelectLanguages();
        if (!capturing) return;
        if (lblDefault_ != nullptr) {
            lblDefault_->SetText(FormatText(UiText(L"capturing"), realtimeMode_ ? L"" : SourceLanguageName()));
        }
        // A language change restarts the link with the new pair; capture keeps running.
        RestartLink(L"code");
    } else if (tag == "voice_from") {
        if (!capturing) return;
        LOG_DEBUG(L"begin switch voice_from");
        // A device change goes only to the listener; the link keeps running.
        listener_->ChangeDevice(Config().voice_from);
        LOG_DEBUG(L"end switch voice_from");
    } else if (tag == "font") {
        ApplyFont(Config().font_size);
    } else if (tag == "subtitle_show") {
        ApplySubtitleShow(Config().subtitle_show);
    } else if (tag == "dest_color") {
        ApplyDestColor(Config().dest_color);
    } else if (tag == "src_color") {
        ApplySrcColor(Config().src_color);
    } else if (tag == "alpha") {
        ApplyAlpha(Config().alpha);
    } else if (tag == "hosts_index") {
        // The server line matters only to the live-mode link.
        if (capturing && !realtimeMode_) RestartLink(L"line");
    }
}

void SubtitleWnd::OnLanguagePicked(CControlUI* sender, int index) {
    const int src = Config().src_code;
    const int dest = Config().dest_code;
    if (sender == cmbSrc_) {
        // Picking the language already on the other side swaps the pair. For example, with source
        // 2 and destination 5, picking source 5 sets source 5 and destination 2.
        Config().SetLangCode(index, index == dest ? src : dest);
    } else {
        Config().SetLangCode(index == src ? dest : src, index);
    }
}

// ----------------------------------------------------------------- view

void SubtitleWnd::ResetView(bool realtimeMode, bool applyMode) {
    ClearLines();
    SetVisible(listSubtitle_, false);
    ShowDefaultView(WelcomeText(realtimeMode));
    // With applyMode false the combo visibility is left to the next hover check; ShowToolbar
    // already follows realtimeMode_.
    if (!applyMode) return;
    SetVisible(cmbSrc_, !realtimeMode);
    SetVisible(btnArrow_, !realtimeMode);
    SetVisible(cmbDest_, !realtimeMode);
}

void SubtitleWnd::ShowDefaultView(const std::wstring& text) {
    SetVisible(conDefault_, true);
    if (lblDefault_ != nullptr) lblDefault_->SetText(text);
}

std::wstring SubtitleWnd::WelcomeText(bool realtimeMode) const {
    return UiText(realtimeMode ? L"welcomeRealtimeTranslate" : L"welcomeLiveTranslate");
}

std::wstring SubtitleWnd::LanguageName(int codeIndex) const {
    const std::vector<std::string>& codes = Config().language_codes;
    // An index outside language_codes gives an empty name instead of failing.
    if (codeIndex < 0 || codeIndex >= static_cast<int>(codes.size())) return std::wstring();
    return UiText(Utf8ToWide(codes[static_cast<size_t>(codeIndex)]));
}

std::wstring SubtitleWnd::SourceLanguageName() const { return LanguageName(Config().src_code); }

std::wstring SubtitleWnd::FormatText(const std::wstring& text, const std::wstring& arg) {
    // Only the first "%s" is replaced, and arg is inserted as it is. For example, "Capturing %s…"
    // with "English" gives "Capturing English…"; a text without "%s" is returned unchanged.
    const size_t at = text.find(L"%s");
    if (at == std::wstring::npos) return text;
    return text.substr(0, at) + arg + text.substr(at + 2);
}

void SubtitleWnd::ShowToastById(const wchar_t* id) { ShowToast(true, UiText(id)); }

void SubtitleWnd::ShowToast(bool show, const std::wstring& text) {
    if (lblErr_ == nullptr) return;
    if (!show) {
        SetVisible(lblErr_, false);
        pm_.KillTimer(lblErr_, kToastTimer);
        return;
    }
    if (!text.empty()) LOG_ERROR(L"%s", text.c_str());
    const CDPI& dpi = *pm_.GetDPIObj();
    const int font = lblErr_->GetFont();
    // The height of one line of sample text tells a one-line toast apart from a wrapped one. It is
    // measured once and kept for the life of the program.
    static const int oneLine = pm_.MeasureText(CDuiRect(0, 0, 10000, 10000), L"test", font, DT_LEFT, true).GetHeight();
    const CDuiRect padding = dpi.Scale(lblErr_->GetTextPadding());
    const CDuiRect window = GetWindowRect();
    // The toast may be 80 scaled pixels narrower and 20 scaled pixels shorter than the window,
    // minus its padding. The std::max calls below keep a tiny window from giving a size of zero or
    // less.
    const int width = window.GetWidth() - padding.left - padding.right - dpi.Scale(80);
    const int height = window.GetHeight() - padding.top - padding.bottom - dpi.Scale(20);
    // Built by concatenation: the text is never read as a format.
    const std::wstring rich = L"<i ic_err.png><x 2><c #ff4040>" + text + L"</c></x></i>";
    const CDuiRect measured =
        pm_.MeasureText(CDuiRect(0, 0, std::max(width, 1), 10000), rich, font, DT_LEFT | DT_WORDBREAK, true);
    lblErr_->SetAttribute(L"wordbreak", measured.GetHeight() > oneLine ? L"true" : L"false");
    lblErr_->SetFixedWidth(dpi.ScaleBack(measured.GetWidth() + padding.left + padding.right));
    // The toast is at least 40 scaled pixels tall and never taller than the room it has. Sizes are
    // scaled back because the fixed sizes are set in unscaled units.
    const int wanted = std::max(dpi.Scale(40), measured.GetHeight() + padding.top + padding.bottom);
    lblErr_->SetFixedHeight(dpi.ScaleBack(std::min(std::max(height, 1), wanted)));
    lblErr_->SetText(rich);
    SetVisible(lblErr_, true);
    pm_.KillTimer(lblErr_, kToastTimer);
    // Each new toast restarts its 3 s timer, so the last toast stays up for the full time.
    pm_.SetTimer(lblErr_, kToastTimer, kToastMs);
}

uint32_t SubtitleWnd::OpacityColor() const {
    // Turns the alpha percentage into the top byte of a colour with zero RGB. For example, 50
    // gives 127, which is 0x7F000000.
    return static_cast<uint32_t>(Config().alpha * 255 / 100) << 24;
}

std::optional<CDuiPoint> SubtitleWnd::Cursor() const { return services_.cursor(); }

bool SubtitleWnd::CursorInWindow() const {
    const std::optional<CDuiPoint> point = Cursor();
    return point && GetWindowRect().Contains(*point);
}

void SubtitleWnd::CheckHover() {
    // An open language drop-down keeps the toolbar up even when the cursor leaves the bar.
    bool show = (cmbSrc_ != nullptr && cmbSrc_->IsDropDownOpen()) || (cmbDest_ != nullptr && cmbDest_->IsDropDownOpen());
    if (!show && IsFullScreen()) {
        const std::optional<CDuiPoint> point = Cursor();
        // In full screen the window covers the monitor, so only the top band, as tall as the
        // toolbar row, counts as hovering.
        show = point && point->y < pm_.GetDPIObj()->Scale(horTop_ != nullptr ? horTop_->GetFixedHeight() : 0);
    } else if (!show) {
        show = CursorInWindow();
    }
    ShowToolbar(show);
}

void SubtitleWnd::ShowToolbar(bool show) {
    // With the bar fully transparent, hovering uses a faint fixed colour so that the toolbar can
    // be seen.
    if (conBk_ != nullptr) conBk_->SetBkColor(show && Config().alpha == 0 ? kHoverBarLightColor : OpacityColor());
    SetVisible(btnPlay_, show && !running_);
    SetVisible(btnStop_, show && running_);
    SetVisible(cmbSrc_, show && !realtimeMode_);
    SetVisible(btnArrow_, show && !realtimeMode_);
    SetVisible(cmbDest_, show && !realtimeMode_);
    SetVisible(btnSetting_, show);
    SetVisible(subtitleclosebtn_, show);
    SetVisible(lblRtt_, show && running_);
    // Set only on a change: a new width lays the pairs in view out again.
    if (listSubtitle_ != nullptr && scrollBarShown_ != show) {
        scrollBarShown_ = show;
        listSubtitle_->SetAttribute(L"vscrollbarwidth", show ? L"4" : L"0");
    }
    SetVisible(horTop_, show);
}

void SubtitleWnd::OnLatency(int milliseconds) {
    // The latency is shown only while a session runs and the cursor is over the bar, the same as
    // the rtt label in ShowToolbar.
    if (!running_ || !CursorInWindow() || lblRtt_ == nullptr) return;
    lblRtt_->SetText(std::to_wstring(milliseconds) + L"ms");
    SetVisible(lblRtt_, true);
    // The three colours stand for under 80 ms, under 200 ms, and 200 ms or more.
    lblRtt_->SetTextColor(milliseconds < 80 ? 0xFF00FF00 : milliseconds < 200 ? 0xFFFE9800 : 0xFFFF0000);
}

void SubtitleWnd::OnHideClicked() {
    // If a stop is under way, or has just been started, the hide waits for OnStopped. The hide
    // then runs 500 ms later through StartDelayedHide.
    if (RequestStop(false)) {
        HideNow();
    } else {
        hidePending_ = true;
    }
}

void SubtitleWnd::HideNow() {
    ShowWindow(false, false);
    // The main window tells, once, where the program went.
    if (IMainDlg* main = WindowRegistry::Instance().GetMainDlg()) main->ShowHideTrayTip();
}

void SubtitleWnd::StartDelayedHide() {
    // The thread gets only the handle; if the window is gone by then, the post has no window to
    // reach.
    const win::HWND hwnd = GetHWND();
    try {
        std::thread([hwnd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kDelayedHideMs));
            win::PostMessage(hwnd, WM_SUBTITLE_HIDE, 0, 0);
        }).detach();
    } catch (const std::system_error& error) {
        LOG_ERROR(L"hide thread not started: %hs", error.what());
        HideNow();
    }
}

DuiLib::CDuiRect SubtitleWnd::ComputePlacement() const {
    const CDuiRect work = services_.workArea();
    // The bar takes 60% of the work area's width, is centred, and sits on the work area's bottom
    // edge. For example, a work area 1920 wide gives a width of 1152 at left offset 384.
    const int width = static_cast<int>(0.6 * work.GetWidth());
    const int height = pm_.GetDPIObj()->Scale(kWindowHeight);
    const int left = work.left + (work.GetWidth() - width) / 2;
    const int top = work.bottom - height;
    return CDuiRect(left, top, left + width, top + height);
}

void SubtitleWnd::ToggleFullScreen() {
    const bool enter = !IsFullScreen();
    // The window host drops the frame and covers the monitor that holds the
    // window, and puts both back on leaving.
    SetFullScreen(enter);
    // Nothing can be dragged or resized while the bar covers the screen.
    pm_.SetWindowAttribute(L"caption", enter ? L"0,0,0,0" : L"0,0,0,-1");
    // Leaving full screen brings back a 4-pixel resize border and the dragging caption.
    pm_.SetWindowAttribute(L"sizebox", enter ? L"0,0,0,0" : L"4,4,4,4");
}

bool SubtitleWnd::ResponseDefaultKeyEvent(win::WPARAM key) {
    // Escape toggles full screen both ways; any other key gets the base behaviour.
    if (key != kEscape) return WindowImplBase::ResponseDefaultKeyEvent(key);
    ToggleFullScreen();
    return true;
}

bool SubtitleWnd::IsInStaticControl(CControlUI* control) {
    // Subtitle pairs count as static, so in full screen OnNcHitTest treats them as nothing and
    // they take no clicks.
    if (control != nullptr && control->GetClass() == L"SubtitleItemUI") return true;
    return WindowImplBase::IsInStaticControl(control);
}

win::LRESULT SubtitleWnd::OnNcHitTest(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    if (IsFullScreen()) {
        // The hit-test point is in screen coordinates, while FindControl needs coordinates
        // relative to the window.
        CDuiPoint point = PointOfParam(lParam);
        const CDuiRect rc = GetWindowRect();
        point.x -= rc.left;
        point.y -= rc.top;
        CControlUI* control = pm_.FindControl(point);
        if (control != nullptr && IsInStaticControl(control)) {
            handled = true;
            return HTNOWHERE;
        }
    }
    return WindowImplBase::OnNcHitTest(message, wParam, lParam, handled);
}

win::LRESULT SubtitleWnd::OnDpiChanged(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    const win::LRESULT result = WindowImplBase::OnDpiChanged(message, wParam, lParam, handled);
    // The height is scaled by DPI, so a move to a monitor with another DPI places the bar again.
    MoveWindow(ComputePlacement());
    return result;
}

win::LRESULT SubtitleWnd::OnClose(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    // While a session is stopping or has just been asked to stop, the close is held back and the
    // handled message keeps the window alive.
    if (stopping_ || !RequestStop(false)) {
        // The session is saved first; WM_TRANS_STOPPED closes the window.
        closePending_ = true;
        handled = true;
        return 0;
    }
    return WindowImplBase::OnClose(message, wParam, lParam, handled);
}

// ----------------------------------------------------------------- lines

void SubtitleWnd::OnResult(const std::wstring& recognised, const std::wstring& translated, bool isLast,
                           uint32_t lineId, uint32_t lineIndex) {
    lastResultTime_ = services_.now();
    // The latest result is always cached, final or not, so a stop or restart can save a line that
    // never got its final result.
    recognisedCache_ = recognised;
    translatedCache_ = translated;
    UpdateLine(recognised, translated, isLast, lineId, lineIndex);
    // Only a final result is written to the record file.
    if (isLast && recordFile_.IsOpen()) FlushCachedPair();
}

uint32_t SubtitleWnd::LineColor(int index) {
    // Any index outside the table gives the first colour.
    if (index < 0 || index >= static_cast<int>(sizeof kLineColors / sizeof kLineColors[0])) return kLineColors[0];
    return kLineColors[index];
}

namespace {

// Which lines the display mode shows: 0 both, 1 translated only, 2
// recognised only, anything else neither.
std::pair<bool, bool> ShownLines(int mode) { return {mode == 0 || mode == 2, mode == 0 || mode == 1}; }

template <class Visit>
void ForEachPair(CListUI* list, Visit visit) {
    if (list == nullptr) return;
    for (int i = 0; i < list->GetCount(); ++i) {
        if (auto* pair = dynamic_cast<CSubtitleItemUI*>(list->GetItemAt(i))) visit(*pair);
    }
}

}  // namespace

void SubtitleWnd::UpdateLine(const std::wstring& recognised, const std::wstring& translated, bool isLast,
                             uint32_t lineId, uint32_t lineIndex) {
    if (listSubtitle_ == nullptr) return;
    // The pair is {recognised shown, translated shown}.
    auto [showSrc, showDest] = ShownLines(Config().subtitle_show);
    // Real-time mode has no translation, so only the recognised line is shown whatever the display
    // mode.
    if (realtimeMode_) {
        showSrc = true;
        showDest = false;
    }
    const uint64_t key = (static_cast<uint64_t>(lineId) << 32) | lineIndex;
    // With show_middle on, partial results update the pair already built for their key. With it
    // off, only final results are shown, each as a new pair.
    if (Config().show_middle) {
        const auto found = pairsByLine_.find(key);
        if (found != pairsByLine_.end()) {
            found->second->SetTexts(recognised, translated, showSrc, showDest);
            ScrollToEndIfFollowing();
            return;
        }
    } else if (!isLast) {
        return;
    }
    SetVisible(conDefault_, false);
    SetVisible(listSubtitle_, true);
    // The last argument passed to UpdateLine is not shown; if the template gives a control of
    // another type, that control is deleted and the line is dropped.
    CControlUI* built = lineTemplate_.CreateFromTemplate(L"subtitle_list_item.xml", this, &pm_);
    auto* pair = dynamic_cast<CSubtitleItemUI*>(built);
    if (pair == nullptr) {
        delete built;
        LOG_ERROR(L"subtitle line could not be built");
        return;
    }
    listSubtitle_->Add(pair);
    pair->SetLine(lineId, lineIndex);
    // The first pair of a line from the top is the one its results update.
    pairsByLine_.emplace(key, pair);
    pair->SetTexts(recognised, translated, showSrc, showDest);
    // Settings changed later reach pairs through the Apply methods; a new pair takes the current
    // ones here.
    pair->SetTextColors(LineColor(Config().src_color), LineColor(Config().dest_color));
    pair->SetFont(kLineFontBase + Config().font_size);
    ScrollToEndIfFollowing();
}

void SubtitleWnd::ClearLines() {
    if (listSubtitle_ != nullptr) listSubtitle_->RemoveAll();
    pairsByLine_.clear();
    // New lines follow the end again, wherever the reader left the old ones.
    autoScroll_ = true;
}

void SubtitleWnd::ApplySubtitleShow(int mode) {
    const auto [showSrc, showDest] = ShownLines(mode);
    ForEachPair(listSubtitle_, [&](CSubtitleItemUI& pair) { pair.ApplyShow(showSrc, showDest); });
    ScrollToEndIfFollowing();
}

void SubtitleWnd::ApplySrcColor(int index) {
    ForEachPair(listSubtitle_, [&](CSubtitleItemUI& pair) { pair.SetSrcColor(LineColor(index)); });
}

void SubtitleWnd::ApplyDestColor(int index) {
    ForEachPair(listSubtitle_, [&](CSubtitleItemUI& pair) { pair.SetDestColor(LineColor(index)); });
}

void SubtitleWnd::ApplyFont(int fontSize) {
    ForEachPair(listSubtitle_, [&](CSubtitleItemUI& pair) { pair.SetFont(kLineFontBase + fontSize); });
}

void SubtitleWnd::ApplyAlpha(int percent) {
    const uint32_t alpha = static_cast<uint32_t>(percent * 255 / 100);
    if (conBk_ != nullptr) conBk_->SetBkColor(alpha << 24);
    const bool dark = alpha != 0;
    if (btnStop_ != nullptr) btnStop_->SetNormalImage(dark ? L"pause_dark.png" : L"pause_light.png");
    if (btnSetting_ != nullptr) {
        btnSetting_->SetNormalImage(dark ? L"subtitle_setting_dark.png" : L"subtitle_setting_light.png");
    }
    if (subtitleclosebtn_ != nullptr) {
        subtitleclosebtn_->SetNormalImage(dark ? L"subtitle_close_dark.png" : L"subtitle_close_light.png");
    }
}

void SubtitleWnd::ScrollToEndIfFollowing() {
    if (autoScroll_ && listSubtitle_ != nullptr) listSubtitle_->EndDown();
}

void SubtitleWnd::OnListScrolled() {
    if (listSubtitle_ == nullptr) return;
    // Following the end stays on only while the list is scrolled to the bottom; scrolling back
    // there turns it on again.
    autoScroll_ = listSubtitle_->GetScrollPos().cy == listSubtitle_->GetScrollRange().cy;
}
