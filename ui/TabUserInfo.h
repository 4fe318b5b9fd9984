#pragma once

#include <string>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CVerticalLayoutUI.h"

namespace DuiLib {
class CButtonUI;
class CEditUI;
class CGifAnimUI;
}  // namespace DuiLib

class CMainDlg;

// The account page ("My Center"): avatar, greeting, nickname edited in place,
// e-mail address, the masked password with the way to change it, and sign-out.
class TabUserInfo : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    explicit TabUserInfo(CMainDlg* owner) : owner_(owner) {}
    ~TabUserInfo() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // The greeting and the nickname edit, from the current user.
    void RefreshName();
    // An avatar change has ended: the new image, or an empty path to keep the
    // old one.
    void OnAvatarDone(const std::wstring& imagePath);

private:
    void BindControls();
    bool OnAvatarEvent(void* param);
    void StartNameEdit();
    void UpdateConfirmNameButton();
    void ConfirmName();
    void ChooseAvatar();
    void AskSignOut();

    CMainDlg* owner_;
    DuiLib::CButtonUI* btnAvatar_ = nullptr;
    DuiLib::CControlUI* conModifyAvatar_ = nullptr;
    DuiLib::CGifAnimUI* gifLoadingAvatar_ = nullptr;
    DuiLib::CControlUI* lblName_ = nullptr;
    DuiLib::CEditUI* etName_ = nullptr;
    DuiLib::CControlUI* btnModifyName_ = nullptr;
    DuiLib::CControlUI* btnConfirmModifyName_ = nullptr;
    DuiLib::CControlUI* lblEmail_ = nullptr;
    DuiLib::CControlUI* lblPassword_ = nullptr;
    DuiLib::CControlUI* btnModifyPassword_ = nullptr;
    DuiLib::CControlUI* btnSignout_ = nullptr;
};
