// Time to decode 20 minutes of AAC, MP3 and FLAC into the job's 16 kHz mono PCM,
// against the ffmpeg command doing the same conversion in the same run
// (ratio below 1: we are faster), and the process's peak memory, which must
// not grow with the length of the file.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/StringUtil.h"
#include "tests/support/TempDir.h"
#include "tests/transcription/MediaFixtures.h"
#include "transcription/MediaDecoder.h"

namespace {

constexpr int kMinutes = 20;

double PeakRssMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Twenty minutes of pink noise with a tone, 44.1 kHz stereo, made once.
const std::string& Fixture(const std::string& extension) {
    static test::TempDir dir;
    static std::map<std::string, std::string> made;
    std::string& path = made[extension];
    if (path.empty()) {
        path = dir.File("long." + extension);
        const std::string seconds = std::to_string(kMinutes * 60);
        std::vector<std::string> args = {"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=" + seconds,
                                         "-ac", "2"};
        if (extension == "m4a") {
            args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k"});
        } else if (extension == "flac") {
            args.insert(args.end(), {"-c:a", "flac"});
        } else {
            args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", "128k"});
        }
        if (!test::MakeMedia(args, path)) path.clear();
    }
    return path;
}

double SecondsOf(const std::function<bool()>& work, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DecodeTwentyMinutes(benchmark::State& state, const std::string& extension) {
    const std::string& source = Fixture(extension);
    if (source.empty()) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    // The decoder's output sits beside the fixture, so it shares the static temporary folder and
    // is overwritten on each iteration.
    const std::string output = source + ".pcm";
    // ru_maxrss is a high-water mark that only rises, so this baseline already includes the
    // fixture's creation and any earlier benchmark; the growth counter shows only what decoding
    // pushed the peak beyond that.
    const double rssBefore = PeakRssMegabytes();
    double ours = 0;
    bool ok = true;
    for (auto _ : state) {
        // A fresh flag on each iteration is never set, so every decode runs to the end of the
        // file.
        std::atomic<bool> closing{false};
        ours += SecondsOf(
            [&] {
                bool success = false;
                // The callback's first argument becomes the result; if it is never called, success
                // stays false and the benchmark is skipped.
                DecodeToPcm(closing, Utf8ToWide(source), Utf8ToWide(output), [&](bool s, int32_t) { success = s; });
                return success;
            },
            &ok);
        if (!ok) {
            state.SkipWithError("decoding failed");
            return;
        }
    }
    // Per-iteration average: with Iterations(3), runs totalling 18 s give 6 s.
    ours /= static_cast<double>(state.iterations());
    // ffmpeg is timed once, after our runs, and writes mono 16 kHz signed 16-bit little-endian raw
    // PCM, the same format our decoder produces.
    const double theirs = SecondsOf(
        [&] {
            return test::RunProgram({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", source, "-ac", "1", "-ar",
                                     "16000", "-f", "s16le", source + ".ffmpeg.pcm"});
        },
        &ok);
    if (!ok) {
        state.SkipWithError("the ffmpeg command failed");
        return;
    }
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ours_s"] = ours;
    // For example, ours at 6 s and ffmpeg at 8 s gives 0.75.
    state.counters["ratio"] = ours / theirs;
    state.counters["peak_rss_MB"] = PeakRssMegabytes();
    // Both readings use the same process-wide peak, so this is the rise since before the first
    // decode.
    state.counters["rss_growth_MB"] = PeakRssMegabytes() - rssBefore;
    // Read after the memory is taken: the two outputs are large.
    state.counters["same_bytes_as_ffmpeg"] = test::ReadWholeFile(output) == test::ReadWholeFile(source + ".ffmpeg.pcm");
}

void BM_DecodeAac20Minutes(benchmark::State& state) {
    DecodeTwentyMinutes(state, "m4a");
}

void BM_DecodeMp320Minutes(benchmark::State& state) {
    DecodeTwentyMinutes(state, "mp3");
}

void BM_DecodeFlac20Minutes(benchmark::State& state) {
    DecodeTwentyMinutes(state, "flac");
}

// A fixed three iterations bound a benchmark that decodes twenty minutes of audio per iteration;
// UseRealTime reports wall time rather than this thread's CPU time.
BENCHMARK(BM_DecodeAac20Minutes)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeMp320Minutes)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeFlac20Minutes)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
