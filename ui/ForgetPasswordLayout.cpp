/*
 * Plugs the password-reset panel into VerifyCodeLayout. The control names it works on are passed
 * to the base. The two overrides send the code request and the reset with the typed e-mail,
 * password and code, and the two reply handlers hand the server's answer to the base to parse.
 * Only an accepted reset goes on to the sign-in page and a success toast.
 */
#include "ui/ForgetPasswordLayout.h"

#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CResourceManager.h"
#include "ui/SigninWnd.h"

using namespace DuiLib;

namespace {

// The reset button keeps its text while the reset runs.
const VerifyCodeLayout::Names kForgetPasswordNames = {
    L"etForgetPsEmail",
    L"etForgetPsCode",
    L"btnForgetPsCode",
    L"gifLoadingForgetPsCode",
    {L"etForgetPassword1", L"ckSeePasswork1", L"lblTipForgetPassword1", L"etForgetPassword2", L"ckSeePasswork2",
     L"lblTipForgetPassword2"},
    L"btnForgetPassword",
    L"gifLoadingForgetPs",
    L"reset_psd",
    L"reset_psd",
};

}  // namespace

ForgetPasswordLayout::ForgetPasswordLayout(SigninWnd* owner) : VerifyCodeLayout(owner, kForgetPasswordNames) {}

void ForgetPasswordLayout::SendCodeRequest() {
    // The owner window's handle goes with the request.
    LogicController::Instance().GetForgetPasswordCode(Email(), owner_->GetHWND());
}

void ForgetPasswordLayout::SendSubmit() {
    LogicController::Instance().ForgetResetPassword(Email(), Password(), Code(), owner_->GetHWND());
}

void ForgetPasswordLayout::OnForgetCodeReply(int code, const std::string& body) {
    ForgetPsCodeRes reply;
    OnCodeReply(code, body, reply);
}

void ForgetPasswordLayout::OnResetReply(int code, const std::string& body) {
    ForgetPsRes reply;
    // The base's check of the reply decides; on false nothing more happens here.
    if (!OnSubmitReply(code, body, reply)) return;
    owner_->ShowSigninPage();
    owner_->ShowToast(true, CResourceManager::GetInstance()->GetText(L"find_psd_success"), true);
}
