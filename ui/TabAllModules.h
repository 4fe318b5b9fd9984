#pragma once

#include "platform/dui/CVerticalLayoutUI.h"

class CMainDlg;

// The home page: one card per module. A live-mode card opens the subtitle
// window in its mode, and asks first when that would stop a running session
// of the other mode.
class TabAllModules : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    explicit TabAllModules(CMainDlg* owner) : owner_(owner) {}
    ~TabAllModules() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    // Opens the subtitle window in the mode, after the question when a
    // session of the other mode is running.
    void OpenSubtitleWnd(bool realtimeMode);

    CMainDlg* owner_;
};
