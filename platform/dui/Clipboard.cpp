#include "platform/dui/Clipboard.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/base/Utf8.h"
#include "platform/dui/CWindowWnd.h"

namespace DuiLib {

namespace {

CDuiString& PrivateClipboard() {
    static CDuiString text;
    return text;
}

GtkClipboard* DesktopClipboard() {
    return CWindowWnd::IsDisplayMode() ? gtk_clipboard_get(GDK_SELECTION_CLIPBOARD) : nullptr;
}

}  // namespace

CDuiString GetClipboardText() {
    GtkClipboard* clipboard = DesktopClipboard();
    if (clipboard == nullptr) return PrivateClipboard();
    const std::unique_ptr<gchar, decltype(&g_free)> text(gtk_clipboard_wait_for_text(clipboard), g_free);
    return text ? platform::Utf8ToWide(text.get()) : CDuiString();
}

void SetClipboardText(const CDuiString& text) {
    GtkClipboard* clipboard = DesktopClipboard();
    if (clipboard == nullptr) {
        PrivateClipboard() = text;
        return;
    }
    const std::string utf8 = platform::WideToUtf8(text);
    gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
}

CDuiString PastedText(const CDuiString& text, bool multiLine) {
    CDuiString pasted;
    pasted.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\r' || ch == L'\n') {
            if (!multiLine) break;
            if (ch == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            pasted += L'\n';
        } else if (ch == L'\t' && multiLine) {
            pasted += L' ';
        } else if (ch >= 0x20 && ch != 0x7F) {
            pasted += ch;
        }
    }
    return pasted;
}

}  // namespace DuiLib
