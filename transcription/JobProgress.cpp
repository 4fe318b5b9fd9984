#include "transcription/JobProgress.h"

#include "platform/win/Window.h"

JobProgress::JobProgress(win::HWND window, win::UINT message) : window_(window), message_(message) {}

void JobProgress::Post(int percent) const {
    if (!finished_) {
        win::PostMessage(window_, message_, 1, percent);
    }
}

void JobProgress::Fail() {
    if (!finished_.exchange(true)) {
        win::PostMessage(window_, message_, 0, 0);
    }
}

bool JobProgress::Complete(const std::function<void()>& beforePost) {
    if (finished_.exchange(true)) {
        return false;
    }
    if (beforePost) {
        beforePost();
    }
    win::PostMessage(window_, message_, 1, 100);
    return true;
}
