/*
 * Implements the live-translation settings popup: InitWindow scales it to the main monitor, finds
 * the settings page and error label, binds the toast tip to that label, centres the window and
 * asks the controller for engine routes. CreateControl builds the page when the skin names its
 * class, and the routes reply comes back as a custom message whose payload is only released. After
 * its window is destroyed the object deletes itself, so no pointer to it may outlive the window.
 */
#include "ui/LiveTranslateSettingDlg.h"

#include "core/WindowMessages.h"
#include "net/LogicController.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/win/Window.h"
#include "ui/TabSetting.h"

using namespace DuiLib;

// The base handling has to run before delete, since nothing of this object may be touched
// afterwards.
void LiveTranslateSettingDlg::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

void LiveTranslateSettingDlg::InitWindow() {
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    // The TabSetting found here is the one CreateControl made while the skin loaded.
    tabSetting_ = dynamic_cast<TabSetting*>(FindControl(L"tabSetting"));
    lblErr_ = dynamic_cast<CLabelUI*>(FindControl(L"lblErr"));
    tip_.Bind(this, &pm_, lblErr_);
    CenterWindow();
    // The controller stores the routes in the configuration, which rebuilds
    // the page's server list; this window only frees the forwarded reply.
    LogicController::Instance().GetEngineRoutes(GetHWND());
}

CControlUI* LiveTranslateSettingDlg::CreateControl(const CDuiString& className) {
    if (className == L"TabSetting") return new TabSetting(this);
    return nullptr;
}

void LiveTranslateSettingDlg::Notify(TNotifyUI& msg) {
    // Only the tip label's timer drives the toast; every message still reaches the base class.
    if (msg.sType == L"timer" && msg.pSender == lblErr_) tip_.OnTimer(msg);
    WindowImplBase::Notify(msg);
}

void LiveTranslateSettingDlg::ShowTip(bool show, const std::wstring& text, bool ok) {
    if (lblErr_ == nullptr) return;
    tip_.Show(show, text, ok);
}

win::LRESULT LiveTranslateSettingDlg::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                                          bool& handled) {
    if (message != WM_API_ENGINE_ROUTES) return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
    handled = true;
    // The returned string is dropped at once, which releases it without reading its content.
    win::TakePayload<std::string>();
    return 0;
}
