#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/FileUtil.h"
#include "core/GrowableBuffer.h"
#include "core/ThreadPool.h"
#include "platform/base/Event.h"
#include "platform/net/ITcpClientListener.h"
#include "platform/net/TcpPullClient.h"
#include "speech/IAudioSink.h"
#include "speech/ITransSink.h"
#include "speech/VoiceLinkSettings.h"

class Response;
class Speech;
class VoiceFrameBuffer;
class VoiceParagraph;

// The speech link of live translation. A filter thread cuts the captured PCM
// into 10 ms frames, asks the voice-activity detector which are speech and
// feeds a VoiceFrameBuffer, which cuts utterances; each utterance runs as a
// VoiceParagraph task on the link's pool, as a session of its own over the one
// TCP connection to the speech server. Replies come back on the TCP client's
// thread and are routed to their utterance by session id.
class VoiceTranslateSink : public IAudioSink, public platform::ITcpClientListener {
public:
    // Start codes.
    enum StartError {
        kVadInitFailed = 1,
        kVadParamsFailed = 2,
        kTcpCreateFailed = 3,
        kTcpStartFailed = 4,
        kFilterThreadFailed = 5,
        kStopEventFailed = 6,
        kDataEventFailed = 7,
        kDumpFileFailed = 9,
    };
    static constexpr uint32_t kFrameBytes = 320;
    // A reply larger than this is not one the service sends; taking it would
    // only buffer without end.
    static constexpr uint32_t kMaxPayloadBytes = 1024 * 1024;
    static constexpr int kFilterStopWaitMs = 500;

    // The settings, read once at every start and reconnect.
    using SettingsSource = std::function<VoiceLinkSettings()>;
    // Decides whether a 10 ms frame is speech; when empty, the detector does.
    using SpeechClassifier = std::function<bool(const uint8_t* frame, uint32_t bytes)>;

    explicit VoiceTranslateSink(ITransSink* transSink);
    VoiceTranslateSink(ITransSink* transSink, SettingsSource settingsSource, SpeechClassifier classifier = nullptr);
    ~VoiceTranslateSink() override;
    VoiceTranslateSink(const VoiceTranslateSink&) = delete;
    VoiceTranslateSink& operator=(const VoiceTranslateSink&) = delete;

    // IAudioSink.
    void OnAudioData(const uint8_t* pcm, int bytes) override;
    int Start() override;
    int Stop(bool resetSession) override;
    bool Reconnect() override;

    // Called by the frame buffer on the filter thread. Appended audio waits
    // until the end of the hand-over it came in, or the utterance's end.
    void NewParagraph(const GrowableBuffer& firstAudio);
    void AppendParagraph(const GrowableBuffer& audio);
    void EndParagraph();

    // Sends the session start of an utterance.
    bool newSession(int64_t sessionId);
    // True when connected and the client took the bytes; any thread.
    bool SendBytes(const std::string& frame);

    const VoiceLinkSettings& Settings() const { return settings_; }
    const std::string& DumpPrefix() const { return dumpPrefix_; }

    // ITcpClientListener, on the TCP client's thread.
    Result OnConnect(platform::TcpPullClient* client) override;
    Result OnHandShake(platform::TcpPullClient* client) override;
    Result OnReceive(platform::TcpPullClient* client, int available) override;
    Result OnReceive(platform::TcpPullClient* client, const uint8_t* data, int length) override;
    Result OnClose(platform::TcpPullClient* client, Operation operation, int errorCode) override;

private:
    bool Connect(bool reconnecting, const std::string& host);
    void filterData();
    void FilterFrames(const GrowableBuffer& frames);
    void FlushParagraphAudio();
    // 1 speech, 0 not, -1 the detector failed and the frame is dropped.
    int Classify(const uint8_t* frame);
    void WaitForFilterThread();
    bool OpenDumpFile();
    bool HandleHeader(const std::string& bytes);
    bool HandlePayload(const std::string& payload);
    void HandleReply(VoiceParagraph& paragraph, const Response& response);
    void DeliverResult(VoiceParagraph& paragraph, const Speech* speech);
    std::shared_ptr<VoiceParagraph> FindParagraph(int64_t sessionId);
    int64_t NextSessionId();


    SettingsSource settingsSource_;
    SpeechClassifier classifier_;
    VoiceLinkSettings settings_;

    void* vad_ = nullptr;
    GrowableBuffer input_;
    std::mutex inputLock_;
    std::shared_ptr<VoiceFrameBuffer> frameBuffer_;
    // Audio of the current utterance not yet handed to its task; filter thread.
    GrowableBuffer paragraphAudio_;
    std::unique_ptr<platform::TcpPullClient> client_;
    ITransSink* transSink_;
    std::thread filterThread_;
    // The events live as long as the link: the capture signals dataEvent_
    // from its own thread, also while a restart stops and starts the link.
    platform::Event filterEnded_{platform::Event::Reset::kManual};
    std::atomic<bool> filterStopping_{false};
    platform::Event stopEvent_;
    platform::Event dataEvent_;
    UniqueFile dumpFile_;

    // Frame reassembly, used by the receive callbacks of one connection.
    struct ReceiveContext {
        int state = 1;  // 1: a header is expected, 0: a payload
        uint32_t need = 17;
        int64_t sessionId = 0;
        uint8_t type = 0;
    } receive_;

    std::string dumpPrefix_;
    std::mutex paragraphsLock_;
    std::map<int64_t, std::shared_ptr<VoiceParagraph>> paragraphs_;
    int64_t currentSessionId_ = 0;
    std::atomic<bool> audioLogged_{false};
    ThreadPool pool_;
    std::atomic<bool> stopping_{false};
    // The connection has opened since the last start. Until then the filter
    // thread leaves the audio in input: an utterance opened before could not
    // start its session, and a restart with the capture running hands audio
    // over at once.
    std::atomic<bool> linkOpened_{false};
};
