/*
 * Writes a session's pairs to a UTF-8 text file as they arrive. Open appends to the file and puts
 * the byte order mark at the start of a new one. WritePair adds one recognised and translated pair
 * and flushes it. Close deletes the file when nothing but the mark was written.
 */
#include "ui/LiveRecordFile.h"

#include <cerrno>
#include <cstdio>

#include "core/Logger.h"
#include "core/StringUtil.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kLineBreak[] = "\r\r\n";

}  // namespace

bool LiveRecordFile::Open(const std::wstring& path) {
    // An earlier file is finished, and deleted if empty, before another is opened.
    Close();
    path_ = WideToUtf8(path);
    file_.reset(std::fopen(path_.c_str(), "ab"));
    if (!file_) return false;
    // When the end cannot be found the file is still used, but no mark is written and Close will
    // not delete it.
    if (std::fseek(file_.get(), 0, SEEK_END) != 0) return true;
    // A size of 0 means the file is new.
    if (std::ftell(file_.get()) == 0) {
        std::fwrite(kByteOrderMark, 1, 3, file_.get());
        empty_ = true;
    }
    return true;
}

void LiveRecordFile::Close() {
    if (!file_) return;
    file_.reset();
    if (empty_ && std::remove(path_.c_str()) != 0) {
        LOG_ERROR(L"Unable to remove the empty record file.: %d.", errno);
    }
    empty_ = false;
}

bool LiveRecordFile::WritePair(const std::wstring& recognised, const std::wstring& translated) {
    if (!file_) return false;
    // Any pair, even two empty texts, keeps the file from being deleted on Close.
    empty_ = false;
    const std::string bytes =
        WideToUtf8(recognised) + kLineBreak + WideToUtf8(translated) + kLineBreak + kLineBreak;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
    // Flushed at once, so that what a session said survives a crash of the
    // program; one pair per sentence is few writes.
    return std::fflush(file_.get()) == 0 && written;
}
