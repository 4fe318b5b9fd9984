#include "platform/dui/CLazyRows.h"

#include <algorithm>

#include "platform/dui/CListUI.h"
#include "platform/dui/CPaintManagerUI.h"

namespace DuiLib {

namespace {

// Rows are made once the list has stopped moving for this long, never
// inside a layout.
constexpr unsigned kMakeDelayMs = 15;

// As light as a control can be: a long list holds one per line not in view.
class CStandInUI : public CControlUI {};

}  // namespace

CLazyRows::CLazyRows(CListUI& list, Maker make) : list_(list), make_(std::move(make)) {}

CLazyRows::~CLazyRows() = default;

void CLazyRows::AddStandIns(int count, int height) {
    for (int i = 0; i < count; ++i) {
        auto* standIn = new CStandInUI();
        standIn->SetFixedHeight(height);
        list_.Add(standIn);
    }
    // A list already on screen may not move again: the new stand-ins in
    // view would stay blank until it did.
    if (count > 0) MakeSoon();
}

CControlUI* CLazyRows::Make(int index) {
    CControlUI* at = list_.GetItemAt(index);
    if (dynamic_cast<CStandInUI*>(at) == nullptr) return at;
    const bool selected = list_.GetCurSel() == index;
    // The row goes in before its stand-in comes out, so that a place the
    // focus left next to the stand-in stays on the same side of the row.
    CControlUI* row = make_(index);
    if (row == nullptr) return nullptr;
    if (list_.RemoveAt(list_.GetItemIndex(at), true)) retired_.emplace_back(at);
    if (selected) list_.SelectItem(index);
    return row;
}

void CLazyRows::MakeSoon() {
    if (CPaintManagerUI* manager = list_.GetManager()) manager->SetTimer(&list_, kTimerId, kMakeDelayMs);
}

void CLazyRows::MakeInView() {
    if (CPaintManagerUI* manager = list_.GetManager()) manager->KillTimer(&list_, kTimerId);
    retired_.clear();
    if (!list_.IsVisible() || list_.GetManager() == nullptr) return;
    // The rows in view are those of the last layout: rows made since are
    // placed first.
    list_.GetManager()->UpdateLayout();
    const auto [first, last] = list_.GetRowsInView();
    // One more on either side, so a short scroll shows made rows at once.
    bool made = false;
    for (int i = std::max(0, first - 1); i <= std::min(list_.GetCount() - 1, last + 1); ++i) {
        CControlUI* at = list_.GetItemAt(i);
        if (dynamic_cast<CStandInUI*>(at) != nullptr && Make(i) != nullptr) made = true;
    }
    // Made rows may be of other heights than their stand-ins, so other
    // stand-ins may have come into view: they are looked at again after the
    // next layout.
    if (made) MakeSoon();
}

}  // namespace DuiLib
