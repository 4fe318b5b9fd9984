#pragma once

#include <string>

#include "platform/dui/CVerticalLayoutUI.h"
#include "ui/CodeCountdown.h"
#include "ui/NewPasswordFields.h"

namespace DuiLib {
class CButtonUI;
class CEditUI;
class CGifAnimUI;
}  // namespace DuiLib

class BaseRes;
class SigninWnd;

// What the sign-up and password-reset panels have in common: an e-mail
// address, a verification code with its "Send" button and countdown, a new
// password typed twice with an eye on each, the red tips under the
// passwords, and the button that sends it all. The panels themselves say
// which requests go out and what a success does.
class VerifyCodeLayout : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    // The control names of one panel, and the text ids its main button shows
    // idle and while its request runs (the same id when the text stays).
    struct Names {
        const wchar_t* email;
        const wchar_t* code;
        const wchar_t* codeButton;
        const wchar_t* codeLoading;
        NewPasswordFields::Names passwords;
        const wchar_t* submit;
        const wchar_t* submitLoading;
        const wchar_t* submitText;
        const wchar_t* submitBusyText;
    };

    ~VerifyCodeLayout() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // The main button takes clicks only while the e-mail is valid and the
    // code and both passwords are filled in.
    void UpdateSubmitButton();

    bool IsCountingDown() const { return countdown_.IsRunning(); }

protected:
    VerifyCodeLayout(SigninWnd* owner, const Names& names) : owner_(owner), names_(names) {}

    // The panel's own requests, sent with the form as typed.
    virtual void SendCodeRequest() = 0;
    virtual void SendSubmit() = 0;
    // A click on a control of the panel's own.
    virtual void OnOtherClick(DuiLib::CControlUI* sender) { (void)sender; }

    std::wstring Email() const;
    std::wstring Code() const;
    std::wstring Password() const;

    // Unlocks the code request whatever the reply; a code sent starts the
    // countdown with its toast, a refusal shows the reply's error. reply is
    // the panel's own reply class.
    void OnCodeReply(int code, const std::string& body, BaseRes& reply);
    // Unlocks the form whatever the reply; true only for an accepted one,
    // a refusal having shown its toast.
    bool OnSubmitReply(int code, const std::string& body, BaseRes& reply);

    SigninWnd* owner_;

private:
    void BindControls();
    // Text changes, the two eyes and the countdown's tick.
    void OnFormNotify(const DuiLib::TNotifyUI& msg);
    void OnEmailChanged();
    void OnCodeClick();
    void OnSubmitClick();
    void SetSubmitting(bool submitting);

    Names names_;
    DuiLib::CEditUI* etEmail_ = nullptr;
    DuiLib::CEditUI* etCode_ = nullptr;
    DuiLib::CButtonUI* btnCode_ = nullptr;
    DuiLib::CGifAnimUI* gifCodeLoading_ = nullptr;
    NewPasswordFields passwords_;
    DuiLib::CButtonUI* btnSubmit_ = nullptr;
    DuiLib::CGifAnimUI* gifSubmitLoading_ = nullptr;
    CodeCountdown countdown_;
};
