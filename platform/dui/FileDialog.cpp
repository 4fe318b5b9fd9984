#include "platform/dui/FileDialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cwctype>

#include "platform/dui/CGtkWindowHost.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/dui/UIAttribute.h"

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
    bool chosen = false;
    if (DuiLib::CWindowWnd::IsDisplayMode()) {
        chosen = RunOnDisplay(path);
    } else if (Answer()) {
        chosen = Answer()(*this, path);
    }
    if (!chosen || path.empty()) return false;
    file_ = path;
    return true;
}

bool FileDialog::RunOnDisplay(std::wstring& path) const {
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
    const bool accepted = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT;
    if (accepted) {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        if (chosen != nullptr) path = DuiLib::Utf8ToWide(chosen);
        g_free(chosen);
    }
    g_object_unref(chooser);
    return accepted && !path.empty();
}
