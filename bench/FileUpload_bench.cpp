// Upload throughput of a job's PCM to a transcription service on loopback, in
// MB of PCM per second: with the task's own 5 ms pause between chunks, and
// with no pause, which shows what the session itself can carry.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/AllConfig.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/support/TempDir.h"
#include "transcription/ZhuanxieFileUploadTask.h"

namespace {

using fakes::FakeTranscriptionService;
using Rule = FakeTranscriptionService::Rule;

void UploadPcm(benchmark::State& state) {
    const auto pause = std::chrono::milliseconds(state.range(0));
    const size_t bytes = static_cast<size_t>(state.range(1)) * 1024 * 1024;
    test::TempDir dir;
    FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept,
                                      {Rule{0, {"{\"Action\":0}"}}, Rule{3, {"{\"Action\":3}"}}, Rule{2, {"{\"Action\":2}"}}}});
    service.WriteCaFile(dir.File("ca.pem"));
    test::ScopedEnv caFile("SSL_CERT_FILE", dir.File("ca.pem"));
    AllConfig config(dir.File("config"));
    config.nrt_host = service.Url("/nrt");
    g_allConfig = &config;
    win::MessageLoop loop;
    int finished = -1;
    const win::HWND window = win::CreateWindow(
        L"UploadBenchDialog", nullptr, [&](win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
            if (message == WM_UPLOAD_PROGRESS && (wParam == 0 || lParam == 100)) finished = static_cast<int>(wParam);
            return win::LRESULT{0};
        });
    auto item = MakeZhuanxieItem();
    item->taskId = "win_task_1";
    item->pcmPath = Utf8ToWide(dir.File("out.pcm"));
    test::WriteWholeFile(dir.File("out.pcm"), std::string(bytes, '\x11'));

    for (auto _ : state) {
        finished = -1;
        FileUploadTask::Timing timing;
        timing.chunkInterval = pause;
        FileUploadTask task(item, window, timing);
        task.Start();
        while (finished < 0) {
            loop.Pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (finished != 1) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    g_allConfig = nullptr;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Arguments: pause between chunks in ms, file size in MiB.
BENCHMARK(UploadPcm)->Args({5, 2})->Args({0, 32})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
