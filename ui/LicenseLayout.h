#pragma once

#include "platform/dui/CVerticalLayoutUI.h"

class CMainDlg;

// The licence overlay of the main window: the agreement in a read-only rich
// edit over the mask, closed by its close icon.
class LicenseLayout : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    explicit LicenseLayout(CMainDlg* owner) : owner_(owner) {}
    ~LicenseLayout() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    CMainDlg* owner_;
    DuiLib::CControlUI* btnCloseLicenseLayout_ = nullptr;
};
