#pragma once

#include <string>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CVerticalLayoutUI.h"
#include "ui/CodeCountdown.h"
#include "ui/NewPasswordFields.h"

namespace DuiLib {
class CButtonUI;
class CEditUI;
class CGifAnimUI;
}  // namespace DuiLib

class CMainDlg;

// The main window's password change over its mask: a verification code sent
// to the signed-in user's own address, with a minute to wait before the next
// one, the new password typed twice with an eye on each, and the change
// itself. A change that goes through becomes the remembered credential.
class ModifyPasswordLayout : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    explicit ModifyPasswordLayout(CMainDlg* owner) : owner_(owner) {}
    ~ModifyPasswordLayout() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // "Confirm" takes clicks exactly while the code and both passwords hold
    // text.
    void UpdateConfirmButton();
    void OnCodeReply(int code, const std::string& body);
    void OnResetReply(int code, const std::string& body);

    bool IsCountingDown() const { return countdown_.IsRunning(); }

private:
    void BindControls();
    void OnClick(DuiLib::CControlUI* sender);
    void RequestCode();
    void SubmitChange();
    void SetChangeWaiting(bool waiting);
    void Close();
    void ForgetNewPassword();

    DuiLib::CControlUI* lblName_ = nullptr;
    DuiLib::CEditUI* etModifyPsCode_ = nullptr;
    DuiLib::CButtonUI* btnModifyPsCode_ = nullptr;
    DuiLib::CGifAnimUI* gifLoadingModifyPsCode_ = nullptr;
    DuiLib::CGifAnimUI* gifLoadingModifyPs_ = nullptr;
    NewPasswordFields passwords_;
    DuiLib::CButtonUI* btnModifyPassword_ = nullptr;
    DuiLib::CControlUI* btnModifyPsCancel_ = nullptr;
    DuiLib::CControlUI* btnCloseModifyPsDlg_ = nullptr;
    // The "Send" button's minute between two codes.
    CodeCountdown countdown_;
    CMainDlg* owner_;
    // The password of the change waiting for its reply, as typed.
    std::wstring newPassword_;
    bool codeRequested_ = false;
};
