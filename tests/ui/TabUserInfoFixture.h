#pragma once

#include <string>

#include "core/AesUtil.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "tests/ui/WindowFlowFixture.h"

namespace uiflow {

// The main window open on "My Center" for a signed-in user who asked to be
// remembered. The account page and the password panel both have a
// "btnModifyPassword" and a "lblName", so their controls are found and
// clicked within their own panel.
class TabUserInfoFixture : public WindowFlowFixture {
protected:
    static constexpr const wchar_t* kPassword = L"secret12";

    // The replies of the web API reach the windows through the controller,
    // so the main window comes through a real sign-in.
    CMainDlg* OpenAccountPage(const std::string& nickname = "Tester") {
        api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + "/user/auth/loginByEmail",
                      fakes::FakeRoute::Success(R"({"id":"10001","email":"user@example.com","avatar":"","nickname":")" +
                                                nickname + "\"}"));
        main_ = SignInThroughTheForm();
        if (main_ == nullptr) return nullptr;
        main_->ShowPage(3);
        // The avatar answer of the window's opening (the user has none).
        loop_.Pump();
        return main_;
    }

    DuiLib::CPaintManagerUI& Manager() { return main_->GetPaintManager(); }
    DuiLib::CHeadlessDriver Driver() { return DuiLib::CHeadlessDriver(Manager()); }
    DuiLib::CControlUI* Panel(const wchar_t* panel) { return main_->FindControl(panel); }
    DuiLib::CControlUI* In(const wchar_t* panel, const wchar_t* name) {
        return Manager().FindSubControlByName(Panel(panel), name);
    }
    DuiLib::CEditUI* Edit(const wchar_t* name) { return static_cast<DuiLib::CEditUI*>(main_->FindControl(name)); }

    // A click where the control is drawn, as CHeadlessDriver::Click does it.
    bool ClickIn(const wchar_t* panel, const wchar_t* name) {
        Manager().UpdateLayout();
        DuiLib::CControlUI* control = In(panel, name);
        if (control == nullptr || !control->IsVisible() || !control->IsEnabled()) return false;
        const DuiLib::CDuiRect rc = control->GetPos();
        const DuiLib::CDuiPoint centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        if (Manager().FindControl(centre) != control) return false;
        Manager().HandleButtonDown(centre);
        Manager().HandleButtonUp(centre);
        return true;
    }

    std::wstring ToastText() {
        DuiLib::CControlUI* toast = main_->FindControl(L"lblErr");
        return toast->IsVisible() ? toast->GetText() : std::wstring();
    }
    bool ToastShows(const std::wstring& text) { return ToastText().find(text) != std::wstring::npos; }

    CMainDlg* main_ = nullptr;
};

}  // namespace uiflow
