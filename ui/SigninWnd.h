#pragma once

#include <memory>
#include <string>

#include "platform/dui/WindowImplBase.h"
#include "ui/ToastLabel.h"

class ForgetPasswordLayout;
class QrLoginLayout;
class SigninLayout;
class BaseRes;
class SignupLayout;
struct SignedInUserFields;
struct User;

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
    // Makes user the signed-in one and closes the window, whose end then
    // opens the main window. A user the program cannot take (an id that
    // cannot name its folder) gets the error toast with refusedText instead,
    // and false.
    bool CompleteSignin(std::shared_ptr<User> user, const std::wstring& refusedText);
    // Reads a panel's reply into its reply class: true when it came with
    // 200 and says success; a refusal gets its error toast. (Other codes
    // had their toast when the reply arrived.)
    bool ReadReply(int code, const std::string& body, BaseRes& reply);
    // The user a sign-in reply names, without a password.
    static std::shared_ptr<User> MakeUser(const SignedInUserFields& fields);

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
