#include "platform/win/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/Utf8.h"
#include "platform/win/UserFolders.h"

namespace win {
namespace {

// Owned by us, a real folder (not a link to one), and closed to others, so
// nobody else can plant a lock file or a socket in it.
bool IsPrivateFolder(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

bool MakePrivateFolder(const std::string& folder) {
    const std::string path = WithoutSlash(folder);
    if (path.empty()) {
        return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return IsPrivateFolder(path);
}

std::string GetRuntimeFolder(std::string* refused) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (runtime && runtime[0] == '/' && IsPrivateFolder(WithoutSlash(runtime))) {
        base = WithoutSlash(runtime);
    } else {
        base = platform::WideToUtf8(GetTempFolder()) + "parlando-" + std::to_string(::getuid());
    }
    std::string folder = base + "/Orvanta Subtivox";
    for (const std::string& step : {base, folder}) {
        if (MakePrivateFolder(step)) continue;
        if (refused != nullptr) *refused = step;
        return {};
    }
    return folder + "/";
}

}  // namespace win
