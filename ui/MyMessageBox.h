#pragma once

#include <functional>

#include "platform/dui/CVerticalLayoutUI.h"

class CMainDlg;

// The main window's in-window question: a tip, "Cancel" and a confirm
// button over the window's mask. CMainDlg::ShowMessageBox fills and shows it.
class MyMessageBox : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    explicit MyMessageBox(CMainDlg* owner) : owner_(owner) {}
    ~MyMessageBox() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    DuiLib::CControlUI* GetTipLabel() const { return lblTip_; }
    DuiLib::CControlUI* GetConfirmButton() const { return btnConfirm_; }
    // Kept until the next shown box replaces it.
    void SetOnConfirm(std::function<void()> onConfirm) { onConfirm_ = std::move(onConfirm); }

private:
    DuiLib::CControlUI* btnCancel_ = nullptr;
    DuiLib::CControlUI* btnConfirm_ = nullptr;
    DuiLib::CControlUI* btnClose_ = nullptr;
    DuiLib::CControlUI* lblTip_ = nullptr;
    CMainDlg* owner_;
    std::function<void()> onConfirm_;
};
