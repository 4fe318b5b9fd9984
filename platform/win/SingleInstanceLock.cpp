/*
 * Takes the single-instance lock by opening the named file in the runtime folder and trying a
 * non-blocking exclusive flock on it; the descriptor stays open only while the lock is held.
 */
#include "platform/win/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/win/RuntimeFolder.h"

namespace win {

SingleInstanceLock::SingleInstanceLock(const std::string& name, const std::string& folder) {
    const std::string base = folder.empty() ? GetRuntimeFolder() : folder;
    if (base.empty() || name.empty() || name.find('/') != std::string::npos) {
        return;
    }
    const std::string path = base.back() == '/' ? base + name : base + "/" + name;
    // O_NOFOLLOW makes the open fail when the lock path is a symbolic link.
    fd_.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) {
        return;
    }
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        state_ = State::kHeld;
        return;
    }
    // EWOULDBLOCK means another process holds the lock; any other error is kFailed, and the
    // descriptor is closed in both cases.
    state_ = errno == EWOULDBLOCK ? State::kHeldElsewhere : State::kFailed;
    fd_.Reset();
}

}  // namespace win
