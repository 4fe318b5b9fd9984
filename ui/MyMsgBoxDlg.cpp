#include "ui/MyMsgBoxDlg.h"

using namespace DuiLib;

int MyMsgBoxDlg::Show(win::HWND owner, const std::wstring& tip, std::function<void(MsgBoxRet)> callback,
                      const std::wstring& confirmText, const std::wstring& cancelText, bool showCancel,
                      bool showConfirm, bool centreTip) {
    // The dialog deletes itself when its window is destroyed.
    auto* dialog = new MyMsgBoxDlg;
    if (!dialog->Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW)) {
        delete dialog;
        return -1;
    }
    if (dialog->lblTip_ != nullptr) {
        dialog->lblTip_->SetText(tip);
        if (centreTip) dialog->lblTip_->SetAttribute(L"align", L"center");
    }
    if (dialog->btnConfirm_ != nullptr) {
        if (!confirmText.empty()) dialog->btnConfirm_->SetText(confirmText);
        dialog->btnConfirm_->SetVisible(showConfirm);
    }
    if (dialog->btnCancel_ != nullptr) {
        if (!cancelText.empty()) dialog->btnCancel_->SetText(cancelText);
        dialog->btnCancel_->SetVisible(showCancel);
    }
    dialog->callback_ = std::move(callback);
    dialog->CenterWindow();
    return dialog->ShowModal();
}

void MyMsgBoxDlg::InitWindow() {
    // Windows here carry no icon of their own; the scale is the main monitor's.
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    btnCancel_ = FindControl(L"btnCancelMsgbox");
    btnConfirm_ = FindControl(L"btnConfirmMsgbox");
    btnClose_ = FindControl(L"btnCloseMsgbox");
    lblTip_ = FindControl(L"lblTipInMsgbox");
}

void MyMsgBoxDlg::Answer(MsgBoxRet answer) {
    // The box closes with 1 either way; only the callback tells the answer,
    // and it runs while the close request is still on its way.
    Close(1);
    if (callback_) callback_(answer);
}

void MyMsgBoxDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == L"click" && msg.pSender != nullptr) {
        if (msg.pSender == btnCancel_ || msg.pSender == btnClose_) {
            Answer(MsgBoxCancel);
        } else if (msg.pSender == btnConfirm_) {
            Answer(MsgBoxConfirm);
        }
    }
    WindowImplBase::Notify(msg);
}

void MyMsgBoxDlg::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}
