#pragma once

#include <cstddef>
#include <memory>
#include <string>

class AtomicFile;

// Where the body of one transfer goes, and how much of it may come: kept in
// memory, or streamed to a file that takes the place of its target only when
// the caller keeps it. Bytes are counted as libcurl hands them over, that is
// after it has unpacked them, so a small packed reply cannot swell past the
// limit either; the first byte past it ends the transfer as a failed one.
class ResponseBody {
public:
    // The most a web-API reply may hold; far more than any real one.
    static constexpr size_t kMaxReplyBytes = size_t{4} << 20;

    // Kept in memory.
    explicit ResponseBody(size_t limit = kMaxReplyBytes);
    // Streamed to a temporary file beside path (UTF-8), which KeepFile turns
    // into path; dropped with the body otherwise.
    ResponseBody(size_t limit, const std::string& path);
    ~ResponseBody();
    ResponseBody(const ResponseBody&) = delete;
    ResponseBody& operator=(const ResponseBody&) = delete;

    // False past the limit or when the file cannot be written; the bytes that
    // would pass the limit are not kept.
    bool Append(const char* data, size_t size);
    // CURLOPT_WRITEFUNCTION, with CURLOPT_WRITEDATA the ResponseBody.
    static size_t CurlWrite(char* data, size_t size, size_t count, void* body);

    size_t limit() const { return limit_; }
    bool overLimit() const { return overLimit_; }
    // What was kept in memory, handed over; empty for a streamed body.
    std::string TakeText();
    // Makes the streamed bytes the content of the file; false for a body kept
    // in memory, or when the bytes could not be written.
    bool KeepFile();

private:
    size_t limit_;
    size_t received_ = 0;
    bool overLimit_ = false;
    std::string text_;
    std::unique_ptr<AtomicFile> file_;
};
