#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/WindowTypes.h"
#include "speech/ServiceMessage.h"
#include "speech/ServiceTransport.h"
#include "transcription/JobProgress.h"
#include "transcription/ZhuanxieItem.h"

// Uploads a job's "out.pcm" to the transcription service (the configuration's
// nrt_host) before the job can be transcribed: the session announces the job
// by its id, a thread of its own sends the file in Base64 chunks of 4096
// bytes, every acknowledged chunk counts 4096 bytes, and once all are
// acknowledged the task asks the service to end the upload.
//
// It reports to the transcription dialog by posting WM_UPLOAD_PROGRESS:
// (1, percent 0..99) as chunks are acknowledged, (1, 100) when the service
// accepted the end, (0, 0) once on any failure. A job never waits forever: a
// missing or empty "out.pcm", an unusable URL, a lost connection and
// acknowledgements that stop arriving all end in (0, 0).
//
// Created, started, stopped and deleted on the UI thread; the handlers run on
// the transport's I/O thread.
class FileUploadTask {
public:
    struct Timing {
        std::chrono::milliseconds chunkInterval{5};
        // How long the service may leave a request unanswered.
        std::chrono::milliseconds replyTimeout{60000};
        // How often the reply timeout is checked.
        std::chrono::milliseconds watchdogInterval{1000};
    };

    FileUploadTask(std::shared_ptr<ZhuanxieItem> item, win::HWND window);
    FileUploadTask(std::shared_ptr<ZhuanxieItem> item, win::HWND window, Timing timing);
    // Stops the task first.
    ~FileUploadTask();
    FileUploadTask(const FileUploadTask&) = delete;
    FileUploadTask& operator=(const FileUploadTask&) = delete;

    void Start();
    // Abandons the connection and waits for the task's threads; nothing is
    // posted after it returns.
    void Stop();

    // The share of the file acknowledged, in whole percent, computed in
    // single precision as the dialog has always shown it; sizes are 64-bit,
    // so PCM over 2 GiB counts right.
    static int UploadPercent(int64_t acked, int64_t total);

private:
    void on_open();
    void on_message(const std::string& text);
    void on_fail();
    void on_close();
    void on_watchdog();
    void OnChunkAcknowledged();
    void OnEndAccepted();
    void uploadFile();
    bool SendChunks(std::FILE* file);
    void WaitForRoom(size_t chunkBytes);
    bool SendRequest(int action, std::string dataCtx);
    void ArmWatchdog();
    void PostFailure();

    using Clock = std::chrono::steady_clock;

    const std::shared_ptr<ZhuanxieItem> item_;
    const Timing timing_;
    ServiceTransport transport_;
    std::atomic<bool> stopping_{false};
    JobProgress progress_;
    std::thread uploadThread_;                   // started and read on the I/O thread, joined by Stop
    ServiceRequest request_;                     // set in on_open, before any request is sent
    std::atomic<int64_t> total_{0};              // size of "out.pcm", measured before the first chunk
    int64_t acked_ = 0;                          // I/O thread only

    // Requests still waiting for their reply, and since when the service has
    // been silent about them; the upload thread and the I/O thread share them.
    std::mutex pendingLock_;
    int pending_ = 0;
    Clock::time_point waitingSince_;
};
