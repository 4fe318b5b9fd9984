// CPU time of the voice-activity detector per second of 16 kHz audio, fed as
// the live link feeds it: 10 ms calls of 160 samples.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "speech/RnnVad.h"

namespace {

std::atomic<long> g_allocations{0};

std::vector<int16_t> SpeechLikeAudio(int seconds) {
    // Voiced-sounding bursts (a buzzing fundamental with noise) and pauses, so
    // the network runs on most hops rather than the silence shortcut.
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 600.0);
    std::vector<int16_t> audio(16000 * seconds);
    for (size_t i = 0; i < audio.size(); ++i) {
        double t = i / 16000.0;
        double envelope = std::fmod(t, 0.7) < 0.5 ? 1.0 : 0.05;
        double v = envelope * 4000.0 * std::sin(2 * M_PI * (120 + 30 * std::sin(3 * t)) * t) + noise(random);
        audio[i] = static_cast<int16_t>(v);
    }
    return audio;
}

void BM_RnnVadPerSecondOfAudio(benchmark::State& state) {
    const std::vector<int16_t> audio = SpeechLikeAudio(1);
    void* handle = nullptr;
    if (!Orv_InitRnnVadPro(&handle)) {
        state.SkipWithError("Orv_InitRnnVadPro failed");
        return;
    }
    int vadState = 0;
    float probability = 0.0f;
    long allocationsBefore = g_allocations.load();
    for (auto _ : state) {
        for (size_t at = 0; at + 160 <= audio.size(); at += 160) {
            Orv_CalcRnnVadPro(handle, &vadState, &probability, 0, audio.data() + at, 160);
        }
        benchmark::DoNotOptimize(probability);
    }
    state.counters["allocations_per_second_of_audio"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - allocationsBefore) / state.iterations());
    state.SetLabel("one iteration = 1 s of audio");
    Orv_FreeRnnVadPro(handle);
}
BENCHMARK(BM_RnnVadPerSecondOfAudio)->Unit(benchmark::kMicrosecond);

}  // namespace

// Counting every allocation of the process shows whether the hot loop allocates.
// The replacement pair below is malloc/free underneath, so they do match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
