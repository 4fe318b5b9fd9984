#include "platform/dui/CPaintManagerUI.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/dui/CContainerUI.h"
#include "platform/dui/CControlUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CHeadlessTimerHost.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

void* CPaintManagerUI::instance_ = nullptr;

namespace {

void DeleteControl(CControlUI* control) { delete control; }

bool IsTextBox(CControlUI* control) {
    return control->GetInterface(L"Edit") != nullptr || control->GetInterface(L"RichEdit") != nullptr;
}

// The skins name Windows and macOS fonts; they resolve to the installed CJK
// sans, which also covers Latin text. Any other family is tried first and
// falls back to the same font.
std::string ResolveFontFamily(const CDuiString& name) {
    static const wchar_t* const kMapped[] = {L"微软雅黑", L"Microsoft YaHei", L"苹方", L"PingFang SC", L"Arial", L"宋体", L"SimSun", L""};
    const char* fallback = "Noto Sans CJK SC";
    for (const wchar_t* mapped : kMapped) {
        if (name == mapped) return fallback;
    }
    return WideToUtf8(name) + "," + fallback;
}

void FreeFontDescription(PangoFontDescription* description) { pango_font_description_free(description); }

CDuiString WithSuffix(const CDuiString& name, const wchar_t* suffix) {
    const size_t dot = name.rfind(L'.');
    const size_t slash = name.rfind(L'/');
    if (dot == CDuiString::npos || (slash != CDuiString::npos && dot < slash)) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// An image in device pixels that is painted in logical ones, as a window
// on the display is.
struct DeviceCanvas {
    DeviceCanvas(int width, int height, int deviceScale)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * deviceScale, height * deviceScale),
                  cairo_surface_destroy),
          cr(nullptr, cairo_destroy) {
        cairo_surface_set_device_scale(surface.get(), deviceScale, deviceScale);
        cr.reset(cairo_create(surface.get()));
    }
    bool WritePng(const std::string& path) {
        cairo_surface_flush(surface.get());
        return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
    }
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface;
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr;
};

// The text fields and the buttons a click could give the focus to, unless
// the skin keeps them from the keyboard (a button that only shows a
// message takes no click either). Options and check boxes are buttons too.
// Visibility and enabling are the caller's.
bool TakesTabFocus(CControlUI* control) {
    if (!control->IsKeyboardEnabled() || !control->IsMouseEnabled()) return false;
    return IsTextBox(control) || control->GetInterface(L"Button") != nullptr;
}

// The controls Tab stops at under scope, in the order of the tree.
std::vector<CControlUI*> TabStopsUnder(CControlUI* scope) {
    std::vector<CControlUI*> stops;
    scope->FindControl(
        [&stops](CControlUI* control, void*) -> CControlUI* {
            if (TakesTabFocus(control)) stops.push_back(control);
            return nullptr;
        },
        nullptr, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    return stops;
}

// The part of a stop that shows its focus: the caret of a text box, which
// one taller than the view holds anywhere in its height, within the box;
// else the whole control.
CDuiRect FocusedPart(CControlUI* control) {
    const CDuiRect box = control->GetPos();
    auto* text = static_cast<CRichEditUI*>(control->GetInterface(L"RichEdit"));
    if (text == nullptr) return box;
    const CDuiRect caret = text->GetCaretRect();
    const int top = std::clamp(caret.top, box.top, box.bottom);
    return CDuiRect(box.left, top, box.right, std::clamp(caret.bottom, top, box.bottom));
}

// A stop in a row of a list out of view: the list scrolls as little as it
// takes to show the stop itself, or its caret, so that the ring or the
// caret shows; the row's edge may be far from them in a row taller than
// the view. A text box scrolls its caret into sight only once something is
// typed, which would be too late.
void ScrollIntoList(CPaintManagerUI& manager, CListUI& list, CControlUI* row, CControlUI* stop) {
    const int index = list.GetItemIndex(row);
    if (index < 0) return;
    manager.UpdateLayout();
    // A row out of view keeps the place it was last laid out at, or has
    // none yet: in view, it is laid out where it is now.
    const auto [first, last] = list.GetRowsInView();
    if (index < first || index > last) {
        list.EnsureVisible(index);
        manager.UpdateLayout();
    }
    const CDuiRect part = FocusedPart(stop);
    const int rowTop = row->GetPos().top;
    list.EnsureVisible(index, std::max(0, part.top - rowTop), std::max(0, part.bottom - rowTop));
}

void ScrollIntoLists(CPaintManagerUI& manager, CControlUI* stop) {
    for (CControlUI* row = stop; row->GetParent() != nullptr; row = row->GetParent()) {
        auto* list = static_cast<CListUI*>(row->GetParent()->GetInterface(L"List"));
        if (list != nullptr) ScrollIntoList(manager, *list, row, stop);
    }
}

}  // namespace

CPaintManagerUI::CPaintManagerUI()
    : root_(nullptr, DeleteControl),
      headlessClock_(std::make_unique<CHeadlessTimerHost>([this](unsigned nativeId) { OnHostTimer(nativeId); })) {
    defaultFont_.info = TFontInfo{L"微软雅黑", 12, false, false, false};
}

CPaintManagerUI::~CPaintManagerUI() {
    RemoveAllTimers();
    root_.reset();
}

void CPaintManagerUI::Term() {
    // Fontconfig's own process-wide tables are left to the exit: finishing
    // fontconfig while any font is still held (GTK holds some) aborts.
    pango_cairo_font_map_set_default(nullptr);
}

// ---------------------------------------------------------------- the tree

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (root == nullptr) return false;
    RemoveAllTimers();
    focus_ = hot_ = capture_ = nullptr;
    place_ = CFocusPlace();
    openPanels_.clear();
    root_.reset(root);
    InitControls(root, nullptr);
    root->Init();
    NeedUpdate();
    return true;
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (control == nullptr) return false;
    control->SetManager(this, parent != nullptr ? parent : control->GetParent(), true);
    control->FindControl(
        [this](CControlUI* found, void*) -> CControlUI* {
            const CDuiString name = found->GetName();
            if (!name.empty()) names_.emplace(name, found);
            if (found->IsTabScope() && std::find(tabScopes_.begin(), tabScopes_.end(), found) == tabScopes_.end()) {
                tabScopes_.push_back(found);
            }
            return nullptr;
        },
        nullptr, UIFIND_ALL);
    return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (control == focus_) focus_ = nullptr;
    place_.Forget(control);
    openPanels_.erase(std::remove_if(openPanels_.begin(), openPanels_.end(),
                                     [control](const PanelOpening& opening) { return opening.panel == control; }),
                      openPanels_.end());
    for (PanelOpening& opening : openPanels_) opening.opener.Forget(control);
    tabScopes_.erase(std::remove(tabScopes_.begin(), tabScopes_.end(), control), tabScopes_.end());
    if (control == hot_) hot_ = nullptr;
    if (control == capture_) capture_ = nullptr;
    KillTimer(control);
    auto named = names_.find(control->GetName());
    if (named != names_.end() && named->second == control) names_.erase(named);
    for (auto& [group, members] : optionGroups_) {
        members.erase(std::remove(members.begin(), members.end(), control), members.end());
    }
    asyncNotify_.erase(std::remove_if(asyncNotify_.begin(), asyncNotify_.end(),
                                      [control](const TNotifyUI& msg) { return msg.pSender == control; }),
                       asyncNotify_.end());
}

void CPaintManagerUI::RenameControl(CControlUI* control, const CDuiString& oldName) {
    auto named = names_.find(oldName);
    if (named != names_.end() && named->second == control) names_.erase(named);
    // Controls not yet in the tree (a layout being built) are named when
    // they are added.
    if (control->GetParent() == nullptr && control != root_.get()) return;
    if (!control->GetName().empty()) names_.emplace(control->GetName(), control);
}

CControlUI* CPaintManagerUI::FindControl(const CDuiString& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindControl(CDuiPoint pt) const {
    if (!root_) return nullptr;
    return root_->FindControl([](CControlUI* control, void*) { return control; }, &pt,
                              UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const CDuiString& name) const {
    if (parent == nullptr) parent = root_.get();
    if (parent == nullptr) return nullptr;
    return parent->FindControl(
        [&name](CControlUI* control, void*) { return control->GetName() == name ? control : nullptr; }, nullptr,
        UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, const CDuiString& className, int index) const {
    if (parent == nullptr) parent = root_.get();
    if (parent == nullptr) return nullptr;
    int seen = 0;
    return parent->FindControl(
        [&](CControlUI* control, void*) -> CControlUI* {
            if (control->GetClass() != className) return nullptr;
            return seen++ == index ? control : nullptr;
        },
        nullptr, UIFIND_ALL);
}

// ----------------------------------------------------------- notifications

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (notifier == nullptr) return false;
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) return false;
    notifiers_.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(notifiers_.begin(), notifiers_.end(), notifier);
    if (it == notifiers_.end()) return false;
    notifiers_.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    msg.ptMouse = lastMouse_;
    msg.dwTimestamp = GetTime();
    if (msg.pSender != nullptr && msg.sVirtualWnd.empty()) msg.sVirtualWnd = msg.pSender->GetVirtualWnd();
    if (async) {
        asyncNotify_.push_back(msg);
        return;
    }
    DeliverNotify(msg);
}

void CPaintManagerUI::SendNotify(CControlUI* control, const CDuiString& type, uintptr_t wParam, intptr_t lParam, bool async) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

void CPaintManagerUI::DeliverNotify(TNotifyUI& msg) {
    if (msg.pSender != nullptr) msg.pSender->OnNotify(&msg);
    // A notifier may add or remove notifiers while it runs; one removed on
    // the way is not called.
    const std::vector<INotifyUI*> notifiers = notifiers_;
    for (INotifyUI* notifier : notifiers) {
        if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) continue;
        notifier->Notify(msg);
    }
}

void CPaintManagerUI::DrainAsyncNotify() {
    while (!asyncNotify_.empty()) {
        TNotifyUI msg = asyncNotify_.front();
        asyncNotify_.pop_front();
        DeliverNotify(msg);
    }
}

// ------------------------------------------------------------------ timers

ITimerHost* CPaintManagerUI::TimerHost() const {
    return timerHost_ != nullptr ? timerHost_ : static_cast<ITimerHost*>(headlessClock_.get());
}

bool CPaintManagerUI::SetTimer(CControlUI* control, unsigned id, unsigned elapseMs) {
    if (control == nullptr) return false;
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const TimerInfo& t) { return t.control == control && t.id == id; });
    if (it == timers_.end()) {
        timers_.push_back(TimerInfo{control, id, nextNativeTimer_++, elapseMs});
        it = timers_.end() - 1;
    }
    it->elapse = elapseMs;
    TimerHost()->StartTimer(it->nativeId, elapseMs);
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, unsigned id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const TimerInfo& t) { return t.control == control && t.id == id; });
    if (it == timers_.end()) return false;
    TimerHost()->StopTimer(it->nativeId);
    timers_.erase(it);
    return true;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->control != control) {
            ++it;
            continue;
        }
        TimerHost()->StopTimer(it->nativeId);
        it = timers_.erase(it);
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (const TimerInfo& timer : timers_) TimerHost()->StopTimer(timer.nativeId);
    timers_.clear();
}

bool CPaintManagerUI::HasTimer(CControlUI* control, unsigned id) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const TimerInfo& t) { return t.control == control && t.id == id; });
}

void CPaintManagerUI::SetTimerHost(ITimerHost* host) {
    for (const TimerInfo& timer : timers_) TimerHost()->StopTimer(timer.nativeId);
    timerHost_ = host;
    for (const TimerInfo& timer : timers_) TimerHost()->StartTimer(timer.nativeId, timer.elapse);
}

void CPaintManagerUI::OnHostTimer(unsigned nativeId) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [nativeId](const TimerInfo& t) { return t.nativeId == nativeId; });
    if (it == timers_.end()) return;
    TEventUI event;
    event.Type = UIEVENT_TIMER;
    event.pSender = it->control;
    event.dwTimestamp = GetTime();
    event.wParam = it->id;
    it->control->Event(event);
    DrainAsyncNotify();
}

// ----------------------------------------------------------- option groups

bool CPaintManagerUI::AddOptionGroup(const CDuiString& group, CControlUI* control) {
    std::vector<CControlUI*>& members = optionGroups_[group];
    if (std::find(members.begin(), members.end(), control) != members.end()) return false;
    members.push_back(control);
    return true;
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const CDuiString& group) const {
    auto it = optionGroups_.find(group);
    return it == optionGroups_.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(const CDuiString& group, CControlUI* control) {
    auto it = optionGroups_.find(group);
    if (it == optionGroups_.end()) return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), control), it->second.end());
    if (it->second.empty()) optionGroups_.erase(it);
}

// ------------------------------------------------------- fonts and styles

void CPaintManagerUI::AddFont(int id, const CDuiString& name, int size, bool bold, bool underline, bool italic,
                              bool isDefault) {
    FontEntry& entry = fonts_[id];
    entry.info = TFontInfo{name, size, bold, underline, italic};
    entry.description.reset();
    textLayouts_.Clear();
    if (isDefault) SetDefaultFont(name, size, bold, underline, italic);
}

void CPaintManagerUI::SetDefaultFont(const CDuiString& name, int size, bool bold, bool underline, bool italic) {
    defaultFont_.info = TFontInfo{name, size, bold, underline, italic};
    defaultFont_.description.reset();
    textLayouts_.Clear();
}

const TFontInfo& CPaintManagerUI::GetFontInfo(int id) const {
    auto it = fonts_.find(id);
    return it == fonts_.end() ? defaultFont_.info : it->second.info;
}

PangoFontDescription* CPaintManagerUI::GetFont(int id) {
    auto it = fonts_.find(id);
    FontEntry& entry = it == fonts_.end() ? defaultFont_ : it->second;
    if (!entry.description || entry.scale != dpi_.GetScale()) {
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, ResolveFontFamily(entry.info.sFontName).c_str());
        pango_font_description_set_absolute_size(description, dpi_.Scale(entry.info.iSize) * PANGO_SCALE);
        pango_font_description_set_weight(description, entry.info.bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(description, entry.info.bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        entry.description.reset(description, FreeFontDescription);
        entry.scale = dpi_.GetScale();
    }
    return entry.description.get();
}

void CPaintManagerUI::AddDefaultAttributeList(const CDuiString& className, const CDuiString& list) {
    defaultAttributes_[className] = list;
}

const CDuiString* CPaintManagerUI::GetDefaultAttributeList(const CDuiString& className) const {
    auto it = defaultAttributes_.find(className);
    return it == defaultAttributes_.end() ? nullptr : &it->second;
}

void CPaintManagerUI::AddStyle(const CDuiString& name, const CDuiString& list) { styles_[name] = list; }

const CDuiString* CPaintManagerUI::GetStyle(const CDuiString& name) const {
    auto it = styles_.find(name);
    return it == styles_.end() ? nullptr : &it->second;
}

// ------------------------------------------------------------------ images

bool CPaintManagerUI::LoadImage(const CDuiString& name, TImageInfo& info) const {
    std::string bytes;
    double sourceScale = 1.0;
    CResourceManager* resources = CResourceManager::GetInstance();
    // Only the skin has images drawn for other scales; a file on the disk is
    // taken as it is.
    const wchar_t* suffix = dpi_.GetImageSuffix();
    if (!CResourceManager::IsDiskPath(name) && *suffix != 0 && resources->ReadFile(WithSuffix(name, suffix), bytes)) {
        sourceScale = std::wcstol(suffix + 1, nullptr, 10) / 100.0;
    } else if (!resources->ReadImage(name, bytes)) {
        return false;
    }
    info.surface = CRenderEngine::DecodeImage(bytes);
    if (!info.surface) return false;
    info.sourceScale = sourceScale;
    const int width = cairo_image_surface_get_width(info.surface.get());
    const int height = cairo_image_surface_get_height(info.surface.get());
    // The shown size is the layout size at this scale.
    info.nX = dpi_.Scale(static_cast<int>(width / sourceScale + 0.5));
    info.nY = dpi_.Scale(static_cast<int>(height / sourceScale + 0.5));
    return true;
}

const TImageInfo* CPaintManagerUI::GetImage(const CDuiString& name) {
    if (name.empty()) return nullptr;
    auto it = images_.find(name);
    if (it != images_.end()) return &it->second;
    TImageInfo info;
    if (!LoadImage(name, info)) return nullptr;
    return &images_.emplace(name, info).first->second;
}

void CPaintManagerUI::SetDPI(int percent) {
    const int old = dpi_.GetScale();
    dpi_.SetScale(percent);
    if (dpi_.GetScale() == old) return;
    RemoveAllImages();
    ResizeWindowForScale(old);
    NeedUpdate();
    Invalidate();
}

void CPaintManagerUI::ResizeWindowForScale(int oldPercent) {
    // The window's size was chosen for its content at the old scale (the
    // layout's size, or what the user dragged it to); the same picture at
    // the new scale needs the size scaled alike.
    CWindowWnd* window = CWindowWnd::FromHandle(paintWindow_);
    if (window == nullptr || window->IsMaximized() || window->IsFullScreen()) return;
    const CDuiRect rc = window->GetWindowRect();
    const int width = rc.GetWidth() * dpi_.GetScale() / oldPercent;
    const int height = rc.GetHeight() * dpi_.GetScale() / oldPercent;
    window->MoveWindow(CDuiRect(rc.left, rc.top, rc.left + width, rc.top + height));
    SetClientSize(width, height);
}

void CPaintManagerUI::SetDeviceScale(int factor) {
    const int old = dpi_.GetDeviceScale();
    dpi_.SetDeviceScale(factor);
    if (dpi_.GetDeviceScale() == old) return;
    // Other files of the skin fit the new device pixels; text and layout
    // are in logical pixels and stay as they are.
    RemoveAllImages();
    Invalidate();
}

// ------------------------------------------------------- window attributes

void CPaintManagerUI::SetWindowAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"size") {
        initSize_ = ParseSize(value);
    } else if (name == L"mininfo") {
        minInfo_ = ParseSize(value);
    } else if (name == L"maxinfo") {
        maxInfo_ = ParseSize(value);
    } else if (name == L"caption") {
        captionRect_ = ParseRect(value);
    } else if (name == L"sizebox") {
        sizeBox_ = ParseRect(value);
    } else if (name == L"roundcorner") {
        roundCorner_ = ParseSize(value);
    } else if (name == L"layered" || name == L"bktrans") {
        layered_ = ParseBool(value);
    } else if (name == L"shadowimage") {
        shadowImage_ = value;
    } else if (name == L"shadowcorner") {
        shadowCorner_ = ParseRect(value);
    }
}

// ------------------------------------------------------ layout and paint

void CPaintManagerUI::NeedUpdate() {
    updateNeeded_ = true;
    Invalidate();
}

void CPaintManagerUI::Invalidate() {
    // One request until the next paint is enough.
    if (invalidated_) return;
    invalidated_ = true;
    if (invalidateHook_) invalidateHook_();
}

void CPaintManagerUI::SetClientSize(int cx, int cy) {
    clientSize_ = CDuiSize{cx, cy};
    NeedUpdate();
    Invalidate();
}

bool CPaintManagerUI::IsLayoutPending() const { return root_ && (updateNeeded_ || root_->IsUpdateNeeded()); }

void CPaintManagerUI::UpdateLayout() {
    if (!root_) return;
    if (clientSize_.cx <= 0 || clientSize_.cy <= 0) clientSize_ = GetInitSize();
    if (!IsLayoutPending()) return;
    updateNeeded_ = false;
    root_->SetPos(CDuiRect(0, 0, clientSize_.cx, clientSize_.cy), false);
}

void CPaintManagerUI::Paint(cairo_t* cr, const CDuiRect& rcPaint) {
    UpdateLayout();
    if (root_) {
        root_->DoPaint(cr, rcPaint, nullptr);
        root_->PaintFocusRing(cr);
    }
    invalidated_ = false;
}

CDuiRect CPaintManagerUI::GetShadowMargin() {
    if (shadowImage_.empty() || GetImage(shadowImage_) == nullptr) return CDuiRect();
    const CDuiRect margin = dpi_.Scale(shadowCorner_);
    return CDuiRect(std::max(0, margin.left), std::max(0, margin.top), std::max(0, margin.right), std::max(0, margin.bottom));
}

void CPaintManagerUI::PaintShadow(cairo_t* cr, const CDuiRect& frame, const CDuiRect& content, const CDuiRect& margin) {
    const TImageInfo* image = GetImage(shadowImage_);
    if (image == nullptr) return;
    cairo_surface_t* surface = image->surface.get();
    const CDuiRect source(0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    // The corners are written in layout units; a file drawn for another
    // scale holds them in more pixels.
    auto inFile = [image](int units) { return static_cast<int>(units * image->sourceScale + 0.5); };
    const CDuiRect sourceCorner(inFile(shadowCorner_.left), inFile(shadowCorner_.top), inFile(shadowCorner_.right),
                                inFile(shadowCorner_.bottom));
    cairo_save(cr);
    // The middle of the image lies under the content; the content's round
    // corners would show it, and content drawn partly transparent would be
    // darkened by it.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, frame.left, frame.top, frame.GetWidth(), frame.GetHeight());
    cairo_rectangle(cr, content.left, content.top, content.GetWidth(), content.GetHeight());
    cairo_clip(cr);
    CRenderEngine::DrawImage(cr, surface, frame, source, margin, sourceCorner, 255);
    cairo_restore(cr);
}

void CPaintManagerUI::PaintWindow(cairo_t* cr, const CDuiRect& margin, bool roundCorners) {
    UpdateLayout();
    // Everything the layout leaves unpainted stays transparent.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    const CDuiRect content(margin.left, margin.top, margin.left + clientSize_.cx, margin.top + clientSize_.cy);
    if (margin.left > 0 || margin.top > 0 || margin.right > 0 || margin.bottom > 0) {
        const CDuiRect frame(0, 0, content.right + margin.right, content.bottom + margin.bottom);
        PaintShadow(cr, frame, content, margin);
    }
    cairo_save(cr);
    cairo_translate(cr, margin.left, margin.top);
    const CDuiSize round = dpi_.Scale(roundCorner_);
    CRenderEngine::AddRoundRectPath(cr, 0, 0, clientSize_.cx, clientSize_.cy, roundCorners ? round.cx / 2.0 : 0);
    cairo_clip(cr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    Paint(cr, CDuiRect(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 1), static_cast<int>(y2 + 1)));
    cairo_restore(cr);
}

bool CPaintManagerUI::RenderWindowToPng(const std::string& path) {
    UpdateLayout();
    const CDuiRect margin = GetShadowMargin();
    const int width = std::max(1, clientSize_.cx + margin.left + margin.right);
    const int height = std::max(1, clientSize_.cy + margin.top + margin.bottom);
    DeviceCanvas canvas(width, height, dpi_.GetDeviceScale());
    PaintWindow(canvas.cr.get(), margin, true);
    return canvas.WritePng(path);
}

bool CPaintManagerUI::RenderToPng(const std::string& path) {
    UpdateLayout();
    return RenderControlToPng(root_.get(), path);
}

bool CPaintManagerUI::RenderControlToPng(CControlUI* control, const std::string& path) {
    UpdateLayout();
    const CDuiRect area = control != nullptr ? control->GetPos() : CDuiRect(0, 0, clientSize_.cx, clientSize_.cy);
    const int width = std::max(1, area.GetWidth());
    const int height = std::max(1, area.GetHeight());
    DeviceCanvas canvas(width, height, dpi_.GetDeviceScale());
    cairo_translate(canvas.cr.get(), -area.left, -area.top);
    if (control != nullptr) {
        control->DoPaint(canvas.cr.get(), area, nullptr);
        control->PaintFocusRing(canvas.cr.get());
    }
    return canvas.WritePng(path);
}

CDuiRect CPaintManagerUI::MeasureText(const CDuiRect& rc, const CDuiString& text, int font, uint32_t style, bool html) {
    return GetTextLayout(text, font, style, html, 0xFF000000)->Measure(rc);
}

std::shared_ptr<CTextLayout> CPaintManagerUI::GetTextLayout(const CDuiString& text, int font, uint32_t style, bool html,
                                                            uint32_t color) {
    return textLayouts_.Get(this, text, font, style, html, color);
}

// ------------------------------------------------------------------- input

uint64_t CPaintManagerUI::GetTime() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CPaintManagerUI::SendEvent(CControlUI* control, int type, CDuiPoint pt, uintptr_t wParam, intptr_t lParam,
                                uint32_t keyState) {
    if (control == nullptr) return;
    TEventUI event;
    event.Type = type;
    event.pSender = control;
    event.dwTimestamp = GetTime();
    event.ptMouse = pt;
    event.wParam = wParam;
    event.lParam = lParam;
    event.chKey = static_cast<wchar_t>(wParam);
    event.wKeyState = keyState;
    control->Event(event);
}

void CPaintManagerUI::HandleMouseMove(CDuiPoint pt) {
    UpdateLayout();
    lastMouse_ = pt;
    CControlUI* under = FindControl(pt);
    if (under != hot_) {
        CControlUI* left = hot_;
        hot_ = under;
        SendEvent(left, UIEVENT_MOUSELEAVE, pt);
        SendEvent(hot_, UIEVENT_MOUSEENTER, pt);
    }
    SendEvent(capture_ != nullptr ? capture_ : hot_, UIEVENT_MOUSEMOVE, pt);
    DrainAsyncNotify();
}

void CPaintManagerUI::HandleMouseLeaveWindow() {
    CControlUI* left = hot_;
    hot_ = nullptr;
    SendEvent(left, UIEVENT_MOUSELEAVE, lastMouse_);
    DrainAsyncNotify();
}

void CPaintManagerUI::HandleButtonDown(CDuiPoint pt, uint32_t keyState) {
    HandleMouseMove(pt);
    CControlUI* control = FindControl(pt);
    if (control == nullptr) return;
    SetFocus(control);
    capture_ = control;
    SendEvent(control, UIEVENT_BUTTONDOWN, pt, 0, 0, keyState);
    DrainAsyncNotify();
}

void CPaintManagerUI::HandleDoubleClick(CDuiPoint pt) {
    CControlUI* control = FindControl(pt);
    if (control == nullptr) return;
    capture_ = control;
    SendEvent(control, UIEVENT_DBLCLICK, pt);
    DrainAsyncNotify();
}

void CPaintManagerUI::HandleRightButtonDown(CDuiPoint pt) {
    HandleMouseMove(pt);
    CControlUI* control = FindControl(pt);
    if (control == nullptr) return;
    SendEvent(control, UIEVENT_RBUTTONDOWN, pt);
    DrainAsyncNotify();
}

void CPaintManagerUI::HandleScrollWheel(CDuiPoint pt, int delta) {
    HandleMouseMove(pt);
    CControlUI* control = FindControl(pt);
    if (control == nullptr) return;
    SendEvent(control, UIEVENT_SCROLLWHEEL, pt, 0, delta);
    DrainAsyncNotify();
}

void CPaintManagerUI::HandleButtonUp(CDuiPoint pt) {
    lastMouse_ = pt;
    CControlUI* target = capture_ != nullptr ? capture_ : FindControl(pt);
    capture_ = nullptr;
    SendEvent(target, UIEVENT_BUTTONUP, pt);
    DrainAsyncNotify();
}

void CPaintManagerUI::HandleKeyDown(uint32_t virtualKey, uint32_t keyState) {
    if (virtualKey == VK_TAB && (keyState & MK_CONTROL) == 0) {
        MoveFocusByTab((keyState & MK_SHIFT) == 0);
    } else {
        SendEvent(KeyTarget(), UIEVENT_KEYDOWN, lastMouse_, virtualKey, 0, keyState);
    }
    DrainAsyncNotify();
}

void CPaintManagerUI::MoveFocusByTab(bool forward) {
    CControlUI* scope = ActiveTabScope();
    if (scope == nullptr) return;
    const std::vector<CControlUI*> stops = TabStopsUnder(scope);
    if (stops.empty()) return;
    const auto count = static_cast<ptrdiff_t>(stops.size());
    const ptrdiff_t at = NextStop(scope, stops, forward);
    FocusStop(stops[static_cast<size_t>((at % count + count) % count)], true);
}

CFocusPlace CPaintManagerUI::Here() const {
    return focus_ != nullptr ? CFocusPlace::At(focus_, focusFromKeyboard_) : place_;
}

ptrdiff_t CPaintManagerUI::NextStop(CControlUI* scope, const std::vector<CControlUI*>& stops, bool forward) const {
    // The focus may be on a control Tab does not stop at (a click gives it
    // to any), or gone with one hidden, disabled or taken out: the next stop
    // is counted from that place all the same. From outside the panel Tab
    // enters it.
    const CFocusPlace from = Here();
    const auto found = std::find(stops.begin(), stops.end(), from.GetControl());
    if (found != stops.end()) return (found - stops.begin()) + (forward ? 1 : -1);
    if (from.IsEmpty() || !from.IsUnder(scope)) return forward ? 0 : static_cast<ptrdiff_t>(stops.size()) - 1;
    const ptrdiff_t before = from.StopsBefore(scope, stops);
    return forward ? before : before - 1;
}

void CPaintManagerUI::FocusStop(CControlUI* stop, bool fromKeyboard) {
    SetFocus(stop);
    focusFromKeyboard_ = fromKeyboard;
    stop->Invalidate();
    ScrollIntoLists(*this, stop);
    // As in a dialog, a one-line field reached by Tab has its text selected,
    // ready to be typed over.
    if (auto* edit = static_cast<CEditUI*>(stop->GetInterface(L"Edit"))) edit->SetSelAll();
}

void CPaintManagerUI::TabScopeShown(CControlUI* panel) {
    if (panel->IsVisible()) {
        OpenPanel(panel);
    } else {
        ClosePanel(panel);
    }
}

void CPaintManagerUI::OpenPanel(CControlUI* panel) {
    // A panel shown under another one takes nothing from it.
    if (ActiveTabScope() != panel) return;
    const bool open = std::any_of(openPanels_.begin(), openPanels_.end(),
                                  [panel](const PanelOpening& opening) { return opening.panel == panel; });
    if (open) return;
    // An opener that disabled itself while its work ran, or a row taken out
    // under the focus, left a place that the panel gives back.
    openPanels_.push_back(PanelOpening{panel, Here()});
    const std::vector<CControlUI*> stops = TabStopsUnder(panel);
    if (stops.empty()) {
        // No ring is left on a control the panel covers.
        SetFocus(nullptr);
        return;
    }
    FocusStop(stops.front(), openPanels_.back().opener.IsFromKeyboard());
}

void CPaintManagerUI::ClosePanel(CControlUI* panel) {
    const auto it = std::find_if(openPanels_.begin(), openPanels_.end(),
                                 [panel](const PanelOpening& opening) { return opening.panel == panel; });
    if (it == openPanels_.end()) return;
    const PanelOpening opening = *it;
    openPanels_.erase(it);
    // Hidden, the panel has lost the focus; one the program put outside it
    // meanwhile stays where it is.
    const CFocusPlace here = Here();
    if (!here.IsEmpty() && !here.IsUnder(panel)) return;
    CControlUI* opener = opening.opener.GetControl();
    if (opener == nullptr || !opener->IsVisible() || !opener->IsEnabled()) {
        // Gone from the window meanwhile: Tab goes on from its place, and
        // the opener enabled again has the focus back as it had it.
        SetFocus(nullptr);
        place_ = opening.opener;
        return;
    }
    GiveFocusBack(opener, opening.opener.IsFromKeyboard());
}

void CPaintManagerUI::GiveFocusBack(CControlUI* control, bool fromKeyboard) {
    SetFocus(control);
    if (focus_ != control) return;
    focusFromKeyboard_ = fromKeyboard;
    control->Invalidate();
}

CControlUI* CPaintManagerUI::ActiveTabScope() const {
    for (auto it = tabScopes_.rbegin(); it != tabScopes_.rend(); ++it) {
        if ((*it)->IsVisible()) return *it;
    }
    return root_.get();
}

CControlUI* CPaintManagerUI::KeyTarget() const {
    if (focus_ == nullptr || tabScopes_.empty()) return focus_;
    return CFocusPlace::IsUnder(focus_, ActiveTabScope()) ? focus_ : nullptr;
}

void CPaintManagerUI::HandleChar(wchar_t ch, uint32_t keyState) {
    SendEvent(KeyTarget(), UIEVENT_CHAR, lastMouse_, static_cast<uintptr_t>(ch), 0, keyState);
    DrainAsyncNotify();
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
    focusFromKeyboard_ = false;
    place_ = CFocusPlace();
    if (control == focus_) return;
    if (control != nullptr && (!control->IsVisible() || !control->IsEnabled())) control = nullptr;
    CControlUI* old = focus_;
    focus_ = control;
    SendEvent(old, UIEVENT_KILLFOCUS, lastMouse_);
    SendEvent(focus_, UIEVENT_SETFOCUS, lastMouse_);
}

void CPaintManagerUI::LoseFocus(CControlUI* control) {
    if (control != focus_) return;
    const CFocusPlace place = Here();
    SetFocus(nullptr);
    place_ = place;
}

// A button disabled while its work runs (a sign-in waiting for its reply)
// has the focus again when it is enabled, with the ring Tab gave it, as
// long as nothing else took the focus meanwhile.
void CPaintManagerUI::Reenabled(CControlUI* control) {
    if (focus_ != nullptr || control != place_.GetControl() || !control->IsVisible()) return;
    if (!CFocusPlace::IsUnder(control, ActiveTabScope())) return;
    GiveFocusBack(control, place_.IsFromKeyboard());
}

void CPaintManagerUI::RemovingChild(CContainerUI* container, CControlUI* child, int index) {
    // A panel's opener taken out is given back as the place it left.
    for (PanelOpening& opening : openPanels_) opening.opener.TakingOut(container, child, index);
    CFocusPlace place = Here();
    place.TakingOut(container, child, index);
    if (focus_ != nullptr && CFocusPlace::IsUnder(focus_, child)) SetFocus(nullptr);
    if (focus_ == nullptr) place_ = place;
}

}  // namespace DuiLib
