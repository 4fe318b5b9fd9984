#include "core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using win::UniqueFd;

constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kTemporarySuffixLength = sizeof(kTemporarySuffix) - 1;
constexpr char kUniquePart[] = "XXXXXX";  // what mkostemp fills in
constexpr size_t kUniquePartLength = sizeof(kUniquePart) - 1;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());  // best effort: the rename itself is done
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// "<target name>.tmp" and the six letters or digits that mkostemp chose.
bool IsTemporaryOf(const std::string& name, const std::string& targetName) {
    const size_t prefix = targetName.size() + kTemporarySuffixLength;
    if (name.size() != prefix + kUniquePartLength) return false;
    if (name.compare(0, targetName.size(), targetName) != 0) return false;
    if (name.compare(targetName.size(), kTemporarySuffixLength, kTemporarySuffix) != 0) return false;
    for (size_t at = prefix; at < name.size(); ++at) {
        if (std::isalnum(static_cast<unsigned char>(name[at])) == 0) return false;
    }
    return true;
}

std::vector<std::string> TemporariesOf(int folderFd, const std::string& targetName) {
    std::vector<std::string> names;
    const int listFd = ::dup(folderFd);
    if (listFd < 0) return names;
    UniqueDir dir(::fdopendir(listFd));
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsTemporaryOf(entry->d_name, targetName)) names.emplace_back(entry->d_name);
    }
    return names;
}

bool IsStale(int folderFd, const std::string& name) {
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if (std::time(nullptr) - info.st_mtime < AtomicFile::kStaleAfterSeconds) return false;
    // A writer holds its lock until the rename; one we can take is nobody's.
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return true;
    // A file system without locks leaves only the age to go by.
    return errno != EWOULDBLOCK && errno != EINTR;
}

void RemoveStaleTemporaries(const std::string& target) {
    UniqueFd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return;
    for (const std::string& name : TemporariesOf(folder.get(), NameOf(target))) {
        if (IsStale(folder.get(), name)) ::unlinkat(folder.get(), name.c_str(), 0);
    }
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target, FileMode mode) : target_(target) {
    RemoveStaleTemporaries(target_);
    path_ = target_ + kTemporarySuffix + kUniquePart;
    fd_.Reset(::mkostemp(path_.data(), O_CLOEXEC));
    if (!fd_) {
        path_.clear();
        return;
    }
    // Nobody else knows the file yet, so the lock is always ours; a file
    // system without locks is left to the age check.
    (void)::flock(fd_.get(), LOCK_EX | LOCK_NB);
    ok_ = ::fchmod(fd_.get(), mode == FileMode::kOwnerOnly ? 0600 : 0644) == 0;
}

AtomicFile::~AtomicFile() {
    if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
    fd_.Close();
}

bool AtomicFile::Write(const char* data, size_t size) {
    return ok_ = ok() && WriteAll(fd_.get(), data, size);
}

bool AtomicFile::Commit() {
    if (!ok() || ::fsync(fd_.get()) != 0) return false;
    // Renamed while still open and locked, so that no clean-up can take it
    // for a left-over between the last write and the rename.
    if (::rename(path_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    fd_.Close();  // the bytes are on the disk already
    SyncFolder(FolderOf(target_));
    return true;
}
