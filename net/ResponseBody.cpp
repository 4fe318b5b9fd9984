/*
 * Holds one transfer's body in a string or streams it into an AtomicFile; Append enforces the byte
 * limit, and CurlWrite adapts Append to libcurl.
 */
#include "net/ResponseBody.h"

#include "core/AtomicFile.h"

ResponseBody::ResponseBody(size_t limit) : limit_(limit) {}

ResponseBody::ResponseBody(size_t limit, const std::string& path)
    : limit_(limit), file_(std::make_unique<AtomicFile>(path, FileMode::kShared)) {}

ResponseBody::~ResponseBody() = default;

bool ResponseBody::Append(const char* data, size_t size) {
    // The subtraction cannot wrap because received_ never passes limit_. For example, with limit
    // 100, received 90 and size 20, the test 20 > 10 fails, and every later call fails too.
    if (overLimit_ || size > limit_ - received_) {
        overLimit_ = true;
        return false;
    }
    received_ += size;
    if (file_) return file_->Write(data, size);
    text_.append(data, size);
    return true;
}

size_t ResponseBody::CurlWrite(char* data, size_t size, size_t count, void* body) {
    const size_t bytes = size * count;
    // Returning 0 instead of bytes makes libcurl end the transfer as a failed one.
    return static_cast<ResponseBody*>(body)->Append(data, bytes) ? bytes : 0;
}

std::string ResponseBody::TakeText() {
    std::string text;
    text.swap(text_);
    return text;
}

bool ResponseBody::KeepFile() {
    if (!file_ || overLimit_) return false;
    return file_->Commit();
}
