#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/WindowTypes.h"
#include "speech/ServiceMessage.h"
#include "speech/ServiceTransport.h"
#include "speech/TranscriptFiles.h"
#include "speech/TranscriptLimits.h"
#include "transcription/JobProgress.h"
#include "transcription/ZhuanxieItem.h"

// Turns a job whose audio the service already holds into a transcript: the
// session asks for the transcription of the job id, and every timed line the
// service streams back becomes one SubRip block in "0.srt" and one line in
// "0.txt". Both files start afresh with each task, so a retry after a failure
// does not follow the failed attempt's blocks.
//
// It reports to the transcription dialog by posting WM_ZHUANXIE_PROGRESS:
// (1, percent 0..99) for each line, estimated from the line's end against the
// job's duration, (1, 100) for the last line, (0, 0) once on any failure. A
// ping every keep-alive interval keeps the connection open; a connection that
// is gone before the last line, or a ping that gets no pong, also ends in
// (0, 0), so the job never waits for ever.
//
// Created, started, stopped and deleted on the UI thread; the handlers, the
// keep-alive and all writes to the files run on the transport's I/O thread.
// A service that keeps the connection alive but sends no new line within the
// line timeout also ends in (0, 0), and so does a line that would take the
// files past their limits: nothing of that line is written.
class ZhuanxieTask {
public:
    struct Timing {
        std::chrono::milliseconds keepAliveInterval{10000};
        // How long a keep-alive ping may go without its pong before the
        // connection counts as dead.
        std::chrono::milliseconds pongTimeout{5000};
        // How long the service may go without a new line, checked at each
        // keep-alive; 0 means LineTimeoutFor the job's duration.
        std::chrono::milliseconds lineTimeout{0};
    };

    // Five minutes, and one more for every ten minutes of audio: a service
    // that answers pings but never sends the next line would otherwise hold
    // the job for ever, while a long file may keep it busy for a while.
    static std::chrono::milliseconds LineTimeoutFor(int32_t durationSeconds);

    ZhuanxieTask(std::shared_ptr<ZhuanxieItem> item, win::HWND window);
    ZhuanxieTask(std::shared_ptr<ZhuanxieItem> item, win::HWND window, Timing timing,
                 TranscriptLimits limits = TranscriptLimits());
    // Stops the task first.
    ~ZhuanxieTask();
    ZhuanxieTask(const ZhuanxieTask&) = delete;
    ZhuanxieTask& operator=(const ZhuanxieTask&) = delete;

    void Start();
    // Abandons the connection, waits for the I/O thread and closes both
    // files; nothing is posted or written after it returns.
    void Stop();

    // The percentage that a line ending at endTime (units of 10 ms) stands
    // for in a job of duration seconds: 0 to 99; 0 when the duration is
    // unknown.
    static int EstimatePercent(int32_t endTime, int32_t duration);

private:
    void on_open();
    void on_message(const std::string& text);
    void on_fail();
    void on_close();
    void on_pong_timeout();
    void start_timer();
    void on_timer();
    void PostFailure();

    const std::shared_ptr<ZhuanxieItem> item_;
    const Timing timing_;
    ServiceTransport transport_;
    // Written on the I/O thread only.
    TranscriptFiles transcript_;
    std::atomic<bool> stopping_{false};
    JobProgress progress_;
    // When the request went out or the last line came; I/O thread only.
    std::chrono::steady_clock::time_point lastLine_;
};
