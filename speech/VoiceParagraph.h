#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "core/FileUtil.h"
#include "core/GrowableBuffer.h"
#include "core/ThreadPoolTask.h"
#include "platform/base/Event.h"

class VoiceTranslateSink;

// One utterance, sent to the speech service as a session of its own. The task
// holds the audio until the service confirms the session (code 1000), then
// sends it in 10 ms frames, ends it with an empty frame and waits for the
// service to finish it. The filter thread adds audio and the end; the link's
// receive path reports ready, finished and errors.
class VoiceParagraph : public CThreadPoolTask {
public:
    VoiceParagraph(VoiceTranslateSink* owner, int64_t sessionId);
    ~VoiceParagraph() override;
    VoiceParagraph(const VoiceParagraph&) = delete;
    VoiceParagraph& operator=(const VoiceParagraph&) = delete;

    // On the filter thread, before the task is queued: opens the session and
    // buffers the first audio.
    void Start(const GrowableBuffer& firstAudio);
    int Run() override;
    int Stop() override;
    // Closes the events; a later signal finds none and is dropped.
    void OnRelease() override;

    // Filter thread.
    void AppendAudio(const GrowableBuffer& audio);
    void End();
    // Receive path.
    void SignalReady();
    void SignalFinished();
    void SignalError();

    int64_t sessionId() const { return sessionId_; }

private:

    // Run, less the release that follows it.
    void Serve();
    void OpenSession();
    void OpenDumpFile();
    void SendData();
    void SendFrames(const GrowableBuffer& audio);
    void SendEndFrame();
    void Signal(std::unique_ptr<platform::Event>& event);
    // False when the task should leave.
    bool HandleEvent(int index);

    VoiceTranslateSink* owner_;
    bool ended_ = false;
    bool ready_ = false;
    bool sendLogged_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool endSent_ = false;
    std::atomic<uint32_t> appendedBytes_{0};
    uint32_t sentBytes_ = 0;
    const int64_t sessionId_;
    GrowableBuffer audio_;
    std::mutex lock_;  // guards audio_ and the events
    UniqueFile dumpFile_;
    std::unique_ptr<platform::Event> stopEvent_;
    std::unique_ptr<platform::Event> endEvent_;
    std::unique_ptr<platform::Event> dataEvent_;
    std::unique_ptr<platform::Event> errorEvent_;
    std::unique_ptr<platform::Event> finishEvent_;
    std::unique_ptr<platform::Event> readyEvent_;
};
