// The live-translation link's own costs: the filter pipeline per second of
// audio, the delay from the last speech frame to the end frame on the wire,
// how many frames a second the link pushes with ten utterances at once, and
// what it keeps in memory per finished utterance of a long session.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <malloc.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/LinkOpenedSink.h"
#include "speech/RnnVad.h"
#include "speech/VoiceFrameBuffer.h"
#include "speech/VoiceTranslateSink.h"
#include "tests/fakes/FakeSpeechServer.h"

namespace {

using fakes::FakeSpeechServer;

constexpr uint32_t kFrame = 320;
constexpr char kPrefix[] = "00112233445566778899AABBCCDDEEFF.";
constexpr char kKey[] = "benchsubkeya";

// One second of 16 kHz audio: a voiced, noisy half and a quiet half.
std::string OneSecondOfAudio() {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 300.0f);
    std::string audio(32000, '\0');
    auto* samples = reinterpret_cast<int16_t*>(&audio[0]);
    for (int i = 0; i < 16000; ++i) {
        float voiced = i < 8000 ? 4000.0f * std::sin(2.0f * 3.14159f * 180.0f * static_cast<float>(i) / 16000.0f) : 0.0f;
        samples[i] = static_cast<int16_t>(voiced + noise(random));
    }
    return audio;
}

// Framing, detection and utterance cutting of one second of audio, as the
// filter thread does it (an unstarted link takes the utterances and drops
// them, so no network is involved).
void BM_FilterPipelinePerSecondOfAudio(benchmark::State& state) {
    LinkOpenedSink sink;
    VoiceTranslateSink link(&sink, [] { return VoiceLinkSettings(); });
    VoiceFrameBuffer frames(&link);
    void* vad = nullptr;
    Orv_InitRnnVadPro(&vad);
    std::string audio = OneSecondOfAudio();
    for (auto _ : state) {
        for (uint32_t offset = 0; offset + kFrame <= audio.size(); offset += kFrame) {
            int16_t samples[160];
            std::memcpy(samples, audio.data() + offset, sizeof samples);
            int vadState = 0;
            float probability = 0.0f;
            Orv_CalcRnnVadPro(vad, &vadState, &probability, 0, samples, 160);
            frames.AddFrame(reinterpret_cast<const uint8_t*>(audio.data()) + offset, kFrame, probability >= 0.93f);
        }
    }
    Orv_FreeRnnVadPro(vad);
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterPipelinePerSecondOfAudio)->Unit(benchmark::kMicrosecond);

std::string Frames(int count, bool speech) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string frame(kFrame, '\0');
        frame[0] = speech ? 1 : 0;
        out += frame;
    }
    return out;
}

struct LinkOnLoopback {
    explicit LinkOnLoopback(FakeSpeechServer::Script script = FakeSpeechServer::Script())
        : server(script, kPrefix, kKey) {
        settings.host = server.host();
        settings.subscriptionPrefix = kPrefix;
        settings.subscriptionKey = kKey;
        link = std::make_unique<VoiceTranslateSink>(
            &sink, [this] { return settings; }, [](const uint8_t* frame, uint32_t) { return frame[0] == 1; });
        link->Start();
        while (!sink.opened) std::this_thread::yield();
    }
    ~LinkOnLoopback() { link->Stop(true); }

    void Feed(const std::string& audio) {
        link->OnAudioData(reinterpret_cast<const uint8_t*>(audio.data()), static_cast<int>(audio.size()));
    }

    FakeSpeechServer server;
    VoiceLinkSettings settings;
    LinkOpenedSink sink;
    std::unique_ptr<VoiceTranslateSink> link;
};

int EndedSessions(const FakeSpeechServer& server) {
    int ended = 0;
    for (const auto& session : server.Sessions()) ended += session.endFrames;
    return ended;
}

// From handing over an utterance whose 100 closing silent frames arrive at
// once (so the 1 s of vad_invalid_count costs no wall time) to its end frame
// at the server. The session is confirmed before the end, so this is the
// link's own path: filter thread, task wake-up, send, loopback.
void BM_LastSpeechFrameToEndFrame(benchmark::State& state) {
    LinkOnLoopback loopback;
    const std::string opening = Frames(16, true);
    const std::string closing = Frames(100, false);
    int ended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        loopback.Feed(opening);
        int sessions = ended + 1;
        loopback.server.WaitUntil([&](const FakeSpeechServer& s) {
            auto all = s.Sessions();
            return static_cast<int>(all.size()) == sessions && all.back().audioFrames == 16;
        });
        state.ResumeTiming();
        loopback.Feed(closing);
        ++ended;
        loopback.server.WaitUntil([&](const FakeSpeechServer& s) { return EndedSessions(s) == ended; });
    }
}
BENCHMARK(BM_LastSpeechFrameToEndFrame)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// Ten utterances of 5 s each handed over at once: all ten are in flight
// together, each on its own pool task.
void BM_FramesPerSecondWithTenUtterances(benchmark::State& state) {
    const int kUtterances = 10;
    const int kSpeechFrames = 500;
    std::string audio;
    for (int i = 0; i < kUtterances; ++i) audio += Frames(kSpeechFrames, true) + Frames(100, false);
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto loopback = std::make_unique<LinkOnLoopback>();
        state.ResumeTiming();
        loopback->Feed(audio);
        loopback->server.WaitUntil([&](const FakeSpeechServer& s) { return EndedSessions(s) == kUtterances; }, 30000);
        state.PauseTiming();
        for (const auto& session : loopback->server.Sessions()) frames += session.audioFrames;
        loopback.reset();
        state.ResumeTiming();
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramesPerSecondWithTenUtterances)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Bytes the allocator has handed out and not had back.
size_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What the link holds for each utterance after it has ended, in a session
// long enough that what it keeps for late replies is full: one utterance an
// iteration, each finished by the service after one result, on a server
// that forgets finished sessions itself. The heap grows by
// bytes_per_utterance for every utterance; 0 means a session can run all day.
void BM_MemoryPerFinishedUtterance(benchmark::State& state) {
    const int kWarmUp = 200;
    FakeSpeechServer::Script script;
    script.keepAudio = false;
    script.keepFinishedSessions = false;
    script.afterEnd = {R"({"code":1002,"message":"m","speech":{"rText":"said","tText":"t","isLast":true}})"};
    LinkOnLoopback loopback(script);
    const std::string utterance = Frames(16, true) + Frames(100, false);
    int finished = 0;
    auto oneUtterance = [&] {
        loopback.Feed(utterance);
        ++finished;
        loopback.server.WaitUntil([&](const FakeSpeechServer& s) { return s.FinishedSessions() == finished; });
        while (loopback.link->HeldUtterances() != 0) std::this_thread::yield();
    };
    for (int i = 0; i < kWarmUp; ++i) oneUtterance();
    const size_t before = HeapBytesInUse();
    for (auto _ : state) oneUtterance();
    const double grown = static_cast<double>(HeapBytesInUse()) - static_cast<double>(before);
    state.counters["bytes_per_utterance"] = grown / static_cast<double>(state.iterations());
    state.counters["utterances"] = static_cast<double>(finished);
}
BENCHMARK(BM_MemoryPerFinishedUtterance)->Unit(benchmark::kMillisecond)->Iterations(2000)->UseRealTime();

}  // namespace
