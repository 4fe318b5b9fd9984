#include "platform/dui/CListUI.h"

#include <algorithm>

#include <cairo.h>

#include "platform/dui/CListContainerElementUI.h"
#include "platform/dui/CListHeaderUI.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CScrollBarUI.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {
const int kDefaultScrollStep = 30;
}  // namespace

CListUI::CListUI() = default;

CListUI::~CListUI() {
    // The header is not among items_, so the list deletes it itself.
    delete header_;
    header_ = nullptr;
}

void* CListUI::GetInterface(const CDuiString& name) {
    if (name == L"List") return this;
    return CVerticalLayoutUI::GetInterface(name);
}

bool CListUI::Add(CControlUI* control) {
    // A header replaces and deletes the previous one and takes no row place; any other control is
    // appended as a row.
    auto* header = dynamic_cast<CListHeaderUI*>(control);
    if (header == nullptr) return AddAt(control, GetCount());
    delete header_;
    header_ = header;
    if (manager_ != nullptr) {
        // With a manager the header is initialised as a child of this list; without one it only
        // gets the list as parent.
        manager_->InitControls(header_, this);
    } else {
        header_->SetManager(nullptr, this, false);
    }
    NeedUpdate();
    return true;
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    // The selection follows its row: selection 3 with a row inserted at 2 becomes 4; with no
    // selection (-1) nothing changes.
    if (curSel_ >= index) ++curSel_;
    if (auto* label = dynamic_cast<CListLabelElementUI*>(control)) {
        // Entries of the label kind report their clicks; the list turns
        // them into its selection, while they are still its rows.
        std::weak_ptr<bool> alive = alive_;
        // The callback can outlive the list, so alive_ is checked through a weak pointer, and the
        // label's index is looked up at click time because rows shift; a label no longer in the
        // list (index -1) selects nothing.
        label->OnNotify += [this, label, alive](void* param) {
            auto* msg = static_cast<TNotifyUI*>(param);
            if (msg->sType == L"itemclick" && !alive.expired() && GetItemIndex(label) >= 0) SelectItem(GetItemIndex(label));
            return true;
        };
    }
    // A fresh slot at the same index keeps slots_ parallel with items_. Marking the row changed
    // gets it measured, and offsets from the index on are no longer valid.
    slots_.insert(slots_.begin() + index, Slot{});
    changed_.insert(control);
    offsetsFrom_ = std::min(offsetsFrom_, static_cast<size_t>(index));
    BindRows(index);
    return true;
}

bool CListUI::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* row = GetItemAt(index);
    if (row == nullptr) return false;
    changed_.erase(row);
    // slots_ may be out of step with items_ (LayOutRows then rebuilds them all), so a slot is only
    // erased when it exists.
    if (static_cast<size_t>(index) < slots_.size()) {
        if (slots_[index].floating) --floating_;
        slots_.erase(slots_.begin() + index);
    }
    offsetsFrom_ = std::min(offsetsFrom_, static_cast<size_t>(index));
    // Removing the selected row leaves no selection; removing one before it shifts the selection
    // down by one.
    if (index == curSel_) {
        curSel_ = -1;
    } else if (index < curSel_) {
        --curSel_;
    }
    // A row kept alive is detached from the list and unmarked so it can be put elsewhere.
    if (auto* element = dynamic_cast<CListContainerElementUI*>(row); element != nullptr && doNotDestroy) {
        element->SetOwner(nullptr);
        element->SetSelectedFlag(false);
    }
    // A row going away may still tell its parent that it changed.
    removing_ = true;
    // removing_ makes ChildNeedsUpdate ignore the row that is leaving, so it is not put back into
    // changed_.
    CVerticalLayoutUI::RemoveAt(index, doNotDestroy);
    removing_ = false;
    BindRows(index);
    return true;
}

void CListUI::RemoveAll() {
    changed_.clear();
    slots_.clear();
    offsetsFrom_ = 0;
    floating_ = 0;
    curSel_ = -1;
    removing_ = true;
    CVerticalLayoutUI::RemoveAll();
    removing_ = false;
    // An empty list has nothing to scroll; a "scroll" handler that compares
    // the position with the range must not see the range of the rows gone.
    rangeY_ = 0;
    if (vscroll_) vscroll_->SetScrollRange(0);
    // Sends "scroll" only when the position was not already 0.
    ApplyScroll(0);
}

void CListUI::BindRows(int from) {
    // Each row from the given index to the end is renumbered; container rows also get this list as
    // owner.
    for (int i = std::max(0, from); i < GetCount(); ++i) {
        CControlUI* row = items_[i];
        if (auto* element = dynamic_cast<CListContainerElementUI*>(row)) {
            element->SetOwner(this);
            element->SetIndex(i);
        } else if (auto* label = dynamic_cast<CListLabelElementUI*>(row)) {
            label->SetIndex(i);
        }
    }
}

bool CListUI::SelectItem(int index, bool takeFocus) {
    // An index past the end is refused; a negative index clears the selection.
    if (index >= GetCount()) return false;
    // Selecting the current row again sends no "itemselect".
    if (index == curSel_) return true;
    const int old = curSel_;
    auto mark = [this](int at, bool selected) {
        CControlUI* row = GetItemAt(at);
        if (auto* element = dynamic_cast<CListContainerElementUI*>(row)) element->SetSelectedFlag(selected);
        if (auto* label = dynamic_cast<CListLabelElementUI*>(row)) label->Select(selected);
    };
    mark(old, false);
    curSel_ = index < 0 ? -1 : index;
    // Clearing the selection neither scrolls nor notifies.
    if (curSel_ < 0) return true;
    mark(curSel_, true);
    if (takeFocus) SetFocus();
    // Only recorded here; the row is brought into view during the next layout.
    EnsureVisible(curSel_);
    if (manager_ != nullptr) {
        // wParam holds the new index and lParam the previous one, -1 when nothing was selected.
        manager_->SendNotify(this, L"itemselect", static_cast<uintptr_t>(curSel_), static_cast<intptr_t>(old));
    }
    return true;
}

// ------------------------------------------------------------- scrolling

void CListUI::EnableScrollBar(bool vertical) {
    if (!vertical) {
        // Turning the bar off destroys it; the body regains its width at the next layout.
        vscroll_.reset();
        NeedUpdate();
        return;
    }
    if (vscroll_) return;
    vscroll_ = std::make_unique<CScrollBarUI>();
    vscroll_->SetManager(manager_, this, false);
    // Drags on the bar go through ApplyScroll, so the list's position, lazy rows and "scroll"
    // notification follow the bar as they do for wheel and keys.
    vscroll_->SetScrollHook([this](int position) { ApplyScroll(position); });
    NeedUpdate();
}

// A step of zero or less means the default of 30, scaled like any other size.
int CListUI::GetScrollStepSize() const { return ScaleValue(scrollStep_ > 0 ? scrollStep_ : kDefaultScrollStep); }

// Clamped to the range of the last layout; ApplyScroll itself does not clamp.
void CListUI::SetScrollPos(CDuiSize pos) { ApplyScroll(std::clamp(pos.cy, 0, rangeY_)); }

void CListUI::ApplyScroll(int position) {
    // An unchanged position does nothing, so no "scroll" is sent.
    if (position == scrollY_) return;
    scrollY_ = position;
    if (vscroll_) vscroll_->SetScrollPos(position);
    NeedUpdate();
    if (lazyRows_) lazyRows_->MakeSoon();
    if (manager_ != nullptr) manager_->SendNotify(this, L"scroll");
}

void CListUI::LineUp() { SetScrollPos(CDuiSize{0, scrollY_ - GetScrollStepSize()}); }
void CListUI::LineDown() { SetScrollPos(CDuiSize{0, scrollY_ + GetScrollStepSize()}); }
// A page is the body's height, the header and bar excluded.
void CListUI::PageUp() { SetScrollPos(CDuiSize{0, scrollY_ - body_.GetHeight()}); }
void CListUI::PageDown() { SetScrollPos(CDuiSize{0, scrollY_ + body_.GetHeight()}); }
void CListUI::HomeUp() { SetScrollPos(CDuiSize{0, 0}); }

void CListUI::EndDown() {
    // Deferred, because the end depends on heights measured in the next layout; TakeAnchor turns
    // the flag into an end anchor.
    endDownPending_ = true;
    NeedUpdate();
}

void CListUI::EnsureVisible(int index) { EnsureVisible(index, 0, -1); }

// top and bottom pick a part of the row; bottom -1 asks for the whole row. The request lasts until
// the next SetPos.
void CListUI::EnsureVisible(int index, int top, int bottom) {
    if (index < 0 || index >= GetCount()) return;
    ensureVisible_ = index;
    ensureTop_ = top;
    ensureBottom_ = bottom;
    NeedUpdate();
}

// ---------------------------------------------------------------- layout

void CListUI::SetPos(CDuiRect rc, bool needInvalidate) {
    // A new rect has the lazy rows looked at even when the scroll position stays the same.
    const bool placed = rc != rcItem_;
    CControlUI::SetPos(rc, needInvalidate);
    CDuiRect inner = rcItem_;
    inner.Deflate(GetInset());
    if (header_ != nullptr && header_->IsVisible()) {
        const int height = header_->EstimateSize(CDuiSize{inner.GetWidth(), inner.GetHeight()}).cy;
        header_->SetPos(CDuiRect(inner.left, inner.top, inner.right, inner.top + height), false);
        // The header's height is capped so the body never starts below the list's bottom.
        inner.top = std::min(inner.bottom, inner.top + height);
    }
    body_ = inner;
    if (vscroll_ && vscroll_->IsVisible()) {
        // The bar takes its thickness from the body's right side, never leaving a negative width.
        body_.right = std::max(body_.left, body_.right - vscroll_->GetThickness());
    }
    const int width = body_.GetWidth();
    const int height = body_.GetHeight();
    // The anchor reads the previous layout's offsets, so it is taken before LayOutRows overwrites
    // them.
    const Anchor anchor = TakeAnchor();
    LayOutRows(width, height);
    const int position = SettleView(anchor, width, height);
    endDownPending_ = false;
    ensureVisible_ = -1;
    laidHeight_ = height;
    if (vscroll_) {
        vscroll_->SetScrollRange(rangeY_);
        vscroll_->SetPageSize(height);
        vscroll_->SetPos(CDuiRect(body_.right, body_.top, inner.right, body_.bottom), false);
    }
    // Compared with the position before this layout, so "scroll" and lazy rows follow only a real
    // move.
    const bool moved = position != scrollY_;
    scrollY_ = position;
    if (vscroll_) vscroll_->SetScrollPos(position);
    PlaceRows();
    // Floating rows take no slot space and are placed over the whole rect, only when there are
    // any.
    if (floating_ > 0) PlaceFloats(rcItem_);
    if (lazyRows_ && (moved || placed)) lazyRows_->MakeSoon();
    if (moved && manager_ != nullptr) manager_->SendNotify(this, L"scroll");
}

void CListUI::ChildNeedsUpdate(CControlUI* child) {
    // The row being measured sets its own parts' sizes; that is the
    // measuring, not a change.
    if (removing_ || child == measuring_ || child == header_ || child == vscroll_.get()) return;
    changed_.insert(child);
}

CListUI::Anchor CListUI::TakeAnchor() const {
    // A pending end request wins over any row anchor.
    if (endDownPending_) return Anchor{Anchor::kEnd};
    // Offsets of the last layout still hold for the rows before the first
    // one added or removed since.
    const size_t valid = std::min(offsetsFrom_, slots_.size());
    // A view at the very top stays there, whatever shows above its first row.
    if (laidWidth_ < 0 || valid == 0 || slots_.size() != items_.size() || scrollY_ <= 0) return Anchor{};
    // The view counts as at the end when there is something to scroll and it is at or past the
    // last range.
    return AnchorAt(scrollY_, laidHeight_, valid, rangeY_ > 0 && scrollY_ >= rangeY_);
}

CListUI::Anchor CListUI::AnchorAt(int position, int height, size_t end, bool atEnd) const {
    if (atEnd) {
        // At the end: the row at the bottom stays there as rows in view
        // take new heights, so the newest line stays in sight.
        const int viewBottom = position + height;
        // The row holding the view's last pixel, kept at the same distance from the view's bottom.
        // View 200 to 500 over a row with top 450 and next 520 gives offset 20, and Resolve
        // returns 520 - 20 - 300 = 200.
        const size_t row = std::min(FirstSlotBelow(viewBottom - 1, end), end - 1);
        return Anchor{Anchor::kBottom, row, slots_[row].next - viewBottom, slots_[row].along};
    }
    const size_t row = FirstSlotBelow(position, end);
    if (row >= end) return Anchor{};
    // The first row reaching below the position, and how far into it the view starts: position 130
    // over a row at top 100 gives offset 30.
    return Anchor{Anchor::kTop, row, position - slots_[row].top, slots_[row].along};
}

CListUI::Anchor CListUI::AnchorAt(int position, int height) const {
    // Here the end is judged from the current offsets, not from the last layout's range.
    const int range = Total() - height;
    return AnchorAt(position, height, slots_.size(), range > 0 && position >= range);
}

bool CListUI::NeedsMeasure(const Slot& slot, int width) const {
    // measuredWidth holds the width without side padding, so the padding is taken off before
    // comparing.
    return slot.shown && (slot.stale || slot.measuredWidth != width - slot.padSides);
}

bool CListUI::UpdateSlot(size_t index, int width, int height, bool now) {
    CControlUI* row = items_[index];
    Slot& slot = slots_[index];
    const Slot before = slot;
    const bool floating = row->IsFloat();
    // The float count changes by the difference between the row's new and old float state.
    floating_ += static_cast<int>(floating) - static_cast<int>(slot.floating);
    slot.floating = floating;
    // Hidden and floating rows take no height in the list.
    slot.shown = row->IsVisible() && !floating;
    const CDuiRect pad = row->GetPadding();
    slot.padTop = static_cast<int16_t>(pad.top);
    slot.padBottom = static_cast<int16_t>(pad.bottom);
    slot.padSides = static_cast<int16_t>(pad.left + pad.right);
    // A row measured before keeps that height until it comes into view.
    if (NeedsMeasure(slot, width) && (now || slot.measuredWidth < 0)) {
        const int rowWidth = width - slot.padSides;
        // measuring_ makes ChildNeedsUpdate ignore the reports the row makes while measuring
        // itself.
        measuring_ = row;
        const int measured = row->EstimateSize(CDuiSize{rowWidth, height}).cy;
        measuring_ = nullptr;
        slot.measuredWidth = rowWidth;
        slot.stale = false;
        // Clamped between the minimum and maximum height, with the maximum raised to the minimum
        // when lower: measured 10, minimum 24, maximum 0 gives 24.
        slot.along = std::clamp(measured, row->GetMinHeight(), std::max(row->GetMinHeight(), row->GetMaxHeight()));
        // Rows measured in this layout are placed in PlaceRows even when out of view.
        remeasured_.push_back(index);
    }
    // True when offsets from this row on must be recomputed; a new measured width alone does not
    // count.
    return slot.shown != before.shown || slot.along != before.along || slot.padTop != before.padTop ||
           slot.padBottom != before.padBottom;
}

void CListUI::LayOutRows(int width, int height) {
    const int gap = GetChildPadding();
    const int scale = manager_ != nullptr ? manager_->GetDPIObj()->GetScale() : 100;
    // Rows reordered behind the list's back: everything is looked at again.
    const bool lost = slots_.size() != items_.size();
    if (lost) {
        slots_.assign(items_.size(), Slot{});
        floating_ = 0;
    }
    // Another scale changes every height; a new width changes those of
    // rows in view now and of the others as they come into view.
    if (scale != laidScale_) {
        for (Slot& slot : slots_) slot.stale = true;
    }
    const bool evaluateAll = lost || evaluateAll_ || scale != laidScale_;
    remeasured_.clear();
    // Offsets are recomputed from the start when everything is looked at or the gap changed,
    // otherwise from the first invalid one, lowered below to the earliest changed row.
    size_t from = evaluateAll || gap != laidGap_ ? 0 : offsetsFrom_;
    for (CControlUI* row : changed_) {
        const int index = GetItemIndex(row);
        if (index < 0) continue;
        slots_[static_cast<size_t>(index)].stale = true;
        from = std::min(from, static_cast<size_t>(index));
    }
    if (evaluateAll) {
        for (size_t i = 0; i < slots_.size(); ++i) {
            // Changed while the list was away from the layout.
            if (items_[i]->IsUpdateNeeded()) slots_[i].stale = true;
            // now is false: only rows never measured, or everything when all are stale, are
            // measured here; rows in view are measured in SettleView.
            UpdateSlot(i, width, height, false);
        }
    } else {
        // Otherwise only the rows that reported changes are looked at.
        for (CControlUI* row : changed_) {
            const int index = GetItemIndex(row);
            if (index >= 0) UpdateSlot(static_cast<size_t>(index), width, height, false);
        }
    }
    // Clearing keeps the buckets and costs as many as a first layout of
    // every row made; a fresh set costs nothing.
    std::unordered_set<CControlUI*>().swap(changed_);
    laidGap_ = gap;
    ComputeOffsets(from);
    evaluateAll_ = false;
    laidWidth_ = width;
    laidScale_ = scale;
}

void CListUI::ComputeOffsets(size_t from) {
    const int gap = laidGap_;
    // Resumes from the previous slot's end and whether any shown row came before it; from 0, or
    // from past the end, it starts at 0 with none shown.
    int cursor = from > 0 && from <= slots_.size() ? slots_[from - 1].next : 0;
    bool anyShown = from > 0 && from <= slots_.size() && slots_[from - 1].anyShownUpTo;
    for (size_t i = from; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.shown) {
            // The gap goes only between shown rows. With gap 4 and rows 20 and 30 high without
            // padding, row 0 spans 0 to 20 and row 1 spans 24 to 54.
            if (anyShown) cursor += gap;
            cursor += slot.padTop;
            slot.top = cursor;
            slot.bottom = cursor + slot.along;
            cursor = slot.bottom + slot.padBottom;
            anyShown = true;
        } else {
            // A hidden or floating row has no height and sits at the cursor.
            slot.top = slot.bottom = cursor;
        }
        slot.next = cursor;
        slot.anyShownUpTo = anyShown;
    }
    // Every offset is valid now.
    offsetsFrom_ = slots_.size();
}

int CListUI::Resolve(const Anchor& anchor, int height) const {
    const int range = std::max(0, Total() - height);
    // With no anchor the current position is kept, clamped to the new range.
    int position = std::min(scrollY_, range);
    if (anchor.kind == Anchor::kEnd) {
        position = range;
    } else if (anchor.kind == Anchor::kTop) {
        const Slot& slot = slots_[anchor.row];
        // Within a row that took another height, the same share of it.
        int offset = anchor.offset;
        if (slot.along != anchor.along && anchor.along > 0 && offset > 0 && offset < anchor.along) {
            // An offset inside a row whose height changed keeps its share: 30 into a row of 60
            // that grows to 120 becomes 60. The product is taken in 64 bits so that it cannot
            // overflow.
            offset = static_cast<int>(static_cast<int64_t>(offset) * slot.along / anchor.along);
        }
        position = slot.top + offset;
    } else if (anchor.kind == Anchor::kBottom) {
        // The row's end keeps its distance from the view's bottom.
        position = slots_[anchor.row].next - anchor.offset - height;
    }
    return std::clamp(position, 0, range);
}

CListUI::Anchor CListUI::EnsureRowVisible(int width, int height, int position) {
    const auto index = static_cast<size_t>(ensureVisible_);
    // The row is measured now even when out of view, and offsets are recomputed from it if its
    // size changed.
    if (UpdateSlot(index, width, height, true)) ComputeOffsets(index);
    const Slot& slot = slots_[index];
    // A hidden row cannot be shown, so the current view is kept.
    if (!slot.shown) return AnchorAt(position, height);
    if (ensureBottom_ >= 0) {
        // A part of the row: held by the row's top, as far above the view's
        // top as it takes to show the part.
        const int top = std::clamp(ensureTop_, 0, slot.along);
        const int bottom = std::clamp(ensureBottom_, top, slot.along);
        if (slot.top + top < position) return Anchor{Anchor::kTop, index, top, slot.along};
        // When the part ends below the view, the offset bottom - height puts the part's bottom at
        // the view's bottom: a part ending at 50 in a view 300 high gives offset -250.
        if (slot.top + bottom > position + height) return Anchor{Anchor::kTop, index, bottom - height, slot.along};
        return AnchorAt(position, height);
    }
    // A row above the view goes to the view's top; a row below goes to its bottom, with padBottom
    // as the offset so that the row itself, not its padding, ends at the view's bottom.
    if (slot.top < position) return Anchor{Anchor::kTop, index, 0, slot.along};
    if (slot.bottom > position + height) return Anchor{Anchor::kBottom, index, slot.padBottom, slot.along};
    return AnchorAt(position, height);
}

size_t CListUI::FirstSlotInView(int position) const {
    size_t first = FirstSlotBelow(position);
    // Rows of no height at the very top are in view too: one of them may
    // have been shown since it was last looked at.
    while (first > 0 && slots_[first - 1].top >= position) --first;
    return first;
}

int CListUI::SettleView(Anchor anchor, int width, int height) {
    // A real anchor at the current position lets rows measured in view change height without
    // moving the rows at the top.
    if (anchor.kind == Anchor::kNone) anchor = AnchorAt(Resolve(anchor, height), height);
    if (ensureVisible_ >= 0 && static_cast<size_t>(ensureVisible_) < slots_.size()) {
        anchor = EnsureRowVisible(width, height, Resolve(anchor, height));
    }
    // Each round measures rows that were not yet measured for this layout,
    // so it ends once every row the view shows is.
    for (;;) {
        // Re-resolved each round, because recomputed offsets move the anchor row.
        const int position = Resolve(anchor, height);
        size_t changedFrom = slots_.size();
        for (size_t i = FirstSlotInView(position); i < slots_.size() && slots_[i].top - position < height; ++i) {
            // Rows already measured for this width are skipped, so each round only measures new
            // ones.
            if (!NeedsMeasure(slots_[i], width) && !slots_[i].stale) continue;
            if (UpdateSlot(i, width, height, true)) changedFrom = std::min(changedFrom, i);
        }
        // Once no row in view changes, the range comes from the final offsets.
        if (changedFrom == slots_.size()) {
            rangeY_ = std::max(0, Total() - height);
            return position;
        }
        ComputeOffsets(changedFrom);
    }
}

CDuiRect CListUI::RowRect(size_t index) const {
    const Slot& slot = slots_[index];
    const CDuiRect pad = items_[index]->GetPadding();
    // Content offsets are turned into window coordinates by the body's top and the scroll
    // position; the side padding narrows the row.
    const int top = body_.top + slot.top - scrollY_;
    return CDuiRect(body_.left + pad.left, top, body_.right - pad.right, top + slot.bottom - slot.top);
}

void CListUI::PlaceRow(size_t index) { items_[index]->SetPos(RowRect(index), false); }

void CListUI::PlaceRows() {
    // Rows out of view keep their old place until they come into view; a
    // row measured again is placed at once so its layout settles.
    for (size_t index : remeasured_) PlaceRow(index);
    // Only rows from the first one reaching below the view's top, until one starts below its
    // bottom, are placed; a row in place and not needing an update is left alone.
    for (size_t i = FirstSlotBelow(scrollY_); i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (slot.top - scrollY_ >= body_.GetHeight()) break;
        if (!slot.shown) continue;
        CControlUI* row = items_[i];
        if (RowRect(i) != row->GetPos() || row->IsUpdateNeeded()) PlaceRow(i);
    }
}

size_t CListUI::FirstSlotBelow(int y, size_t end) const {
    // Finds the first slot whose bottom lies below y, which needs bottoms that never decrease, as
    // ComputeOffsets makes them. With bottoms 20 and 54, y 20 gives index 1.
    const auto it = std::upper_bound(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(end), y,
                                     [](int value, const Slot& slot) { return value < slot.bottom; });
    return static_cast<size_t>(it - slots_.begin());
}

// Setting a maker again replaces the previous CLazyRows.
void CListUI::SetRowMaker(CLazyRows::Maker make) { lazyRows_ = std::make_unique<CLazyRows>(*this, std::move(make)); }

void CListUI::AddStandIns(int count, int height) {
    if (lazyRows_) lazyRows_->AddStandIns(count, height);
}

// Without a row maker the row is returned as it is.
CControlUI* CListUI::MakeRow(int index) { return lazyRows_ ? lazyRows_->Make(index) : GetItemAt(index); }

std::pair<int, int> CListUI::GetRowsInView() const {
    const size_t first = FirstSlotBelow(scrollY_);
    size_t end = first;
    while (end < slots_.size() && slots_[end].top - scrollY_ < body_.GetHeight()) ++end;
    // An inclusive pair; last is first - 1 when no row is in view.
    return {static_cast<int>(first), static_cast<int>(end) - 1};
}

// ------------------------------------------------------- input and paint

void CListUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        // A positive lParam scrolls up one step; any other value scrolls down.
        SetScrollPos(CDuiSize{0, scrollY_ + (event.lParam > 0 ? -GetScrollStepSize() : GetScrollStepSize())});
        return;
    }
    // Only the lazy rows' timer is taken here; other timers go to the base.
    if (event.Type == UIEVENT_TIMER && event.wParam == CLazyRows::kTimerId && lazyRows_) {
        lazyRows_->MakeInView();
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

CControlUI* CListUI::FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) {
    if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // Without a hit test, the rows are searched first, then the header, then the scroll bar.
    if ((flags & UIFIND_HITTEST) == 0) {
        if (CControlUI* found = CVerticalLayoutUI::FindControl(proc, data, flags)) return found;
        if (header_ != nullptr) {
            if (CControlUI* found = header_->FindControl(proc, data, flags)) return found;
        }
        return vscroll_ ? vscroll_->FindControl(proc, data, flags) : nullptr;
    }
    const CDuiPoint pt = *static_cast<CDuiPoint*>(data);
    if (!rcItem_.Contains(pt)) return nullptr;
    // A point is tested against the bar, then the header, then the single row under it in content
    // coordinates.
    if (vscroll_ && vscroll_->IsVisible() && vscroll_->GetPos().Contains(pt)) return vscroll_->FindControl(proc, data, flags);
    if (header_ != nullptr && header_->IsVisible() && header_->GetPos().Contains(pt)) {
        return header_->FindControl(proc, data, flags);
    }
    if (body_.Contains(pt) && IsMouseChildEnabled()) {
        for (size_t at = FirstSlotBelow(pt.y - body_.top + scrollY_); at < slots_.size(); ++at) {
            // Stops once rows start below the point; hidden rows are skipped, and only the first
            // shown row is asked.
            if (slots_[at].top > pt.y - body_.top + scrollY_) break;
            if (!slots_[at].shown) continue;
            if (CControlUI* found = items_[at]->FindControl(proc, data, flags)) return found;
            break;
        }
    }
    // A point on no child gives the list itself, when it takes the mouse.
    return IsMouseEnabled() ? proc(this, data) : nullptr;
}

bool CListUI::DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) {
    if (!rcItem_.Intersects(rcPaint)) return true;
    if (!CControlUI::DoPaint(cr, rcPaint, stopControl)) return false;
    bool goOn = true;
    cairo_save(cr);
    // Rows are clipped to the body, so rows scrolled partly out do not paint over the header or
    // bar.
    cairo_rectangle(cr, body_.left, body_.top, body_.GetWidth(), body_.GetHeight());
    cairo_clip(cr);
    // Only rows in view are painted; a child returning false stops painting.
    for (size_t i = FirstSlotBelow(scrollY_); i < slots_.size() && goOn; ++i) {
        if (slots_[i].top - scrollY_ >= body_.GetHeight()) break;
        if (slots_[i].shown) goOn = items_[i]->DoPaint(cr, rcPaint, stopControl);
    }
    if (goOn) PaintFocusedChildRing(cr, rcPaint);
    cairo_restore(cr);
    // Header and bar are painted after the clip is restored, since they lie outside the body.
    if (goOn && header_ != nullptr && header_->IsVisible()) goOn = header_->DoPaint(cr, rcPaint, stopControl);
    if (goOn && vscroll_ && vscroll_->IsVisible()) goOn = vscroll_->DoPaint(cr, rcPaint, stopControl);
    return goOn;
}

// ----------------------------------------------------------- the rest

void CListUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // The header and bar are not among items_, so the base would not pass the manager on to them.
    if (header_ != nullptr) header_->SetManager(manager, this, init);
    if (vscroll_) vscroll_->SetManager(manager, this, init);
    CVerticalLayoutUI::SetManager(manager, parent, init);
}

void CListUI::SetVisible(bool visible) {
    const bool was = IsVisible();
    CVerticalLayoutUI::SetVisible(visible);
    // Rows hidden with the list report themselves hidden: look at all again.
    if (IsVisible() != was) evaluateAll_ = true;
    // The header and bar follow the list's own visibility.
    if (header_ != nullptr) header_->SetInternVisible(IsVisible());
    if (vscroll_) vscroll_->SetInternVisible(IsVisible());
}

void CListUI::SetInternVisible(bool visible) {
    const bool was = IsVisible();
    CVerticalLayoutUI::SetInternVisible(visible);
    if (IsVisible() != was) evaluateAll_ = true;
    if (header_ != nullptr) header_->SetInternVisible(IsVisible());
    if (vscroll_) vscroll_->SetInternVisible(IsVisible());
}

void CListUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"vscrollbar") {
        EnableScrollBar(ParseBool(value));
    } else if (name == L"vscrollbarwidth" || name == L"scrollbarwidth") {
        EnableScrollBar(true);
        // The width and style attributes create the bar first if there is none.
        vscroll_->SetThickness(ParseInt(value));
    } else if (name == L"vscrollbarstyle") {
        EnableScrollBar(true);
        vscroll_->ApplyAttributeList(value);
    } else if (name == L"scrollstepsize") {
        SetScrollStepSize(ParseInt(value));
    } else if (name == L"itembkcolor") {
        // The item colours in info_ are read by container rows when they paint their background.
        info_.dwBkColor = ParseColor(value);
    } else if (name == L"itemhotbkcolor") {
        info_.dwHotBkColor = ParseColor(value);
    } else if (name == L"itemselectedbkcolor") {
        info_.dwSelectedBkColor = ParseColor(value);
    } else {
        CVerticalLayoutUI::SetAttribute(name, value);
    }
}

}  // namespace DuiLib
