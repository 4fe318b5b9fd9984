#pragma once

#include <vector>

#include "core/IMainDlg.h"
#include "core/ISubtitleWnd.h"
#include "core/IWindowFactory.h"
#include "core/IZhuanxieDetailWnd.h"

// The one place through which the program opens, raises and closes its
// top-level windows. It remembers the windows of which only one may exist
// (main window, subtitle window, transcription dialog, transcript window)
// and the open saved-record viewers, and starts the two close cascades: the
// exit of the program and the sign-out that closes every window. The
// cascades go on in the windows as each one is destroyed.
//
// It owns no window: each window deletes itself and then calls
// OnWindowDestroyed. The windows are made by the IWindowFactory the program
// entry installs. UI thread only.
class WindowRegistry {
public:
    static WindowRegistry& Instance();

    // Tests make their own registry; the program uses Instance.
    WindowRegistry() = default;
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Not owned; null removes it.
    void SetWindowFactory(IWindowFactory* factory) { factory_ = factory; }

    void ShowVersionUpdateDlg(const VersionUpdateRes& reply);
    void ShowSigninWnd();
    // false: live translation, true: real-time transcription.
    void ShowSubtitleWnd(bool realtimeMode);
    void OpenSubtitleDetailWnd(const TongchuanRecord& record);
    void OpenZhuanxieDetailWnd(const ZhuanxieRecord& record);
    void ShowMainDlg(int page);
    void ShowZhuanxieDlg();
    // The sign-out of every window.
    void CloseAll();
    // The exit of the program.
    void Quit();
    // The exit of a termination signal: as Quit, but nobody is asked
    // anything, since nobody may be there to answer; a window that would ask
    // whether to stay leaves, dropping its unfinished work as its "Leave"
    // does. Also ends a question of an exit already under way.
    void Terminate();

    // A window's native window is gone: forget it.
    void OnWindowDestroyed(const IRegistryWindow* window);

    IMainDlg* GetMainDlg() const { return mainDlg_; }
    ISubtitleWnd* GetSubtitleWnd() const { return subtitleWnd_; }
    IRegistryWindow* GetZhuanxieDlg() const { return zhuanxieDlg_; }
    IZhuanxieDetailWnd* GetZhuanxieDetailWnd() const { return zhuanxieDetailWnd_; }
    const std::vector<IRegistryWindow*>& GetSubtitleDetailWnds() const { return subtitleDetailWnds_; }

    bool IsQuitting() const { return quitting_; }
    bool IsTerminating() const { return terminating_; }
    // The transcription dialog clears it when the user keeps it open.
    void ClearQuitting() {
        quitting_ = false;
        terminating_ = false;
    }
    bool IsClosingAll() const { return closingAll_; }
    // The main window clears it when it is destroyed.
    void ClearClosingAll() { closingAll_ = false; }

    // Posts the window WM_CLOSE with wParam 1 when its native window still
    // exists; what the cascades do to each window they close.
    static void AskToClose(IRegistryWindow* window);

private:
    // Restores a minimised subtitle window, then shows the window with the
    // focus in front; false when its native window is gone.
    bool Raise(IRegistryWindow* window);
    bool HasFactory(const wchar_t* operation) const;

    IMainDlg* mainDlg_ = nullptr;
    ISubtitleWnd* subtitleWnd_ = nullptr;
    IRegistryWindow* zhuanxieDlg_ = nullptr;
    IZhuanxieDetailWnd* zhuanxieDetailWnd_ = nullptr;
    std::vector<IRegistryWindow*> subtitleDetailWnds_;
    bool quitting_ = false;
    bool terminating_ = false;
    bool closingAll_ = false;
    IWindowFactory* factory_ = nullptr;
};
