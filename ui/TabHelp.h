#pragma once

#include <string>

#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CVerticalLayoutUI.h"

namespace DuiLib {
class CListUI;
}

class CMainDlg;

// The help page: the web API's questions and answers, asked for each time
// the page is shown while its list is still empty (so a failed answer is
// asked again on the next showing).
class TabHelp : public DuiLib::CVerticalLayoutUI, public DuiLib::IDialogBuilderCallback {
public:
    explicit TabHelp(CMainDlg* owner) : owner_(owner) {}

    void DoInit() override;
    void SetVisible(bool visible = true) override;
    DuiLib::CControlUI* CreateControl(const DuiLib::CDuiString& className) override;

    // The help-list reply the main window hands over.
    void OnHelpList(int code, const std::string& body);

private:
    CMainDlg* owner_;
    DuiLib::CListUI* listHelp_ = nullptr;
    DuiLib::CDialogBuilder builder_;
};
