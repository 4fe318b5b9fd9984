/*
 * Base of every control: it holds geometry, size limits, colours, images, state flags and links to
 * its parent and paint manager. Sizes and offsets are stored unscaled and scaled through the
 * manager's DPI object on each read, so a control without a manager reports raw values. Setters
 * store the value, then ask for layout (NeedParentUpdate, for size and placement) or only a
 * repaint (Invalidate, for looks). Layout attributes arrive as name/value strings through
 * SetAttribute, which mostly forwards to these setters. Events pass OnEvent before DoEvent, and
 * DoPaint draws a fixed sequence of layers.
 */
#include "platform/dui/CControlUI.h"

#include <algorithm>
#include <cmath>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

// OnDestroy listeners run first, while the control is still whole; then the manager is given the
// control to drop what it holds about it.
CControlUI::~CControlUI() {
    OnDestroy(this);
    if (manager_ != nullptr) manager_->ReapObjects(this);
}

void* CControlUI::GetInterface(const CDuiString& name) {
    return name == L"Control" ? this : nullptr;
}

// The manager gets the previous name, so it can find the entry it keyed under that name.
void CControlUI::SetName(const CDuiString& name) {
    if (name == name_) return;
    CDuiString old = name_;
    name_ = name;
    if (manager_ != nullptr) manager_->RenameControl(this, old);
}

// Only a real change tells the parent which child changed and repaints.
void CControlUI::SetText(const CDuiString& text) {
    if (text == text_) return;
    text_ = text;
    if (parent_ != nullptr) parent_->ChildNeedsUpdate(this);
    Invalidate();
}

// Inherited: the first non-empty value on the way up the parent chain, or empty when none sets
// one.
CDuiString CControlUI::GetVirtualWnd() const {
    if (!virtualWnd_.empty()) return virtualWnd_;
    return parent_ != nullptr ? parent_->GetVirtualWnd() : CDuiString();
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    manager_ = manager;
    parent_ = parent;
    // A control with no parent (a root) is never initialised here, whatever `init` says.
    if (init && parent_ != nullptr) Init();
}

int CControlUI::ScaleValue(int value) const {
    return manager_ != nullptr ? manager_->GetDPIObj()->Scale(value) : value;
}

// Inverted rectangles collapse to zero size at their left or top edge: 10,0,5,20 becomes
// 10,0,10,20. Being placed clears updateNeeded_, and OnSize fires only when the rectangle really
// changed.
void CControlUI::SetPos(CDuiRect rc, bool needInvalidate) {
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    const bool changed = rc != rcItem_;
    rcItem_ = rc;
    updateNeeded_ = false;
    if (changed) OnSize(this);
    if (needInvalidate) Invalidate();
}

// Ignores the offered size and reports the scaled fixed size; 0 on an axis makes ArrangeLinear
// stretch the control.
CDuiSize CControlUI::EstimateSize(CDuiSize) { return CDuiSize{GetFixedWidth(), GetFixedHeight()}; }

CDuiRect CControlUI::GetPadding() const {
    return manager_ != nullptr ? manager_->GetDPIObj()->Scale(padding_) : padding_;
}

void CControlUI::SetPadding(const CDuiRect& padding) {
    padding_ = padding;
    NeedParentUpdate();
}

CDuiPoint CControlUI::GetFixedXY() const { return CDuiPoint{ScaleValue(fixedXY_.x), ScaleValue(fixedXY_.y)}; }

void CControlUI::SetFixedXY(CDuiPoint xy) {
    fixedXY_ = xy;
    NeedParentUpdate();
}

int CControlUI::GetFixedWidth() const { return ScaleValue(fixedSize_.cx); }
int CControlUI::GetFixedHeight() const { return ScaleValue(fixedSize_.cy); }
int CControlUI::GetMinWidth() const { return ScaleValue(minSize_.cx); }
int CControlUI::GetMaxWidth() const { return ScaleValue(maxSize_.cx); }
int CControlUI::GetMinHeight() const { return ScaleValue(minSize_.cy); }
int CControlUI::GetMaxHeight() const { return ScaleValue(maxSize_.cy); }

// A negative width is ignored, so 0 stays the value that makes the control stretch again.
void CControlUI::SetFixedWidth(int cx) {
    // Rows that measure themselves set the same size at every layout; only
    // a new size lays the parent out again.
    if (cx < 0 || cx == fixedSize_.cx) return;
    fixedSize_.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0 || cy == fixedSize_.cy) return;
    fixedSize_.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
    // Limits below 0 are stored as 0.
    minSize_.cx = std::max(0, cx);
    NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
    maxSize_.cx = std::max(0, cx);
    NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
    minSize_.cy = std::max(0, cy);
    NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
    maxSize_.cy = std::max(0, cy);
    NeedParentUpdate();
}

void CControlUI::SetFloat(bool value) {
    float_ = value;
    NeedParentUpdate();
}

// The four values are fractions of the parent's width or height for the left, top, right and
// bottom edges, and setting them also turns floating on.
void CControlUI::SetFloatAnchors(double left, double top, double right, double bottom) {
    anchors_[0] = left;
    anchors_[1] = top;
    anchors_[2] = right;
    anchors_[3] = bottom;
    hasAnchors_ = true;
    float_ = true;
    NeedParentUpdate();
}

CDuiRect CControlUI::ComputeFloatPos(const CDuiRect& parent) const {
    const int width = GetFixedWidth();
    const int height = GetFixedHeight();
    // Without anchors: an offset from the parent's top-left corner, and a size of 0 stretches to
    // the parent's far edge. Example: parent 0,0,200,100, offset 10,20, width 50, height 0 gives
    // 10,20,60,100.
    if (!hasAnchors_) {
        const CDuiPoint xy = GetFixedXY();
        CDuiRect rc(parent.left + xy.x, parent.top + xy.y, 0, 0);
        rc.right = width > 0 ? rc.left + width : parent.right;
        rc.bottom = height > 0 ? rc.top + height : parent.bottom;
        return rc;
    }
    const CDuiRect pos(ScaleValue(pos_.left), ScaleValue(pos_.top), ScaleValue(pos_.right), ScaleValue(pos_.bottom));
    // Summed in double: an anchor of any size the layout names stays defined.
    auto edge = [](int from, int size, double fraction, int offset) {
        // Each edge is the parent's start plus the truncated fraction of its size plus the pos
        // offset. Example: a parent width of 200 with both horizontal anchors at 0.5 and offsets
        // of -40 and 40 gives 60..140.
        return ClampToCoordinate(static_cast<double>(from) + std::trunc(size * fraction) + static_cast<double>(offset));
    };
    CDuiRect rc(edge(parent.left, parent.GetWidth(), anchors_[0], pos.left),
                edge(parent.top, parent.GetHeight(), anchors_[1], pos.top),
                edge(parent.left, parent.GetWidth(), anchors_[2], pos.right),
                edge(parent.top, parent.GetHeight(), anchors_[3], pos.bottom));
    // Equal anchors pin one point of the control: its centre at 0.5, its
    // near edge at 0, its far edge at 1. A fixed size set after the layout
    // (a toast sized to its text) grows the control about that point
    // instead of being cut to the rectangle the offsets name.
    auto pin = [](int& from, int& to, double anchor, int size) {
        from = ClampToCoordinate(static_cast<double>(from) + std::trunc((to - from - size) * anchor));
        to = ClampToCoordinate(static_cast<double>(from) + size);
    };
    // Continuing the example with a fixed width of 100: left = 60 + trunc((80 - 100) * 0.5) = 50
    // and right = 150, so the centre stays at 100.
    if (anchors_[0] == anchors_[2] && width > 0) pin(rc.left, rc.right, anchors_[0], width);
    if (anchors_[1] == anchors_[3] && height > 0) pin(rc.top, rc.bottom, anchors_[1], height);
    return rc;
}

void CControlUI::SetVisible(bool visible) {
    if (visible_ == visible) return;
    // The parent is laid out again only when IsVisible's answer changes, so hiding a control that
    // is already inside a hidden container costs no layout.
    const bool wasVisible = IsVisible();
    visible_ = visible;
    if (focused_ && !visible_ && manager_ != nullptr) manager_->LoseFocus(this);
    if (IsVisible() != wasVisible) NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool visible) {
    // Set by the container and not by layouts; hiding a focused control this way still takes the
    // focus away.
    internVisible_ = visible;
    if (!visible && focused_ && manager_ != nullptr) manager_->LoseFocus(this);
}

void CControlUI::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled_ && focused_ && manager_ != nullptr) manager_->LoseFocus(this);
    // The manager is told when a control becomes enabled again, after losing the focus, if it had
    // it, when it was disabled.
    if (enabled_ && manager_ != nullptr) manager_->Reenabled(this);
    Invalidate();
}

void CControlUI::SetFocus() {
    if (manager_ != nullptr) manager_->SetFocus(this);
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

void CControlUI::SetBkColor(uint32_t color) {
    bkColor_ = color;
    Invalidate();
}

void CControlUI::SetBorderColor(uint32_t color) {
    borderColor_ = color;
    Invalidate();
}

void CControlUI::SetFocusBorderColor(uint32_t color) {
    focusBorderColor_ = color;
    Invalidate();
}

void CControlUI::SetForeColor(uint32_t color) {
    foreColor_ = color;
    Invalidate();
}

int CControlUI::GetBorderSize() const { return ScaleValue(borderSize_); }

void CControlUI::SetBorderSize(int size) {
    borderSize_ = size;
    Invalidate();
}

CDuiSize CControlUI::GetBorderRound() const { return CDuiSize{ScaleValue(borderRound_.cx), ScaleValue(borderRound_.cy)}; }

void CControlUI::SetBorderRound(CDuiSize round) {
    borderRound_ = round;
    Invalidate();
}

void CControlUI::SetBkImage(const CDuiString& image) {
    bkImage_ = image;
    Invalidate();
}

void CControlUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    // "pos" sets the offsets, fixed position and fixed size at once: 10,20,110,50 gives position
    // 10,20 and size 100x30.
    if (name == L"pos") {
        pos_ = ParseRect(value);
        fixedXY_ = CDuiPoint{pos_.left, pos_.top};
        fixedSize_ = CDuiSize{pos_.GetWidth(), pos_.GetHeight()};
        NeedParentUpdate();
    } else if (name == L"float") {
        // Without a comma the value is a boolean; with commas it is read as the four anchor
        // fractions.
        if (value.find(L',') == CDuiString::npos) {
            SetFloat(ParseBool(value));
        } else {
            std::vector<double> n = ParseNumbers(value, 4);
            SetFloatAnchors(n[0], n[1], n[2], n[3]);
        }
    } else if (name == L"padding") {
        SetPadding(ParseRect(value));
    } else if (name == L"bkcolor" || name == L"bkcolor1") {
        SetBkColor(ParseColor(value));
    } else if (name == L"bordercolor") {
        SetBorderColor(ParseColor(value));
    } else if (name == L"focusbordercolor") {
        SetFocusBorderColor(ParseColor(value));
    } else if (name == L"disabledbordercolor") {
        // Stored without a repaint; it takes effect at the next paint of a disabled control.
        disabledBorderColor_ = ParseColor(value);
    } else if (name == L"forecolor") {
        SetForeColor(ParseColor(value));
    } else if (name == L"bordersize") {
        SetBorderSize(ParseInt(value));
    } else if (name == L"borderround") {
        SetBorderRound(ParseSize(value));
    } else if (name == L"bkimage") {
        SetBkImage(value);
    } else if (name == L"foreimage") {
        foreImage_ = value;
        Invalidate();
    } else if (name == L"width") {
        SetFixedWidth(ParseInt(value));
    } else if (name == L"height") {
        SetFixedHeight(ParseInt(value));
    } else if (name == L"minwidth") {
        SetMinWidth(ParseInt(value));
    } else if (name == L"maxwidth") {
        SetMaxWidth(ParseInt(value));
    } else if (name == L"minheight") {
        SetMinHeight(ParseInt(value));
    } else if (name == L"maxheight") {
        SetMaxHeight(ParseInt(value));
    } else if (name == L"name") {
        SetName(value);
    } else if (name == L"text") {
        // Layout texts are string-table ids; an id without a text shows itself.
        SetText(CResourceManager::GetInstance()->GetText(value));
    } else if (name == L"tooltip") {
        SetToolTip(CResourceManager::GetInstance()->GetText(value));
    } else if (name == L"userdata") {
        SetUserData(value);
    } else if (name == L"tag") {
        SetTag(static_cast<uintptr_t>(ParseInt(value)));
    } else if (name == L"visible") {
        SetVisible(ParseBool(value));
    } else if (name == L"enabled") {
        SetEnabled(ParseBool(value));
    } else if (name == L"mouse") {
        SetMouseEnabled(ParseBool(value));
    } else if (name == L"keyboard") {
        SetKeyboardEnabled(ParseBool(value));
    } else if (name == L"tabscope") {
        // Stored without telling the manager; only SetVisible on a container reports the scope.
        tabScope_ = ParseBool(value);
    } else if (name == L"virtualwnd") {
        SetVirtualWnd(value);
    } else if (name == L"style") {
        // Applies a named style from the manager as an attribute list; an unknown style or a
        // missing manager does nothing. Attribute names that no branch matches are ignored.
        const CDuiString* list = manager_ != nullptr ? manager_->GetStyle(value) : nullptr;
        if (list != nullptr) ApplyAttributeList(*list);
    }
}

void CControlUI::ApplyAttributeList(const CDuiString& list) {
    // Attributes are applied in order, so a later duplicate overrides an earlier one.
    for (const auto& [name, value] : ParseAttributeList(list)) SetAttribute(name, value);
}

CControlUI* CControlUI::FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) {
    if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // A leaf is hit only when its mouse flag is on and the point lies inside it.
    if ((flags & UIFIND_HITTEST) && (!mouseEnabled_ || !rcItem_.Contains(*static_cast<CDuiPoint*>(data)))) {
        return nullptr;
    }
    return proc(this, data);
}

void CControlUI::Init() {
    // Building a layout and attaching it both reach here; once is enough.
    if (initialized_) return;
    initialized_ = true;
    DoInit();
    OnInit(this);
}

void CControlUI::Event(TEventUI& event) {
    // An OnEvent handler that returns false stops the control's own handling.
    if (!OnEvent(&event)) return;
    DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            focused_ = true;
            Invalidate();
            break;
        case UIEVENT_KILLFOCUS:
            focused_ = false;
            Invalidate();
            break;
        case UIEVENT_TIMER:
            if (manager_ != nullptr) manager_->SendNotify(this, L"timer", event.wParam, event.lParam);
            break;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
        case UIEVENT_SCROLLWHEEL:
            // A press on a plain control counts for what holds it (a list
            // row); whoever scrolls is further up.
            if (parent_ != nullptr) parent_->DoEvent(event);
            break;
        default:
            break;
    }
}

void CControlUI::Invalidate() {
    if (manager_ != nullptr) manager_->Invalidate(rcItem_);
}

void CControlUI::NeedUpdate() {
    // Ancestors learn that something under them changed, so a list can tell
    // which of its rows to measure again.
    for (CControlUI* control = this; control != nullptr; control = control->parent_) {
        control->updateNeeded_ = true;
        if (control->parent_ != nullptr) control->parent_->ChildNeedsUpdate(control);
    }
    if (manager_ != nullptr) manager_->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    // A change of size or placement affects the parent's layout; a root has no parent, so it marks
    // itself instead.
    if (parent_ != nullptr) {
        parent_->ChildNeedsUpdate(this);
        parent_->NeedUpdate();
    } else {
        NeedUpdate();
    }
    if (manager_ != nullptr) manager_->NeedUpdate();
}

bool CControlUI::DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) {
    // Returning false when the stop control is reached ends the whole paint; a control outside the
    // dirty area counts as painted.
    if (stopControl == this) return false;
    if (!rcItem_.Intersects(rcPaint)) return true;
    PaintBkColor(cr);
    PaintBkImage(cr);
    PaintStatusImage(cr);
    PaintForeColor(cr);
    PaintForeImage(cr);
    PaintText(cr);
    PaintBorder(cr);
    return true;
}

void CControlUI::PaintFocusedChildRing(cairo_t* cr, const CDuiRect& rcPaint) const {
    CControlUI* focus = manager_ != nullptr ? manager_->GetFocus() : nullptr;
    // Drawn by the parent, and only for a direct child, so the ring shows inside the parent's clip
    // after its children.
    if (focus == nullptr || focus->parent_ != this || !focus->IsVisible() || !focus->rcItem_.Intersects(rcPaint)) return;
    focus->PaintFocusRing(cr);
}

void CControlUI::PaintFocusRing(cairo_t* cr) {
    if (!ShowsFocusRing()) return;
    // Inside the control's own border, so that a border in the ring's colour
    // does not merely look thicker.
    const int border = GetBorderSize() > 0 && borderColor_ != 0 ? GetBorderSize() : 0;
    CDuiRect inside = rcItem_;
    inside.Deflate(CDuiRect(border, border, border, border));
    CRenderEngine::DrawFocusRing(cr, inside, std::max(0, FocusRingRadius() - border), ScaleValue(1),
                                 GetAdjustColor(CurrentBkColor()));
}

void CControlUI::PaintBkColor(cairo_t* cr) {
    // A colour of 0 means no background; any rounding switches to a rounded fill.
    if (bkColor_ == 0) return;
    const CDuiSize round = GetBorderRound();
    if (round.cx > 0 || round.cy > 0) {
        CRenderEngine::FillRoundRect(cr, rcItem_, round.cx, round.cy, GetAdjustColor(bkColor_));
        return;
    }
    CRenderEngine::DrawColor(cr, rcItem_, GetAdjustColor(bkColor_));
}

void CControlUI::PaintBkImage(cairo_t* cr) {
    if (!bkImage_.empty()) DrawImage(cr, bkImage_);
}

void CControlUI::PaintStatusImage(cairo_t*) {}

void CControlUI::PaintForeColor(cairo_t* cr) { CRenderEngine::DrawColor(cr, rcItem_, GetAdjustColor(foreColor_)); }

void CControlUI::PaintForeImage(cairo_t* cr) {
    if (!foreImage_.empty()) DrawImage(cr, foreImage_);
}

void CControlUI::PaintText(cairo_t*) {}

void CControlUI::PaintBorder(cairo_t* cr) {
    const int size = GetBorderSize();
    if (size <= 0) return;
    uint32_t color = borderColor_;
    // Disabled takes priority over focused, and focused over normal, each only when its colour is
    // set.
    if (ShowsFocus() && focusBorderColor_ != 0) color = focusBorderColor_;
    if (!IsEnabled() && disabledBorderColor_ != 0) color = disabledBorderColor_;
    const CDuiSize round = GetBorderRound();
    if (round.cx > 0 || round.cy > 0) {
        CRenderEngine::DrawRoundRect(cr, rcItem_, size, round.cx, round.cy, GetAdjustColor(color));
        return;
    }
    CRenderEngine::DrawRect(cr, rcItem_, size, GetAdjustColor(color));
}

// A control with its own focus border in use does not also get a focus ring.
bool CControlUI::HasFocusedLook() const { return focusBorderColor_ != 0 && borderSize_ > 0; }

int CControlUI::FocusRingRadius() const {
    const CDuiSize round = GetBorderRound();
    // Half of the smaller rounding: a rounding of 10x6 gives a radius of 3.
    return std::min(round.cx, round.cy) / 2;
}

bool CControlUI::ShowsFocusRing() const {
    // The ring shows only when focus came from the keyboard.
    return ShowsFocus() && manager_ != nullptr && manager_->IsFocusFromKeyboard() && !HasFocusedLook();
}

bool CControlUI::DrawImage(cairo_t* cr, const CDuiString& image) {
    return CRenderEngine::DrawImageString(cr, manager_, rcItem_, image);
}

}  // namespace DuiLib
