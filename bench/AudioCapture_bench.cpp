// Time to convert one second of captured audio to 16 kHz mono 16-bit, through
// the whole capture path: a wake of 10 ms packets, the capture thread, the
// resampler and the sink.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/capture_scripted.h"
#include "speech/AudioListener.h"

namespace {

using namespace platform;

void ConvertOneSecond(benchmark::State& state, const AudioMixFormat& format) {
    ScriptedAudioSystem system;
    system.AddEndpoint(AudioFlow::kRender, "out", "Out", format);
    IAudioListenerSink failures;
    IAudioSink sink;
    AudioListener listener(&failures, [&] { return system.CreateEnumerator(); });
    if (!listener.Init(0) || !listener.Start(&sink) || !system.WaitForStarts(1, 3000)) {
        state.SkipWithError("capture did not start");
        return;
    }
    const uint32_t frames = format.samplesPerSec / 100;
    const std::vector<ScriptedPacket> second(100, ScriptedPacket::Tone(frames, format.channels, format.samplesPerSec));
    for (auto _ : state) {
        system.Wake(second);
        system.WaitForDrained(10000);
    }
    listener.Stop();
    listener.UnInit();
    state.SetLabel("per second of audio");
}

void BM_Capture48kStereoTo16kMono(benchmark::State& state) {
    ConvertOneSecond(state, AudioMixFormat::ExtensibleFloat32(48000, 2, 0x3));
}

void BM_Capture44k1Surround51To16kMono(benchmark::State& state) {
    ConvertOneSecond(state, AudioMixFormat::ExtensibleFloat32(44100, 6, 0x60F));
}

BENCHMARK(BM_Capture48kStereoTo16kMono)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Capture44k1Surround51To16kMono)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
