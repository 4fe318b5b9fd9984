/*
 * Keeps an ordered list of owned child controls, and each child records its own slot (itemIndex_),
 * which GetItemIndex checks against the list. Adding, moving and removing edit the vector,
 * renumber from the first changed slot, hand the child to the paint manager or detach it, and mark
 * the layout dirty. Layout either gives every non-floating child the whole inner rectangle less
 * its padding (SetPos) or, through ArrangeLinear, flows the children along one axis; floating
 * children are then placed from their own rules. Visibility, manager and painting pass down in
 * list order, while top-first hit tests walk it from the back.
 */
#include "platform/dui/CContainerUI.h"

#include <algorithm>

#include <cairo.h>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// Both axes share one parser: "center"/"vcenter" centre, "right"/"bottom" go to the end, and any
// other value, an empty one included, falls back to the start.
ChildAlign ParseAlign(const CDuiString& value) {
    if (value == L"center" || value == L"vcenter") return ChildAlign::kCenter;
    if (value == L"right" || value == L"bottom") return ChildAlign::kEnd;
    return ChildAlign::kStart;
}

// Turns the spare room on an axis into a leading offset: with 40 pixels spare, centre gives 20 and
// end gives 40. When the room is zero or negative (children overflow), the result is 0, so the
// overflow lands on the far side.
int AlignOffset(ChildAlign align, int room) {
    if (room <= 0) return 0;
    if (align == ChildAlign::kCenter) return room / 2;
    if (align == ChildAlign::kEnd) return room;
    return 0;
}

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    // Children go first, while this container can still answer for them.
    std::vector<CControlUI*> items;
    // Emptying items_ before any deletion means that a lookup through this container while a child
    // is being deleted finds an empty list instead of pointers to deleted children.
    items.swap(items_);
    for (CControlUI* item : items) delete item;
}

void* CContainerUI::GetInterface(const CDuiString& name) {
    if (name == L"Container") return this;
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    // Any out-of-range index, a negative one included, yields null instead of failing.
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[index];
}

// Runs in constant time by trusting the control's remembered slot only when that slot still holds
// the same control; a null control gives -1.
int CContainerUI::GetItemIndex(CControlUI* control) const {
    if (control == nullptr) return -1;
    // A control of another container, or one taken out, has an index that
    // does not lead back to it here.
    const int at = control->itemIndex_;
    return at >= 0 && at < GetCount() && items_[static_cast<size_t>(at)] == control ? at : -1;
}

// Only slots from `from` onward shift after an insert or erase. For example, inserting at 2 into
// five children rewrites the indexes of slots 2 to 5.
void CContainerUI::Renumber(size_t from) {
    for (size_t i = from; i < items_.size(); ++i) items_[i]->itemIndex_ = static_cast<int>(i);
}

// `index` is the final slot after the move and must be 0..count-1. The erase and insert shift only
// the slots between the old and new places, so renumbering starts at the smaller of the two
// (moving 4 to 1 renumbers from 1).
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
    const int current = GetItemIndex(control);
    if (current < 0 || index < 0 || index >= GetCount()) return false;
    items_.erase(items_.begin() + current);
    items_.insert(items_.begin() + index, control);
    Renumber(static_cast<size_t>(std::min(current, index)));
    NeedUpdate();
    return true;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // `index` may equal the count, which appends. A null control or an index beyond the count
    // fails before insertion, so the caller keeps ownership on false.
    if (control == nullptr || index < 0 || index > GetCount()) return false;
    items_.insert(items_.begin() + index, control);
    Renumber(static_cast<size_t>(index));
    if (manager_ != nullptr) {
        // With no manager, the child only records this container as its parent, and init is false,
        // so its Init waits until the container is attached.
        manager_->InitControls(control, this);
    } else {
        control->SetManager(nullptr, this, false);
    }
    // Gives the new child the same hidden-container state that SetVisible and SetInternVisible
    // pass to the existing children.
    if (!IsVisible()) control->SetInternVisible(false);
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
    return RemoveAt(GetItemIndex(control), doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* control = GetItemAt(index);
    if (control == nullptr) return false;
    // The manager hears of the removal while the child is still in its slot at `index`.
    if (manager_ != nullptr) manager_->RemovingChild(this, control, index);
    items_.erase(items_.begin() + index);
    // The removed control no longer claims a slot.
    control->itemIndex_ = -1;
    Renumber(static_cast<size_t>(index));
    if (doNotDestroy) {
        // The kept subtree leaves this window: none of its names, timers or
        // groups may point at it from here on.
        if (manager_ != nullptr) {
            // The visitor always returns null, so the walk covers the whole kept subtree instead
            // of stopping at the first match.
            control->FindControl([this](CControlUI* each, void*) -> CControlUI* {
                manager_->ReapObjects(each);
                return nullptr;
            }, nullptr, UIFIND_ALL);
        }
        // Detached from both manager and parent; from here on the caller owns the subtree.
        control->SetManager(nullptr, nullptr, false);
    } else {
        delete control;
    }
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    // The last first: a place the focus leaves in one moves up to the gap
    // before the next, down to the container's start.
    if (manager_ != nullptr) {
        for (int i = GetCount() - 1; i >= 0; --i) manager_->RemovingChild(this, items_[static_cast<size_t>(i)], i);
    }
    // Swapped out for the same reason as in the destructor.
    std::vector<CControlUI*> items;
    items.swap(items_);
    for (CControlUI* item : items) delete item;
    NeedUpdate();
}

// The inset is stored unscaled and scaled by the manager's DPI object on each read. SetInset
// stores the raw value, and without a manager the raw value is used.
CDuiRect CContainerUI::GetInset() const {
    return manager_ != nullptr ? manager_->GetDPIObj()->Scale(inset_) : inset_;
}

void CContainerUI::SetInset(const CDuiRect& inset) {
    inset_ = inset;
    NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return ScaleValue(childPadding_); }

void CContainerUI::SetChildPadding(int padding) {
    childPadding_ = padding;
    NeedUpdate();
}

void CContainerUI::SetChildAlign(ChildAlign align) {
    childAlign_ = align;
    NeedUpdate();
}

void CContainerUI::SetChildVAlign(ChildAlign align) {
    childVAlign_ = align;
    NeedUpdate();
}

void CContainerUI::SetVisible(bool visible) {
    // Returning early when nothing changes keeps the children and the tab-scope notification from
    // being touched on repeated calls.
    if (visible_ == visible) return;
    CControlUI::SetVisible(visible);
    // Children get the container's effective visibility rather than `visible`, so showing a
    // container that sits inside a hidden parent keeps its children hidden.
    for (CControlUI* item : items_) item->SetInternVisible(IsVisible());
    // Told once what it holds shows or hides with it: the focus moves to or
    // from those.
    if (IsTabScope() && manager_ != nullptr) manager_->TabScopeShown(this);
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    for (CControlUI* item : items_) item->SetInternVisible(IsVisible());
}

// Children are attached first, with this container as their parent, so with init set they run Init
// before the container's own Init.
void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    for (CControlUI* item : items_) item->SetManager(manager, this, init);
    CControlUI::SetManager(manager, parent, init);
}

// Each non-floating visible child gets the whole inner rectangle less its padding, so such
// children overlap. For example, an item of 0,0,100,50 with an inset of 5 and a child padding of 2
// gives the child 7,7,93,43.
void CContainerUI::SetPos(CDuiRect rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    CDuiRect inner = rcItem_;
    inner.Deflate(GetInset());
    for (CControlUI* item : items_) {
        if (!item->IsVisible() || item->IsFloat()) continue;
        CDuiRect child = inner;
        child.Deflate(item->GetPadding());
        item->SetPos(child, false);
    }
    // Floating children are measured against the full item rectangle, not the inset one.
    PlaceFloats(rcItem_);
}

void CContainerUI::PlaceFloats(const CDuiRect& rc) {
    for (CControlUI* item : items_) {
        if (item->IsVisible() && item->IsFloat()) item->SetPos(item->ComputeFloatPos(rc), false);
    }
}

void CContainerUI::ArrangeLinear(const CDuiRect& rc, bool vertical) {
    CDuiRect inner = rc;
    inner.Deflate(GetInset());
    const int mainRoom = vertical ? inner.GetHeight() : inner.GetWidth();
    const int crossRoom = vertical ? inner.GetWidth() : inner.GetHeight();
    const int gap = GetChildPadding();

    struct Slot {
        CControlUI* control;
        CDuiSize wanted;
        int along;
        bool flexible;
    };
    std::vector<Slot> slots;
    int used = 0;
    int flexible = 0;
    for (CControlUI* item : items_) {
        if (!item->IsVisible() || item->IsFloat()) continue;
        const CDuiRect pad = item->GetPadding();
        // The child is offered the inner size; a result of zero or less along the axis marks it as
        // stretching.
        const CDuiSize wanted = item->EstimateSize(CDuiSize{inner.GetWidth(), inner.GetHeight()});
        int along = vertical ? wanted.cy : wanted.cx;
        const bool flex = along <= 0;
        if (!flex) {
            // The upper bound is raised to at least the minimum, so std::clamp's precondition
            // holds even when the maximum is below the minimum.
            along = vertical ? std::clamp(along, item->GetMinHeight(), std::max(item->GetMinHeight(), item->GetMaxHeight()))
                             : std::clamp(along, item->GetMinWidth(), std::max(item->GetMinWidth(), item->GetMaxWidth()));
            used += along;
        } else {
            ++flexible;
        }
        used += vertical ? pad.top + pad.bottom : pad.left + pad.right;
        slots.push_back(Slot{item, wanted, along, flex});
    }
    if (slots.empty()) return;
    // Gaps fall only between children, so n children add n-1 gaps.
    used += gap * static_cast<int>(slots.size() - 1);

    // Share what is left among the stretching children; one held back by
    // its min or max size leaves its difference to the others.
    int remaining = std::max(0, mainRoom - used);
    // Example: 300 spare pixels and three stretching children, one with a maximum of 50. In pass 0
    // the share is 100, that child is held at 50, and 250 remains for two. In pass 1 each of the
    // other two gets 125. The share is fixed per pass, and in pass 1 every child takes its clamped
    // share, so no third round happens.
    for (int pass = 0; pass < 2 && flexible > 0; ++pass) {
        const int share = remaining / flexible;
        for (Slot& slot : slots) {
            if (!slot.flexible) continue;
            const int low = vertical ? slot.control->GetMinHeight() : slot.control->GetMinWidth();
            const int high = std::max(low, vertical ? slot.control->GetMaxHeight() : slot.control->GetMaxWidth());
            const int size = std::clamp(share, low, high);
            if (size != share || pass == 1) {
                slot.along = size;
                slot.flexible = false;
                remaining -= size;
                --flexible;
            }
        }
    }

    // Recomputed after the sharing, so alignment sees the real spare room: the remainder of the
    // integer division, or the space that a clamped child left unused.
    int occupied = gap * static_cast<int>(slots.size() - 1);
    for (const Slot& slot : slots) {
        const CDuiRect pad = slot.control->GetPadding();
        occupied += slot.along + (vertical ? pad.top + pad.bottom : pad.left + pad.right);
    }
    int cursor = (vertical ? inner.top : inner.left) + AlignOffset(vertical ? childVAlign_ : childAlign_, mainRoom - occupied);
    for (const Slot& slot : slots) {
        CControlUI* item = slot.control;
        const CDuiRect pad = item->GetPadding();
        const int padCross = vertical ? pad.left + pad.right : pad.top + pad.bottom;
        int cross = vertical ? slot.wanted.cx : slot.wanted.cy;
        // A child with no size across the axis fills the cross room less its own padding, then its
        // min and max bounds apply.
        if (cross <= 0) {
            cross = crossRoom - padCross;
        }
        cross = vertical ? std::clamp(cross, item->GetMinWidth(), std::max(item->GetMinWidth(), item->GetMaxWidth()))
                         : std::clamp(cross, item->GetMinHeight(), std::max(item->GetMinHeight(), item->GetMaxHeight()));
        const int crossStart = (vertical ? inner.left + pad.left : inner.top + pad.top) +
                               AlignOffset(vertical ? childAlign_ : childVAlign_, crossRoom - padCross - cross);
        CDuiRect child;
        if (vertical) {
            // The cursor steps over the leading padding, the child and the trailing padding plus
            // the gap, so padding never overlaps a neighbour.
            cursor += pad.top;
            child = CDuiRect(crossStart, cursor, crossStart + cross, cursor + slot.along);
            cursor += slot.along + pad.bottom + gap;
        } else {
            cursor += pad.left;
            child = CDuiRect(cursor, crossStart, cursor + slot.along, crossStart + cross);
            cursor += slot.along + pad.right + gap;
        }
        item->SetPos(child, false);
    }
}

void CContainerUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    // Container attributes are checked first. Any other name goes to CControlUI, which silently
    // ignores names that it does not know either.
    if (name == L"inset") {
        SetInset(ParseRect(value));
    } else if (name == L"childpadding") {
        SetChildPadding(ParseInt(value));
    } else if (name == L"childalign") {
        SetChildAlign(ParseAlign(value));
    } else if (name == L"childvalign") {
        SetChildVAlign(ParseAlign(value));
    } else if (name == L"mousechild") {
        SetMouseChildEnabled(ParseBool(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

CControlUI* CContainerUI::FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) {
    if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    const bool hitTest = (flags & UIFIND_HITTEST) != 0;
    // Hit tests carry a CDuiPoint in `data`. A point outside the container cannot hit anything
    // inside it, so the children are not searched.
    if (hitTest && !rcItem_.Contains(*static_cast<CDuiPoint*>(data))) return nullptr;
    // With mouse-child off, the children are never hit and the container answers for the whole
    // area if its own mouse flag allows.
    if (hitTest && !mouseChild_) return mouseEnabled_ ? proc(this, data) : nullptr;
    if (flags & UIFIND_ME_FIRST) {
        if (!hitTest || mouseEnabled_) {
            if (CControlUI* found = proc(this, data)) return found;
        }
    }
    // Hit tests look at the topmost (last painted) child first.
    if (flags & UIFIND_TOP_FIRST) {
        for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
            if (CControlUI* found = (*it)->FindControl(proc, data, flags)) return found;
        }
    } else {
        for (CControlUI* item : items_) {
            if (CControlUI* found = item->FindControl(proc, data, flags)) return found;
        }
    }
    // With ME_FIRST the container was already offered before its children. A container whose mouse
    // flag is off is never the hit itself, although its children can be.
    if ((flags & UIFIND_ME_FIRST) || (hitTest && !mouseEnabled_)) return nullptr;
    return proc(this, data);
}

bool CContainerUI::DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) {
    // A container outside the dirty area counts as painted, so the walk goes on to its siblings.
    if (!rcItem_.Intersects(rcPaint)) return true;
    if (!CControlUI::DoPaint(cr, rcPaint, stopControl)) return false;
    // The clip keeps children that overflow from painting outside the container. The save and
    // restore pair undoes the clip even when painting stops early.
    cairo_save(cr);
    cairo_rectangle(cr, rcItem_.left, rcItem_.top, rcItem_.GetWidth(), rcItem_.GetHeight());
    cairo_clip(cr);
    bool goOn = true;
    for (CControlUI* item : items_) {
        if (!item->IsVisible() || !item->GetPos().Intersects(rcPaint)) continue;
        if (!item->DoPaint(cr, rcPaint, stopControl)) {
            goOn = false;
            break;
        }
    }
    // The ring of a focused child is drawn after every child, so siblings cannot cover it.
    if (goOn) PaintFocusedChildRing(cr, rcPaint);
    cairo_restore(cr);
    return goOn;
}

}  // namespace DuiLib
