#include "ui/SigninWnd.h"

#include <memory>

#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "net/LogicController.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/Window.h"
#include "ui/SigninLayout.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

CDuiString Text(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

}  // namespace

void SigninWnd::InitWindow() {
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    btnQr_ = FindControl(L"btnQr");
    btnBack_ = FindControl(L"btnBack");
    signinLayout_ = static_cast<SigninLayout*>(FindControl(L"verSignin"));
    signupLayout_ = FindControl(L"verSignup");
    forgetPasswordLayout_ = FindControl(L"verForgetPassword");
    qrLayout_ = FindControl(L"verQr");
    toast_.Bind(this, &pm_, static_cast<CLabelUI*>(FindControl(L"lblErr")));

    std::wstring& notice = LogicController::Instance().pendingSignoutNotice;
    if (!notice.empty()) {
        ShowToast(true, notice, false);
        notice.clear();
    }
}

CControlUI* SigninWnd::CreateControl(const CDuiString& className) {
    if (className == L"SigninLayout") return new SigninLayout(this);
    return nullptr;
}

void SigninWnd::ShowSigninPage() {
    for (CControlUI* panel : {signupLayout_, forgetPasswordLayout_, qrLayout_}) {
        if (panel != nullptr) panel->SetVisible(false);
    }
    if (signinLayout_ != nullptr) signinLayout_->SetVisible(true);
    if (btnBack_ != nullptr) btnBack_->SetVisible(false);
}

void SigninWnd::ShowToast(bool show, const std::wstring& text, bool success) { toast_.Show(show, text, success); }

void SigninWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == L"timer" && toast_.OnTimer(msg)) return;
    if (msg.sType == L"click" && msg.pSender == btnBack_) ShowSigninPage();
    WindowImplBase::Notify(msg);
}

bool SigninWnd::ResponseDefaultKeyEvent(win::WPARAM key) {
    if (key == VK_CAPITAL && signinLayout_ != nullptr) {
        signinLayout_->UpdateCapsLockTip();
        return false;
    }
    if (key != VK_RETURN || signinLayout_ == nullptr || !signinLayout_->IsVisible()) return false;
    // Enter stands for the button, so it does nothing the button would not.
    if (signinLayout_->CanSignin()) signinLayout_->Signin();
    return true;
}

win::LRESULT SigninWnd::HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == WM_ACTIVATE && (wParam & 0xFFFF) != 0 && signinLayout_ != nullptr) {
        signinLayout_->UpdateCapsLockTip();
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}

bool SigninWnd::IsPanelReply(win::UINT message) {
    switch (message) {
        case WM_API_LOGIN_BY_EMAIL:
        case WM_API_REGISTER:
        case WM_API_REGISTER_CODE:
        case WM_API_FORGET_PASSWORD_CODE:
        case WM_API_FORGET_RESET_PASSWORD:
        case WM_API_GET_QR_CODE:
        case WM_API_CHECK_QR_CODE:
            return true;
        default:
            return false;
    }
}

win::LRESULT SigninWnd::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    if (!IsPanelReply(message)) return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
    handled = true;
    const std::unique_ptr<std::string> payload = win::TakePayload<std::string>();
    const std::string body = payload ? *payload : std::string();
    const int code = static_cast<int>(wParam);
    if (code == -1) {
        ShowToast(true, Text(L"network_err"), false);
    } else if (code != -2 && code != 200) {
        ShowToast(true, FormatWide(Text(L"unknown_err").c_str(), code), false);
    }
    OnPanelReply(message, code, body);
    return 0;
}

void SigninWnd::OnPanelReply(win::UINT message, int code, const std::string& body) {
    // The sign-up, password-reset and QR-code panels are not part of this
    // window yet; their replies only get the toast above.
    if (message == WM_API_LOGIN_BY_EMAIL && signinLayout_ != nullptr) signinLayout_->OnSigninReply(code, body);
}

void SigninWnd::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
    const std::shared_ptr<User> user = UserController::Instance().GetUser();
    if (user == nullptr || user->signedOut) {
        win::PostQuitMessage(0);
        return;
    }
    WindowRegistry::Instance().ShowMainDlg(0);
}
