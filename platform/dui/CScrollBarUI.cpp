/*
 * A scroll bar control whose position stays between 0 and range_, with thumb size and place
 * derived from the page size, range and track length. Position changes go through SetScrollPos,
 * which clamps, repaints and calls the hook, so track clicks, drags, the wheel, range changes and
 * the "value" attribute all reach the owner the same way. GetThumbRect serves both hit testing and
 * painting. A drag records the pointer offset and the starting position at button-down and maps
 * later movement back to a position by the ratio of range to free track.
 */
#include "platform/dui/CScrollBarUI.h"

#include <algorithm>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {
const int kDefaultThickness = 8;
const int kMinThumb = 16;
}  // namespace

// Both fixed dimensions start at 8, so the bar is 8 thick in either orientation.
CScrollBarUI::CScrollBarUI() { fixedSize_ = CDuiSize{kDefaultThickness, kDefaultThickness}; }

void* CScrollBarUI::GetInterface(const CDuiString& name) {
    if (name == L"ScrollBar") return this;
    return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetHorizontal(bool horizontal) {
    horizontal_ = horizontal;
    // The orientation decides which fixed dimension is the thickness, so the parent has to lay out
    // again.
    NeedParentUpdate();
}

void CScrollBarUI::SetScrollRange(int range) {
    range_ = std::max(0, range);
    // Shrinking the range pulls the position back inside it, and the hook hears of that.
    if (position_ > range_) SetScrollPos(range_);
    Invalidate();
}

void CScrollBarUI::SetScrollPos(int position) {
    position = std::clamp(position, 0, range_);
    // A clamped position that equals the current one neither repaints nor calls the hook, e.g.
    // scrolling up while already at 0.
    if (position == position_) return;
    position_ = position;
    Invalidate();
    if (hook_) hook_(position_);
}

// A page of 0 makes GetThumbRect and track clicks use the track length instead.
void CScrollBarUI::SetPageSize(int page) { page_ = std::max(0, page); }

// lineSize_ is stored unscaled and scaled when read.
int CScrollBarUI::GetLineSize() const { return ScaleValue(lineSize_); }

void CScrollBarUI::SetLineSize(int size) { lineSize_ = std::max(1, size); }

int CScrollBarUI::GetThickness() const { return horizontal_ ? GetFixedHeight() : GetFixedWidth(); }

void CScrollBarUI::SetThickness(int size) {
    if (horizontal_) {
        SetFixedHeight(size);
    } else {
        SetFixedWidth(size);
    }
}

int CScrollBarUI::TrackLength() const { return horizontal_ ? rcItem_.GetWidth() : rcItem_.GetHeight(); }

int CScrollBarUI::PointAlong(CDuiPoint pt) const { return horizontal_ ? pt.x - rcItem_.left : pt.y - rcItem_.top; }

CDuiRect CScrollBarUI::GetThumbRect() const {
    const int track = TrackLength();
    // With nothing to scroll or no track, the thumb fills the bar; this also keeps range_ nonzero
    // for the division below.
    if (range_ <= 0 || track <= 0) return rcItem_;
    const int page = page_ > 0 ? page_ : track;
    // The thumb is to the track what the view is to the whole content.
    const long long whole = static_cast<long long>(page) + range_;
    // Example: track 200, page 300, range 100 gives 200 * 300 / 400 = 150. The 64-bit product
    // cannot overflow.
    int length = static_cast<int>(static_cast<long long>(track) * page / whole);
    // The thumb is never shorter than the scaled minimum and never longer than the track.
    length = std::min(track, std::max(length, ScaleValue(kMinThumb)));
    // Continuing the example, position 50 gives (200 - 150) * 50 / 100 = 25 pixels from the start.
    const int offset = static_cast<int>(static_cast<long long>(track - length) * position_ / range_);
    CDuiRect rc = rcItem_;
    if (horizontal_) {
        rc.left += offset;
        rc.right = rc.left + length;
    } else {
        rc.top += offset;
        rc.bottom = rc.top + length;
    }
    return rc;
}

void CScrollBarUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"hor") {
        SetHorizontal(ParseBool(value));
    } else if (name == L"range") {
        SetScrollRange(ParseInt(value));
    } else if (name == L"value") {
        SetScrollPos(ParseInt(value));
    } else if (name == L"linesize") {
        SetLineSize(ParseInt(value));
    } else if (name == L"thumbcolor") {
        thumbColor_ = ParseColor(value);
    } else if (name == L"thumbhotcolor") {
        thumbHotColor_ = ParseColor(value);
    } else if (name == L"thumbimage" || name == L"thumbnormalimage") {
        thumbImage_ = value;
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            // Presses on a disabled bar or on one with nothing to scroll are dropped, not passed
            // to the base class.
            if (!IsEnabled() || range_ <= 0) return;
            const CDuiRect thumb = GetThumbRect();
            if (thumb.Contains(event.ptMouse)) {
                dragging_ = true;
                dragOrigin_ = PointAlong(event.ptMouse);
                dragStartPos_ = position_;
                return;
            }
            // A click on the track pages towards the click.
            const bool before = horizontal_ ? event.ptMouse.x < thumb.left : event.ptMouse.y < thumb.top;
            const int page = page_ > 0 ? page_ : TrackLength();
            // Moves a whole page toward the click; SetScrollPos clamps at either end.
            SetScrollPos(position_ + (before ? -page : page));
            return;
        }
        case UIEVENT_MOUSEMOVE: {
            if (!dragging_) return;
            const CDuiRect thumb = GetThumbRect();
            const int thumbLength = horizontal_ ? thumb.GetWidth() : thumb.GetHeight();
            // The distance the thumb can travel; it is 0 when the thumb fills the track.
            const int free = TrackLength() - thumbLength;
            if (free <= 0) return;
            const int moved = PointAlong(event.ptMouse) - dragOrigin_;
            // Example: free 50, range 100, pointer moved 10 gives dragStartPos_ + 20. The value is
            // measured from where the drag began, so rounding errors do not pile up.
            SetScrollPos(dragStartPos_ + static_cast<int>(static_cast<long long>(moved) * range_ / free));
            return;
        }
        case UIEVENT_BUTTONUP:
            // Any release ends a drag, wherever the pointer is.
            dragging_ = false;
            return;
        case UIEVENT_MOUSEENTER:
            hot_ = true;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            hot_ = false;
            Invalidate();
            return;
        case UIEVENT_SCROLLWHEEL:
            // A positive lParam scrolls back by three scaled lines, e.g. 3 * 8 = 24 at scale 1.
            SetScrollPos(position_ + (event.lParam > 0 ? -GetLineSize() : GetLineSize()) * 3);
            return;
        default:
            CControlUI::DoEvent(event);
    }
}

void CScrollBarUI::PaintStatusImage(cairo_t* cr) {
    // With nothing to scroll, no thumb is drawn.
    if (range_ <= 0) return;
    const CDuiRect thumb = GetThumbRect();
    if (!thumbImage_.empty() &&
        CRenderEngine::DrawImageString(cr, manager_, thumb, thumbImage_)) {
        // If the image fails to draw, the colour fill below is used instead.
        return;
    }
    const uint32_t color = (hot_ || dragging_) ? thumbHotColor_ : thumbColor_;
    // Both corner values are the thumb's shorter side.
    const int radius = std::min(thumb.GetWidth(), thumb.GetHeight());
    CRenderEngine::FillRoundRect(cr, thumb, radius, radius, GetAdjustColor(color));
}

}  // namespace DuiLib
