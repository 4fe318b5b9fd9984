#include "update/VersionUpdateDlg.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "net/URLFetcher.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/ShowInFolder.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "ui/CMyRoundProgressUI.h"

using namespace DuiLib;

namespace {

constexpr int kDownloadTimeoutSeconds = 10;
// The bar stays a moment at its end before the package is written, and the
// written package a moment before the dialog goes, so the user sees both.
constexpr std::chrono::milliseconds kSettleTime{1000};
constexpr size_t kMaxVersionLength = 32;
// Far more than any package of ours; the package goes straight to its file,
// and a server that sends more than this does not fill the disk with it.
constexpr size_t kMaxPackageBytes = size_t{1} << 30;

CDuiString Text(const wchar_t* id) { return CResourceManager::GetInstance()->GetText(id); }

void SetVisible(CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

void SetText(CControlUI* control, const std::wstring& text) {
    if (control != nullptr) control->SetText(text);
}

void SetProgress(CControlUI* bar, int percent) {
    if (bar == nullptr) return;
    auto* round = static_cast<CMyRoundProgressUI*>(bar->GetInterface(L"MyRoundProgress"));
    if (round != nullptr) round->SetProgress(percent / 100.0);
    bar->SetText(std::to_wstring(percent) + L"%");
}

bool IsVersionCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// Runs a change of the dialog on the UI thread, unless its window is gone by
// then (the dialog went with it).
void PostToDialog(win::HWND window, std::function<void(VersionUpdateDlg&)> change) {
    win::PostTask(window, [window, change = std::move(change)] {
        auto* dialog = static_cast<VersionUpdateDlg*>(CWindowWnd::FromHandle(window));
        if (dialog != nullptr) change(*dialog);
    });
}

}  // namespace

void* WindowToProgressData(win::HWND window) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window.value()));
}

win::HWND ProgressDataToWindow(void* data) {
    return win::WindowHandle::FromValue(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data)));
}

int PostDownloadProgress(void* data, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const auto low32 = [](curl_off_t count) { return static_cast<uint32_t>(static_cast<uint64_t>(count)); };
    const bool posted = win::PostMessage(ProgressDataToWindow(data), WM_DOWNLOAD_PROGRESS, low32(total),
                                         static_cast<win::LPARAM>(low32(received)));
    return posted ? 0 : 1;
}

VersionUpdateDlg::VersionUpdateDlg(const VersionUpdateRes& reply) : reply_(reply) {}

bool VersionUpdateDlg::IsAcceptableVersion(const std::string& version) {
    if (version.empty() || version.size() > kMaxVersionLength) return false;
    for (char c : version) {
        if (!IsVersionCharacter(c)) return false;
    }
    return true;
}

std::wstring VersionUpdateDlg::PackagePath(const std::string& version) {
    return GetUserDataFolder() + L"Orvanta Subtivox_v" + Utf8ToWide(version) + L".exe";
}

void VersionUpdateDlg::InitWindow() {
    // Windows here carry no icon of their own; the scale is the main monitor's.
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    btnCancel_ = FindControl(L"btnCancel");
    btnInstall_ = FindControl(L"btnInstall");
    pgsDownPackage_ = FindControl(L"pgsDownPackage");
    lblNewVersion_ = FindControl(L"lblNewVersion");
    etDesc_ = FindControl(L"etDesc");
    horBtns_ = FindControl(L"horBtns");
    lblError_ = FindControl(L"lblError");

    SetText(lblNewVersion_, L"v" + Utf8ToWide(reply_.winVer));
    SetText(etDesc_, reply_.winDesc);
    SetText(btnCancel_, Text(reply_.isCompulsory ? L"cancel" : L"skip"));
    // The bar's "0%" is written the way every later percentage is, so the
    // layout holds no text that is not in the string tables.
    SetProgress(pgsDownPackage_, 0);
}

void VersionUpdateDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == L"click" && msg.pSender != nullptr) {
        if (msg.pSender == btnCancel_) {
            Close();
        } else if (msg.pSender == btnInstall_) {
            StartDownload();
        }
    } else if (msg.sType == L"link" && msg.pSender == lblError_) {
        Retry();
    }
    WindowImplBase::Notify(msg);
}

void VersionUpdateDlg::Retry() {
    SetVisible(lblError_, false);
    SetProgress(pgsDownPackage_, 0);
    StartDownload();
}

void VersionUpdateDlg::StartDownload() {
    if (!IsAcceptableVersion(reply_.winVer)) {
        LOG_ERROR(L"new version text is no file name, the package is not downloaded");
        ShowDownloadError();
        return;
    }
    const std::wstring path = PackagePath(reply_.winVer);
    // An old or half-written package never survives a new download.
    if (FileExists(path) && std::remove(WideToUtf8(path).c_str()) != 0) {
        LOG_ERROR(L"old package not deleted: %d", errno);
    }
    SetVisible(horBtns_, false);
    SetVisible(pgsDownPackage_, true);

    const win::HWND window = GetHWND();
    auto callback = [window, path](URLFetcher* fetcher, int code, const std::string& body, const std::string&) {
        OnDownloaded(window, path, fetcher, code, body);
    };
    auto fetcher = std::make_unique<URLFetcher>(URLFetcher::kGet, reply_.downloadUrl, std::string(), callback,
                                                std::vector<std::string>(), PostDownloadProgress,
                                                WindowToProgressData(window), kDownloadTimeoutSeconds);
    // A URL of nothing but white space starts no transfer and would never be
    // answered.
    if (fetcher->url().empty()) {
        LOG_ERROR(L"download error");
        ShowDownloadError();
        return;
    }
    fetcher->SetBodyFile(path);
    fetcher->SetBodyLimit(kMaxPackageBytes);
    // From here the callback owns the fetcher and deletes it.
    fetcher.release()->Start();
}

void VersionUpdateDlg::OnDownloaded(win::HWND window, const std::wstring& path, URLFetcher* fetcher, int code,
                                    const std::string&) {
    // The package came into a temporary file of the fetcher's, which goes
    // with it unless kept.
    std::unique_ptr<URLFetcher> owned(fetcher);
    std::this_thread::sleep_for(kSettleTime);
    LOG_DEBUG(L"Get new version package res : %d", code);
    if (code != 200) {
        LOG_ERROR(L"download error");
        PostToDialog(window, [](VersionUpdateDlg& dialog) { dialog.ShowDownloadError(); });
        return;
    }
    // Closed while the package came: nobody asked for it any more.
    if (!win::IsWindow(window)) return;
    errno = 0;
    if (!owned->KeepBodyFile()) {
        LOG_ERROR(L"Unable to create new version exe file.: %d.", errno);
        PostToDialog(window, [](VersionUpdateDlg& dialog) { dialog.ShowDownloadError(); });
        return;
    }
    owned.reset();
    std::this_thread::sleep_for(kSettleTime);
    // The package is not started from here: the reply carries nothing to
    // check it against, so the user gets it in the file manager and installs
    // it on purpose. Asked from this thread, the file manager hears of it
    // before the program ends.
    if (ShowInFolderAndWait(path) == ShowInFolderResult::kFailed) {
        LOG_ERROR(L"new version package not shown: %s", path.c_str());
    }
    PostToDialog(window, [](VersionUpdateDlg& dialog) { dialog.CloseForInstall(); });
}

void VersionUpdateDlg::ShowDownloadError() { SetVisible(lblError_, true); }

void VersionUpdateDlg::CloseForInstall() {
    quitAfterClose_ = true;
    Close();
}

void VersionUpdateDlg::OnDownloadProgress(win::WPARAM total, win::LPARAM received) {
    const auto total32 = static_cast<int32_t>(static_cast<uint32_t>(total));
    const auto received32 = static_cast<int32_t>(static_cast<uint32_t>(received));
    if (total32 == 0 || received32 == 0) return;
    const int percent = static_cast<int>(static_cast<double>(received32) / total32 * 100);
    SetProgress(pgsDownPackage_, percent);
}

win::LRESULT VersionUpdateDlg::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                                   bool& handled) {
    if (message != WM_DOWNLOAD_PROGRESS) return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
    handled = true;
    OnDownloadProgress(wParam, lParam);
    return 0;
}

win::LRESULT VersionUpdateDlg::OnClose(win::UINT, win::WPARAM, win::LPARAM, bool& handled) {
    // A compulsory update cannot be skipped: leaving it leaves the program.
    if (reply_.isCompulsory) quitAfterClose_ = true;
    handled = false;
    return 0;
}

void VersionUpdateDlg::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    if (quitAfterClose_) {
        win::PostQuitMessage(0);
    } else {
        WindowRegistry::Instance().ShowSigninWnd();
    }
    delete this;
}
