#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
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
// thread and are routed to their utterance by session id. A session can run
// for hours, so an utterance's task and audio are freed as soon as the task
// lets go of it; only its count of finished sentences stays a while, for a
// reply that comes after the task stopped waiting.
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
    // How many released utterances keep what a late reply for them needs.
    // A reply later than that, for an utterance this link did open, is
    // dropped without ending the connection.
    static constexpr size_t kReleasedUtterancesKept = 32;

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
    // Called by an utterance's task when it has let go of its session (the
    // service finished it, the wait for it ended, or the link stops): its
    // audio and task are freed, its count of finished sentences stays for a
    // late reply.
    void ReleaseParagraph(int64_t sessionId);
    // Utterances whose task and audio the link still holds.
    size_t HeldUtterances();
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
    // An utterance as the receive path sees it: its task while that runs
    // (null once released) and the sentences it has finished, which number
    // its next result.
    struct Utterance {
        std::shared_ptr<VoiceParagraph> paragraph;
        uint32_t sentences = 0;
    };
    // kNever: not a session of this link; kForgotten: one released longer
    // ago than the link keeps; kKnown: held, or released and kept.
    enum class Known { kNever, kForgotten, kKnown };
    Known FindUtterance(int64_t sessionId, Utterance& utterance);
    void HandleReply(const Utterance& utterance, const Response& response);
    void DeliverResult(const Utterance& utterance, const Speech* speech);
    void AdvanceSentence(int64_t sessionId);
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
    std::map<int64_t, Utterance> paragraphs_;
    // The released ones still in paragraphs_, oldest first.
    std::deque<int64_t> released_;
    // The session ids this link has opened since its start lie between these.
    int64_t firstSessionId_ = 0;
    int64_t lastSessionId_ = 0;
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
