/*
 * Declares the home window, which serves IMainDlg and the registry's window calls, and the pane,
 * overlay and toast calls that its tabs use. The control pointers are bound once from the skin in
 * InitWindow and stay null where a name is missing. The two flags set from outside decide what a
 * close does. With neither set, the window only hides; either one lets it be destroyed. Only
 * signingOut_ turns that destruction into a return to sign-in instead of a quit.
 */
#pragma once

#include <functional>
#include <string>

#include "core/IMainDlg.h"
#include "platform/dui/CTrayIcon.h"
#include "platform/dui/WindowImplBase.h"
#include "ui/ToastLabel.h"

namespace DuiLib {
class COptionUI;
class CTabLayoutUI;
}  // namespace DuiLib

class ModifyPasswordLayout;
class MyMessageBox;
class TabExport;
class TabHelp;
class TabUserInfo;

// The program's home window after sign-in: the main pane (home page and
// history) and the user pane (account, help, about) under one title bar,
// the toast, the in-window question and the web-API replies its panels asked
// for. Closing it only hides it; it is destroyed by a quit, which ends the
// program, or by a sign-out, which brings the sign-in window back.
class CMainDlg : public DuiLib::WindowImplBase, public IMainDlg {
public:
    // initialPage is a ShowPage number, applied once InitWindow has bound the controls.
    explicit CMainDlg(int initialPage);

    const wchar_t* GetWindowClassName() const override { return L"MainDlgClassName"; }
    DuiLib::CDuiString GetSkinFile() override { return L"maindlg.xml"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(const DuiLib::CDuiString& className) override;

    // IMainDlg and IRegistryWindow.
    void ShowPage(int page) override;
    // Must be set before the close arrives, because OnClose and the destructor both read it.
    void SetSignOutFlag() override { signingOut_ = true; }
    // Lets the next close destroy the window instead of hiding it, and the destruction then ends
    // the program.
    void SetQuitFlag() override { quitting_ = true; }
    void ShowHideTrayTip() override;
    bool IsLive() const override;
    bool IsMinimized() const override { return CWindowWnd::IsMinimized(); }
    void Restore() override { CWindowWnd::Restore(); }
    void BringToFront() override;
    void PostClose() override;

    void ShowMainPane();
    void ShowUserPane();
    void ShowToast(bool show, const std::wstring& text, bool success);
    void ShowMessageBox(bool show, const std::wstring& tip, const std::wstring& confirmText, bool centreTip,
                        std::function<void()> onConfirm);
    // Shows or hides the licence panel together with the mask; nothing happens when the skin has
    // no licence panel.
    void ShowLicense(bool show);
    // The password change over the mask.
    void ShowModifyPassword(bool show);
    // Gives read-only access; only this window adds, shows and removes the icon.
    const DuiLib::CTrayIcon& GetTrayIcon() const { return trayIcon_; }

protected:
    win::LRESULT HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    win::LRESULT OnClose(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    // Deletes the object after the base class is done with the handle.
    void OnFinalMessage(win::HWND hwnd) override;

private:
    // Private, so only the window itself can delete the object, which OnFinalMessage does.
    ~CMainDlg() override;

    void BindControls();
    void LoadLicense();
    void SelectOption(DuiLib::COptionUI* option);
    void SelectTab(DuiLib::CTabLayoutUI* tab, int index);
    void OnTrayNotify(win::LPARAM mouseMessage);
    void OnOpenTongchuanRecord(win::WPARAM index);
    void OnAvatar(win::WPARAM wParam, win::LPARAM lParam);
    void OnPanelReply(win::UINT message, int code, const std::string& body);
    bool IsExitCopyData(win::LPARAM lParam) const;
    void AddTrayIcon();
    void ShowTrayMenu();
    void OnMenuCommand(const std::wstring& name);

    // A page number in ShowPage's numbering.
    int initialPage_;
    // Set by SetSignOutFlag. It lets OnClose close the window for real and makes the destructor
    // return to sign-in instead of quitting.
    bool signingOut_ = false;
    // Set by SetQuitFlag; it lets OnClose close the window for real.
    bool quitting_ = false;
    ToastLabel toast_;
    // Added at the end of InitWindow and removed in the destructor; OnClose hides the window only
    // while it is shown.
    DuiLib::CTrayIcon trayIcon_;

    DuiLib::CTabLayoutUI* mainTabLayout_ = nullptr;
    DuiLib::COptionUI* optSetting_ = nullptr;
    DuiLib::COptionUI* optExport_ = nullptr;
    DuiLib::CControlUI* btnAvatarTitle_ = nullptr;
    DuiLib::CControlUI* btnNameTitle_ = nullptr;
    DuiLib::CControlUI* btnBack_ = nullptr;
    DuiLib::CControlUI* tabAllModules_ = nullptr;
    TabExport* tabExport_ = nullptr;
    TabUserInfo* tabUserInfo_ = nullptr;
    TabHelp* tabHelp_ = nullptr;
    DuiLib::CTabLayoutUI* mainUserTabLayout_ = nullptr;
    DuiLib::COptionUI* optUserInfo_ = nullptr;
    DuiLib::COptionUI* optHelp_ = nullptr;
    DuiLib::COptionUI* optAbout_ = nullptr;
    DuiLib::CControlUI* conMain_ = nullptr;
    DuiLib::CControlUI* conUser_ = nullptr;
    // The overlay mask shared by the message box, the licence panel and the password panel;
    // whichever call runs last decides whether it is visible.
    DuiLib::CControlUI* conMask_ = nullptr;
    ModifyPasswordLayout* modifyPasswordLayout_ = nullptr;
    DuiLib::CControlUI* licenseLayout_ = nullptr;
    DuiLib::CControlUI* lblVersion_ = nullptr;
    DuiLib::CControlUI* lblAbout_ = nullptr;
    DuiLib::CControlUI* btnLicense_ = nullptr;
    MyMessageBox* msgbox_ = nullptr;
    DuiLib::CControlUI* etLicense_ = nullptr;
};
