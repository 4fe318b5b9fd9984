/*
 * Drives a form that asks for a verification code by e-mail and then submits the e-mail, code and
 * password. Controls are found under the names in names_. Clicks on the code and submit buttons
 * start requests whose replies return through OnCodeReply and OnSubmitReply. Every other
 * notification goes to the countdown, the password pair or the text fields, and each change
 * re-checks whether submit may be enabled.
 */
#include "ui/VerifyCodeLayout.h"

#include "core/StringUtil.h"
#include "net/GlobalDefine.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "ui/SigninWnd.h"

using namespace DuiLib;

namespace {

CDuiString Text(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

}  // namespace

VerifyCodeLayout::~VerifyCodeLayout() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void VerifyCodeLayout::DoInit() {
    GetManager()->AddNotifier(this);
    BindControls();
}

void VerifyCodeLayout::BindControls() {
    CPaintManagerUI* manager = GetManager();
    auto find = [manager, this](const wchar_t* name) { return manager->FindSubControlByName(this, name); };
    etEmail_ = static_cast<CEditUI*>(find(names_.email));
    etCode_ = static_cast<CEditUI*>(find(names_.code));
    btnCode_ = static_cast<CButtonUI*>(find(names_.codeButton));
    gifCodeLoading_ = static_cast<CGifAnimUI*>(find(names_.codeLoading));
    passwords_.Bind(manager, this, names_.passwords);
    btnSubmit_ = static_cast<CButtonUI*>(find(names_.submit));
    gifSubmitLoading_ = static_cast<CGifAnimUI*>(find(names_.submitLoading));
    // The countdown is bound after btnCode_ is found, because the countdown drives that button.
    countdown_.Bind(btnCode_);
}

void VerifyCodeLayout::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.sType != L"click") {
        OnFormNotify(msg);
    } else if (msg.pSender == btnCode_) {
        OnCodeClick();
    } else if (msg.pSender == btnSubmit_) {
        OnSubmitClick();
    } else {
        OnOtherClick(msg.pSender);
    }
}

void VerifyCodeLayout::OnFormNotify(const TNotifyUI& msg) {
    if (msg.sType == L"timer") {
        countdown_.OnTimer(msg);
    } else if (passwords_.OnNotify(msg)) {
        UpdateSubmitButton();
    } else if (msg.sType != L"textchanged") {
        return;
    } else if (msg.pSender == etEmail_) {
        OnEmailChanged();
    } else if (msg.pSender == etCode_) {
        UpdateSubmitButton();
    }
}

std::wstring VerifyCodeLayout::Email() const { return etEmail_->GetText(); }
std::wstring VerifyCodeLayout::Code() const { return etCode_->GetText(); }
std::wstring VerifyCodeLayout::Password() const { return passwords_.Password(); }

void VerifyCodeLayout::OnEmailChanged() {
    // A running countdown keeps the button for itself; it lets go when it
    // ends, whatever the field holds then.
    btnCode_->SetEnabled(IsValidEmail(Email()) && !countdown_.IsRunning());
    UpdateSubmitButton();
}

void VerifyCodeLayout::UpdateSubmitButton() {
    const std::wstring email = Email();
    // All four conditions must hold. Whether the two passwords match is tested only at submit, by
    // Check.
    const bool complete = !email.empty() && IsValidEmail(email) && !Code().empty() && passwords_.IsFilled();
    btnSubmit_->SetEnabled(complete);
}

void VerifyCodeLayout::OnCodeClick() {
    btnCode_->SetEnabled(false);
    btnCode_->SetText(L"");
    etEmail_->SetEnabled(false);
    if (gifCodeLoading_ != nullptr) gifCodeLoading_->ShowBusy(true);
    SendCodeRequest();
}

void VerifyCodeLayout::OnCodeReply(int code, const std::string& body, BaseRes& reply) {
    // The button and the e-mail field are restored on every reply, before ReadReply judges it.
    // Only an accepted reply starts the countdown, which OnEmailChanged then respects.
    btnCode_->SetText(Text(L"get_code"));
    btnCode_->SetEnabled(true);
    etEmail_->SetEnabled(true);
    if (gifCodeLoading_ != nullptr) gifCodeLoading_->ShowBusy(false);
    if (!owner_->ReadReply(code, body, reply)) return;
    countdown_.Start();
    owner_->ShowToast(true, Text(L"code_send_success"), true);
}

void VerifyCodeLayout::OnSubmitClick() {
    // A password pair that fails Check sends nothing and leaves the form editable.
    if (!passwords_.Check()) return;
    SetSubmitting(true);
    SendSubmit();
}

bool VerifyCodeLayout::OnSubmitReply(int code, const std::string& body, BaseRes& reply) {
    // The form is unlocked before the owner reads the reply, so it is usable again either way. The
    // caller gets ReadReply's verdict.
    SetSubmitting(false);
    return owner_->ReadReply(code, body, reply);
}

void VerifyCodeLayout::SetSubmitting(bool submitting) {
    btnSubmit_->SetText(Text(submitting ? names_.submitBusyText : names_.submitText));
    btnSubmit_->SetEnabled(!submitting);
    for (CEditUI* edit : {etEmail_, etCode_}) edit->SetEnabled(!submitting);
    passwords_.SetEnabled(!submitting);
    if (gifSubmitLoading_ != nullptr) gifSubmitLoading_->ShowBusy(submitting);
}
