#include "ui/ForgetPasswordLayout.h"

#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "ui/SigninWnd.h"

using namespace DuiLib;

namespace {

// The reset button keeps its text while the reset runs.
const VerifyCodeForm::Names kForgetPasswordNames = {
    L"etForgetPsEmail",   L"etForgetPsCode", L"btnForgetPsCode",
    L"gifLoadingForgetPsCode",
    L"etForgetPassword1", L"ckSeePasswork1", L"lblTipForgetPassword1",
    L"etForgetPassword2", L"ckSeePasswork2", L"lblTipForgetPassword2",
    L"btnForgetPassword", L"gifLoadingForgetPs",
    L"reset_psd",         L"reset_psd",
};

}  // namespace

ForgetPasswordLayout::ForgetPasswordLayout(SigninWnd* owner) : owner_(owner), form_(owner, kForgetPasswordNames) {}

ForgetPasswordLayout::~ForgetPasswordLayout() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void ForgetPasswordLayout::DoInit() {
    CPaintManagerUI* manager = GetManager();
    manager->AddNotifier(this);
    form_.Bind(manager, this);
}

void ForgetPasswordLayout::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.sType != L"click") {
        form_.Notify(msg);
        return;
    }
    if (form_.IsCodeButton(msg.pSender)) {
        RequestCode();
    } else if (form_.IsSubmitButton(msg.pSender)) {
        ResetPassword();
    }
}

void ForgetPasswordLayout::RequestCode() {
    form_.BeginCodeRequest();
    LogicController::Instance().GetForgetPasswordCode(form_.Email(), owner_->GetHWND());
}

void ForgetPasswordLayout::ResetPassword() {
    if (!form_.BeginSubmit()) return;
    LogicController::Instance().ForgetResetPassword(form_.Email(), form_.Password(), form_.Code(), owner_->GetHWND());
}

void ForgetPasswordLayout::OnForgetCodeReply(int code, const std::string& body) {
    ForgetPsCodeRes reply;
    form_.OnCodeReply(code, body, reply);
}

void ForgetPasswordLayout::OnResetReply(int code, const std::string& body) {
    ForgetPsRes reply;
    if (!form_.OnSubmitReply(code, body, reply)) return;
    owner_->ShowSigninPage();
    owner_->ShowToast(true, CResourceManager::GetInstance()->GetText(L"find_psd_success"), true);
}
