#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/FileUtil.h"
#include "core/GrowableBuffer.h"
#include "platform/base/Event.h"
#include "speech/IAudioSink.h"
#include "speech/ITransSink.h"
#include "speech/ServiceMessage.h"
#include "speech/ServiceTransport.h"
#include "speech/TranscriptFiles.h"
#include "speech/TranscriptLimits.h"

// The link of real-time transcription: streams the captured audio, without
// voice-activity detection, in blocks of 4096 bytes over one websocket session
// with the transcription service, and hands the recognised sentences to the
// subtitle window. Each session is kept as a transcription job: a folder in
// the user's transcription history with "out.pcm" (the audio as sent), "0.srt"
// and "0.txt" (the final sentences), and a history record that the window
// takes after the stop. A session without a final sentence leaves nothing.
//
// A session keeps the transcript limits of a file job, so that its record
// opens in the transcript window: the final sentence that would cross them is
// neither written nor shown, and the session ends there as a lost connection
// does. The link takes no more audio and ignores whatever the service still
// sends, and the window learns why from EndedAtTranscriptLimits.
//
// Threads: the UI thread starts it and takes the record, the capture thread
// hands audio, the sending thread streams it, the transport's I/O thread runs
// every handler, and the window's stop thread stops it.
class VoiceTranslateSinkWebsocket : public IAudioSink {
public:
    // How long a stop waits for the session to end before it drops it.
    struct Timing {
        // An open connection has the close handshake's own 5000 ms to end.
        std::chrono::milliseconds closingWait{6000};
        // A connection that never opened cannot be closed, so it is dropped
        // almost at once.
        std::chrono::milliseconds unopenedWait{100};
    };

    explicit VoiceTranslateSinkWebsocket(ITransSink* sink);
    VoiceTranslateSinkWebsocket(ITransSink* sink, Timing timing, TranscriptLimits limits = TranscriptLimits());
    // The window stops a session before it destroys the link; a session still
    // running is cut off here rather than left with threads behind.
    ~VoiceTranslateSinkWebsocket() override;
    VoiceTranslateSinkWebsocket(const VoiceTranslateSinkWebsocket&) = delete;
    VoiceTranslateSinkWebsocket& operator=(const VoiceTranslateSinkWebsocket&) = delete;

    void OnAudioData(const uint8_t* pcm, int bytes) override;
    // 0, or 1 when the job folder, a file or the connection could not be made
    // (5 when the sending thread did not start). After any other result than
    // 0 the window calls Stop, which releases what was made.
    int Start() override;
    // Ends the session; always 0.
    int Stop(bool resetSession) override;
    // A lost connection stays lost: the service cannot take a session up
    // again on a new connection, so the window stops it. Always false.
    bool Reconnect() override;
    bool CanReconnect() const override { return false; }

    // The history record the last stop prepared: hands it out once.
    bool TakeZhuanxieRecord(std::wstring& uniqueName, std::wstring& title, int& duration);
    // Whether the current or last session ended because its transcript
    // reached the limits; what the window asks when it hears that the link
    // closed. Cleared by the next Start.
    bool EndedAtTranscriptLimits() const { return atTranscriptLimits_; }

private:
    struct PendingRecord {
        std::wstring uniqueName;
        std::wstring title;
        int duration = 0;
    };

    static constexpr uint32_t kBlockBytes = 4096;

    void on_open();
    void on_message(const std::string& payload);
    void on_fail();
    void on_close();
    bool sendMsg(const std::string& text);
    void filterData();
    bool TakeWholeBlocks(GrowableBuffer& blocks);
    ServiceRequest MakeRequest(int32_t action, std::string dataCtx) const;
    bool WriteSrtBlock(const ServiceReply& reply);
    void EndAtTranscriptLimits();
    int OpenJobFiles();
    void StopSendThread();
    void CloseConnection();
    void KeepOrDropJob(bool anyLine);
    void ResetSession();
    void ReportLinkClosed();

    ITransSink* transSink_;
    const Timing timing_;
    GrowableBuffer input_;
    std::mutex inputLock_;
    std::thread sendThread_;
    platform::Event stopEvent_;
    platform::Event dataEvent_;
    platform::Event sendThreadEnded_{platform::Event::Reset::kManual};
    std::atomic<bool> audioLogged_{false};
    int32_t finalCount_ = 0;
    mutable std::mutex requestLock_;  // request_ is set on the I/O thread, read by the others
    ServiceRequest request_;
    TranscriptFiles transcript_;  // written on the I/O thread only
    UniqueFile pcmFile_;
    std::string taskId_;
    std::wstring jobFolder_;
    int64_t startTime_ = 0;
    std::atomic<bool> connected_{false};
    std::atomic<bool> atTranscriptLimits_{false};
    std::mutex recordLock_;
    std::optional<PendingRecord> pendingRecord_;
    // Last, so that it goes first: its handlers use everything above.
    ServiceTransport transport_;
};
