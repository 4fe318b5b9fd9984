#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/ConfigObserver.h"
#include "core/ISubtitleWnd.h"
#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/WindowImplBase.h"
#include "speech/AudioListener.h"
#include "speech/IAudioListenerSink.h"
#include "speech/IAudioSink.h"
#include "speech/ITransSink.h"
#include "ui/LiveRecordFile.h"

namespace DuiLib {
class CButtonUI;
class CLabelUI;
class CListUI;
class CMyLanguageComboUI;
class CSubtitleItemUI;
}  // namespace DuiLib

// The floating subtitle bar in which a live session runs: live translation
// (mode 0, a VoiceTranslateSink) or real-time transcription (mode 1, a
// VoiceTranslateSinkWebsocket). It owns one audio listener and one link for
// its whole life; the links and the capture report to it by posting messages
// to its own window, so that all its work happens on the UI thread. A stop
// runs on a detached stop thread that owns the listener and the link until it
// posts WM_TRANS_STOPPED.
class SubtitleWnd : public DuiLib::WindowImplBase,
                    public ITransSink,
                    public IAudioListenerSink,
                    public ConfigObserver,
                    public ISubtitleWnd {
public:
    // What the window takes from its surroundings. Every member left empty
    // gets the program's own: PulseAudio capture, the speech layer's links,
    // the desktop's cursor and work area, and the system time.
    struct Services {
        std::function<std::unique_ptr<AudioListener>(IAudioListenerSink*)> makeListener;
        std::function<std::unique_ptr<IAudioSink>(bool realtimeMode, ITransSink*)> makeLink;
        // The cursor in screen coordinates, or none when it is not known.
        std::function<std::optional<DuiLib::CDuiPoint>()> cursor;
        // The work area of the monitor nearest to the cursor.
        std::function<DuiLib::CDuiRect()> workArea;
        // Unix seconds.
        std::function<int64_t()> now;
    };

    // Timer ids; the "timer" notification is dispatched by id alone.
    static constexpr unsigned kToastTimer = 0;
    static constexpr unsigned kHoverTimer = 1;
    static constexpr unsigned kClockTimer = 2;
    static constexpr unsigned kSilenceTimer = 4;
    static constexpr unsigned kScrollTimer = 5;
    static constexpr unsigned kReconnectTimer = 6;

    static constexpr int kMaxReconnectTries = 3;
    static constexpr int kSilenceStopSeconds = 60;

    explicit SubtitleWnd(bool realtimeMode, Services services = Services());
    ~SubtitleWnd() override;

    const wchar_t* GetWindowClassName() const override { return L"SubtitleDlgClass"; }
    DuiLib::CDuiString GetSkinFile() override { return L"subtitle_dlg.xml"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(const DuiLib::CDuiString& className) override;

    // ITransSink, on the links' threads.
    void OnTransResult(const std::wstring& rText, std::wstring tText, bool isLast, uint32_t lineId,
                       uint32_t lineIndex) override;
    void OnLinkClosed() override;
    void OnLinkOpened() override;
    // IAudioListenerSink, on the capture thread.
    void OnStreamSwitchFailed() override;
    void OnCaptureError(int32_t hr) override;
    // ConfigObserver.
    void OnConfigChanged(const std::string& tag) override;

    // ISubtitleWnd and IRegistryWindow, for the window registry.
    bool IsLive() const override;
    bool IsMinimized() const override { return CWindowWnd::IsMinimized(); }
    void Restore() override { CWindowWnd::Restore(); }
    void BringToFront() override;
    void PostClose() override;
    bool IsRealtimeMode() const override { return realtimeMode_; }
    void SetRealtimeMode(bool realtimeMode) override { realtimeMode_ = realtimeMode; }
    // A session that is still connecting counts as running: switching,
    // hiding or closing must stop it like a capturing one.
    bool IsRunning() const override { return running_ || connecting_; }
    void SetPendingSwitch(bool pending) override { swapPending_ = pending; }
    void StopTranslate(bool noResult) override { RequestStop(noResult); }
    void ResetView(bool realtimeMode, bool applyMode) override;
    void ReplaceLink(bool realtimeMode) override;

    // Begins a stop when a session runs and no stop is under way and returns
    // false; otherwise does nothing and returns true.
    bool RequestStop(bool noResult);

    bool IsStopping() const { return stopping_; }
    int GetReconnectTries() const { return reconnectTries_; }
    const std::wstring& GetRecordFileName() const { return recordFileName_; }
    bool IsAutoScroll() const { return autoScroll_; }
    // The open settings dialog of the current mode, or null.
    win::HWND GetSettingDlg() const;
    // The window's rectangle at the bottom of the work area.
    DuiLib::CDuiRect ComputePlacement() const;

    // The colour of a line for an index of the colour settings (white for an
    // index outside the table).
    static uint32_t LineColor(int index);
    // The text with its first "%s" replaced by arg; nothing else in it is
    // read as a conversion.
    static std::wstring FormatText(const std::wstring& text, const std::wstring& arg);

protected:
    void OnFinalMessage(win::HWND hwnd) override;
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                     bool& handled) override;
    win::LRESULT OnClose(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    win::LRESULT OnNcHitTest(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    win::LRESULT OnDpiChanged(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    bool IsInStaticControl(DuiLib::CControlUI* control) override;
    bool ResponseDefaultKeyEvent(win::WPARAM key) override;

private:
    void FindControls();
    void FillLanguageCombos();
    void SelectLanguages();
    void AddLineFonts();
    void MakeListenerAndLink();
    std::unique_ptr<IAudioSink> MakeLink(bool realtimeMode);

    // --- session
    void OnPlayClicked();
    bool StartSink();
    bool StartCapture();
    void OnLinkConnected();
    void OnLinkLost();
    void OnReconnectTimer();
    void OnStopped(bool noResult);
    void StopSession(bool noResult);
    void OpenRecordFile();
    // Writes the cached pair when either text is set, then empties the cache.
    void FlushCachedPair();
    void SaveHistory(int64_t endTime);
    // The transcription record of the real-time link's last session, when
    // it prepared one.
    void SaveZhuanxieRecord();
    void RestartLink(const wchar_t* what);
    void StopTimers();

    // --- view
    void OnResult(const std::wstring& recognised, const std::wstring& translated, bool isLast, uint32_t lineId,
                  uint32_t lineIndex);
    void ShowDefaultView(const std::wstring& text);
    std::wstring LanguageName(int codeIndex) const;
    std::wstring SourceLanguageName() const;
    std::wstring WelcomeText(bool realtimeMode) const;
    void ShowToast(bool show, const std::wstring& text = std::wstring());
    void ShowToastById(const wchar_t* id);
    void ShowToolbar(bool show);
    void CheckHover();
    void OnLatency(int milliseconds);
    std::optional<DuiLib::CDuiPoint> Cursor() const;
    bool CursorInWindow() const;
    void ToggleFullScreen();
    void OnHideClicked();
    void HideNow();
    void StartDelayedHide();
    void OnLanguagePicked(DuiLib::CControlUI* sender, int index);
    // Opens the settings dialog of the mode, or brings the open one forward.
    void OpenSettingDlg();
    uint32_t OpacityColor() const;

    // --- lines
    void UpdateLine(const std::wstring& recognised, const std::wstring& translated, bool isLast, uint32_t lineId,
                    uint32_t lineIndex);
    void ApplySubtitleShow(int mode);
    void ApplySrcColor(int index);
    void ApplyDestColor(int index);
    void ApplyAlpha(int percent);
    void ApplyFont(int fontSize);
    // Removes every pair; pairs are never removed one by one.
    void ClearLines();
    void ScrollToEndIfFollowing();
    void OnListScrolled();

    Services services_;

    DuiLib::CControlUI* conDefault_ = nullptr;
    DuiLib::CControlUI* horTop_ = nullptr;
    DuiLib::CLabelUI* lblDefault_ = nullptr;
    DuiLib::CListUI* listSubtitle_ = nullptr;
    DuiLib::CControlUI* conBk_ = nullptr;
    DuiLib::CButtonUI* btnPlay_ = nullptr;
    DuiLib::CButtonUI* btnStop_ = nullptr;
    DuiLib::CButtonUI* btnSetting_ = nullptr;
    DuiLib::CButtonUI* subtitleclosebtn_ = nullptr;
    DuiLib::CMyLanguageComboUI* cmbSrc_ = nullptr;
    DuiLib::CMyLanguageComboUI* cmbDest_ = nullptr;
    DuiLib::CButtonUI* btnArrow_ = nullptr;
    DuiLib::CLabelUI* lblErr_ = nullptr;
    DuiLib::CLabelUI* lblRtt_ = nullptr;

    DuiLib::CDialogBuilder lineTemplate_;
    // The pair of each (line id << 32 | line index), so that a result finds
    // its line without walking a long list.
    std::unordered_map<uint64_t, DuiLib::CSubtitleItemUI*> pairsByLine_;
    std::unique_ptr<AudioListener> listener_;
    std::unique_ptr<IAudioSink> link_;

    bool running_ = false;
    bool connecting_ = false;
    bool stopping_ = false;
    bool closePending_ = false;
    bool hidePending_ = false;
    bool swapPending_ = false;
    std::wstring recognisedCache_;
    std::wstring translatedCache_;
    std::wstring content_;
    int64_t lastResultTime_ = 0;
    int64_t beginTime_ = 0;
    int elapsedSeconds_ = 0;
    std::wstring recordFileName_;
    LiveRecordFile recordFile_;
    int reconnectTries_ = 0;
    bool autoScroll_ = true;
    bool realtimeMode_;

    win::HWND sinkTarget_;
    bool scrollBarShown_ = false;
    // The open settings dialogs, one per mode, by handle only: a dialog
    // deletes itself, and a dead handle means it is gone. Each mode keeps its
    // own, so that a mode switch never leaves the other mode's dialog behind
    // the settings button.
    win::HWND liveSettingsDlg_{};
    win::HWND realtimeSettingsDlg_{};
};
