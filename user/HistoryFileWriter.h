#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// Writes the history files on a thread of its own, so that rendering and
// writing a long history never holds the UI thread. Each file is replaced
// atomically. Writes run one at a time in the order they were asked for, so
// a later write of a file is never overtaken by an earlier one; an earlier
// one still waiting when a later one for the same file comes is dropped, as
// only the newest content counts.
class HistoryFileWriter {
public:
    // Renders the file's whole content; run on the writer's thread.
    using Render = std::function<std::string()>;

    HistoryFileWriter() = default;
    // Writes whatever is still queued before the thread ends.
    ~HistoryFileWriter();
    HistoryFileWriter(const HistoryFileWriter&) = delete;
    HistoryFileWriter& operator=(const HistoryFileWriter&) = delete;

    void Write(const std::wstring& path, Render render);
    // Returns once every write asked for before the call is done.
    void Flush();

private:
    struct Job {
        std::wstring path;
        Render render;
    };
    void Run();
    static void WriteNow(const Job& job);

    std::mutex lock_;
    std::condition_variable wake_;  // a job was queued, or the writer is to end
    std::condition_variable done_;  // the queue ran dry
    std::deque<Job> queue_;
    bool writing_ = false;
    bool ending_ = false;
    std::thread thread_;  // started with the first write
};
