// What the speech links pay to collect captured audio and cut it into frames:
// up to 4096 bytes stay in the buffer's own area, so the common case of a
// capture packet followed by 320-byte cuts never touches the heap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/GrowableBuffer.h"

namespace {

constexpr uint32_t kFrameBytes = 320;  // 10 ms of 16 kHz mono 16-bit audio

void BM_CutFramesFromCapturePackets(benchmark::State& state) {
    const std::vector<uint8_t> packet(static_cast<size_t>(state.range(0)), 0x5A);
    GrowableBuffer collected;
    GrowableBuffer frame;
    for (auto _ : state) {
        collected.Append(packet.data(), static_cast<uint32_t>(packet.size()));
        while (collected.Size() >= kFrameBytes) {
            collected.MoveTo(kFrameBytes, frame, true);
            benchmark::DoNotOptimize(frame.Data());
            frame.Resize(0);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// 10 ms and 100 ms capture packets: the second leaves the inline area.
BENCHMARK(BM_CutFramesFromCapturePackets)->Arg(320)->Arg(3200);

}  // namespace
