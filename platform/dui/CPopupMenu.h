#pragma once

#include <vector>

#include "platform/dui/UIDefine.h"
#include "platform/win/WindowTypes.h"

namespace DuiLib {

// A plain popup menu of text items with command ids, as the notification
// icon shows: choosing an item posts WM_COMMAND with the item's id to the
// owner window. On a display it is a GtkMenu; headless, the last menu shown
// waits for a test to choose from it.
class CPopupMenu {
public:
    struct Item {
        unsigned id;
        CDuiString text;
    };

    void AppendItem(unsigned id, const CDuiString& text) { items_.push_back(Item{id, text}); }
    const std::vector<Item>& GetItems() const { return items_; }
    // Shows the menu at the screen point for the owner; false without items.
    bool Track(win::HWND owner, CDuiPoint pt) const;

    // The items of the last menu shown headless, and choosing one of them
    // (false when no open menu has that id); choosing closes it.
    static std::vector<Item> GetHeadlessOpenItems();
    static bool ChooseHeadless(unsigned id);

private:
    std::vector<Item> items_;
};

}  // namespace DuiLib
