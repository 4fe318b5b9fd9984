#pragma once

#include <string>

#include "platform/dui/WindowImplBase.h"
#include "ui/ToastLabel.h"

class ForgetPasswordLayout;
class QrLoginLayout;
class SigninLayout;
class SignupLayout;

// The sign-in window: one frame for the e-mail sign-in, sign-up,
// password-reset and QR-code panels, shown one at a time, the toast that
// reports their errors, and the decision at its end: with a signed-in user
// the main window opens, without one the program ends.
class SigninWnd : public DuiLib::WindowImplBase {
public:
    SigninWnd() = default;

    const wchar_t* GetWindowClassName() const override { return L"SigninWndClass"; }
    DuiLib::CDuiString GetSkinFile() override { return L"signin.xml"; }
    void InitWindow() override;
    DuiLib::CControlUI* CreateControl(const DuiLib::CDuiString& className) override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    void ShowSigninPage();
    // Leaving the sign-in panel for sign-up or reset gives up the e-mail
    // sign-in still waiting for its reply.
    void ShowSignupPage();
    void ShowForgetPasswordPage();
    void ShowQrPage();
    void ShowToast(bool show, const std::wstring& text, bool success);

    SigninLayout* GetSigninLayout() const { return signinLayout_; }
    QrLoginLayout* GetQrLoginLayout() const { return qrLayout_; }

protected:
    win::LRESULT HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    bool ResponseDefaultKeyEvent(win::WPARAM key) override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    ~SigninWnd() override = default;
    static bool IsPanelReply(win::UINT message);
    void OnPanelReply(win::UINT message, int code, const std::string& body);
    // Shows one panel and hides the others, the back button shown with any
    // panel but the sign-in one.
    void ShowOnly(DuiLib::CControlUI* panel);

    DuiLib::CControlUI* btnQr_ = nullptr;
    DuiLib::CControlUI* btnBack_ = nullptr;
    SigninLayout* signinLayout_ = nullptr;
    SignupLayout* signupLayout_ = nullptr;
    ForgetPasswordLayout* forgetPasswordLayout_ = nullptr;
    QrLoginLayout* qrLayout_ = nullptr;
    ToastLabel toast_;
};
