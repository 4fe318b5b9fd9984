/*
 * Holds the six controls of a two-field new-password form, found by name inside one form by Bind,
 * and keeps them consistent: each eye toggles its field's password mode, typing hides that field's
 * tip, and Check tests the first field against IsValidNewPassword and the second against the
 * first. The methods after Bind tolerate controls that could not be found, treating a missing
 * field as empty.
 */
#include "ui/NewPasswordFields.h"

#include "platform/dui/CCheckBoxUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "ui/CodeCountdown.h"

using namespace DuiLib;

namespace {

void ShowTip(CControlUI* tip, bool show) {
    if (tip != nullptr) tip->SetVisible(show);
}

bool HasText(const CEditUI* edit) { return edit != nullptr && !edit->GetText().empty(); }

}  // namespace

void NewPasswordFields::Bind(CPaintManagerUI* manager, CControlUI* form, const Names& names) {
    auto find = [manager, form](const wchar_t* name) { return manager->FindSubControlByName(form, name); };
    password1_ = static_cast<CEditUI*>(find(names.password1));
    seePassword1_ = static_cast<CCheckBoxUI*>(find(names.seePassword1));
    tip1_ = find(names.tip1);
    password2_ = static_cast<CEditUI*>(find(names.password2));
    seePassword2_ = static_cast<CCheckBoxUI*>(find(names.seePassword2));
    tip2_ = find(names.tip2);
}

bool NewPasswordFields::OnNotify(const TNotifyUI& msg) {
    if (msg.pSender == nullptr) return false;
    if (msg.sType == L"selectchanged") {
        if (msg.pSender == seePassword1_ && password1_ != nullptr) {
            // A selected eye means the text is visible, so password mode is its inverse.
            password1_->SetPasswordMode(!seePassword1_->IsSelected());
        } else if (msg.pSender == seePassword2_ && password2_ != nullptr) {
            password2_->SetPasswordMode(!seePassword2_->IsSelected());
        } else {
            return false;
        }
        return true;
    }
    // Returning false lets the form handle notifications that are not about these fields.
    if (msg.sType != L"textchanged") return false;
    if (msg.pSender == password1_) {
        ShowTip(tip1_, false);
    } else if (msg.pSender == password2_) {
        ShowTip(tip2_, false);
    } else {
        return false;
    }
    return true;
}

bool NewPasswordFields::Check() {
    const std::wstring password = Password();
    // The rule comes first; when it fails the second field is not compared and only the first tip
    // shows.
    if (!IsValidNewPassword(password)) {
        ShowTip(tip1_, true);
        return false;
    }
    // Hides a tip left over from an earlier failed check.
    ShowTip(tip1_, false);
    // A missing second field counts as a mismatch.
    if (password2_ == nullptr || password2_->GetText() != password) {
        ShowTip(tip2_, true);
        return false;
    }
    ShowTip(tip2_, false);
    return true;
}

bool NewPasswordFields::IsFilled() const { return HasText(password1_) && HasText(password2_); }

std::wstring NewPasswordFields::Password() const { return password1_ != nullptr ? password1_->GetText() : std::wstring(); }

void NewPasswordFields::SetEnabled(bool enabled) {
    for (CEditUI* edit : {password1_, password2_}) {
        if (edit != nullptr) edit->SetEnabled(enabled);
    }
}

void NewPasswordFields::Clear() {
    for (CEditUI* edit : {password1_, password2_}) {
        if (edit != nullptr) edit->SetText(L"");
    }
    ShowTip(tip1_, false);
    ShowTip(tip2_, false);
}
