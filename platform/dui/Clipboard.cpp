#include "platform/dui/Clipboard.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "platform/base/Utf8.h"
#include "platform/dui/CPaintManagerUI.h"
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

// A request the desktop's clipboard has not answered yet. GTK holds it until
// it calls back, which it always does, with no text when the owner refused,
// went away or never answered.
struct PendingRequest {
    win::WeakGuard guard;
    std::function<void(const CDuiString&)> take;
};

void Answer(const PendingRequest& request, const CDuiString& text) {
    if (text.empty() || !request.guard.alive()) return;
    request.take(text);
}

void OnDesktopText(GtkClipboard*, const gchar* text, gpointer data) {
    const std::unique_ptr<PendingRequest> request(static_cast<PendingRequest*>(data));
    // GTK has checked the owner's UTF-8: text it could not read comes as none.
    if (text == nullptr) return;
    Answer(*request, platform::Utf8ToWide(text));
}

}  // namespace

CDuiString GetClipboardText() { return DesktopClipboard() == nullptr ? PrivateClipboard() : CDuiString(); }

void SetClipboardText(const CDuiString& text) {
    GtkClipboard* clipboard = DesktopClipboard();
    if (clipboard == nullptr) {
        PrivateClipboard() = text;
        return;
    }
    const std::string utf8 = platform::WideToUtf8(text);
    gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
}

void RequestClipboardText(const win::WeakGuard& guard, std::function<void(const CDuiString&)> take) {
    auto request = std::make_unique<PendingRequest>(PendingRequest{guard, std::move(take)});
    GtkClipboard* clipboard = DesktopClipboard();
    if (clipboard == nullptr) return Answer(*request, PrivateClipboard());
    gtk_clipboard_request_text(clipboard, OnDesktopText, request.release());
}

bool CanTakePaste(const CControlUI& box, bool readOnly) {
    // Text the user cannot see arrive would show only when the box is shown
    // again, as if typed there unseen. A box inside a hidden page or form is
    // not visible either: containers pass their hiding down.
    if (readOnly || !box.IsEnabled() || !box.IsVisible() || box.GetManager() == nullptr) return false;
    // A headless tree may have no window; one that has must still be open.
    const win::HWND window = box.GetManager()->GetPaintWindow();
    return !window || CWindowWnd::FromHandle(window) != nullptr;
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
