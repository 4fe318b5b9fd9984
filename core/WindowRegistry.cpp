/*
 * Holds the creation options for each kind of top-level window and routes every open, raise and
 * close through the installed factory and the remembered pointers. A Show call for a single window
 * first tries to raise the one it already has, and asks the factory only when that window is gone.
 * OnWindowDestroyed clears the pointer so the next call creates afresh. CloseAll and Quit ask the
 * first present of the transcription dialog, subtitle window and main window to close, and
 * CloseAll closes the viewers and transcript window before that. Several Show calls refuse to open
 * windows while quitting_ is set.
 */
#include "core/WindowRegistry.h"

#include <algorithm>

#include "core/Logger.h"

namespace {

using namespace winstyle;

const WindowCreateOptions kVersionUpdateDlg{L"update", kPopup | kVisible | kBorder | kSysMenu, 0, true};
const WindowCreateOptions kSigninWnd{L"signin", kPopup | kVisible | kBorder | kSysMenu | kMinimizeBox, 0, true};
// The subtitle window places itself at the bottom of the screen.
const WindowCreateOptions kSubtitleWnd{L"", kPopup | kVisible, kExTopmost | kExToolWindow, false};
const WindowCreateOptions kSubtitleDetailWnd{L"subtitle_detail", kVisible | kOverlappedWindow, 0, true};
// The same title id and styles as the live-translation viewer.
const WindowCreateOptions kZhuanxieDetailWnd{L"subtitle_detail", kVisible | kOverlappedWindow, 0, true};
const WindowCreateOptions kMainDlg{L"orvanta_translate", kPopup | kVisible | kMinimizeBox, 0, true};
// The only window here made with kExAcceptFiles.
const WindowCreateOptions kZhuanxieDlg{L"videoTransModule", kPopup | kVisible | kMinimizeBox, kExAcceptFiles, true};

}  // namespace

WindowRegistry& WindowRegistry::Instance() {
    static WindowRegistry registry;
    return registry;
}

// Logs the operation's name when no factory is installed, so a call made before SetWindowFactory
// shows up in the log and creates no window.
bool WindowRegistry::HasFactory(const wchar_t* operation) const {
    if (factory_ != nullptr) return true;
    LOG_ERROR(L"%s: no window factory installed", operation);
    return false;
}

// Null or a dead native window gives false, which the callers that use the result take as the cue
// to create a new window.
bool WindowRegistry::Raise(IRegistryWindow* window) {
    if (window == nullptr || !window->IsLive()) return false;
    if (window == subtitleWnd_ && window->IsMinimized()) window->Restore();
    window->BringToFront();
    return true;
}

void WindowRegistry::AskToClose(IRegistryWindow* window) {
    if (window != nullptr && window->IsLive()) window->PostClose();
}

void WindowRegistry::ShowVersionUpdateDlg(const VersionUpdateRes& reply) {
    if (HasFactory(L"ShowVersionUpdateDlg")) factory_->ShowVersionUpdateDlg(reply, kVersionUpdateDlg);
}

void WindowRegistry::ShowSigninWnd() {
    if (HasFactory(L"ShowSigninWnd")) factory_->ShowSigninWnd(kSigninWnd);
}

void WindowRegistry::ShowSubtitleWnd(bool realtimeMode) {
    if (quitting_) return;
    // With no live subtitle window a new one is made in the asked mode, and nothing more is done.
    if (!Raise(subtitleWnd_)) {
        if (HasFactory(L"ShowSubtitleWnd")) subtitleWnd_ = factory_->CreateSubtitleWnd(realtimeMode, kSubtitleWnd);
        return;
    }
    if (subtitleWnd_->IsRealtimeMode() == realtimeMode) {
        // Asked back for the mode it is in while a switch waits for the
        // session to stop: the user's last choice stands, so no switch.
        if (subtitleWnd_->IsRunning()) subtitleWnd_->SetPendingSwitch(false);
        return;
    }
    if (subtitleWnd_->IsRunning()) {
        // The window switches once the running session has stopped.
        subtitleWnd_->SetPendingSwitch(true);
        subtitleWnd_->StopTranslate(false);
        return;
    }
    // An idle window switches at once: the mode, then the view, then the link.
    subtitleWnd_->SetRealtimeMode(realtimeMode);
    subtitleWnd_->ResetView(realtimeMode, false);
    subtitleWnd_->ReplaceLink(realtimeMode);
}

void WindowRegistry::OpenSubtitleDetailWnd(const TongchuanRecord& record) {
    if (quitting_ || !HasFactory(L"OpenSubtitleDetailWnd")) return;
    // A new viewer is made for each record; only a non-null result is remembered.
    if (IRegistryWindow* viewer = factory_->CreateSubtitleDetailWnd(record, kSubtitleDetailWnd)) {
        subtitleDetailWnds_.push_back(viewer);
    }
}

void WindowRegistry::OpenZhuanxieDetailWnd(const ZhuanxieRecord& record) {
    if (quitting_) return;
    // Only one transcript window is kept: a live one loads the record and is raised without the
    // factory.
    if (zhuanxieDetailWnd_ != nullptr && zhuanxieDetailWnd_->IsLive()) {
        zhuanxieDetailWnd_->OpenRecord(record);
        Raise(zhuanxieDetailWnd_);
        return;
    }
    if (HasFactory(L"OpenZhuanxieDetailWnd")) {
        zhuanxieDetailWnd_ = factory_->CreateZhuanxieDetailWnd(record, kZhuanxieDetailWnd);
    }
}

void WindowRegistry::ShowMainDlg(int page) {
    // Unlike the other single windows, this one does not check quitting_.
    if (Raise(mainDlg_)) {
        mainDlg_->ShowPage(page);
        return;
    }
    if (HasFactory(L"ShowMainDlg")) mainDlg_ = factory_->CreateMainDlg(page, kMainDlg);
}

void WindowRegistry::ShowZhuanxieDlg() {
    if (quitting_ || Raise(zhuanxieDlg_)) return;
    if (HasFactory(L"ShowZhuanxieDlg")) zhuanxieDlg_ = factory_->CreateZhuanxieDlg(kZhuanxieDlg);
}

void WindowRegistry::CloseAll() {
    // Needs a main window. A repeat is ignored until the main window calls ClearClosingAll.
    if (closingAll_ || mainDlg_ == nullptr) return;
    closingAll_ = true;
    const std::vector<IRegistryWindow*> viewers = std::move(subtitleDetailWnds_);
    // A moved-from vector has no guaranteed contents, so clear makes the list empty before the
    // closes are posted.
    subtitleDetailWnds_.clear();
    for (IRegistryWindow* viewer : viewers) AskToClose(viewer);
    AskToClose(zhuanxieDetailWnd_);
    // One more window; the rest follow as each is destroyed.
    if (zhuanxieDlg_ != nullptr) {
        AskToClose(zhuanxieDlg_);
    } else if (subtitleWnd_ != nullptr) {
        AskToClose(subtitleWnd_);
    } else {
        // Only when neither the transcription dialog nor the subtitle window exists does the main
        // window get the sign-out flag and close.
        mainDlg_->SetSignOutFlag();
        AskToClose(mainDlg_);
    }
}

void WindowRegistry::Quit() {
    // Needs a main window. A repeat is ignored while quitting_ is set.
    if (quitting_ || mainDlg_ == nullptr) return;
    quitting_ = true;
    if (zhuanxieDlg_ != nullptr) {
        AskToClose(zhuanxieDlg_);
    } else if (subtitleWnd_ != nullptr) {
        AskToClose(subtitleWnd_);
    } else {
        mainDlg_->SetQuitFlag();
        AskToClose(mainDlg_);
    }
}

void WindowRegistry::Terminate() {
    // Read before anything else, since Quit is what sets quitting_ and would make the two paths
    // indistinguishable.
    const bool underWay = quitting_;
    terminating_ = true;
    // No exit under way: one is started through Quit, with terminating_ already set.
    if (!underWay) {
        Quit();
        return;
    }
    // The exit may be held by the transcription dialog's question; asked
    // again, the dialog answers it with "Leave".
    AskToClose(zhuanxieDlg_);
}

// The pointer is only compared and never dereferenced, so it may already be deleted.
void WindowRegistry::OnWindowDestroyed(const IRegistryWindow* window) {
    if (window == nullptr) return;
    if (window == mainDlg_) mainDlg_ = nullptr;
    if (window == subtitleWnd_) subtitleWnd_ = nullptr;
    if (window == zhuanxieDlg_) zhuanxieDlg_ = nullptr;
    if (window == zhuanxieDetailWnd_) zhuanxieDetailWnd_ = nullptr;
    // A pointer that matches no viewer leaves the list unchanged.
    subtitleDetailWnds_.erase(std::remove(subtitleDetailWnds_.begin(), subtitleDetailWnds_.end(), window),
                              subtitleDetailWnds_.end());
}
