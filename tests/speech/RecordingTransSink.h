#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "speech/ITransSink.h"
#include "tests/support/Patience.h"

namespace speechtest {

// One OnTransResult call as a link made it.
struct Result {
    std::wstring rText;
    std::wstring tText;
    bool isLast;
    uint32_t lineId;
    uint32_t lineIndex;
};

// Keeps what a speech link reports, from whichever thread it reports on, and
// lets a test wait for it.
class RecordingTransSink : public ITransSink {
public:
    void OnTransResult(const std::wstring& rText, std::wstring tText, bool isLast, uint32_t lineId,
                       uint32_t lineIndex) override {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back({rText, std::move(tText), isLast, lineId, lineIndex});
        changed_.notify_all();
    }
    void OnLinkClosed() override { Count(closed_); }
    void OnLinkOpened() override { Count(opened_); }

    // Each waits up to test::kPatience; false when the count was not reached.
    bool WaitOpened(int count) { return WaitFor([&] { return opened_ >= count; }); }
    bool WaitClosed(int count) { return WaitFor([&] { return closed_ >= count; }); }
    bool WaitResults(size_t count) { return WaitFor([&] { return results_.size() >= count; }); }

    int opened() {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_;
    }
    int closed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }
    std::vector<Result> results() {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }
    // Forgets everything reported so far.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.clear();
        opened_ = 0;
        closed_ = 0;
    }

private:
    void Count(int& counter) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counter;
        changed_.notify_all();
    }
    template <typename Predicate>
    bool WaitFor(Predicate predicate) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, test::kPatience, predicate);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> results_;
    int opened_ = 0;
    int closed_ = 0;
};

}  // namespace speechtest
