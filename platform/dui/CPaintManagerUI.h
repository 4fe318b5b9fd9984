#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/CDPI.h"
#include "platform/dui/CFocusPlace.h"
#include "platform/dui/CTextLayoutCache.h"
#include "platform/dui/ITimerHost.h"
#include "platform/dui/UIDefine.h"
#include "platform/win/WindowTypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;

namespace DuiLib {

class CContainerUI;
class CHeadlessTimerHost;

struct TFontInfo {
    CDuiString sFontName;
    int iSize = 12;  // pixels at 100 %
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
};

struct TImageInfo {
    std::shared_ptr<cairo_surface_t> surface;
    // The size the image is shown at on this window's scale.
    int nX = 0;
    int nY = 0;
    // Pixels of the file per layout unit: the scale of a DPI-suffixed file
    // ("@150" holds 1.5), else 1.
    double sourceScale = 1.0;
};

// The window-wide side of the toolkit: owns the control tree, finds controls
// by name and by point, routes input to them, pumps notifications to the
// window and its panels, runs control timers, keeps fonts, styles, images and
// the DPI scale, and paints the tree with Cairo.
class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // The window this manager paints (null while headless tests use it
    // without one).
    void SetPaintWindow(win::HWND hwnd) { paintWindow_ = hwnd; }
    win::HWND GetPaintWindow() const { return paintWindow_; }

    // --- the control tree
    // Takes ownership of the root and initialises the tree under it.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return root_.get(); }
    // Gives a control (and its children) this manager: names, option groups,
    // and the init event. Called by containers when a child is added.
    bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // Forgets a control that is going away: name, focus, hot, capture,
    // timers, group membership, queued notifications.
    void ReapObjects(CControlUI* control);
    void RenameControl(CControlUI* control, const CDuiString& oldName);

    CControlUI* FindControl(const CDuiString& name) const;
    CControlUI* FindControl(CDuiPoint pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, const CDuiString& name) const;
    CControlUI* FindSubControlByClass(CControlUI* parent, const CDuiString& className, int index = 0) const;

    // --- notifications: a control's own OnNotify delegates first, then the
    // notifiers in the order they were added.
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* control, const CDuiString& type, uintptr_t wParam = 0, intptr_t lParam = 0, bool async = false);
    // Delivers the notifications queued with async = true.
    void DrainAsyncNotify();

    // --- control timers, keyed by (control, id)
    bool SetTimer(CControlUI* control, unsigned id, unsigned elapseMs);
    bool KillTimer(CControlUI* control, unsigned id);
    void KillTimer(CControlUI* control);
    void RemoveAllTimers();
    bool HasTimer(CControlUI* control, unsigned id) const;
    // A host other than the built-in headless clock (not owned; null goes
    // back to the headless clock). Running timers move to the new host.
    void SetTimerHost(ITimerHost* host);
    // The built-in clock that drives timers of a headless window.
    CHeadlessTimerHost& GetHeadlessClock() { return *headlessClock_; }
    void OnHostTimer(unsigned nativeId);

    // --- option groups
    bool AddOptionGroup(const CDuiString& group, CControlUI* control);
    const std::vector<CControlUI*>* GetOptionGroup(const CDuiString& group) const;
    void RemoveOptionGroup(const CDuiString& group, CControlUI* control);

    // --- fonts (by index), default attributes per class, named styles
    void AddFont(int id, const CDuiString& name, int size, bool bold, bool underline, bool italic, bool isDefault = false);
    const TFontInfo& GetFontInfo(int id) const;
    // The Pango description of a font at this window's scale.
    PangoFontDescription* GetFont(int id);
    void SetDefaultFont(const CDuiString& name, int size, bool bold, bool underline, bool italic);
    void AddDefaultAttributeList(const CDuiString& className, const CDuiString& list);
    const CDuiString* GetDefaultAttributeList(const CDuiString& className) const;
    void AddStyle(const CDuiString& name, const CDuiString& list);
    const CDuiString* GetStyle(const CDuiString& name) const;

    // --- images from the skin or from absolute paths, cached per scale
    const TImageInfo* GetImage(const CDuiString& name);
    void RemoveAllImages() {
        images_.clear();
        textLayouts_.Clear();
    }

    // --- DPI
    CDPI* GetDPIObj() { return &dpi_; }
    const CDPI* GetDPIObj() const { return &dpi_; }
    // Rescales fonts, images and layout to a new layout scale; the window
    // painted (when there is one) grows or shrinks with its content, its
    // top-left corner kept, unless it is maximised or full screen.
    void SetDPI(int percent);
    // The device pixels of a logical one where the window shows (its host
    // tells); images are picked for it and the PNGs rendered at it. Layout
    // and input stay in logical pixels.
    void SetDeviceScale(int factor);

    // --- window attributes from the layout's root element
    void SetWindowAttribute(const CDuiString& name, const CDuiString& value);
    CDuiSize GetInitSize() const { return dpi_.Scale(initSize_); }
    void SetInitSize(int cx, int cy) { initSize_ = CDuiSize{cx, cy}; }
    CDuiSize GetMinInfo() const { return dpi_.Scale(minInfo_); }
    CDuiSize GetMaxInfo() const { return dpi_.Scale(maxInfo_); }
    // -1 as the bottom means "to the window's bottom".
    CDuiRect GetCaptionRect() const { return captionRect_; }
    CDuiRect GetSizeBox() const { return sizeBox_; }
    CDuiSize GetRoundCorner() const { return roundCorner_; }
    bool IsLayered() const { return layered_; }
    CDuiString GetShadowImage() const { return shadowImage_; }
    CDuiRect GetShadowCorner() const { return shadowCorner_; }
    // How far the drop shadow reaches out of the content on each side at
    // this scale (the shadow image's corners); all zero without a shadow
    // image or when it cannot be read.
    CDuiRect GetShadowMargin();
    uint32_t GetDefaultDisabledColor() const { return 0xFFA7A6AA; }

    // --- layout and painting
    CDuiSize GetClientSize() const { return clientSize_; }
    void SetClientSize(int cx, int cy);
    void NeedUpdate();
    void Invalidate();
    void Invalidate(const CDuiRect&) { Invalidate(); }
    // Called when the window wants painting (a host queues a redraw).
    void SetInvalidateHook(std::function<void()> hook) { invalidateHook_ = std::move(hook); }
    bool IsInvalidated() const { return invalidated_; }
    // Something changed since the last layout; a paint lays out first.
    bool IsLayoutPending() const;
    // Lays the tree out when needed.
    void UpdateLayout();
    void Paint(cairo_t* cr, const CDuiRect& rcPaint);
    // The whole top-level surface of the window: everything cleared to
    // transparent, the drop shadow in the margin around the content, and
    // the content inset by the margin (cut to its round corners when asked).
    void PaintWindow(cairo_t* cr, const CDuiRect& margin, bool roundCorners);
    // The whole window at its current size and scale, for tests and bug
    // reports, in device pixels (the client size times the device scale);
    // false when the file cannot be written.
    bool RenderToPng(const std::string& path);
    // The window as the display shows it: the content with its round
    // corners, framed by the drop shadow (the PNG is larger than the content
    // by the shadow margin).
    bool RenderWindowToPng(const std::string& path);
    // One control (and what it holds) as it looks in the window.
    bool RenderControlToPng(CControlUI* control, const std::string& path);

    // --- input, as a host delivers it (client coordinates, scaled pixels;
    // keyState the MK_ modifiers held)
    void HandleMouseMove(CDuiPoint pt);
    void HandleButtonDown(CDuiPoint pt, uint32_t keyState = 0);
    void HandleButtonUp(CDuiPoint pt);
    void HandleDoubleClick(CDuiPoint pt);
    void HandleRightButtonDown(CDuiPoint pt);
    // delta > 0 turns the wheel away from the user (scrolls up).
    void HandleScrollWheel(CDuiPoint pt, int delta);
    void HandleMouseLeaveWindow();
    // Tab and Shift+Tab move the focus to the next or the previous control
    // that takes it, in layout order and around, inside the panel shown
    // over the window when there is one (see CControlUI::IsTabScope); other
    // keys go to the focus, unless such a panel covers it.
    void HandleKeyDown(uint32_t virtualKey, uint32_t keyState = 0);
    // Ctrl and a letter arrive as the control character a keyboard makes of
    // it (Ctrl+A as 0x01), with MK_CONTROL in keyState when the host knows.
    void HandleChar(wchar_t ch, uint32_t keyState = 0);
    CControlUI* GetFocus() const { return focus_; }
    void SetFocus(CControlUI* control);
    // The focused control was hidden or disabled: it loses the focus, and
    // the next Tab goes on from its place.
    void LoseFocus(CControlUI* control);
    // A control was enabled again: when it lost the focus by being disabled
    // and nothing took the focus since, it has the focus back.
    void Reenabled(CControlUI* control);
    // The child at `index` of container is about to be taken out: when the
    // focus is in it, the focus goes, and the next Tab goes on from the
    // place it leaves. Every way of taking children out tells this first.
    void RemovingChild(CContainerUI* container, CControlUI* child, int index);
    // A panel that keeps Tab (see CControlUI::IsTabScope) was shown or
    // hidden: shown, it takes the focus to its first stop; hidden, it gives
    // the focus back to the control that had it when the panel opened, or
    // to the place that control or the focus left, unless the program put
    // the focus outside the panel meanwhile.
    void TabScopeShown(CControlUI* panel);
    // Whether the focus came by Tab: a button shows its focus only then, as
    // the desktop's do, not after every click.
    bool IsFocusFromKeyboard() const { return focusFromKeyboard_; }
    CControlUI* GetHot() const { return hot_; }
    void SetCapture(CControlUI* control) { capture_ = control; }
    void ReleaseCapture() { capture_ = nullptr; }
    uint64_t GetTime() const;

    // --- text measuring without drawing: the rectangle the text takes
    // inside `rc` (wrapped at its width when DT_WORDBREAK is set).
    CDuiRect MeasureText(const CDuiRect& rc, const CDuiString& text, int font, uint32_t style, bool html);
    // The text laid out in this window's fonts, kept for the next time it
    // is measured or drawn.
    std::shared_ptr<CTextLayout> GetTextLayout(const CDuiString& text, int font, uint32_t style, bool html,
                                               uint32_t color);

    // The skin of every window: a folder or a zip held in memory is set on
    // the CResourceManager; these are kept for callers that ask the manager.
    static void SetInstance(void* instance) { instance_ = instance; }
    // Releases the fonts the toolkit loaded, at shutdown after the last
    // window is gone.
    static void Term();
    static void* GetInstance() { return instance_; }

private:
    struct TimerInfo {
        CControlUI* control;
        unsigned id;
        unsigned nativeId;
        unsigned elapse;
    };
    struct FontEntry {
        TFontInfo info;
        std::shared_ptr<PangoFontDescription> description;
        int scale = 0;
    };
    // A panel shown over the window, and where the focus was when it opened.
    struct PanelOpening {
        CControlUI* panel;
        CFocusPlace opener;
    };
    void DeliverNotify(TNotifyUI& msg);
    void MoveFocusByTab(bool forward);
    // The focus, or the place it left when no control has it.
    CFocusPlace Here() const;
    // Where in stops the next Tab (or Shift+Tab) from the focus, or from the
    // place it left, goes; the first (or last) stop without one.
    ptrdiff_t NextStop(CControlUI* scope, const std::vector<CControlUI*>& stops, bool forward) const;
    // The focus on a stop, shown as a Tab shows it when the keyboard took it there.
    void FocusStop(CControlUI* stop, bool fromKeyboard);
    // The focus back on a control that had it, shown as it was then.
    void GiveFocusBack(CControlUI* control, bool fromKeyboard);
    void OpenPanel(CControlUI* panel);
    void ClosePanel(CControlUI* panel);
    // The panel Tab stays in: the last shown of the tab scopes, else the root.
    CControlUI* ActiveTabScope() const;
    // The focus, when no panel covers it; else none.
    CControlUI* KeyTarget() const;
    void SendEvent(CControlUI* control, int type, CDuiPoint pt, uintptr_t wParam = 0, intptr_t lParam = 0,
                   uint32_t keyState = 0);
    ITimerHost* TimerHost() const;
    bool LoadImage(const CDuiString& name, TImageInfo& info) const;
    // The shadow image stretched over frame, leaving the content's own
    // rectangle untouched.
    void PaintShadow(cairo_t* cr, const CDuiRect& frame, const CDuiRect& content, const CDuiRect& margin);
    // The painted window follows a layout scale change from `oldPercent`.
    void ResizeWindowForScale(int oldPercent);

    std::unique_ptr<CControlUI, void (*)(CControlUI*)> root_;
    std::map<CDuiString, CControlUI*> names_;
    std::vector<INotifyUI*> notifiers_;
    std::deque<TNotifyUI> asyncNotify_;
    std::vector<TimerInfo> timers_;
    unsigned nextNativeTimer_ = 1;
    std::unique_ptr<CHeadlessTimerHost> headlessClock_;
    ITimerHost* timerHost_ = nullptr;
    std::map<CDuiString, std::vector<CControlUI*>> optionGroups_;
    std::map<int, FontEntry> fonts_;
    FontEntry defaultFont_;
    std::map<CDuiString, CDuiString> defaultAttributes_;
    std::map<CDuiString, CDuiString> styles_;
    std::map<CDuiString, TImageInfo> images_;
    CTextLayoutCache textLayouts_;
    CDPI dpi_;
    CDuiSize initSize_;
    CDuiSize minInfo_;
    CDuiSize maxInfo_;
    CDuiRect captionRect_;
    CDuiRect sizeBox_;
    CDuiSize roundCorner_;
    bool layered_ = false;
    CDuiString shadowImage_;
    CDuiRect shadowCorner_;
    CDuiSize clientSize_;
    bool updateNeeded_ = true;
    bool invalidated_ = true;
    std::function<void()> invalidateHook_;
    CControlUI* focus_ = nullptr;
    bool focusFromKeyboard_ = false;
    // Where the focus was before its control was hidden, disabled or taken
    // out of the tree, while no control has it.
    CFocusPlace place_;
    std::vector<PanelOpening> openPanels_;
    // The panels that keep Tab while shown, in the order of the tree.
    std::vector<CControlUI*> tabScopes_;
    CControlUI* hot_ = nullptr;
    CControlUI* capture_ = nullptr;
    CDuiPoint lastMouse_;
    win::HWND paintWindow_;
    static void* instance_;
};

}  // namespace DuiLib
