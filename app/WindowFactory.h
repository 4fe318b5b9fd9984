#pragma once

#include "core/IWindowFactory.h"

namespace DuiLib {
class CWindowWnd;
}

// The program's own windows for the window registry: the update dialog, the
// sign-in window, the main window, the subtitle window, the saved-record
// viewer, the transcription dialog and the transcript window. An update
// dialog that cannot be made opens the sign-in window instead, so the
// program never runs on with no window at all. UI thread only.
class WindowFactory : public IWindowFactory {
public:
    void ShowVersionUpdateDlg(const VersionUpdateRes& reply, const WindowCreateOptions& options) override;
    void ShowSigninWnd(const WindowCreateOptions& options) override;
    ISubtitleWnd* CreateSubtitleWnd(bool realtimeMode, const WindowCreateOptions& options) override;
    IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord& record,
                                             const WindowCreateOptions& options) override;
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord& record,
                                                const WindowCreateOptions& options) override;
    IMainDlg* CreateMainDlg(int page, const WindowCreateOptions& options) override;
    IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions& options) override;

    // Makes the native window of a new window object as the registry asks:
    // no owner, the title's string-table text, the styles, centred when
    // asked, shown with the focus. False when it could not be made.
    static bool Open(DuiLib::CWindowWnd& window, const WindowCreateOptions& options);
};
