#pragma once

#include <cstdio>
#include <memory>
#include <string>

// The live record file of one live-translation session: UTF-8 with a
// byte-order mark at the start of a new file, opened for appending so that
// a second session started within the same second adds to the first one's
// file. Each pair is the recognised text, a line break, the translated text
// and two line breaks, every line break written as the bytes 0D 0D 0A (what a
// text-mode stream makes of CR LF), which the record viewer reads back.
// A file this session created and never wrote a pair to is removed when it
// is closed: no history record would ever list it.
class LiveRecordFile {
public:
    LiveRecordFile() = default;
    ~LiveRecordFile() { Close(); }
    LiveRecordFile(const LiveRecordFile&) = delete;
    LiveRecordFile& operator=(const LiveRecordFile&) = delete;

    // Opens (or creates) the file for appending; false with errno set when
    // it cannot be opened.
    bool Open(const std::wstring& path);
    bool IsOpen() const { return file_ != nullptr; }
    // False when the bytes could not all be written.
    bool WritePair(const std::wstring& recognised, const std::wstring& translated);
    void Close();

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string path_;
    // This opening made the file, and nothing has been written to it since.
    bool empty_ = false;
};
