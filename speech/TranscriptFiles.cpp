/*
 * Writes each sentence as a SubRip block and a text line while keeping a running total of bytes on
 * disk, so Add can refuse a sentence before either file would pass a limit. Open sets the total
 * from the sizes of the freshly truncated files. Add works out a sentence's size before anything
 * is written. Close resets the count, so the next Open numbers blocks from 1 again.
 */
#include "speech/TranscriptFiles.h"

#include <algorithm>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "speech/SrtBlock.h"

namespace {

// What text takes in a transcript file: UTF-8, each line feed written as
// CR LF.
uint64_t BytesOnDisk(const std::wstring& text) {
    const std::string bytes = WideToUtf8(text);
    // Each LF adds one byte for the CR written before it, so "a\n" counts as 3 bytes.
    return bytes.size() + static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

uint64_t FileSize(const std::wstring& path) {
    int64_t size = 0;
    // A failed size query, or a size that is not positive, counts as 0 bytes.
    return GetFileSize64(path, size) && size > 0 ? static_cast<uint64_t>(size) : 0;
}

}  // namespace

TranscriptFiles::TranscriptFiles(TranscriptLimits limits) : limits_(limits) {}

bool TranscriptFiles::Open(const std::wstring& srtPath, const std::wstring& txtPath) {
    Close();
    srtPath_ = srtPath;
    txtPath_ = txtPath;
    // The txt file is opened first, then the srt file; a failure closes whichever one did open.
    for (auto file : {std::make_pair(&txtFile_, &txtPath_), std::make_pair(&srtFile_, &srtPath_)}) {
        if (!file.first->Open(*file.second, TextFile::Mode::kTruncate)) {
            LOG_ERROR(L"can't create file %s", file.second->c_str());
            Close();
            return false;
        }
    }
    // The byte-order marks the files start with count as well.
    bytes_ = FileSize(srtPath_) + FileSize(txtPath_);
    return true;
}

TranscriptFiles::Outcome TranscriptFiles::Add(int32_t startTime, int32_t endTime, const std::wstring& text) {
    const std::wstring line = SrtTextLine(text);
    const std::wstring block = FormatSrtBlock(static_cast<int32_t>(lines_ + 1), startTime, endTime, line);
    const std::wstring txtLine = line + L"\n";
    const uint64_t bytes = BytesOnDisk(block) + BytesOnDisk(txtLine);
    if (lines_ >= limits_.maxLines || !HasRoomFor(bytes)) {
        LOG_ERROR(L"%s: a transcript of more than %d lines or %lld bytes is refused", srtPath_.c_str(),
                  static_cast<int>(limits_.maxLines), static_cast<long long>(limits_.maxBytes));
        return Outcome::kRefused;
    }
    // The sentence is counted before it is written, so a failed write still uses up its number and
    // its bytes, and the next block numbers on from it.
    ++lines_;
    bytes_ += bytes;
    const bool srtWritten = srtFile_.Write(block);
    if (!srtWritten) LOG_ERROR(L"can't write file %s", srtPath_.c_str());
    const bool txtWritten = txtFile_.Write(txtLine);
    if (!txtWritten) LOG_ERROR(L"can't write file %s", txtPath_.c_str());
    return srtWritten && txtWritten ? Outcome::kWritten : Outcome::kWriteFailed;
}

bool TranscriptFiles::HasRoomFor(uint64_t bytes) const {
    // The min keeps the unsigned subtraction from wrapping once bytes_ has reached maxBytes; then
    // no room is left. With maxBytes 100 and bytes_ 90, a sentence of up to 10 bytes fits.
    return bytes <= limits_.maxBytes - std::min(bytes_, limits_.maxBytes);
}

void TranscriptFiles::Close() {
    txtFile_.Close();
    srtFile_.Close();
    lines_ = 0;
    bytes_ = 0;
}
