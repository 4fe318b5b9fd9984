// A real-time transcription session in the subtitle window against a
// service that sends final sentences without end: what the window holds when
// the session ends at the transcript limits. Its own program, so that the
// process-wide log is this benchmark's own and runs, as in the client, into
// the benchmark user's data folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/Logger.h"
#include "platform/audio/capture_scripted.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/support/TempDir.h"
#include "ui/SubtitleWnd.h"
#include "user/HistoryController.h"

#include "bench/HeapInUse.h"
#include "bench/SignedInBenchUser.h"
#include "bench/WindowSurface.h"

namespace {

using namespace DuiLib;
using Clock = std::chrono::steady_clock;

// A real-time transcription window of a signed-in user with the program's
// own link, on a scripted sound card.
class RealtimeWindow {
public:
    RealtimeWindow() {
        audio_.AddEndpoint(platform::AudioFlow::kRender, "out", "Speakers", platform::AudioMixFormat::Float32(48000, 2));
        SubtitleWnd::Services services;
        platform::ScriptedAudioSystem* audio = &audio_;
        services.makeListener = [audio](IAudioListenerSink* sink) {
            return std::make_unique<AudioListener>(sink, [audio] { return audio->CreateEnumerator(); });
        };
        services.workArea = [] { return CDuiRect(0, 0, 1920, 1040); };
        services.cursor = [] { return CDuiPoint{960, 1000}; };
        window_ = new SubtitleWnd(true, services);
        window_->Create(nullptr, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
        driver_ = std::make_unique<CHeadlessDriver>(window_->GetPaintManager());
    }
    ~RealtimeWindow() { win::DestroyWindow(window_->GetHWND()); }

    SubtitleWnd& window() { return *window_; }
    CHeadlessDriver& driver() { return *driver_; }
    int Lines() const { return static_cast<CListUI*>(driver_->Find(L"listSubtitle"))->GetCount(); }

private:
    platform::ScriptedAudioSystem audio_;
    SubtitleWnd* window_ = nullptr;  // deletes itself with its window
    std::unique_ptr<CHeadlessDriver> driver_;
};

// The final sentences of a service that sends without end: short ones
// ("Sentence 17") fill the 200,000 lines first, long ones the 16 MiB.
std::string EndlessFinal(int n, bool longSentences) {
    const std::string text = longSentences ? "Recognised sentence number " + std::to_string(n) + " as it was heard"
                                           : "Sentence " + std::to_string(n);
    return R"({"Body":{"DataCtx":")" + text + R"(","StartTime":)" + std::to_string(n * 100) + R"(,"EndTime":)" +
           std::to_string(n * 100 + 90) + R"(},"IsLast":1})";
}

// A real-time session against a service that sends 400,000 final sentences
// at once, with the program's own link and transcript limits: the window's
// heap at its highest during the session and once the session has ended at
// the limits and the window has been laid out and painted, beyond what it
// held before the start, and the lines it shows.
void BM_RealtimeSessionEndsAtTheTranscriptLimits(benchmark::State& state) {
    const int sent = 400000;
    for (auto _ : state) {
        bench::SignedInBenchUser user;
        HistoryController::Instance().ClearHistory();
        // The client's log writes every reply of the service; without its
        // writer the lines would wait in memory and count as the window's.
        CreateDirectories(GetUserDataFolder().c_str());
        Logger::Instance()->Start();
        fakes::FakeTranscriptionService::Rule flood;
        flood.action = 0;
        flood.streamedCount = sent;
        const bool longSentences = state.range(0) != 0;
        flood.streamed = [longSentences](int n) { return EndlessFinal(n, longSentences); };
        fakes::FakeTranscriptionService service({fakes::FakeTranscriptionService::Handshake::kAccept, {flood}});
        test::TempDir dir;
        service.WriteCaFile(dir.File("ca.pem"));
        test::ScopedEnv caFile("SSL_CERT_FILE", dir.File("ca.pem"));
        g_allConfig->rt_host = service.Url("/rt");
        RealtimeWindow realtime;
        win::MessageLoop& loop = user.loop();
        const auto pumpUntil = [&](const std::function<bool()>& done, std::chrono::seconds limit, size_t* peak) {
            const auto end = Clock::now() + limit;
            while (!done() && Clock::now() < end) {
                if (loop.Pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (peak != nullptr) *peak = std::max(*peak, bench::HeapBytesInUse());
            }
            return done();
        };
        if (!pumpUntil([&] { return realtime.driver().IsVisible(L"btnPlay"); }, std::chrono::seconds(5), nullptr) ||
            !realtime.driver().Click(L"btnPlay")) {
            state.SkipWithError("the session did not start");
            return;
        }
        const size_t before = bench::HeapBytesInUse();
        size_t peak = before;
        const auto began = Clock::now();
        const auto& records = HistoryController::Instance().zhuanxieRecords;
        if (!pumpUntil([&] { return !records.empty() && !realtime.window().IsRunning(); }, std::chrono::seconds(600),
                       &peak)) {
            state.SkipWithError("the session did not end at the limits");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        CPaintManagerUI& pm = realtime.window().GetPaintManager();
        pm.UpdateLayout();
        bench::WindowSurface(pm).Paint(pm);
        const size_t after = bench::HeapBytesInUse();
        peak = std::max(peak, after);
        const int lines = realtime.Lines();
        state.counters["sent"] = sent;
        state.counters["lines_shown"] = lines;
        state.counters["session_s"] = seconds;
        state.counters["peak_rise_MB"] = static_cast<double>(peak - before) / (1024.0 * 1024.0);
        state.counters["after_rise_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["bytes_per_line"] = lines > 0 ? static_cast<double>(after - before) / lines : 0;
    }
    Logger::Instance()->Stop();
}
BENCHMARK(BM_RealtimeSessionEndsAtTheTranscriptLimits)
    ->ArgName("long_sentences")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
