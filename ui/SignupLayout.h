#pragma once

#include <string>

#include "platform/dui/CVerticalLayoutUI.h"
#include "ui/VerifyCodeForm.h"

class SignupRes;
class SigninWnd;

// The sign-up panel of the sign-in window: e-mail, a code sent to it and a
// new password typed twice. A registration the server accepts signs the new
// user in at once and closes the window.
class SignupLayout : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    explicit SignupLayout(SigninWnd* owner);
    ~SignupLayout() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    void UpdateSignupButton() { form_.UpdateSubmitButton(); }
    void OnRegisterCodeReply(int code, const std::string& body);
    void OnRegisterReply(int code, const std::string& body);

private:
    void RequestCode();
    void Register();
    void OnRegistered(const SignupRes& reply);

    SigninWnd* owner_;
    VerifyCodeForm form_;
    DuiLib::CControlUI* btnGotoSignin_ = nullptr;
    // The password of the registration waiting for its reply, as typed.
    std::wstring password_;
};
