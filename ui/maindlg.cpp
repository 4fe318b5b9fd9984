/*
 * Runs the home window. InitWindow binds the layout's controls by name, fills the version, about
 * and licence texts, starts the avatar, login-info and engine-route requests, opens the requested
 * page and adds the tray icon. ShowPage and the title-bar clicks switch panes by toggling the same
 * five controls and then selecting an option and a tab. The message box, licence and password
 * overlays share conMask_, which is shown and hidden with each of them. Web-API replies arrive as
 * custom messages; their payloads are taken with TakePayload and routed to the panel that asked.
 * The destructor uses signingOut_ to choose between ending the message loop and returning to
 * sign-in.
 */
#include "ui/maindlg.h"

#include <cstring>
#include <memory>

#include "core/AllConfig.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "net/LogicController.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CMenuWnd.h"
#include "platform/dui/CMonitorInfo.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CTabLayoutUI.h"
#include "platform/win/SystemVersion.h"
#include "platform/win/Window.h"
#include "ui/LicenseLayout.h"
#include "ui/ModifyPasswordLayout.h"
#include "ui/MyMessageBox.h"
#include "ui/NoItemsBg.h"
#include "ui/TabAllModules.h"
#include "ui/TabExport.h"
#include "ui/TabHelp.h"
#include "ui/TabUserInfo.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

// What the shell's notification-icon record holds, terminator excluded.
constexpr size_t kMaxTipChars = 127;
constexpr size_t kMaxBalloonChars = 255;
const wchar_t kTrayImage[] = L"logo52.png";
const wchar_t kTrayMenu[] = L"tray_menu.xml";
// Name of the tray menu item that quits the program; OnMenuCommand passes every other name to the
// export tab.
const wchar_t kTrayMenuExitItem[] = L"menu_exit";

// Looks up a string by its id in the resource manager's string table.
CDuiString Text(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

// Returns an empty name when no user is stored, so the title button is blanked rather than left
// stale.
std::wstring CurrentDisplayName() {
    const std::shared_ptr<User> user = UserController::Instance().GetUser();
    return user != nullptr ? user->GetDisplayName() : std::wstring();
}

// Control pointers here are null wherever the skin lacks that name, so show and hide skip them.
void SetVisible(CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

}  // namespace

CMainDlg::CMainDlg(int initialPage) : initialPage_(initialPage) {}

// Runs from OnFinalMessage's delete. The window leaves the registry and the tray icon is removed
// first. Without a sign-out, this window's end is the program's end, so WM_QUIT is posted. On a
// sign-out, the user is marked signed out, the account and history are deleted, and the sign-in
// window is shown instead.
CMainDlg::~CMainDlg() {
    WindowRegistry& registry = WindowRegistry::Instance();
    registry.ClearClosingAll();
    registry.OnWindowDestroyed(this);
    trayIcon_.Remove();
    if (!signingOut_) {
        win::PostQuitMessage(0);
        return;
    }
    signingOut_ = false;
    const std::shared_ptr<User> user = UserController::Instance().GetUser();
    // The signedOut mark keeps the account and history from being deleted a second time for a user
    // already signed out.
    if (user != nullptr && !user->signedOut) {
        user->signedOut = true;
        UserController::Instance().DeleteAccount();
        HistoryController::Instance().ClearHistory();
    }
    registry.ShowSigninWnd();
}

// The object owns itself: it is deleted once its HWND is gone, and that delete runs the destructor
// above.
void CMainDlg::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

// False both before the window is created and after its handle is destroyed.
bool CMainDlg::IsLive() const { return GetHWND() != nullptr && win::IsWindow(GetHWND()); }

void CMainDlg::BringToFront() { ShowWindow(true, true); }

// Posted, so the close happens on a later turn of the message loop rather than inside the caller.
void CMainDlg::PostClose() { PostMessage(win::WM_CLOSE, 1, 0); }

// Builds the skin's custom control classes by name while maindlg.xml loads, handing each tab this
// window; it returns nullptr for any other class name.
CControlUI* CMainDlg::CreateControl(const CDuiString& className) {
    if (className == L"TabAllModules") return new TabAllModules(this);
    if (className == L"MyMessageBox") return new MyMessageBox(this);
    if (className == L"TabExport") return new TabExport(this);
    if (className == L"NoItemsBg") return new NoItemsBg();
    if (className == L"TabHelp") return new TabHelp(this);
    if (className == L"LicenseLayout") return new LicenseLayout(this);
    if (className == L"TabUserInfo") return new TabUserInfo(this);
    if (className == L"ModifyPasswordLayout") return new ModifyPasswordLayout(this);
    return nullptr;
}

// The casts are unchecked, so each name must belong to a control of the cast type in the skin. A
// missing name leaves the member null, and the code that uses it checks for that.
void CMainDlg::BindControls() {
    mainTabLayout_ = static_cast<CTabLayoutUI*>(FindControl(L"mainTabLayout"));
    optSetting_ = static_cast<COptionUI*>(FindControl(L"optSetting"));
    optExport_ = static_cast<COptionUI*>(FindControl(L"optExport"));
    btnAvatarTitle_ = FindControl(L"btnAvatarTitle");
    btnNameTitle_ = FindControl(L"btnNameTitle");
    btnBack_ = FindControl(L"btnBack");
    tabAllModules_ = FindControl(L"tabAllModules");
    tabExport_ = static_cast<TabExport*>(FindControl(L"tabExport"));
    tabUserInfo_ = static_cast<TabUserInfo*>(FindControl(L"tabUserInfo"));
    tabHelp_ = static_cast<TabHelp*>(FindControl(L"tabHelp"));
    mainUserTabLayout_ = static_cast<CTabLayoutUI*>(FindControl(L"mainUserTabLayout"));
    optUserInfo_ = static_cast<COptionUI*>(FindControl(L"optUserInfo"));
    optHelp_ = static_cast<COptionUI*>(FindControl(L"optHelp"));
    optAbout_ = static_cast<COptionUI*>(FindControl(L"optAbout"));
    conMain_ = FindControl(L"conMain");
    conUser_ = FindControl(L"conUser");
    conMask_ = FindControl(L"conMask");
    modifyPasswordLayout_ = static_cast<ModifyPasswordLayout*>(FindControl(L"modify_ps_dlg"));
    licenseLayout_ = FindControl(L"license_layout");
    lblVersion_ = FindControl(L"lblVersion");
    lblAbout_ = FindControl(L"lblAbout");
    btnLicense_ = FindControl(L"btnLicense");
    msgbox_ = static_cast<MyMessageBox*>(FindControl(L"msgbox"));
    etLicense_ = FindControl(L"etLicense");
    // The toast shows its text in lblErr and runs on this window's paint manager; Notify gives it
    // the timer messages first.
    toast_.Bind(this, &pm_, static_cast<CLabelUI*>(FindControl(L"lblErr")));
}

void CMainDlg::InitWindow() {
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    BindControls();
    LoadLicense();
    if (lblVersion_ != nullptr) lblVersion_->SetText(Text(L"version") + GetFileVersionString());
    if (lblAbout_ != nullptr) lblAbout_->SetText(Text(L"about_content"));
    // The reply is posted back to this window as WM_API_UPDATE_AVATAR and handled in OnAvatar.
    UserController::Instance().RequestAvatar(GetHWND(), WM_API_UPDATE_AVATAR);
    if (btnNameTitle_ != nullptr) btnNameTitle_->SetText(CurrentDisplayName());
    LogicController::Instance().SaveLoginInfo(GetHWND());
    LogicController::Instance().GetEngineRoutes(GetHWND());
    // initialPage_ picks the pane and tab; the numbers are listed at ShowPage.
    ShowPage(initialPage_);
    AddTrayIcon();
}

void CMainDlg::AddTrayIcon() {
    const std::wstring tip = Text(L"orvanta_translate").substr(0, kMaxTipChars);
    // A failure is only logged, and the window runs on without a tray icon.
    if (!trayIcon_.Add(GetHWND(), WM_TRAY_NOTIFY, kTrayImage, tip)) LOG_ERROR(L"adding the tray icon failed");
}

void CMainDlg::ShowTrayMenu() {
    // Opens at the cursor position; a menu that could not be created is only logged.
    if (CMenuWnd::CreateMenu(nullptr, kTrayMenu, CMonitorInfo::GetCursorPos(), &pm_) == nullptr) {
        LOG_ERROR(L"the tray menu could not be opened");
    }
}

void CMainDlg::OnMenuCommand(const std::wstring& name) {
    // The exit item quits the whole program through the registry, not just this window.
    if (name == kTrayMenuExitItem) {
        WindowRegistry::Instance().Quit();
    } else if (tabExport_ != nullptr) {
        tabExport_->OnMenuCommand(name);
    }
}

void CMainDlg::LoadLicense() {
    if (etLicense_ == nullptr || g_allConfig == nullptr) return;
    // The Chinese agreement is used for zh-CN and the English one for any other language. A
    // missing config, control or file leaves the box as the layout has it.
    const wchar_t* file = g_allConfig->language == "zh-CN" ? L"lang/License_zh-CN.rtf" : L"lang/License_en-US.rtf";
    std::string bytes;
    if (!CResourceManager::GetInstance()->ReadFile(file, bytes)) return;
    // The agreement is ASCII RTF; its own escapes carry every other character.
    etLicense_->SetText(std::wstring(bytes.begin(), bytes.end()));
}

void CMainDlg::SelectOption(COptionUI* option) {
    // The second true makes the option raise its selection notification, just as a click would.
    if (option != nullptr) option->Selected(true, true);
}

void CMainDlg::SelectTab(CTabLayoutUI* tab, int index) {
    if (tab != nullptr) tab->SelectItem(index);
}

// The panes share the title bar: the name and avatar buttons go with the main pane, the back
// button with the user pane.
void CMainDlg::ShowMainPane() {
    SetVisible(btnNameTitle_, true);
    SetVisible(btnAvatarTitle_, true);
    SetVisible(conMain_, true);
    SetVisible(btnBack_, false);
    SetVisible(conUser_, false);
}

void CMainDlg::ShowUserPane() {
    SetVisible(btnNameTitle_, false);
    SetVisible(btnAvatarTitle_, false);
    SetVisible(conMain_, false);
    SetVisible(btnBack_, true);
    SetVisible(conUser_, true);
}

// Page numbers: 0 is the first main tab, 1 and 2 are the export tab with list 0 or list 1, 3 is
// the account tab and 6 is help. Any other number, 4 and 5 included, opens the about tab.
void CMainDlg::ShowPage(int page) {
    switch (page) {
        case 0:
            ShowMainPane();
            SelectOption(optSetting_);
            SelectTab(mainTabLayout_, 0);
            return;
        case 1:
        case 2:
            ShowMainPane();
            SelectOption(optExport_);
            SelectTab(mainTabLayout_, 1);
            // Page 1 is the live list, whichever list the tab showed last.
            if (tabExport_ != nullptr) tabExport_->ShowList(page == 2 ? 1 : 0);
            return;
        case 3:
            ShowUserPane();
            SelectOption(optUserInfo_);
            SelectTab(mainUserTabLayout_, 0);
            return;
        case 6:
            ShowUserPane();
            SelectOption(optHelp_);
            SelectTab(mainUserTabLayout_, 1);
            return;
        default:
            ShowUserPane();
            SelectOption(optAbout_);
            SelectTab(mainUserTabLayout_, 2);
            return;
    }
}

void CMainDlg::Notify(TNotifyUI& msg) {
    // The toast takes the timer messages it owns, and those stop here; all other messages, clicks
    // included, go on to the base class.
    if (msg.sType == L"timer" && toast_.OnTimer(msg)) return;
    if (msg.sType == L"click") {
        // The name and the avatar both open the account tab of the user pane, the same view as
        // page 3.
        if (msg.pSender == btnNameTitle_ || msg.pSender == btnAvatarTitle_) {
            ShowUserPane();
            SelectOption(optUserInfo_);
            SelectTab(mainUserTabLayout_, 0);
        } else if (msg.pSender == btnBack_) {
            ShowMainPane();
        } else if (msg.pSender == btnLicense_) {
            ShowLicense(true);
        }
    }
    WindowImplBase::Notify(msg);
}

void CMainDlg::ShowToast(bool show, const std::wstring& text, bool success) { toast_.Show(show, text, success); }

// Only showing the box sets its tip, button text and callback; hiding it leaves them as they were.
// An empty confirmText falls back to the Confirm string. centreTip only ever turns centring on, so
// a tip centred once stays centred on later calls.
void CMainDlg::ShowMessageBox(bool show, const std::wstring& tip, const std::wstring& confirmText, bool centreTip,
                              std::function<void()> onConfirm) {
    if (msgbox_ == nullptr) return;
    if (show) {
        if (CControlUI* label = msgbox_->GetTipLabel()) {
            label->SetText(tip);
            if (centreTip) label->SetAttribute(L"align", L"center");
        }
        if (CControlUI* button = msgbox_->GetConfirmButton()) {
            button->SetText(confirmText.empty() ? Text(L"Confirm") : confirmText);
        }
        msgbox_->SetOnConfirm(std::move(onConfirm));
    }
    // The mask and the box are shown and hidden together, so the window behind them takes no
    // clicks while the question is open.
    SetVisible(conMask_, show);
    msgbox_->SetVisible(show);
}

void CMainDlg::ShowLicense(bool show) {
    // Without the licence panel the mask alone would only block the window.
    if (licenseLayout_ == nullptr) return;
    SetVisible(conMask_, show);
    licenseLayout_->SetVisible(show);
}

void CMainDlg::ShowModifyPassword(bool show) {
    if (modifyPasswordLayout_ == nullptr) return;
    // Follows the same mask rule as ShowLicense.
    SetVisible(conMask_, show);
    modifyPasswordLayout_->SetVisible(show);
}

void CMainDlg::ShowHideTrayTip() {
    // Where no notification area shows the icon the balloon would point at
    // nothing; it waits for a desktop that shows it.
    if (g_allConfig == nullptr || !g_allConfig->hide_tray_tip || !trayIcon_.IsShown()) return;
    const std::wstring tip = Text(L"first_hide_tip");
    if (!tip.empty()) trayIcon_.ShowBalloon(L"", tip.substr(0, kMaxBalloonChars));
    // Cleared even when the tip text was empty, so the balloon is offered at most once.
    g_allConfig->SetHideTrayTip(false);
}

// During a sign-out or a quit, the close is left unhandled, so the window is really destroyed.
// Otherwise the window is kept and only hidden or minimized.
win::LRESULT CMainDlg::OnClose(win::UINT, win::WPARAM, win::LPARAM, bool& handled) {
    if (signingOut_ || quitting_) return 0;
    handled = true;
    // Hidden where no notification area shows the icon, the window would
    // leave the user no way back while the program runs on.
    if (!trayIcon_.IsShown()) {
        Minimize();
        return 0;
    }
    ShowWindow(false, false);
    ShowHideTrayTip();
    return 0;
}

// Only an exact byte match with kExitCopyData, its length included, counts as the exit request.
bool CMainDlg::IsExitCopyData(win::LPARAM lParam) const {
    const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
    if (data == nullptr || data->lpData == nullptr) return false;
    return data->cbData == sizeof(kExitCopyData) && std::memcmp(data->lpData, kExitCopyData, sizeof(kExitCopyData)) == 0;
}

// Every WM_COPYDATA is answered with 0 and stops here, whether or not it carried the exit request.
win::LRESULT CMainDlg::HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message != win::WM_COPYDATA) return WindowImplBase::HandleMessage(message, wParam, lParam);
    if (IsExitCopyData(lParam)) WindowRegistry::Instance().Quit();
    return 0;
}

// A left click brings the window back from hidden; a right click opens the tray menu; other mouse
// messages do nothing.
void CMainDlg::OnTrayNotify(win::LPARAM mouseMessage) {
    if (mouseMessage == CTrayIcon::kLeftButtonUp) {
        BringToFront();
    } else if (mouseMessage == CTrayIcon::kRightButtonUp) {
        ShowTrayMenu();
    }
}

// wParam is an index into HistoryController's tongchuanRecords, looked up only when the message is
// delivered.
void CMainDlg::OnOpenTongchuanRecord(win::WPARAM index) {
    const auto& records = HistoryController::Instance().tongchuanRecords;
    // The list may have changed between the post and its delivery.
    if (index >= records.size()) {
        LOG_ERROR(L"no live record at index %d of %d", static_cast<int>(index), static_cast<int>(records.size()));
        return;
    }
    WindowRegistry::Instance().OpenSubtitleDetailWnd(records[index]);
}

// A nonzero lParam means an image path was posted, and TakePayload hands it over here. When lParam
// is 0, the title stays as it was and the account tab is still told, with an empty path.
void CMainDlg::OnAvatar(win::WPARAM, win::LPARAM lParam) {
    std::wstring imagePath;
    if (lParam != 0) {
        const std::unique_ptr<std::wstring> path = win::TakePayload<std::wstring>();
        // A nonzero lParam without a payload leaves both the title and the account tab unchanged.
        if (path == nullptr) return;
        imagePath = *path;
        if (btnAvatarTitle_ != nullptr) btnAvatarTitle_->SetAttribute(L"bkimage", imagePath);
    }
    // Also a failed download or upload ends the account page's change.
    if (tabUserInfo_ != nullptr) tabUserInfo_->OnAvatarDone(imagePath);
}

// A code of -1 shows the network error, and 200 and -2 show no toast. Any other code shows the
// unknown-error text with its number; for example, 500 puts 500 into that text. The panel is told
// about the reply in every case.
void CMainDlg::OnPanelReply(win::UINT message, int code, const std::string& body) {
    if (code == -1) {
        ShowToast(true, Text(L"network_err"), false);
    } else if (code != 200 && code != -2) {
        ShowToast(true, FormatWide(Text(L"unknown_err").c_str(), code), false);
    }
    switch (message) {
        case WM_API_UPDATE_NICKNAME:
            // Refused or not, the stored name is what both places show.
            if (btnNameTitle_ != nullptr) btnNameTitle_->SetText(CurrentDisplayName());
            if (tabUserInfo_ != nullptr) tabUserInfo_->RefreshName();
            return;
        case WM_API_RESET_PASSWORD_CODE:
            if (modifyPasswordLayout_ != nullptr) modifyPasswordLayout_->OnCodeReply(code, body);
            return;
        case WM_API_RESET_PASSWORD:
            if (modifyPasswordLayout_ != nullptr) modifyPasswordLayout_->OnResetReply(code, body);
            return;
        case WM_API_HELP_LIST:
            if (tabHelp_ != nullptr) tabHelp_->OnHelpList(code, body);
            return;
        default:
            return;
    }
}

win::LRESULT CMainDlg::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    switch (message) {
        case WM_MENU_COMMAND: {
            handled = true;
            // The menu command comes as a posted payload that this window takes over and frees.
            const std::unique_ptr<MenuCmd> command = win::TakePayload<MenuCmd>();
            if (command != nullptr) OnMenuCommand(command->szName);
            return 0;
        }
        case WM_TRAY_NOTIFY:
            OnTrayNotify(lParam);
            return 0;
        case win::WM_COMMAND:
            // The low word of wParam holds the command id.
            if ((wParam & 0xFFFF) == kTrayMenuExit) WindowRegistry::Instance().Quit();
            return 0;
        case WM_OPEN_TONGCHUAN_RECORD:
            OnOpenTongchuanRecord(wParam);
            return 0;
        case WM_API_UPDATE_AVATAR:
            handled = true;
            OnAvatar(wParam, lParam);
            return 0;
        case WM_API_RESET_PASSWORD_CODE:
        case WM_API_RESET_PASSWORD:
        case WM_API_HELP_LIST:
        case WM_API_UPDATE_NICKNAME: {
            const std::unique_ptr<std::string> body = win::TakePayload<std::string>();
            // wParam carries the reply's status code, or -1 for a network failure; a missing
            // payload becomes an empty body.
            OnPanelReply(message, static_cast<int>(wParam), body ? *body : std::string());
            return 0;
        }
        case WM_API_SAVE_LOGIN_INFO:
        case WM_API_ENGINE_ROUTES:
            handled = true;
            // The payload is taken only so that it is freed; nothing here reads these replies.
            win::TakePayload<std::string>();
            return 0;
        default:
            return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
    }
}
