#include "platform/dui/CPopupMenu.h"

#include <gtk/gtk.h>

#include "platform/dui/CWindowWnd.h"
#include "platform/dui/UIAttribute.h"
#include "platform/win/Window.h"

namespace DuiLib {

namespace {

struct OpenMenu {
    win::HWND owner;
    std::vector<CPopupMenu::Item> items;
    bool open = false;
};

OpenMenu& Headless() {
    static OpenMenu menu;
    return menu;
}

// What an item of a GtkMenu carries to its "activate" handler.
struct Command {
    win::HWND owner;
    unsigned id;
};

void FreeCommand(gpointer command, GClosure*) { delete static_cast<Command*>(command); }

void OnItemActivate(GtkMenuItem*, gpointer data) {
    const auto* command = static_cast<Command*>(data);
    win::PostMessage(command->owner, win::WM_COMMAND, command->id, 0);
}

// The menu goes once it has been used or dismissed.
void OnDeactivate(GtkMenuShell* menu, gpointer) {
    g_idle_add([](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        return G_SOURCE_REMOVE;
    }, menu);
}

}  // namespace

bool CPopupMenu::Track(win::HWND owner, CDuiPoint) const {
    if (items_.empty()) return false;
    if (!CWindowWnd::IsDisplayMode()) {
        Headless() = OpenMenu{owner, items_, true};
        return true;
    }
    GtkWidget* menu = gtk_menu_new();
    for (const Item& item : items_) {
        GtkWidget* entry = gtk_menu_item_new_with_label(WideToUtf8(item.text).c_str());
        g_signal_connect_data(entry, "activate", G_CALLBACK(OnItemActivate), new Command{owner, item.id}, FreeCommand,
                              GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    g_signal_connect(menu, "deactivate", G_CALLBACK(OnDeactivate), nullptr);
    // Opened from a notification-icon click that has already been handed
    // on, so there is no event to anchor to: the menu opens at the pointer.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
    G_GNUC_END_IGNORE_DEPRECATIONS
    return true;
}

std::vector<CPopupMenu::Item> CPopupMenu::GetHeadlessOpenItems() {
    return Headless().open ? Headless().items : std::vector<Item>{};
}

bool CPopupMenu::ChooseHeadless(unsigned id) {
    OpenMenu& menu = Headless();
    if (!menu.open) return false;
    for (const Item& item : menu.items) {
        if (item.id != id) continue;
        menu.open = false;
        return win::PostMessage(menu.owner, win::WM_COMMAND, id, 0);
    }
    return false;
}

}  // namespace DuiLib
