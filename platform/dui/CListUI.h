#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dui/CLazyRows.h"
#include "platform/dui/CVerticalLayoutUI.h"

namespace DuiLib {

class CListHeaderUI;
class CScrollBarUI;

// The look every row of a list shares.
struct TListInfoUI {
    uint32_t dwBkColor = 0;
    uint32_t dwHotBkColor = 0;
    uint32_t dwSelectedBkColor = 0;
};

// A scrolling column of rows under an optional header. Rows are any
// controls, usually CListContainerElementUI built from a template, whose
// EstimateSize gives their height. Row heights and offsets are kept between
// layouts, and a row is measured only when it is new, or when it is in view
// and its width, its text or its layout changed since it was last measured.
// A row out of view keeps the height it had until it comes into view, so
// neither an append nor a new width (a scroll bar shown, a resize) costs
// more for a list of 100,000 rows than for one of 100; meanwhile the scroll
// range is only as exact as those kept heights. A view at the end stays at
// the end, and any other view keeps the row at its top where it was, while
// rows in view take their new heights.
//
// Notifications: "itemselect" (wParam the new index, lParam the old one),
// "menu" (a right click that selected row wParam) and "scroll" (the vertical
// scroll position changed, by the user or by the program).
class CListUI : public CVerticalLayoutUI {
public:
    CListUI();
    ~CListUI() override;

    CDuiString GetClass() const override { return L"ListUI"; }
    void* GetInterface(const CDuiString& name) override;

    // A CListHeaderUI becomes the header; anything else is a row.
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;
    CListHeaderUI* GetHeader() const { return header_; }

    int GetCurSel() const { return curSel_; }
    // -1 clears the selection; "itemselect" only for a row.
    bool SelectItem(int index, bool takeFocus = false);
    const TListInfoUI& GetListInfo() const { return info_; }

    // --- scrolling (positions in pixels; only the vertical axis scrolls)
    void EnableScrollBar(bool vertical = true);
    CScrollBarUI* GetVerticalScrollBar() const { return vscroll_.get(); }
    CDuiSize GetScrollPos() const { return CDuiSize{0, scrollY_}; }
    CDuiSize GetScrollRange() const { return CDuiSize{0, rangeY_}; }
    void SetScrollPos(CDuiSize pos);
    int GetScrollStepSize() const;
    void SetScrollStepSize(int step) { scrollStep_ = step; }
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    void HomeUp();
    // Scrolls to the end once the list is laid out again.
    void EndDown();
    // Scrolls as little as needed to show the row whole.
    void EnsureVisible(int index);
    // Scrolls as little as needed to show the part of the row from `top` to
    // `bottom` pixels below its top, as it is after the next layout: the
    // caret's line in a row taller than the view.
    void EnsureVisible(int index, int top, int bottom);
    // The rows the last layout put in view, whole or in part: [first, last],
    // or last < first when none is.
    std::pair<int, int> GetRowsInView() const;

    // --- rows made when they come into view (see CLazyRows)
    void SetRowMaker(CLazyRows::Maker make);
    // Appends count stand-ins of height (unscaled); needs a row maker.
    void AddStandIns(int count, int height);
    // The row at index, made now when a stand-in held its place.
    CControlUI* MakeRow(int index);

    void SetPos(CDuiRect rc, bool needInvalidate = true) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    CControlUI* FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) override;
    bool DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) override;

protected:
    void ChildNeedsUpdate(CControlUI* child) override;

private:
    // Where a row lies, in content coordinates (0 is the first row's top),
    // kept from one layout to the next with what it was measured at.
    struct Slot {
        int top = 0;
        int bottom = 0;
        int next = 0;              // the cursor after this row: its bottom, its padding
        int along = 0;             // the height it takes
        int measuredWidth = -1;    // the width its height is for; -1 before its first measure
        int16_t padTop = 0;
        int16_t padBottom = 0;
        int16_t padSides = 0;
        bool shown = false;        // visible and not floating
        bool floating = false;
        bool anyShownUpTo = false;
        bool stale = true;         // changed since it was last measured
    };
    // What the view holds on to while rows in view take new heights: the
    // end, a row's top edge (offset pixels of the row above the view's
    // top), or a row's end (offset pixels below the view's bottom).
    struct Anchor {
        enum Kind { kNone, kEnd, kTop, kBottom } kind = kNone;
        size_t row = 0;
        int offset = 0;
        int along = 0;             // the row's height when the anchor was taken
    };
    void BindRows(int from);
    Anchor TakeAnchor() const;
    void LayOutRows(int width, int height);
    // Looks at a row again; measures it when now, or when it never was.
    // True when the room it takes may have changed.
    bool UpdateSlot(size_t index, int width, int height, bool now);
    bool NeedsMeasure(const Slot& slot, int width) const;
    void ComputeOffsets(size_t from);
    int Total() const { return slots_.empty() ? 0 : slots_.back().next; }
    int Resolve(const Anchor& anchor, int height) const;
    // What holds the view of rows [0, end) at position: at its end, the
    // bottom row, else the top row.
    Anchor AnchorAt(int position, int height, size_t end, bool atEnd) const;
    Anchor AnchorAt(int position, int height) const;
    Anchor EnsureRowVisible(int width, int height, int position);
    // Measures the rows the view shows until none is left stale; returns
    // the view's position.
    int SettleView(Anchor anchor, int width, int height);
    size_t FirstSlotInView(int position) const;
    void PlaceRows();
    void PlaceRow(size_t index);
    CDuiRect RowRect(size_t index) const;
    // The first slot of [0, end) whose bottom is below content position y.
    size_t FirstSlotBelow(int y, size_t end) const;
    size_t FirstSlotBelow(int y) const { return FirstSlotBelow(y, slots_.size()); }
    void ApplyScroll(int position);

    CListHeaderUI* header_ = nullptr;
    std::unique_ptr<CScrollBarUI> vscroll_;
    TListInfoUI info_;
    int curSel_ = -1;
    int scrollY_ = 0;
    int rangeY_ = 0;
    int scrollStep_ = 0;
    bool endDownPending_ = false;
    int ensureVisible_ = -1;
    // The part of that row to show; bottom < 0: the whole row.
    int ensureTop_ = 0;
    int ensureBottom_ = -1;
    CDuiRect body_;
    // One per row, in the rows' order.
    std::vector<Slot> slots_;
    // Rows changed since the last layout; only they are measured again, and
    // offsets are recomputed from the first of them on.
    std::unordered_set<CControlUI*> changed_;
    size_t offsetsFrom_ = 0;
    bool evaluateAll_ = true;
    int laidWidth_ = -1;
    int laidHeight_ = 0;
    int laidGap_ = -1;
    int laidScale_ = -1;
    int floating_ = 0;
    CControlUI* measuring_ = nullptr;
    bool removing_ = false;
    std::vector<size_t> remeasured_;
    std::unique_ptr<CLazyRows> lazyRows_;
    // Lets handlers left on rows taken out of the list see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace DuiLib
