/*
 * Handles the home page's module buttons. The live and real-time buttons open the subtitle window
 * in their mode through the window registry, and the video button opens the transcription dialog.
 * The tab registers as a notifier of its paint manager in DoInit and unregisters in its
 * destructor.
 */
#include "ui/TabAllModules.h"

#include "core/WindowRegistry.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "ui/maindlg.h"

using namespace DuiLib;

TabAllModules::~TabAllModules() {
    // A tab that was never attached to a manager has no notifier to remove.
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void TabAllModules::DoInit() { GetManager()->AddNotifier(this); }

void TabAllModules::Notify(TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    const CDuiString& name = msg.pSender->GetName();
    if (name == L"btnStartLiveTranslate") {
        OpenSubtitleWnd(false);
    } else if (name == L"btnStartRealtimeTranslate") {
        OpenSubtitleWnd(true);
    } else if (name == L"btnStartVideoTranslate") {
        WindowRegistry::Instance().ShowZhuanxieDlg();
    }
}

void TabAllModules::OpenSubtitleWnd(bool realtimeMode) {
    const ISubtitleWnd* subtitle = WindowRegistry::Instance().GetSubtitleWnd();
    // IsRunning also counts a session that is still connecting, so that case asks first too. An
    // idle window, or one already in the requested mode, is shown straight away.
    const bool stopsSession = subtitle != nullptr && subtitle->IsRunning() && subtitle->IsRealtimeMode() != realtimeMode;
    if (!stopsSession) {
        WindowRegistry::Instance().ShowSubtitleWnd(realtimeMode);
        return;
    }
    // The question text depends on the target mode: "changeToRealTransfer" when switching to
    // real-time, "changeToTongchuan" when switching to live.
    const CDuiString tip = CResourceManager::GetInstance()->GetText(realtimeMode ? L"changeToRealTransfer" : L"changeToTongchuan");
    // The registry's window at the moment of the confirm, not this one.
    owner_->ShowMessageBox(true, tip, L"", true,
                           [realtimeMode] { WindowRegistry::Instance().ShowSubtitleWnd(realtimeMode); });
}
