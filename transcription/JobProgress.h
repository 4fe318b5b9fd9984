#pragma once

#include <functional>
#include <mutex>

#include "platform/win/WindowTypes.h"

// What a file job's task reports to the transcription dialog under its one
// message id: (1, percent) while it runs, then a single final report, (1, 100)
// when it is done or (0, 0) when it failed. Nothing is posted after the final
// report, so the dialog never hears of a job it has already let go. Safe on
// any thread.
class JobProgress {
public:
    JobProgress(win::HWND window, win::UINT message);

    // (1, percent), unless the job has finished.
    void Post(int percent) const;
    // (0, 0), unless the job has finished; it finishes the job.
    void Fail();
    // Finishes the job: runs beforePost, then posts (1, 100). False, with
    // neither done, when the job had finished already.
    bool Complete(const std::function<void()>& beforePost);
    bool Finished() const;

private:
    const win::HWND window_;
    const win::UINT message_;
    // Held while a report is posted, so a percentage posted on one thread
    // can never land after the final report that another thread posts.
    mutable std::mutex mutex_;
    bool finished_ = false;
};
