/*
 * Runs the main window's password-change panel: DoInit registers it as notifier and binds its
 * controls by name, and Notify sends clicks to requesting a code, submitting or closing, and field
 * or eye changes to refreshing the confirm button. Requests go through LogicController with the
 * owner window's handle, and the replies come back through OnCodeReply and OnResetReply. The new
 * password is kept from submit until its reply so a successful change can store it encrypted in
 * the saved account; each path through the reply wipes it, and so does the destructor.
 */
#include "ui/ModifyPasswordLayout.h"

#include <algorithm>
#include <memory>

#include "core/AesUtil.h"
#include "core/StringUtil.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CTextLayout.h"
#include "ui/maindlg.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

CDuiString Text(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

// Empty when nobody is signed in; the code request and the reset then carry an empty address.
std::wstring CurrentEmail() {
    const std::shared_ptr<User> user = UserController::Instance().GetUser();
    return user != nullptr ? user->email : std::wstring();
}

}  // namespace

ModifyPasswordLayout::~ModifyPasswordLayout() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
    ForgetNewPassword();
}

void ModifyPasswordLayout::DoInit() {
    CVerticalLayoutUI::DoInit();
    // Without a manager nothing can be found or notified, so the panel stays unbound.
    if (GetManager() == nullptr) return;
    GetManager()->AddNotifier(this);
    BindControls();
    // The address is escaped because the label renders markup such as the colour tag; an address
    // holding < or & would otherwise break it.
    if (lblName_ != nullptr) lblName_->SetText(FormatWide(L"Hi, <c #0a85ff>%s</c>", EscapeHtmlText(CurrentEmail()).c_str()));
}

void ModifyPasswordLayout::BindControls() {
    CPaintManagerUI* manager = GetManager();
    auto find = [this, manager](const wchar_t* name) { return manager->FindSubControlByName(this, name); };
    lblName_ = find(L"lblName");
    etModifyPsCode_ = static_cast<CEditUI*>(find(L"etModifyPsCode"));
    btnModifyPsCode_ = static_cast<CButtonUI*>(find(L"btnModifyPsCode"));
    gifLoadingModifyPsCode_ = static_cast<CGifAnimUI*>(find(L"gifLoadingModifyPsCode"));
    gifLoadingModifyPs_ = static_cast<CGifAnimUI*>(find(L"gifLoadingModifyPs"));
    btnModifyPassword_ = static_cast<CButtonUI*>(find(L"btnModifyPassword"));
    btnModifyPsCancel_ = find(L"btnModifyPsCancel");
    btnCloseModifyPsDlg_ = find(L"btnCloseModifyPsDlg");
    passwords_.Bind(manager, this,
                    {L"etModifyPassword1", L"ckSeePasswork1", L"lblTipModifyPassword1", L"etModifyPassword2",
                     L"ckSeePasswork2", L"lblTipModifyPassword2"});
    countdown_.Bind(btnModifyPsCode_);
}

void ModifyPasswordLayout::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.sType == L"click") {
        OnClick(msg.pSender);
    } else if (msg.sType == L"timer") {
        countdown_.OnTimer(msg);
    } else if (passwords_.OnNotify(msg) || (msg.sType == L"textchanged" && msg.pSender == etModifyPsCode_)) {
        UpdateConfirmButton();
    }
}

void ModifyPasswordLayout::OnClick(CControlUI* sender) {
    if (sender == btnModifyPsCode_) {
        RequestCode();
    } else if (sender == btnModifyPassword_) {
        SubmitChange();
    } else if (sender == btnModifyPsCancel_ || sender == btnCloseModifyPsDlg_) {
        Close();
    }
}

void ModifyPasswordLayout::UpdateConfirmButton() {
    if (btnModifyPassword_ == nullptr) return;
    // Only emptiness is tested here; the password rule and the match wait for SubmitChange.
    btnModifyPassword_->SetEnabled(etModifyPsCode_ != nullptr && !etModifyPsCode_->GetText().empty() &&
                                   passwords_.IsFilled());
}

void ModifyPasswordLayout::RequestCode() {
    if (btnModifyPsCode_ == nullptr || owner_ == nullptr) return;
    LogicController::Instance().GetResetPasswordCode(CurrentEmail(), owner_->GetHWND());
    // Marks a request in flight, which Close reads to keep the button locked until the reply.
    codeRequested_ = true;
    btnModifyPsCode_->SetEnabled(false);
    btnModifyPsCode_->SetText(L"");
    if (gifLoadingModifyPsCode_ != nullptr) gifLoadingModifyPsCode_->ShowBusy(true);
}

void ModifyPasswordLayout::OnCodeReply(int code, const std::string& body) {
    if (btnModifyPsCode_ == nullptr) return;
    // The button is released for every reply, so a failed request can be retried at once.
    codeRequested_ = false;
    btnModifyPsCode_->SetText(Text(L"get_code"));
    btnModifyPsCode_->SetEnabled(true);
    if (gifLoadingModifyPsCode_ != nullptr) gifLoadingModifyPsCode_->ShowBusy(false);
    // Other codes were toasted by the main window.
    if (code != 200) return;
    ModifyPsCodeRes reply;
    reply.Parse(body);
    if (!reply.success) {
        owner_->ShowToast(true, reply.GetErrorText(), false);
        return;
    }
    // The wait starts only after the server confirms a code was sent.
    countdown_.Start();
    owner_->ShowToast(true, Text(L"code_send_success"), true);
}

void ModifyPasswordLayout::SubmitChange() {
    // A failed Check shows the tip of the first wrong field, and nothing is sent.
    if (etModifyPsCode_ == nullptr || owner_ == nullptr || !passwords_.Check()) return;
    SetChangeWaiting(true);
    newPassword_ = passwords_.Password();
    LogicController::Instance().ResetPassword(CurrentEmail(), newPassword_, etModifyPsCode_->GetText(),
                                              owner_->GetHWND());
}

void ModifyPasswordLayout::SetChangeWaiting(bool waiting) {
    // Both pointers are cast to the common base so the initialiser list has one element type.
    for (CControlUI* control : {static_cast<CControlUI*>(btnModifyPassword_), static_cast<CControlUI*>(etModifyPsCode_)}) {
        if (control != nullptr) control->SetEnabled(!waiting);
    }
    passwords_.SetEnabled(!waiting);
    if (gifLoadingModifyPs_ != nullptr) gifLoadingModifyPs_->ShowBusy(waiting);
}

void ModifyPasswordLayout::OnResetReply(int code, const std::string& body) {
    // Released for every reply so the form can be used again after a failure.
    SetChangeWaiting(false);
    if (code != 200) {
        // On failure the form stays filled in, but the kept password is wiped.
        ForgetNewPassword();
        return;
    }
    ForgetPsRes reply;
    reply.Parse(body);
    if (!reply.success) {
        ForgetNewPassword();
        owner_->ShowToast(true, reply.GetErrorText(), false);
        return;
    }
    owner_->ShowToast(true, Text(L"modify_psd_success"), true);
    owner_->ShowModifyPassword(false);
    if (const std::shared_ptr<User> user = UserController::Instance().GetUser()) {
        // The remembered account gets the encrypted new password, so it matches what the server
        // now holds.
        user->password = EncryptCredential(newPassword_);
        UserController::Instance().SaveAccount();
    }
    ForgetNewPassword();
}

void ModifyPasswordLayout::Close() {
    if (etModifyPsCode_ != nullptr) etModifyPsCode_->SetText(L"");
    // A code already on its way or a running minute keeps the button locked,
    // else closing and reopening the panel would skip the wait.
    if (btnModifyPsCode_ != nullptr && !codeRequested_ && !countdown_.IsRunning()) btnModifyPsCode_->SetEnabled(true);
    passwords_.Clear();
    // Confirm stays disabled until text is typed again into the now empty fields.
    if (btnModifyPassword_ != nullptr) btnModifyPassword_->SetEnabled(false);
    if (owner_ != nullptr) owner_->ShowModifyPassword(false);
}

void ModifyPasswordLayout::ForgetNewPassword() {
    // Overwritten before release so the plain password does not linger in
    // freed memory.
    std::fill(newPassword_.begin(), newPassword_.end(), L'\0');
    // clear only sets the length to zero, so the overwrite has to come first.
    newPassword_.clear();
}
