/*
 * Keeps text files with a byte-order mark and CR LF line breaks. Open appends to or empties the
 * file and writes the three-byte mark only when the file is empty. Write converts to UTF-8, puts
 * CR before each LF and flushes. ReadAll skips the mark and turns CR LF back into LF.
 */
#include "core/TextFile.h"

#include <cstring>

#include "core/FileUtil.h"
#include "core/StringUtil.h"

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const size_t kByteOrderMarkSize = 3;

std::string WithCrLf(const std::string& text) {
    std::string out;
    // Reserves room for one added CR per 16 bytes. Each LF gets a CR in front, so text already
    // holding "\r\n" becomes "\r\r\n".
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string WithoutCrLf(const std::string& bytes, size_t from) {
    std::string out;
    out.reserve(bytes.size() - from);
    for (size_t i = from; i < bytes.size(); ++i) {
        // Only a CR directly before an LF is dropped, so a lone CR stays. For example, "a\r\nb\r"
        // reads as "a\nb\r".
        const bool crBeforeLf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if (!crBeforeLf) out += bytes[i];
    }
    return out;
}

}  // namespace

bool TextFile::Open(const std::wstring& path, Mode mode) {
    Close();
    const std::string narrow = WideToUtf8(path);
    file_.reset(std::fopen(narrow.c_str(), mode == Mode::kAppend ? "ab" : "wb"));
    if (!file_) return false;
    // In append mode the position is only known to be the end after a seek.
    if (std::fseek(file_.get(), 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    // Position 0 after the seek to the end means the file is new or emptied, so only such a file
    // gets the mark.
    if (std::ftell(file_.get()) == 0) {
        std::fwrite(kByteOrderMark, 1, kByteOrderMarkSize, file_.get());
        std::fflush(file_.get());
    }
    return true;
}

bool TextFile::Write(const std::wstring& text) {
    if (!file_) return false;
    const std::string bytes = WithCrLf(WideToUtf8(text));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
    // Flushes even after a short write, and fails when either step failed.
    return std::fflush(file_.get()) == 0 && written;
}

void TextFile::Close() {
    file_.reset();
}

bool TextFile::ReadAll(const std::wstring& path, std::wstring& text) {
    text.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    text = Utf8ToWide(WithoutCrLf(bytes, ByteOrderMarkSize(bytes.data(), bytes.size())));
    return true;
}

size_t TextFile::ByteOrderMarkSize(const char* bytes, size_t size) {
    const bool marked = size >= kByteOrderMarkSize && std::memcmp(bytes, kByteOrderMark, kByteOrderMarkSize) == 0;
    return marked ? kByteOrderMarkSize : 0;
}
