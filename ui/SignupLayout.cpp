/*
 * Implements the sign-up panel on top of VerifyCodeLayout by supplying its control and text names,
 * the two requests it sends and the handling of their replies. A successful registration signs the
 * new user in at once through the owning window's CompleteSignin, with the typed password stored
 * encrypted.
 */
#include "ui/SignupLayout.h"

#include <memory>

#include "core/AesUtil.h"
#include "core/StringUtil.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "ui/SigninWnd.h"
#include "user/User.h"

using namespace DuiLib;

namespace {

// Holds this panel's control names and resource text ids, in the order VerifyCodeLayout::Names
// declares its fields.
const VerifyCodeLayout::Names kSignupNames = {
    L"etSignupEmail",
    L"etSignupCode",
    L"btnCode",
    L"gifLoadingSignupCode",
    {L"etSignupPassword1", L"ckSeePasswork1", L"lblTipForSignupPassword1", L"etSignupPassword2", L"ckSeePasswork2",
     L"lblTipForSignupPassword2"},
    L"btnSignup",
    L"gifLoadingSignup",
    L"signup",
    L"signuping",
};

}  // namespace

SignupLayout::SignupLayout(SigninWnd* owner) : VerifyCodeLayout(owner, kSignupNames) {}

void SignupLayout::OnOtherClick(CControlUI* sender) {
    if (sender->GetName() == L"btnGotoSignin") owner_->ShowSigninPage();
}

void SignupLayout::SendCodeRequest() { LogicController::Instance().GetRegisterCode(Email(), owner_->GetHWND()); }

void SignupLayout::SendSubmit() {
    // The password is kept until the reply so that the new user can carry it in encrypted form.
    password_ = Password();
    LogicController::Instance().Register(Email(), password_, Code(), owner_->GetHWND());
}

void SignupLayout::OnRegisterCodeReply(int code, const std::string& body) {
    SignupCodeRes reply;
    OnCodeReply(code, body, reply);
}

void SignupLayout::OnRegisterReply(int code, const std::string& body) {
    SignupRes reply;
    // OnSubmitReply returns false when the registration failed; only a success builds the user
    // from the reply's id and e-mail.
    if (!OnSubmitReply(code, body, reply)) return;
    auto user = std::make_shared<User>();
    user->id = reply.id;
    user->email = Utf8ToWide(reply.email);
    user->password = EncryptCredential(password_);
    password_.clear();
    owner_->CompleteSignin(user, reply.GetErrorText());
}
