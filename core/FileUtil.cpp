/*
 * These are the POSIX bodies of the file helpers. Wide paths are turned into UTF-8 before each
 * system call, backslashes become slashes where folders are built or names are split, and reads
 * retry after EINTR. Folder deletion walks by descriptor with openat and unlinkat and does not
 * follow links. Whole-file writes and cross-device moves go through AtomicFile, and its Commit
 * publishes the result.
 */
#include "core/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/AtomicFile.h"
#include "core/StringUtil.h"
#include "platform/win/UniqueFd.h"
#include "platform/win/UserFolders.h"

namespace {

using win::UniqueFd;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

std::string Narrow(const std::wstring& path) {
    return WideToUtf8(path);
}

std::string ForwardSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool StatIsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CopyInto(int source, AtomicFile& destination) {
    // Copies in 64 KiB pieces until a zero-byte read marks the end of the source.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!destination.Write(buffer.data(), static_cast<size_t>(n))) return false;
    }
}

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties the folder open at fd, working relative to it so that a link
// swapped in mid-way cannot redirect the deletion elsewhere.
void DeleteContents(int folderFd) {
    // fdopendir takes over the descriptor it gets, and closing the stream closes it. Listing
    // therefore uses a duplicate, and folderFd stays open for the fstatat and unlinkat calls
    // below.
    const int listFd = ::dup(folderFd);
    if (listFd < 0) return;
    UniqueDir dir(::fdopendir(listFd));
    if (!dir) {
        ::close(listFd);
        return;
    }
    // Names are gathered before anything is removed, because readdir's results are unspecified for
    // entries removed during the walk.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsDotEntry(entry->d_name)) names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW reports a link as a link, so it is unlinked as a file below and
        // never entered.
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(folderFd, name.c_str(), 0);
            continue;
        }
        // O_NOFOLLOW makes this open fail if the name became a link after the fstatat; the removal
        // below then simply fails and is ignored.
        UniqueFd child(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child) DeleteContents(child.get());
        ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

int CreateDirectories(const wchar_t* path) {
    if (!path || !*path) return 0;
    const std::string copy = ForwardSlashes(Narrow(path));
    bool all = true;
    // The search starts at index 1 so a leading "/" gives no empty folder name. For "a/b/c.txt"
    // the loop makes "a" and "a/b" and leaves "c.txt" alone.
    for (size_t slash = copy.find('/', 1); slash != std::string::npos; slash = copy.find('/', slash + 1)) {
        const std::string folder = copy.substr(0, slash);
        if (folder.back() == '/') continue;  // a doubled separator names no new folder
        ::mkdir(folder.c_str(), 0777);        // an existing folder is fine
        all = all && StatIsDirectory(folder);
    }
    return all ? 1 : 0;
}

bool CreatePrivateFolder(const std::wstring& folder) {
    std::string path = ForwardSlashes(Narrow(folder));
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return false;
    CreateDirectories(Utf8ToWide(path).c_str());  // the folders above it
    // Made owner-only from the start, so it is never open to others even for
    // a moment; an older one is closed to them here too.
    ::mkdir(path.c_str(), 0700);
    return StatIsDirectory(path) && ::chmod(path.c_str(), 0700) == 0;
}

int DeleteDirectory(const wchar_t* folder) {
    if (!folder || !*folder) return 0;
    std::string path = Narrow(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return 0;
    DeleteContents(fd.get());
    // Closed before rmdir, whose result goes unchecked, so 1 only means the folder could be
    // opened.
    fd.Close();
    ::rmdir(path.c_str());
    return 1;
}

std::wstring MakeUniqueFileName(const std::wstring& folder, const std::wstring& name) {
    std::string base = Narrow(folder);
    if (base.empty() || !StatIsDirectory(base)) {
        char cwd[4096];
        base = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    if (base.back() != '/') base += '/';

    // Only the last component counts. For "x/report.tar.gz" the base is "report.tar" and the
    // extension is "gz", so the candidates run report.tar2.gz, report.tar3.gz and on.
    std::string file = ForwardSlashes(Narrow(name));
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) file.erase(0, slash + 1);
    std::string extension;
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) {
        extension = file.substr(dot + 1);
        file.erase(dot);
    }
    for (int n = 2; n <= 9999; ++n) {
        std::string candidate = base + file + std::to_string(n);
        if (dot != std::string::npos) candidate += "." + extension;
        struct stat info {};
        // lstat also treats a dangling link as taken, so only a name with no directory entry at
        // check time is returned.
        if (::lstat(candidate.c_str(), &info) != 0) return Utf8ToWide(candidate);
    }
    return {};
}

std::wstring MakeUniqueTempFileName(const wchar_t* name) {
    return MakeUniqueFileName(GetTempFolder(), name ? name : L"");
}

bool GetFileSize64(const std::wstring& path, int64_t& size) {
    size = 0;
    struct stat info {};
    if (::stat(Narrow(path).c_str(), &info) != 0) return false;
    size = static_cast<int64_t>(info.st_size);
    return true;
}

bool FileExists(const std::wstring& path) {
    struct stat info {};
    return ::stat(Narrow(path).c_str(), &info) == 0;
}

bool IsDirectory(const std::wstring& path) {
    return StatIsDirectory(Narrow(path));
}

bool IsSingleName(const std::wstring& name) {
    // The separator set below is built with length 3 so that NUL is one of the characters
    // searched; a plain literal would end there.
    if (name.empty() || name == L"." || name == L"..") return false;
    // The folder helpers take "\" for a separator as well.
    return name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}

std::wstring PathInFolder(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || !IsSingleName(name)) return std::wstring();
    return folder + name;
}

namespace {

// Appends what fd holds until its end or until bytes holds maxBytes; false
// on a read error.
bool ReadUpTo(int fd, std::string& bytes, size_t maxBytes) {
    char buffer[65536];
    while (bytes.size() < maxBytes) {
        // Each read asks for no more than the room left under maxBytes, so bytes never grows past
        // it.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    UniqueFd fd(::open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    if (ReadUpTo(fd.get(), bytes, std::numeric_limits<size_t>::max())) return true;
    bytes.clear();
    return false;
}

bool ReadRegularFile(const std::wstring& path, std::string& bytes, size_t maxBytes) {
    bytes.clear();
    // O_NONBLOCK stops open from waiting on a FIFO with no writer; the fstat check then rejects
    // anything that is not a regular file.
    UniqueFd fd(::open(Narrow(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    bytes.reserve(std::min(static_cast<size_t>(info.st_size), maxBytes));
    (void)ReadUpTo(fd.get(), bytes, maxBytes);
    return true;
}

bool WriteFileAtomic(const std::wstring& path, const std::string& bytes, FileMode mode) {
    AtomicFile file(Narrow(path), mode);
    return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

bool MoveTo(const std::wstring& from, const std::wstring& to) {
    const std::string source = Narrow(from);
    const std::string target = Narrow(to);
    if (::rename(source.c_str(), target.c_str()) == 0) return true;
    // Any failure other than crossing devices (EXDEV) is final; only that case falls back to
    // copying.
    if (errno != EXDEV) return false;

    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // The copy is owner-only when the source has no group or other permission bits, and shared
    // otherwise. A 0600 source gives kOwnerOnly and a 0644 source gives kShared.
    AtomicFile temp(target, (info.st_mode & 077) == 0 ? FileMode::kOwnerOnly : FileMode::kShared);
    if (!CopyInto(in.get(), temp) || !temp.Commit()) return false;
    // The copy is safely on disk; only now may the original go.
    return ::unlink(source.c_str()) == 0;
}
