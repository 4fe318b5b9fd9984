#include "platform/dui/FileDialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <cwctype>

#include "platform/dui/CGtkWindowHost.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/dui/UIAttribute.h"
#include "platform/win/MessageLoop.h"

namespace {

FileDialog::HeadlessAnswer& Answer() {
    static FileDialog::HeadlessAnswer answer;
    return answer;
}

// Windows matches patterns without regard to case: "*.mp3" also takes
// "SONG.MP3". GTK's patterns are exact, so each letter takes both cases.
std::string Caseless(const std::wstring& pattern) {
    std::wstring out;
    for (wchar_t ch : pattern) {
        const wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
        const wchar_t upper = static_cast<wchar_t>(std::towupper(ch));
        if (lower == upper) {
            out += ch;
        } else {
            out += L'[';
            out += lower;
            out += upper;
            out += L']';
        }
    }
    return DuiLib::WideToUtf8(out);
}

// A chooser on screen: what ended it, and the path it was answered with.
struct Shown {
    win::MessageLoop* loop = nullptr;
    bool over = false;
    bool accepted = false;
    std::wstring path;
};

// Runs nested loops of the UI thread until the chooser is answered, its
// owner is asked to close, or the quit message comes. Never a loop of the
// chooser's own: that one would not end on quit, and the owner could be
// freed while it ran under the owner's own handler. hide takes the chooser
// off the screen when it is not answered.
void WaitWhileShown(win::HWND ownerHandle, Shown& shown, const std::function<void()>& hide) {
    DuiLib::CWindowWnd* owner = DuiLib::CWindowWnd::FromHandle(ownerHandle);
    if (owner != nullptr) {
        owner->SetNestedOverlay([&shown, &hide] {
            shown.over = true;
            hide();
            shown.loop->EndNested();
        });
    }
    while (!shown.over) {
        if (!shown.loop->RunNested()) break;
    }
    if (owner != nullptr && DuiLib::CWindowWnd::FromHandle(ownerHandle) == owner) owner->SetNestedOverlay(nullptr);
    if (!shown.over) hide();
}

void OnChooserResponse(GtkNativeDialog* chooser, gint response, gpointer data) {
    auto* shown = static_cast<Shown*>(data);
    if (shown->over) return;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        if (chosen != nullptr) shown->path = DuiLib::Utf8ToWide(chosen);
        g_free(chosen);
        shown->accepted = true;
    }
    shown->over = true;
    shown->loop->EndNested();
}

}  // namespace

FileDialog::FileDialog() : filter_{}, defaultExtension_{} {}

void FileDialog::SetFilter(const wchar_t* filter) {
    std::fill(std::begin(filter_), std::end(filter_), L'\0');
    if (filter == nullptr) return;
    // The list runs to its double NUL; past 259 characters it is cut.
    size_t length = 0;
    while (length < kBufferSize - 1 && !(filter[length] == L'\0' && (length == 0 || filter[length - 1] == L'\0'))) ++length;
    std::copy_n(filter, length, filter_);
}

std::vector<std::pair<std::wstring, std::wstring>> FileDialog::GetFilters() const {
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    size_t at = 0;
    while (at < kBufferSize && filter_[at] != L'\0') {
        const std::wstring description(filter_ + at);
        at += description.size() + 1;
        if (at >= kBufferSize || filter_[at] == L'\0') break;
        const std::wstring patterns(filter_ + at);
        at += patterns.size() + 1;
        pairs.emplace_back(description, patterns);
    }
    return pairs;
}

void FileDialog::SetHeadlessAnswer(HeadlessAnswer answer) { Answer() = std::move(answer); }

bool FileDialog::GetOpenFileName() {
    std::wstring path;
    const bool chosen = DuiLib::CWindowWnd::IsDisplayMode() ? RunOnDisplay(path) : RunHeadless(path);
    if (!chosen || path.empty()) return false;
    // The owner may have been destroyed under the chooser without being
    // asked to close first: then nobody is left to take the file.
    if (owner_ != nullptr && DuiLib::CWindowWnd::FromHandle(owner_) == nullptr) return false;
    file_ = path;
    return true;
}

bool FileDialog::RunHeadless(std::wstring& path) const {
    if (!Answer()) return false;
    const HeadlessReply reply = Answer()(*this, path);
    if (reply != HeadlessReply::kLeftOpen) return reply == HeadlessReply::kChosen;
    Shown shown;
    shown.loop = DuiLib::CWindowWnd::GetMessageLoop();
    if (shown.loop == nullptr) return false;
    // Nothing answers a headless chooser left open: it can only be dismissed.
    WaitWhileShown(owner_, shown, [] {});
    return false;
}

bool FileDialog::RunOnDisplay(std::wstring& path) const {
    Shown shown;
    shown.loop = DuiLib::CWindowWnd::GetMessageLoop();
    if (shown.loop == nullptr) {
        g_warning("the file chooser needs the UI thread's message loop");
        return false;
    }
    GtkWindow* parent = nullptr;
    if (DuiLib::CWindowWnd* owner = DuiLib::CWindowWnd::FromHandle(owner_)) {
        if (auto* host = dynamic_cast<DuiLib::CGtkWindowHost*>(owner->GetHost())) parent = GTK_WINDOW(host->GetWidget());
    }
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    for (const auto& [description, patterns] : GetFilters()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, DuiLib::WideToUtf8(description).c_str());
        size_t start = 0;
        while (start <= patterns.size()) {
            const size_t end = std::min(patterns.find(L';', start), patterns.size());
            if (end > start) gtk_file_filter_add_pattern(filter, Caseless(patterns.substr(start, end - start)).c_str());
            start = end + 1;
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser);
    gtk_native_dialog_set_modal(dialog, TRUE);
    const gulong response = g_signal_connect(dialog, "response", G_CALLBACK(OnChooserResponse), &shown);
    gtk_native_dialog_show(dialog);
    WaitWhileShown(owner_, shown, [dialog] { gtk_native_dialog_hide(dialog); });
    g_signal_handler_disconnect(dialog, response);
    g_object_unref(chooser);
    path = shown.path;
    return shown.accepted && !path.empty();
}
