#pragma once

#include <curl/curl.h>

#include <string>

#include "net/GlobalDefine.h"
#include "platform/dui/WindowImplBase.h"

class URLFetcher;

// The update offer that opens at start-up instead of the sign-in window when
// the web API names a newer version: the version, its description, and two
// buttons. The left one skips the update (the sign-in window opens) or, for
// a compulsory update, ends the program. "Install" downloads the package
// into the application-data folder with a progress bar; a failed download
// offers "Retry". A finished package is shown to the user in the file
// manager, to be installed on purpose, and the program ends.
//
// The dialog deletes itself when its window is gone. The download runs on a
// fetch thread that knows only the dialog's window handle, so a dialog closed
// meanwhile never hears of it. UI thread only, but for OnDownloaded.
class VersionUpdateDlg : public DuiLib::WindowImplBase {
public:
    explicit VersionUpdateDlg(const VersionUpdateRes& reply);
    // Public only so a dialog whose window could not be made can be deleted;
    // once made, the dialog deletes itself.
    ~VersionUpdateDlg() override = default;

    const wchar_t* GetWindowClassName() const override { return L"VersionUpdateDlgClass"; }
    DuiLib::CDuiString GetSkinFile() override { return L"version_update_dlg.xml"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // Deletes an earlier package, swaps the buttons for the progress bar and
    // starts the download. A version that cannot be part of a file name is
    // refused with the error line, and nothing is fetched.
    void StartDownload();

    // The version becomes part of a file name, so the server's text must be
    // 1 to 32 ASCII letters, digits, dots, dashes or underscores.
    static bool IsAcceptableVersion(const std::string& version);
    // The application-data folder, "Orvanta Subtivox_v", the version, ".exe".
    static std::wstring PackagePath(const std::string& version);

    // The download's callback, on the fetch thread: writes the package and
    // hands everything the dialog must show to the UI thread, where it is
    // dropped if the window is gone by then. Deletes the fetcher.
    static void OnDownloaded(win::HWND window, const std::wstring& path, URLFetcher* fetcher, int code,
                             const std::string& body);

protected:
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    win::LRESULT OnClose(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    void OnDownloadProgress(win::WPARAM total, win::LPARAM received);
    void ShowDownloadError();
    void Retry();
    // The package is on disk and shown: end as an update does.
    void CloseForInstall();

    DuiLib::CControlUI* btnCancel_ = nullptr;
    DuiLib::CControlUI* btnInstall_ = nullptr;
    DuiLib::CControlUI* pgsDownPackage_ = nullptr;
    DuiLib::CControlUI* lblNewVersion_ = nullptr;
    DuiLib::CControlUI* etDesc_ = nullptr;
    DuiLib::CControlUI* horBtns_ = nullptr;
    DuiLib::CControlUI* lblError_ = nullptr;
    VersionUpdateRes reply_;
    bool quitAfterClose_ = false;
};

// The download's progress function: posts WM_DOWNLOAD_PROGRESS to the window
// whose handle is data, with the low 32 bits of the total and the received
// byte counts. Returns 0 so the transfer goes on, or 1, which ends it, when
// the window is gone and nobody waits for the package any more.
int PostDownloadProgress(void* data, curl_off_t total, curl_off_t received, curl_off_t uploadTotal,
                         curl_off_t uploaded);

// The handle a progress function gets as its data, and back.
void* WindowToProgressData(win::HWND window);
win::HWND ProgressDataToWindow(void* data);
