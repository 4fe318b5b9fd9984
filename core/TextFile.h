#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "core/FileUtil.h"

// A UTF-8 text file in the form the job files "0.srt" and "0.txt" keep on disk:
// a byte-order mark at the start and CR LF line breaks. Callers write and read
// wide text with LF line breaks; the file does the conversions both ways.
class TextFile {
public:
    enum class Mode {
        kAppend,    // created when missing, written at its end
        kTruncate,  // emptied first
    };

    TextFile() = default;
    ~TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Closes a file already open first. A new or emptied file receives the
    // byte-order mark at once; a file with content keeps what it has. False
    // when the file cannot be opened.
    bool Open(const std::wstring& path, Mode mode);
    bool IsOpen() const { return file_ != nullptr; }
    // Writes text as UTF-8, every LF as CR LF, and hands it to the system at
    // once, so that a reader sees every whole line written so far. False when
    // the file is not open or the write fails.
    bool Write(const std::wstring& text);
    void Close();

    // The whole file as wide text: a leading byte-order mark skipped and
    // every CR LF read as LF. False, text emptied, when it cannot be read.
    static bool ReadAll(const std::wstring& path, std::wstring& text);
    // How many of the first bytes are a UTF-8 byte-order mark: 3 or 0.
    static size_t ByteOrderMarkSize(const char* bytes, size_t size);

private:
    UniqueFile file_;
};
