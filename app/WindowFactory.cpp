#include "app/WindowFactory.h"

#include <memory>

#include "core/Logger.h"
#include "core/WindowRegistry.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/win/Window.h"
#include "transcription/ZhuanxieDetailWnd.h"
#include "transcription/ZhuanxieDlg.h"
#include "ui/SigninWnd.h"
#include "ui/SubtitleDetailWnd.h"
#include "ui/SubtitleWnd.h"
#include "ui/maindlg.h"
#include "update/VersionUpdateDlg.h"

namespace {

DuiLib::CDuiString TitleOf(const WindowCreateOptions& options) {
    if (options.titleId == nullptr || options.titleId[0] == L'\0') return DuiLib::CDuiString();
    return DuiLib::CResourceManager::GetInstance()->GetText(options.titleId);
}

// A second start of the program asks the running copy's window to come to
// the front (WM_BRING_TO_FRONT); the window hands every other message on.
void HookBringToFront(win::HWND hwnd) {
    auto next = std::make_shared<win::WNDPROC>();
    *next = win::SetWindowProc(hwnd, [next](win::HWND h, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
        DuiLib::CWindowWnd* window = DuiLib::CWindowWnd::FromHandle(h);
        if (message != win::WM_BRING_TO_FRONT || window == nullptr) return (*next)(h, message, wParam, lParam);
        LOG_DEBUG(L"%s to the front at another copy's request", window->GetWindowClassName());
        if (window->IsMinimized()) window->Restore();
        window->ShowWindow(true, true);
        return win::LRESULT(0);
    });
}

}  // namespace

bool WindowFactory::Open(DuiLib::CWindowWnd& window, const WindowCreateOptions& options) {
    if (window.Create(nullptr, TitleOf(options), options.style, options.exStyle) == nullptr) {
        LOG_ERROR(L"create window %s error", window.GetWindowClassName());
        return false;
    }
    HookBringToFront(window.GetHWND());
    if (options.centred) window.CenterWindow();
    window.ShowWindow(true, true);
    return true;
}

void WindowFactory::ShowVersionUpdateDlg(const VersionUpdateRes& reply, const WindowCreateOptions& options) {
    auto* dialog = new VersionUpdateDlg(reply);
    if (Open(*dialog, options)) return;
    // Its window was never made, so it never reaches the final message
    // that would delete it.
    delete dialog;
    // Without the dialog the program would run on with no window and no way
    // to end it; the user signs in with the version at hand.
    WindowRegistry::Instance().ShowSigninWnd();
}

void WindowFactory::ShowSigninWnd(const WindowCreateOptions& options) { Open(*new SigninWnd(), options); }

ISubtitleWnd* WindowFactory::CreateSubtitleWnd(bool realtimeMode, const WindowCreateOptions& options) {
    auto* window = new SubtitleWnd(realtimeMode);
    return Open(*window, options) ? window : nullptr;
}

IRegistryWindow* WindowFactory::CreateSubtitleDetailWnd(const TongchuanRecord& record,
                                                        const WindowCreateOptions& options) {
    auto* window = new SubtitleDetailWnd(record);
    return Open(*window, options) ? window : nullptr;
}

IZhuanxieDetailWnd* WindowFactory::CreateZhuanxieDetailWnd(const ZhuanxieRecord& record,
                                                           const WindowCreateOptions& options) {
    auto* window = new ZhuanxieDetailWnd(record);
    return Open(*window, options) ? window : nullptr;
}

IMainDlg* WindowFactory::CreateMainDlg(int page, const WindowCreateOptions& options) {
    auto* window = new CMainDlg(page);
    return Open(*window, options) ? window : nullptr;
}

IRegistryWindow* WindowFactory::CreateZhuanxieDlg(const WindowCreateOptions& options) {
    auto* window = new ZhuanxieDlg();
    return Open(*window, options) ? window : nullptr;
}
