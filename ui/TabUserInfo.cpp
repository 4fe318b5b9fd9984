#include "ui/TabUserInfo.h"

#include <memory>

#include "core/StringUtil.h"
#include "core/WindowRegistry.h"
#include "net/LogicController.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/FileDialog.h"
#include "ui/maindlg.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kImagePatterns[] = L"*.bmp;*.jpg;*.jpeg;*.gif;*.png";

CDuiString Text(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

// One entry, "Select an image(*.bmp;...)" with its patterns, in the dialog's
// NUL-separated shape; the string's own terminator is the list's second NUL.
std::wstring ImageFilter() {
    const std::wstring patterns = kImagePatterns;
    std::wstring filter = Text(L"select_pic") + L"(" + patterns + L")";
    filter += L'\0';
    filter += patterns;
    filter += L'\0';
    return filter;
}

}  // namespace

TabUserInfo::~TabUserInfo() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void TabUserInfo::DoInit() {
    CVerticalLayoutUI::DoInit();
    if (GetManager() == nullptr) return;
    GetManager()->AddNotifier(this);
    BindControls();
    RefreshName();
    const std::shared_ptr<User> user = UserController::Instance().GetUser();
    if (lblEmail_ != nullptr && user != nullptr) lblEmail_->SetText(user->email);
}

void TabUserInfo::BindControls() {
    CPaintManagerUI* manager = GetManager();
    auto find = [this, manager](const wchar_t* name) { return manager->FindSubControlByName(this, name); };
    btnAvatar_ = static_cast<CButtonUI*>(find(L"btnAvatar"));
    conModifyAvatar_ = find(L"conModifyAvatar");
    gifLoadingAvatar_ = static_cast<CGifAnimUI*>(find(L"gifLoadingAvatar"));
    lblName_ = find(L"lblName");
    etName_ = static_cast<CEditUI*>(find(L"etName"));
    btnModifyName_ = find(L"btnModifyName");
    btnConfirmModifyName_ = find(L"btnConfirmModifyName");
    lblEmail_ = find(L"lblEmail");
    lblPassword_ = find(L"lblPassword");
    btnModifyPassword_ = find(L"btnModifyPassword");
    btnSignout_ = find(L"btnSignout");
    // The toolkit reports the pointer's coming and going as events of the
    // control, not as notifications.
    if (btnAvatar_ != nullptr) btnAvatar_->OnEvent += [this](void* param) { return OnAvatarEvent(param); };
}

void TabUserInfo::RefreshName() {
    const std::shared_ptr<User> user = UserController::Instance().GetUser();
    if (user == nullptr) return;
    if (lblName_ != nullptr) lblName_->SetText(FormatWide(L"Hi, %s", user->GetDisplayName().c_str()));
    if (etName_ != nullptr) etName_->SetText(user->nickname);
}

void TabUserInfo::OnAvatarDone(const std::wstring& imagePath) {
    if (btnAvatar_ == nullptr) return;
    if (!imagePath.empty()) btnAvatar_->SetBkImage(imagePath);
    if (gifLoadingAvatar_ != nullptr) gifLoadingAvatar_->ShowBusy(false);
    btnAvatar_->SetEnabled(true);
}

bool TabUserInfo::OnAvatarEvent(void* param) {
    const auto* event = static_cast<const TEventUI*>(param);
    if (event == nullptr || conModifyAvatar_ == nullptr) return true;
    // The overlay invites a change only while none is under way.
    if (event->Type == UIEVENT_MOUSEENTER && btnAvatar_->IsEnabled()) {
        conModifyAvatar_->SetVisible(true);
    } else if (event->Type == UIEVENT_MOUSELEAVE) {
        conModifyAvatar_->SetVisible(false);
    }
    return true;
}

void TabUserInfo::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.sType == L"textchanged") {
        if (msg.pSender == etName_) UpdateConfirmNameButton();
        return;
    }
    if (msg.sType != L"click") return;
    if (msg.pSender == btnModifyName_) {
        StartNameEdit();
    } else if (msg.pSender == btnConfirmModifyName_) {
        ConfirmName();
    } else if (msg.pSender == btnModifyPassword_) {
        if (owner_ != nullptr) owner_->ShowModifyPassword(true);
    } else if (msg.pSender == btnSignout_) {
        AskSignOut();
    } else if (msg.pSender == btnAvatar_) {
        ChooseAvatar();
    }
}

void TabUserInfo::StartNameEdit() {
    if (etName_ == nullptr || btnConfirmModifyName_ == nullptr) return;
    etName_->SetEnabled(true);
    etName_->SetFocus();
    etName_->SetSelAll();
    btnModifyName_->SetVisible(false);
    btnConfirmModifyName_->SetVisible(true);
    UpdateConfirmNameButton();
}

void TabUserInfo::UpdateConfirmNameButton() {
    if (etName_ != nullptr && btnConfirmModifyName_ != nullptr) {
        btnConfirmModifyName_->SetEnabled(!etName_->GetText().empty());
    }
}

void TabUserInfo::ConfirmName() {
    if (etName_ == nullptr || owner_ == nullptr) return;
    etName_->SetEnabled(false);
    btnModifyName_->SetVisible(true);
    btnConfirmModifyName_->SetVisible(false);
    // Sent as typed; the reply, whatever it says, brings the stored name back
    // through RefreshName.
    LogicController::Instance().UpdateNickname(WideToUtf8(etName_->GetText()), owner_->GetHWND());
}

void TabUserInfo::ChooseAvatar() {
    if (owner_ == nullptr) return;
    if (conModifyAvatar_ != nullptr) conModifyAvatar_->SetVisible(false);
    FileDialog dialog;
    dialog.SetOwner(owner_->GetHWND());
    const std::wstring filter = ImageFilter();
    dialog.SetFilter(filter.c_str());
    // False also when the main window was asked to close meanwhile: its
    // close waits until this has returned, so nothing more may be done here.
    if (!dialog.GetOpenFileName()) return;
    if (gifLoadingAvatar_ != nullptr) gifLoadingAvatar_->ShowBusy(true);
    btnAvatar_->SetEnabled(false);
    StartAvatarUpload(dialog.GetFileName(), owner_->GetHWND());
}

void TabUserInfo::AskSignOut() {
    if (owner_ == nullptr) return;
    // The same cascade as a sign-out the server forces: the main window's
    // destruction forgets the account and brings the sign-in window back.
    owner_->ShowMessageBox(true, Text(L"signout_tip"), Text(L"exit"), true,
                           [] { WindowRegistry::Instance().CloseAll(); });
}
