/*
 * Shows files in the desktop file manager. Paths become absolute file URIs and are sent in one
 * gdbus call to FileManager1.ShowItems; if that fails, xdg-open opens the first path's folder. The
 * AndWait forms run on the calling thread and report the route taken, while the plain forms move
 * the paths into a detached thread.
 */
#include "platform/win/ShowInFolder.h"

#include <unistd.h>

#include <thread>

#include "platform/base/Utf8.h"
#include "platform/win/LaunchProcess.h"

namespace {

// Backslashes become slashes first, so "a\b.txt" with /home/u as current folder gives
// "/home/u/a/b.txt"; if getcwd fails the relative text is returned unchanged.
std::string AbsolutePath(const std::wstring& path) {
    std::string text = platform::WideToUtf8(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (!text.empty() && text[0] == '/') return text;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return text;
    return std::string(cwd) + "/" + text;
}

// Trailing slashes go before the last one is sought: "/a/b/" gives "/a", while "/a" and a bare
// name both give "/".
std::string FolderOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : trimmed.substr(0, slash);
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string MakeFileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (IsUnreserved(c)) {
            uri += static_cast<char>(c);
            continue;
        }
        uri += '%';
        // Every other byte becomes %XX from its high and low nibbles, so a space (0x20) gives
        // "%20".
        uri += kHex[c >> 4];
        uri += kHex[c & 0x0F];
    }
    return uri;
}

ShowInFolderResult ShowInFolderAndWait(const std::wstring& path) {
    return ShowItemsInFolderAndWait({path});
}

ShowInFolderResult ShowItemsInFolderAndWait(const std::vector<std::wstring>& paths) {
    if (paths.empty()) return ShowInFolderResult::kFailed;
    // The URIs hold no quote or backslash, so this GVariant text is exactly
    // one array of strings.
    std::string items = "[";
    for (const std::wstring& path : paths) {
        if (items.size() > 1) items += ", ";
        items += "'" + MakeFileUri(AbsolutePath(path)) + "'";
    }
    items += "]";
    // The last, empty argument fills ShowItems' startup-id parameter; the exit status tells
    // whether the call went through.
    const int status = RunProcess({"gdbus", "call", "--session", "--timeout", "5", "--dest",
                                   "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
                                   "--method", "org.freedesktop.FileManager1.ShowItems", items, ""});
    if (status == 0) return ShowInFolderResult::kFileManager;
    if (RunProcess({"xdg-open", FolderOf(AbsolutePath(paths.front()))}) == 0) return ShowInFolderResult::kOpenedFolder;
    return ShowInFolderResult::kFailed;
}

void ShowInFolder(std::wstring path) { ShowItemsInFolder({std::move(path)}); }

void ShowItemsInFolder(std::vector<std::wstring> paths) {
    // The paths are moved into the lambda, so the detached thread owns them after the caller
    // returns.
    std::thread([paths = std::move(paths)] { ShowItemsInFolderAndWait(paths); }).detach();
}
