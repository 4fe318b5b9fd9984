#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// File and folder helpers. Paths are wide strings, UTF-8 on disk, "/" the
// separator; a "\" that a caller still writes is taken as "/" by
// CreateDirectories and MakeUniqueFileName. Each helper reports failure only
// through its result; none logs.

// Creates every folder named before a "/" of the path, so a path must end
// with "/" for its last folder to be made (text after the last "/" is taken
// as a file name). 1 when every such folder exists afterwards, 0 for a null or
// empty path or when one is missing (for example because it is a file).
int CreateDirectories(const wchar_t* path);

// A C stream that closes itself with its owner.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// CreateDirectories for a folder path (ending with "/" or not), then the last
// folder made owner-only (0700), also when it existed before. False when it
// is missing afterwards or cannot be made owner-only.
bool CreatePrivateFolder(const std::wstring& folder);

// Deletes the folder with everything in it. Symbolic links inside are removed
// as links, never followed, so nothing outside the folder is touched; a
// folder that is itself a link is not listed. 0 when the folder cannot be
// listed, else 1 (failures inside are ignored).
int DeleteDirectory(const wchar_t* folder);

// A path that does not exist yet: folder + base + n (+ "." + extension) for
// the first free n from 2 to 9999, where base and extension come from the
// last component of name. The folder is the current directory when it is
// empty or not a folder. Empty when every number is taken.
std::wstring MakeUniqueFileName(const std::wstring& folder, const std::wstring& name);
// MakeUniqueFileName in the user's temporary folder.
std::wstring MakeUniqueTempFileName(const wchar_t* name);

// True and the size in bytes, or false and 0.
bool GetFileSize64(const std::wstring& path, int64_t& size);
bool FileExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
// One component of a path, to be put after a folder of ours: not empty, not
// "." or "..", and without "/", "\\" or NUL. A name read from a stored file
// or a reply must pass before it is joined to a folder, so that it cannot
// lead out of that folder.
bool IsSingleName(const std::wstring& name);
// folder (ending with "/") followed by name; empty when the folder is not
// known (empty) or name is not IsSingleName, so that nothing is looked for
// relative to wherever the program runs or outside the folder.
std::wstring PathInFolder(const std::wstring& folder, const std::wstring& name);

// The whole file; false (bytes emptied) when it cannot be read.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
// At most maxBytes of a regular file that path names itself, not through a
// link, opened without waiting on a FIFO. False when it cannot be opened, or
// (errno EINVAL) is no regular file. What lies past maxBytes stays unread;
// a read error ends the read with what came before it.
bool ReadRegularFile(const std::wstring& path, std::string& bytes, size_t maxBytes);

enum class FileMode {
    kShared,     // 0644: readable by others, like any document
    kOwnerOnly,  // 0600: credentials and other secrets
};

// Replaces the file's content all at once: the bytes go to a temporary file in
// the same folder, are flushed to the disk, and the temporary file is renamed
// over the old one. A crash or a full disk leaves either the old or the new
// content, never a cut one. False, with the old file untouched, on failure.
// Temporary files that a killed write of the same path left behind are
// removed on the way (AtomicFile).
bool WriteFileAtomic(const std::wstring& path, const std::string& bytes, FileMode mode = FileMode::kShared);

// Moves a file, replacing the destination. Across file systems the bytes are
// copied to the destination's folder and flushed before the source goes. False,
// with the source kept, when any step fails.
bool MoveTo(const std::wstring& from, const std::wstring& to);
