#pragma once

#include <string>

#include "ui/VerifyCodeLayout.h"

class SigninWnd;

// The sign-up panel of the sign-in window: e-mail, a code sent to it and a
// new password typed twice. A registration the server accepts signs the new
// user in at once and closes the window.
class SignupLayout : public VerifyCodeLayout {
public:
    explicit SignupLayout(SigninWnd* owner);

    void UpdateSignupButton() { UpdateSubmitButton(); }
    void OnRegisterCodeReply(int code, const std::string& body);
    void OnRegisterReply(int code, const std::string& body);

private:
    void SendCodeRequest() override;
    void SendSubmit() override;
    void OnOtherClick(DuiLib::CControlUI* sender) override;

    // The password of the registration waiting for its reply, as typed.
    std::wstring password_;
};
