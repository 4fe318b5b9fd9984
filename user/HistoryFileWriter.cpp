/*
 * A single thread, started by the first Write, drains a queue of path and render jobs under one
 * mutex. Write adds a job, or replaces the render of one waiting for the same path, then wakes the
 * thread. Run takes jobs in order and renders and writes each with the lock released. Flush waits
 * on done_ until the queue is empty and nothing is being written.
 */
#include "user/HistoryFileWriter.h"

#include <algorithm>
#include <exception>

#include "core/FileUtil.h"
#include "core/Logger.h"

HistoryFileWriter::~HistoryFileWriter() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // ending_ is set under the lock so Run's wait cannot miss it. Run leaves only once the
        // queue is empty, so the join waits for queued writes.
        ending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void HistoryFileWriter::Write(const std::wstring& path, Render render) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto waiting = std::find_if(queue_.begin(), queue_.end(), [&path](const Job& job) { return job.path == path; });
        if (waiting != queue_.end()) {
            waiting->render = std::move(render);
        } else {
            queue_.push_back(Job{path, std::move(render)});
        }
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void HistoryFileWriter::Flush() {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return queue_.empty() && !writing_; });
}

void HistoryFileWriter::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return ending_ || !queue_.empty(); });
        if (queue_.empty()) return;  // ending, with nothing left to write
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // writing_ covers the gap where the queue is already empty but the popped job is still
        // being written, so Flush cannot return early.
        writing_ = true;
        hold.unlock();
        WriteNow(job);
        hold.lock();
        writing_ = false;
        if (queue_.empty()) done_.notify_all();
    }
}

void HistoryFileWriter::WriteNow(const Job& job) {
    try {
        if (!WriteFileAtomic(job.path, job.render())) LOG_ERROR(L"save history %s failed", job.path.c_str());
    } catch (const std::exception& error) {
        LOG_ERROR(L"save history %s failed: %hs", job.path.c_str(), error.what());
    }
}
