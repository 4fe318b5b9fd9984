#pragma once

#include <cstddef>
#include <string>

#include "core/FileUtil.h"
#include "platform/win/UniqueFd.h"

// A file replaced all at once: the bytes go to a temporary file beside the
// target, named "<target>.tmpXXXXXX", and Commit flushes it to the disk and
// renames it over the target. Destroyed without a commit, the temporary file
// goes with it.
//
// A process killed while it writes leaves its temporary file behind. Each new
// AtomicFile removes those of its own target that are stale: ours by name and
// owner, untouched for a while and not locked, since a writer holds a lock on
// its temporary file from birth to rename, whichever thread or process it is.
class AtomicFile {
public:
    // target is a UTF-8 path; the temporary file is made at once (ok() tells).
    AtomicFile(const std::string& target, FileMode mode);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return ok_ && fd_; }
    // Appends; false (and every later call false) after a failed write.
    bool Write(const char* data, size_t size);
    // Makes the written bytes the target's content; false, with the target
    // untouched, when they could not be flushed or renamed.
    bool Commit();

    const std::string& temporaryPath() const { return path_; }

    // Temporary files untouched for this long may be removed when no writer
    // holds them.
    static constexpr long kStaleAfterSeconds = 60;

private:
    std::string target_;
    std::string path_;
    win::UniqueFd fd_;
    bool ok_ = false;
    bool committed_ = false;
};
