#pragma once

#include <string>

#include "platform/dui/CVerticalLayoutUI.h"
#include "ui/VerifyCodeForm.h"

class SigninWnd;

// The password-reset panel of the sign-in window: e-mail, a code sent to it
// and a new password typed twice. A reset the server accepts returns to the
// sign-in panel with a toast; the stored account stays as it was, and the
// user signs in with the new password.
class ForgetPasswordLayout : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    explicit ForgetPasswordLayout(SigninWnd* owner);
    ~ForgetPasswordLayout() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    void UpdateResetButton() { form_.UpdateSubmitButton(); }
    void OnForgetCodeReply(int code, const std::string& body);
    void OnResetReply(int code, const std::string& body);

private:
    void RequestCode();
    void ResetPassword();

    SigninWnd* owner_;
    VerifyCodeForm form_;
};
