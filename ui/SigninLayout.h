#pragma once

#include <functional>
#include <string>

#include "platform/dui/CVerticalLayoutUI.h"

namespace DuiLib {
class CButtonUI;
class CCheckBoxUI;
class CEditUI;
class CGifAnimUI;
class CLabelUI;
}  // namespace DuiLib

class SigninRes;
class SigninWnd;

// The e-mail sign-in panel of the sign-in window: e-mail and password, the
// remembered account, the password eye, the Caps Lock tip and the sign-in
// request with its busy state.
class SigninLayout : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    explicit SigninLayout(SigninWnd* owner) : owner_(owner) {}
    ~SigninLayout() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // Sends the form as typed and waits for the reply.
    void Signin();
    // The button takes clicks only while both fields hold text and no
    // sign-in is waiting for its reply.
    void UpdateSigninButton();
    void UpdateCapsLockTip();
    void OnSigninReply(int code, const std::string& body);

    bool IsWaiting() const { return waiting_; }
    bool CanSignin() const;

    // Whether Caps Lock is on. The window toolkit installs the keyboard's
    // state here; until then the tip stays hidden.
    using CapsLockQuery = std::function<bool()>;
    static void SetCapsLockQuery(CapsLockQuery query);

private:
    void SetWaiting(bool waiting);
    void FillRememberedAccount();
    void OnAutoSigninChanged();
    void OnSignedIn(const SigninRes& reply);

    DuiLib::CEditUI* etEmail_ = nullptr;
    DuiLib::CEditUI* etPassword_ = nullptr;
    DuiLib::CCheckBoxUI* ckSeePassword_ = nullptr;
    DuiLib::CButtonUI* btnSignin_ = nullptr;
    DuiLib::CCheckBoxUI* ckAutoSignin_ = nullptr;
    DuiLib::CControlUI* btnGotoForgetPassword_ = nullptr;
    DuiLib::CControlUI* btnGotoSignup_ = nullptr;
    SigninWnd* owner_;
    DuiLib::CGifAnimUI* gifLoading_ = nullptr;
    DuiLib::CControlUI* lbCapitalTip_ = nullptr;
    // The password of the sign-in waiting for its reply, as typed.
    std::wstring password_;
    bool waiting_ = false;
};
