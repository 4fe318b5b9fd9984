#pragma once

#include <string>

#include "ui/VerifyCodeLayout.h"

class SigninWnd;

// The password-reset panel of the sign-in window: e-mail, a code sent to it
// and a new password typed twice. A reset the server accepts returns to the
// sign-in panel with a toast; the stored account stays as it was, and the
// user signs in with the new password.
class ForgetPasswordLayout : public VerifyCodeLayout {
public:
    explicit ForgetPasswordLayout(SigninWnd* owner);

    void UpdateResetButton() { UpdateSubmitButton(); }
    void OnForgetCodeReply(int code, const std::string& body);
    void OnResetReply(int code, const std::string& body);

private:
    void SendCodeRequest() override;
    void SendSubmit() override;
};
