/*
 * Implements the e-mail sign-in panel as a layout that registers with the window's paint manager,
 * sees all of the window's notifications and picks out its own controls by pointer. DoInit finds
 * the controls, shows the Caps Lock tip and the auto-sign-in box, and fills in a remembered
 * account. Signin sends the request and starts the waiting state. SigninWnd routes the reply to
 * OnSigninReply, which ends the wait and, on success, hands the user to the window with the
 * password encrypted.
 */
#include "ui/SigninLayout.h"

#include <memory>

#include "core/AesUtil.h"
#include "core/AllConfig.h"
#include "core/StringUtil.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CCheckBoxUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "ui/SigninWnd.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

SigninLayout::CapsLockQuery& CapsLockState() {
    // One query serves every panel; it starts empty, which keeps the tip hidden, until
    // SetCapsLockQuery installs one.
    static SigninLayout::CapsLockQuery query;
    return query;
}

CDuiString Text(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

}  // namespace

void SigninLayout::SetCapsLockQuery(CapsLockQuery query) { CapsLockState() = std::move(query); }

SigninLayout::~SigninLayout() {
    // DoInit registered the panel as a notifier, and removing it here stops the manager from
    // calling a destroyed object.
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void SigninLayout::DoInit() {
    CPaintManagerUI* manager = GetManager();
    manager->AddNotifier(this);
    etEmail_ = static_cast<CEditUI*>(manager->FindSubControlByName(this, L"etSigninEmail"));
    etPassword_ = static_cast<CEditUI*>(manager->FindSubControlByName(this, L"etSigninPassword"));
    ckSeePassword_ = static_cast<CCheckBoxUI*>(manager->FindSubControlByName(this, L"ckSeePasswork"));
    btnSignin_ = static_cast<CButtonUI*>(manager->FindSubControlByName(this, L"btnSignin"));
    ckAutoSignin_ = static_cast<CCheckBoxUI*>(manager->FindSubControlByName(this, L"ckAutoSignin"));
    btnGotoForgetPassword_ = manager->FindSubControlByName(this, L"btnGotoForgetPassword");
    btnGotoSignup_ = manager->FindSubControlByName(this, L"btnGotoSignup");
    gifLoading_ = static_cast<CGifAnimUI*>(manager->FindSubControlByName(this, L"gifLoadingSignin"));
    lbCapitalTip_ = manager->FindSubControlByName(this, L"lbCapitalTip");

    UpdateCapsLockTip();
    // Passing false means showing the stored setting raises no selectchanged, which would
    // otherwise write the setting again.
    if (ckAutoSignin_ != nullptr && g_allConfig != nullptr) ckAutoSignin_->Selected(g_allConfig->auto_signin, false);
    FillRememberedAccount();
}

void SigninLayout::FillRememberedAccount() {
    if (g_allConfig == nullptr || !g_allConfig->auto_signin) return;
    const AccountInfo& account = UserController::Instance().accountInfo;
    if (account.email.empty() || account.password.empty()) return;
    etEmail_->SetText(account.email);
    // The account keeps the password encrypted, in the form OnSignedIn stores it, and the field
    // gets it back in clear text.
    etPassword_->SetText(DecryptCredential(account.password));
    UpdateSigninButton();
}

void SigninLayout::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.sType == L"click" && msg.pSender == btnSignin_) {
        Signin();
    } else if (msg.sType == L"click" && msg.pSender == btnGotoSignup_) {
        owner_->ShowSignupPage();
    } else if (msg.sType == L"click" && msg.pSender == btnGotoForgetPassword_) {
        owner_->ShowForgetPasswordPage();
    } else if (msg.sType == L"textchanged" && (msg.pSender == etEmail_ || msg.pSender == etPassword_)) {
        UpdateSigninButton();
    } else if (msg.sType == L"selectchanged" && msg.pSender == ckSeePassword_) {
        etPassword_->SetPasswordMode(!ckSeePassword_->IsSelected());
    } else if (msg.sType == L"selectchanged" && msg.pSender == ckAutoSignin_) {
        OnAutoSigninChanged();
    } else if (msg.sType == L"capslock") {
        UpdateCapsLockTip();
    }
}

void SigninLayout::OnAutoSigninChanged() {
    if (g_allConfig == nullptr) return;
    const bool on = ckAutoSignin_->IsSelected();
    // The setting is written only when it really changes.
    if (on != g_allConfig->auto_signin) g_allConfig->SetAutoSignin(on);
}

bool SigninLayout::CanSignin() const {
    return !waiting_ && etEmail_ != nullptr && etPassword_ != nullptr && !etEmail_->GetText().empty() &&
           !etPassword_->GetText().empty();
}

void SigninLayout::UpdateSigninButton() {
    if (btnSignin_ != nullptr) btnSignin_->SetEnabled(CanSignin());
}

void SigninLayout::UpdateCapsLockTip() {
    if (lbCapitalTip_ == nullptr) return;
    const CapsLockQuery& query = CapsLockState();
    lbCapitalTip_->SetVisible(query && query());
}

void SigninLayout::SetWaiting(bool waiting) {
    waiting_ = waiting;
    btnSignin_->SetText(Text(waiting ? L"signining" : L"signin"));
    etEmail_->SetEnabled(!waiting);
    etPassword_->SetEnabled(!waiting);
    if (gifLoading_ != nullptr) gifLoading_->ShowBusy(waiting);
    // This runs last, after waiting_ is set, so the button stays disabled for the whole wait and
    // afterwards re-enables only if both fields still hold text.
    UpdateSigninButton();
}

void SigninLayout::Signin() {
    const std::wstring email = etEmail_->GetText();
    // The password is kept until the reply so that a successful sign-in can store it, encrypted,
    // with the user.
    password_ = etPassword_->GetText();
    // The owner's window is the target of the reply, and SigninWnd hands WM_API_LOGIN_BY_EMAIL
    // back to OnSigninReply.
    LogicController::Instance().LoginByEmail(email, password_, owner_->GetHWND());
    SetWaiting(true);
}

void SigninLayout::OnSigninReply(int code, const std::string& body) {
    // The wait ends on every reply, good or bad, so the form is usable again whatever ReadReply
    // then reports.
    SetWaiting(false);
    SigninRes reply;
    if (owner_->ReadReply(code, body, reply)) OnSignedIn(reply);
}

void SigninLayout::OnSignedIn(const SigninRes& reply) {
    std::shared_ptr<User> user = SigninWnd::MakeUser(reply);
    user->password = EncryptCredential(password_);
    // The clear-text password is dropped as soon as its encrypted form is in the user.
    password_.clear();
    owner_->CompleteSignin(user, reply.GetErrorText());
}
