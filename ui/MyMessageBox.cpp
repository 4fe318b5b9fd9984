/*
 * Binds the in-window question box to its buttons and tip label when the layout initialises, then
 * handles clicks: cancel and close only hide it through the owner, while confirm hides it and then
 * runs the callback the owner stored before showing it.
 */
#include "ui/MyMessageBox.h"

#include "platform/dui/CPaintManagerUI.h"
#include "ui/maindlg.h"

using namespace DuiLib;

MyMessageBox::~MyMessageBox() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void MyMessageBox::DoInit() {
    CPaintManagerUI* manager = GetManager();
    manager->AddNotifier(this);
    btnCancel_ = manager->FindSubControlByName(this, L"btnCancelMsgbox");
    btnConfirm_ = manager->FindSubControlByName(this, L"btnConfirmMsgbox");
    btnClose_ = manager->FindSubControlByName(this, L"btnCloseMsgbox");
    lblTip_ = manager->FindSubControlByName(this, L"lblTipInMsgbox");
}

void MyMessageBox::Notify(TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    if (msg.pSender == btnCancel_ || msg.pSender == btnClose_) {
        owner_->ShowMessageBox(false, L"", L"", false, nullptr);
        return;
    }
    if (msg.pSender != btnConfirm_) return;
    // Hidden before the callback runs, so a callback that opens another box does not get it hidden
    // again.
    owner_->ShowMessageBox(false, L"", L"", false, nullptr);
    // A copy: the callback may show the next box, which replaces it.
    const std::function<void()> onConfirm = onConfirm_;
    if (onConfirm) onConfirm();
}
