/*
 * Orders a file job's progress reports and its one final report through one mutex and the
 * finished_ flag, so no call after Fail or Complete posts anything.
 */
#include "transcription/JobProgress.h"

#include "platform/win/Window.h"

JobProgress::JobProgress(win::HWND window, win::UINT message) : window_(window), message_(message) {}

void JobProgress::Post(int percent) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The post happens while the lock is held, so it cannot come after a final report posted by
    // Fail or Complete.
    if (!finished_) {
        win::PostMessage(window_, message_, 1, percent);
    }
}

void JobProgress::Fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) {
        return;
    }
    finished_ = true;
    win::PostMessage(window_, message_, 0, 0);
}

bool JobProgress::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

bool JobProgress::Complete(const std::function<void()>& beforePost) {
    {
        // Every percentage posted before this point is already queued ahead
        // of the final report; none can follow it.
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) {
            return false;
        }
        finished_ = true;
    }
    // beforePost runs without the lock, so it can call Post or Finished without a deadlock; any
    // Post it makes sends nothing.
    if (beforePost) {
        beforePost();
    }
    win::PostMessage(window_, message_, 1, 100);
    return true;
}
