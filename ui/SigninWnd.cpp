/*
 * Runs the sign-in window. It creates four panel classes itself when the skin names them and shows
 * one panel at a time through ShowOnly. Every panel's network reply arrives as a custom window
 * message: HandleCustomMessage takes its payload, shows the common network or status-code toast
 * and passes the code and body to the panel that asked. Panels call ReadReply to parse a reply and
 * CompleteSignin to install the user. Closing the window then either opens the main window or ends
 * the program.
 */
#include "ui/SigninWnd.h"

#include <memory>

#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/Window.h"
#include "ui/ForgetPasswordLayout.h"
#include "ui/QrLoginLayout.h"
#include "ui/SigninLayout.h"
#include "ui/SignupLayout.h"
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
    signupLayout_ = static_cast<SignupLayout*>(FindControl(L"verSignup"));
    forgetPasswordLayout_ = static_cast<ForgetPasswordLayout*>(FindControl(L"verForgetPassword"));
    qrLayout_ = static_cast<QrLoginLayout*>(FindControl(L"verQr"));
    toast_.Bind(this, &pm_, static_cast<CLabelUI*>(FindControl(L"lblErr")));

    std::wstring& notice = LogicController::Instance().pendingSignoutNotice;
    // A notice left by a sign-out is shown once and then cleared, so a later sign-in window does
    // not show it again.
    if (!notice.empty()) {
        ShowToast(true, notice, false);
        notice.clear();
    }
}

CControlUI* SigninWnd::CreateControl(const CDuiString& className) {
    // This runs while the skin loads; each panel gets this window as its owner so it can switch
    // pages and read replies.
    if (className == L"SigninLayout") return new SigninLayout(this);
    if (className == L"SignupLayout") return new SignupLayout(this);
    if (className == L"ForgetPasswordLayout") return new ForgetPasswordLayout(this);
    if (className == L"QrLoginLayout") return new QrLoginLayout(this);
    return nullptr;
}

void SigninWnd::ShowOnly(CControlUI* shown) {
    CControlUI* const panels[] = {signinLayout_, signupLayout_, forgetPasswordLayout_, qrLayout_};
    // Hidden first, so that the QR panel has stopped polling before another
    // panel asks for anything.
    for (CControlUI* panel : panels) {
        if (panel != nullptr && panel != shown) panel->SetVisible(false);
    }
    if (shown != nullptr) shown->SetVisible(true);
    if (btnBack_ != nullptr) btnBack_->SetVisible(shown != signinLayout_);
}

// The QR button keeps its state here: only the QR panel itself hides it.
void SigninWnd::ShowSigninPage() { ShowOnly(signinLayout_); }

void SigninWnd::ShowSignupPage() {
    LogicController::Instance().CancelPendingLogin();
    ShowOnly(signupLayout_);
    if (btnQr_ != nullptr) btnQr_->SetVisible(false);
}

void SigninWnd::ShowForgetPasswordPage() {
    LogicController::Instance().CancelPendingLogin();
    ShowOnly(forgetPasswordLayout_);
    if (btnQr_ != nullptr) btnQr_->SetVisible(false);
}

void SigninWnd::ShowQrPage() {
    ShowOnly(qrLayout_);
    if (btnQr_ != nullptr) btnQr_->SetVisible(false);
}

void SigninWnd::ShowToast(bool show, const std::wstring& text, bool success) { toast_.Show(show, text, success); }

bool SigninWnd::ReadReply(int code, const std::string& body, BaseRes& reply) {
    // For any other code this returns false without a toast, because HandleCustomMessage already
    // showed one when the reply arrived, or deliberately none for -2.
    if (code != 200) return false;
    reply.Parse(body);
    if (reply.success) return true;
    ShowToast(true, reply.GetErrorText(), false);
    return false;
}

std::shared_ptr<User> SigninWnd::MakeUser(const SignedInUserFields& fields) {
    auto user = std::make_shared<User>();
    user->id = fields.id;
    user->email = Utf8ToWide(fields.email);
    user->nickname = Utf8ToWide(fields.nickname);
    user->avatarUrl = fields.avatar;
    return user;
}

bool SigninWnd::CompleteSignin(std::shared_ptr<User> user, const std::wstring& refusedText) {
    if (!UserController::Instance().SetUser(std::move(user))) {
        ShowToast(true, refusedText, false);
        return false;
    }
    // Close(IDOK) leads to OnFinalMessage, which finds the user just set and opens the main
    // window.
    Close(IDOK);
    return true;
}

void SigninWnd::Notify(TNotifyUI& msg) {
    // A timer the toast owns is consumed here, before the base class sees it; all other
    // notifications reach the base class.
    if (msg.sType == L"timer" && toast_.OnTimer(msg)) return;
    if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender == btnBack_) ShowSigninPage();
    if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender == btnQr_) ShowQrPage();
    WindowImplBase::Notify(msg);
}

bool SigninWnd::ResponseDefaultKeyEvent(win::WPARAM key) {
    if (key == VK_CAPITAL && signinLayout_ != nullptr) {
        signinLayout_->UpdateCapsLockTip();
        // Returning false lets the Caps Lock key go on to its default handling once the tip is
        // refreshed.
        return false;
    }
    if (key != VK_RETURN || signinLayout_ == nullptr || !signinLayout_->IsVisible()) return false;
    // A push button the user has tabbed to takes Enter itself, as in a dialog.
    CControlUI* focus = pm_.GetFocus();
    // Options and checkboxes also answer to "Button", so the second test keeps a checkbox reached
    // by Tab from taking Enter away from sign-in.
    if (focus != nullptr && pm_.IsFocusFromKeyboard() && focus->GetInterface(L"Button") != nullptr &&
        focus->GetInterface(L"Option") == nullptr) {
        return false;
    }
    // Enter stands for the button, so it does nothing the button would not.
    if (signinLayout_->CanSignin()) signinLayout_->Signin();
    // Enter is consumed even when sign-in is not possible, so it never falls through to the
    // default key handling.
    return true;
}

win::LRESULT SigninWnd::HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // The low word of wParam is zero only on deactivation, so the tip is refreshed each time the
    // window becomes active, since Caps Lock may have changed meanwhile.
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
    // The body travels beside the message, and a message without one is handled with an empty
    // body.
    const std::unique_ptr<std::string> payload = win::TakePayload<std::string>();
    const std::string body = payload ? *payload : std::string();
    const int code = static_cast<int>(wParam);
    // A code of -1 means a network failure, -2 gets no toast here, and any other code except 200
    // shows unknown_err formatted with that code, so 500 shows the text with 500 in it.
    if (code == -1) {
        ShowToast(true, Text(L"network_err"), false);
    } else if (code != -2 && code != 200) {
        ShowToast(true, FormatWide(Text(L"unknown_err").c_str(), code), false);
    }
    // The panel hears about every reply, whatever its code, so it can end its own waiting state.
    OnPanelReply(message, code, body);
    return 0;
}

void SigninWnd::OnPanelReply(win::UINT message, int code, const std::string& body) {
    switch (message) {
        case WM_API_LOGIN_BY_EMAIL:
            if (signinLayout_ != nullptr) signinLayout_->OnSigninReply(code, body);
            break;
        case WM_API_REGISTER:
            if (signupLayout_ != nullptr) signupLayout_->OnRegisterReply(code, body);
            break;
        case WM_API_REGISTER_CODE:
            if (signupLayout_ != nullptr) signupLayout_->OnRegisterCodeReply(code, body);
            break;
        case WM_API_FORGET_PASSWORD_CODE:
            if (forgetPasswordLayout_ != nullptr) forgetPasswordLayout_->OnForgetCodeReply(code, body);
            break;
        case WM_API_FORGET_RESET_PASSWORD:
            if (forgetPasswordLayout_ != nullptr) forgetPasswordLayout_->OnResetReply(code, body);
            break;
        case WM_API_GET_QR_CODE:
            if (qrLayout_ != nullptr) qrLayout_->OnGetQrCodeReply(code, body);
            break;
        case WM_API_CHECK_QR_CODE:
            if (qrLayout_ != nullptr) qrLayout_->OnCheckQrCodeReply(code, body);
            break;
        default:
            break;
    }
}

void SigninWnd::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // No member may be used after this line; the lines that follow use only the user controller
    // and the window registry.
    delete this;
    const std::shared_ptr<User> user = UserController::Instance().GetUser();
    if (user == nullptr || user->signedOut) {
        // With no user, or a user who signed out, the program's message loop ends with exit code
        // 0.
        win::PostQuitMessage(0);
        return;
    }
    WindowRegistry::Instance().ShowMainDlg(0);
}
