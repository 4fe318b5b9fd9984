#pragma once

#include <functional>

#include "platform/dui/CControlUI.h"

namespace DuiLib {

// A scroll bar of a scrolling control: a track with a thumb whose length
// shows how much of the content is in view. Dragging the thumb, clicking
// the track (a page) and the wheel move the position; the owner hears of
// every change through the scroll hook. Its width (the fixed width of a
// vertical bar, the fixed height of a horizontal one) may change at run time.
class CScrollBarUI : public CControlUI {
public:
    using ScrollHook = std::function<void(int position)>;

    CScrollBarUI();

    CDuiString GetClass() const override { return L"ScrollBarUI"; }
    void* GetInterface(const CDuiString& name) override;

    bool IsHorizontal() const { return horizontal_; }
    void SetHorizontal(bool horizontal);
    // How far the content reaches beyond the view (0: nothing to scroll).
    int GetScrollRange() const { return range_; }
    void SetScrollRange(int range);
    int GetScrollPos() const { return position_; }
    // Clamped to 0 .. range; the hook hears of a change.
    void SetScrollPos(int position);
    // The size of the view, which a track click pages by.
    int GetPageSize() const { return page_; }
    void SetPageSize(int page);
    int GetLineSize() const;
    void SetLineSize(int size);
    // Thickness of the bar (scaled): the fixed width of a vertical bar.
    int GetThickness() const;
    void SetThickness(int size);
    void SetScrollHook(ScrollHook hook) { hook_ = std::move(hook); }

    // The thumb's rectangle inside the bar.
    CDuiRect GetThumbRect() const;

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(cairo_t* cr) override;

private:
    int TrackLength() const;
    int PointAlong(CDuiPoint pt) const;

    bool horizontal_ = false;
    int range_ = 0;
    int position_ = 0;
    int page_ = 0;
    int lineSize_ = 8;
    bool dragging_ = false;
    bool hot_ = false;
    int dragOrigin_ = 0;
    int dragStartPos_ = 0;
    uint32_t thumbColor_ = 0xFFC9CDD4;
    uint32_t thumbHotColor_ = 0xFFA8ADB5;
    CDuiString thumbImage_;
    ScrollHook hook_;
};

}  // namespace DuiLib
