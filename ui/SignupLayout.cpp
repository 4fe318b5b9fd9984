#include "ui/SignupLayout.h"

#include <memory>

#include "core/AesUtil.h"
#include "core/StringUtil.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CPaintManagerUI.h"
#include "ui/SigninWnd.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

const VerifyCodeForm::Names kSignupNames = {
    L"etSignupEmail",     L"etSignupCode",  L"btnCode",
    L"gifLoadingSignupCode",
    L"etSignupPassword1", L"ckSeePasswork1", L"lblTipForSignupPassword1",
    L"etSignupPassword2", L"ckSeePasswork2", L"lblTipForSignupPassword2",
    L"btnSignup",         L"gifLoadingSignup",
    L"signup",            L"signuping",
};

}  // namespace

SignupLayout::SignupLayout(SigninWnd* owner) : owner_(owner), form_(owner, kSignupNames) {}

SignupLayout::~SignupLayout() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void SignupLayout::DoInit() {
    CPaintManagerUI* manager = GetManager();
    manager->AddNotifier(this);
    form_.Bind(manager, this);
    btnGotoSignin_ = manager->FindSubControlByName(this, L"btnGotoSignin");
}

void SignupLayout::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.sType != L"click") {
        form_.Notify(msg);
        return;
    }
    if (form_.IsCodeButton(msg.pSender)) {
        RequestCode();
    } else if (form_.IsSubmitButton(msg.pSender)) {
        Register();
    } else if (msg.pSender == btnGotoSignin_) {
        owner_->ShowSigninPage();
    }
}

void SignupLayout::RequestCode() {
    form_.BeginCodeRequest();
    LogicController::Instance().GetRegisterCode(form_.Email(), owner_->GetHWND());
}

void SignupLayout::Register() {
    if (!form_.BeginSubmit()) return;
    password_ = form_.Password();
    LogicController::Instance().Register(form_.Email(), password_, form_.Code(), owner_->GetHWND());
}

void SignupLayout::OnRegisterCodeReply(int code, const std::string& body) {
    SignupCodeRes reply;
    form_.OnCodeReply(code, body, reply);
}

void SignupLayout::OnRegisterReply(int code, const std::string& body) {
    SignupRes reply;
    if (form_.OnSubmitReply(code, body, reply)) OnRegistered(reply);
}

void SignupLayout::OnRegistered(const SignupRes& reply) {
    auto user = std::make_shared<User>();
    user->id = reply.id;
    user->email = Utf8ToWide(reply.email);
    user->password = EncryptCredential(password_);
    password_.clear();
    // An id that cannot name the user's folder signs nobody in.
    if (!UserController::Instance().SetUser(user)) {
        owner_->ShowToast(true, reply.GetErrorText(), false);
        return;
    }
    owner_->Close(IDOK);
}
