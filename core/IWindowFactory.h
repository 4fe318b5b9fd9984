#pragma once

#include "core/WindowCreateOptions.h"

class IMainDlg;
class IRegistryWindow;
class ISubtitleWnd;
class IZhuanxieDetailWnd;
class VersionUpdateRes;
struct TongchuanRecord;
struct ZhuanxieRecord;

// Makes the program's top-level windows for the window registry, which sits
// below the layers that hold them. The program entry installs one at start.
// Each operation makes a new window object, creates its native window as its
// WindowCreateOptions says and shows it; the windows delete themselves when
// destroyed. The Create operations return the window (null when it could not
// be made). UI thread only.
class IWindowFactory {
public:
    // A new update dialog with a copy of the version reply and its quit
    // flag cleared.
    virtual void ShowVersionUpdateDlg(const VersionUpdateRes& reply, const WindowCreateOptions& options) = 0;
    virtual void ShowSigninWnd(const WindowCreateOptions& options) = 0;
    virtual ISubtitleWnd* CreateSubtitleWnd(bool realtimeMode, const WindowCreateOptions& options) = 0;
    // A new saved-record viewer with a copy of the record.
    virtual IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord& record,
                                                     const WindowCreateOptions& options) = 0;
    // A new transcript window with a copy of the record.
    virtual IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord& record,
                                                        const WindowCreateOptions& options) = 0;
    // A new main window that opens on the page.
    virtual IMainDlg* CreateMainDlg(int page, const WindowCreateOptions& options) = 0;
    virtual IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions& options) = 0;

protected:
    ~IWindowFactory() = default;
};
