// The subtitle window's own costs: how long a result takes from the speech
// server to the text of its line, what a session of up to 100,000 line
// pairs costs in memory and in the time to append one more, painting the
// window of a long session against that of a short one, and what a new
// width of the list (the hover bar's scroll bar, a resize) costs the UI
// thread at any length of session.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/AllConfig.h"
#include "core/StringUtil.h"
#include "platform/audio/capture_scripted.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "skin/SkinResource.h"
#include "speech/VoiceLinkSettings.h"
#include "speech/VoiceTranslateSink.h"
#include "tests/fakes/FakeSpeechServer.h"
#include "tests/fakes/PulseServer.h"
#include "tests/support/TempDir.h"
#include "ui/CSubtitleItemUI.h"
#include "ui/ProgramControls.h"
#include "ui/SubtitleWnd.h"

#include "bench/HeapInUse.h"
#include "bench/ThreadCpu.h"
#include "bench/WindowSurface.h"

namespace {

using namespace DuiLib;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

// A link that opens at once and drops the audio.
class OpeningLink : public IAudioSink {
public:
    explicit OpeningLink(ITransSink* sink) : sink_(sink) {}
    int Start() override {
        sink_->OnLinkOpened();
        return 0;
    }

private:
    ITransSink* sink_;
};

// A subtitle window in the headless host on this thread, with a scripted
// sound card and the link the caller makes.
class BenchWindow {
public:
    using MakeLink = std::function<std::unique_ptr<IAudioSink>(bool, ITransSink*)>;

    // The scripted sound card and the given link.
    explicit BenchWindow(MakeLink makeLink, bool manualClock = false)
        : BenchWindow(nullptr, std::move(makeLink), manualClock) {}

    // Before the window opens, prepare may change the configuration; empty
    // services get the program's own (PulseAudio and the configured server).
    // With the manual clock, timers fire only as PumpUntil and Advance move it.
    BenchWindow(const std::function<void(AllConfig&)>& prepare, MakeLink makeLink, bool manualClock = false)
        : manualClock_(manualClock), loop_(manualClock ? static_cast<win::Clock&>(clock_) : win::Clock::System()) {
        config_ = std::make_unique<AllConfig>(dir_.File("config"));
        g_allConfig = config_.get();
        if (prepare) prepare(*config_);
        RegisterProgramControls();
        const skin::SkinResource skin = skin::LoadSkinResource();
        CResourceManager::GetInstance()->SetResourceZip(skin.data, skin.size);
        CResourceManager::GetInstance()->LoadLanguage(L"lang/en-US.xml");
        CWindowWnd::SetMessageLoop(&loop_);
        audio_.AddEndpoint(platform::AudioFlow::kRender, "out", "Speakers", platform::AudioMixFormat::Float32(48000, 2));
        SubtitleWnd::Services services;
        if (makeLink) {
            platform::ScriptedAudioSystem* audio = &audio_;
            services.makeListener = [audio](IAudioListenerSink* sink) {
                return std::make_unique<AudioListener>(sink, [audio] { return audio->CreateEnumerator(); });
            };
            services.makeLink = std::move(makeLink);
        }
        services.workArea = [] { return CDuiRect(0, 0, 1920, 1040); };
        std::shared_ptr<CDuiPoint> cursor = cursor_;
        services.cursor = [cursor] { return std::optional<CDuiPoint>(*cursor); };
        window_ = new SubtitleWnd(false, services);
        window_->Create(nullptr, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
        driver_ = std::make_unique<CHeadlessDriver>(window_->GetPaintManager());
    }

    ~BenchWindow() {
        PumpUntil([&] { return !window_->IsStopping(); }, 5000);
        win::DestroyWindow(window_->GetHWND());
        loop_.Pump();
        g_allConfig = nullptr;
        CWindowWnd::SetMessageLoop(nullptr);
    }

    template <class Done>
    bool PumpUntil(Done done, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() > end) return false;
            if (manualClock_) clock_.Advance(std::chrono::milliseconds(100));
            loop_.Pump();
        }
        return true;
    }

    // Moves the manual clock, firing the timers that fall due.
    void Advance(int milliseconds) {
        clock_.Advance(std::chrono::milliseconds(milliseconds));
        loop_.Pump();
    }
    void MoveCursor(CDuiPoint point) { *cursor_ = point; }

    bool Start() {
        PumpUntil([&] { return driver_->IsVisible(L"btnPlay"); }, 2000);
        if (!driver_->Click(L"btnPlay")) return false;
        return PumpUntil([&] { return window_->IsRunning() && driver_->IsVisible(L"btnStop"); }, 5000);
    }

    CListUI* List() const { return static_cast<CListUI*>(driver_->Find(L"listSubtitle")); }
    SubtitleWnd& window() { return *window_; }
    win::MessageLoop& loop() { return loop_; }

private:
    test::TempDir dir_;
    std::unique_ptr<AllConfig> config_;
    const bool manualClock_;
    win::ManualClock clock_;
    win::MessageLoop loop_;
    // Where the desktop's cursor is: over the bar, where it opens.
    std::shared_ptr<CDuiPoint> cursor_ = std::make_shared<CDuiPoint>(CDuiPoint{960, 1000});
    platform::ScriptedAudioSystem audio_;
    SubtitleWnd* window_ = nullptr;  // deletes itself with its window
    std::unique_ptr<CHeadlessDriver> driver_;
};

// From a result frame leaving the fake speech server to its text in the
// window's line: the link's receive thread, the posted message and the line
// update on the UI thread.
void BM_ResultFrameToLineText(benchmark::State& state) {
    fakes::FakeSpeechServer server(fakes::FakeSpeechServer::Script(), "benchprefix.", "benchkey");
    VoiceTranslateSink* link = nullptr;
    BenchWindow bench([&](bool, ITransSink* sink) -> std::unique_ptr<IAudioSink> {
        VoiceLinkSettings settings;
        settings.host = server.host();
        settings.subscriptionPrefix = "benchprefix.";
        settings.subscriptionKey = "benchkey";
        settings.threadNum = 2;
        settings.paragraphQuietMs = 600000;
        auto made = std::make_unique<VoiceTranslateSink>(
            sink, [settings] { return settings; }, [](const uint8_t* frame, uint32_t) { return frame[0] == 1; });
        link = made.get();
        return made;
    });
    if (!bench.Start()) {
        state.SkipWithError("the session did not start");
        return;
    }
    // One utterance that stays open: speech frames and no silence after them.
    const std::string speech(VoiceTranslateSink::kFrameBytes * 20, '\1');
    link->OnAudioData(reinterpret_cast<const uint8_t*>(speech.data()), static_cast<int>(speech.size()));
    if (!server.WaitUntil([](const fakes::FakeSpeechServer& s) { return !s.Sessions().empty(); })) {
        state.SkipWithError("no utterance reached the server");
        return;
    }
    const int64_t session = server.Sessions().front().id;
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        const std::wstring text = L"partial " + std::to_wstring(++n);
        const std::string json = R"({"code":1002,"message":"m","speech":{"rText":")" + WideToUtf8(text) +
                                 R"(","tText":"t","isLast":false}})";
        const auto sent = Clock::now();
        server.SendReply(session, json);
        const bool shown = bench.PumpUntil(
            [&] {
                auto* pair = dynamic_cast<CSubtitleItemUI*>(bench.List()->GetItemAt(0));
                return pair != nullptr && pair->GetSrcLabel()->GetText() == text;
            },
            5000);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        if (!shown) {
            state.SkipWithError("a result never reached its line");
            break;
        }
        samples.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
    bench.window().RequestStop(false);
}
BENCHMARK(BM_ResultFrameToLineText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

std::wstring RecognisedText(uint32_t id) {
    return L"Recognised sentence number " + std::to_wstring(id) + L" as it was heard";
}

std::wstring TranslatedText(uint32_t id) { return L"Its translation, line " + std::to_wstring(id); }

// text, its words repeated up to chars characters (none: as it is).
std::wstring Lengthened(const std::wstring& text, size_t chars) {
    if (chars == 0) return text;
    std::wstring out;
    while (out.size() < chars) out += text + L" ";
    out.resize(chars);
    return out;
}

// A started session of the subtitle window with `pairs` final line pairs,
// laid out once; lineChars, when given, is the length of each line.
class SessionWithPairs {
public:
    explicit SessionWithPairs(int pairs, size_t lineChars = 0, bool manualClock = false)
        : bench_([](bool, ITransSink* sink) { return std::make_unique<OpeningLink>(sink); }, manualClock),
          lineChars_(lineChars) {
        started_ = bench_.Start();
        if (!started_) return;
        pm().UpdateLayout();
        before_ = bench::HeapBytesInUse();
        for (int i = 0; i < pairs; ++i) Append();
        pm().UpdateLayout();
        after_ = bench::HeapBytesInUse();
    }
    ~SessionWithPairs() { bench_.window().RequestStop(false); }

    bool started() const { return started_; }
    void Append() {
        ++id_;
        bench_.window().OnTransResult(Lengthened(RecognisedText(id_), lineChars_),
                                      Lengthened(TranslatedText(id_), lineChars_), true, id_, 0);
        bench_.loop().Pump();
    }
    CPaintManagerUI& pm() { return bench_.window().GetPaintManager(); }
    BenchWindow& bench() { return bench_; }
    CListUI* List() const { return bench_.List(); }
    // Heap memory the pairs took, in kB per pair, and what their texts alone
    // take in the labels.
    double KilobytesPerPair() const { return static_cast<double>(after_ - before_) / 1024.0 / id_; }
    double TextKilobytesPerPair() const {
        return static_cast<double>((Lengthened(RecognisedText(id_), lineChars_).size() +
                                    Lengthened(TranslatedText(id_), lineChars_).size()) *
                                   sizeof(wchar_t)) /
               1024.0;
    }

private:
    BenchWindow bench_;
    size_t lineChars_ = 0;
    bool started_ = false;
    uint32_t id_ = 0;
    size_t before_ = 0;
    size_t after_ = 0;
};

// A session of 1,000 to 100,000 final pairs: the window's memory for them
// and the time to append one more pair and lay the list out again.
void BM_AppendPair(benchmark::State& state) {
    SessionWithPairs session(static_cast<int>(state.range(0)));
    if (!session.started()) {
        state.SkipWithError("the session did not start");
        return;
    }
    state.counters["kB_per_pair"] = session.KilobytesPerPair();
    state.counters["kB_per_pair_beyond_text"] = session.KilobytesPerPair() - session.TextKilobytesPerPair();
    for (auto _ : state) {
        session.Append();
        session.pm().UpdateLayout();
    }
    state.counters["pairs"] = static_cast<double>(session.List()->GetCount());
}
BENCHMARK(BM_AppendPair)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(200);

// Painting the window of a session of 100 or 100,000 pairs, with nothing
// changed since the last paint, as after an expose or a hover repaint.
void BM_PaintSubtitleWindow(benchmark::State& state) {
    SessionWithPairs session(static_cast<int>(state.range(0)));
    if (!session.started()) {
        state.SkipWithError("the session did not start");
        return;
    }
    CPaintManagerUI& pm = session.pm();
    const CDuiSize size = pm.GetClientSize();
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
    pm.PaintWindow(cr.get(), CDuiRect(), true);
    for (auto _ : state) {
        pm.PaintWindow(cr.get(), CDuiRect(), true);
        cairo_surface_flush(surface.get());
    }
}
BENCHMARK(BM_PaintSubtitleWindow)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(500);

// Times what the UI thread does for one change of the list's width, from
// the event to the painted window, in CPU time of this thread, and the
// layout's share of it. The view follows the newest pair.
template <class Change>
void TimeWidthChanges(benchmark::State& state, Change change) {
    SessionWithPairs session(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)), true);
    if (!session.started()) {
        state.SkipWithError("the session did not start");
        return;
    }
    bench::WindowSurface surface(session.pm());
    surface.Paint(session.pm());
    std::vector<double> samples;
    std::vector<double> layoutMs;
    int step = 0;
    for (auto _ : state) {
        const double start = bench::ThreadCpuSeconds();
        change(session, step++);
        session.pm().UpdateLayout();
        const double laid = bench::ThreadCpuSeconds();
        layoutMs.push_back((laid - start) * 1000);
        surface.Paint(session.pm());
        const double seconds = bench::ThreadCpuSeconds() - start;
        samples.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["layout_ms"] = Percentile(layoutMs, 0.5);
    state.counters["kB_per_pair"] = session.KilobytesPerPair();
    state.counters["pairs"] = static_cast<double>(session.List()->GetCount());
}

// The cursor moves into the bar and out again in turn: the hover bar shows
// or hides, and with it the list's 4-pixel scroll bar.
void BM_HoverInAndOut(benchmark::State& state) {
    TimeWidthChanges(state, [](SessionWithPairs& session, int step) {
        session.bench().MoveCursor(step % 2 == 0 ? CDuiPoint{960, 100} : CDuiPoint{960, 1000});
        session.bench().Advance(300);
    });
}

// The size box drags the window 10 pixels narrower and back in turn.
void BM_ResizeBy10(benchmark::State& state) {
    TimeWidthChanges(state, [](SessionWithPairs& session, int step) {
        CDuiRect rect = session.bench().window().GetWindowRect();
        rect.right += step % 2 == 0 ? -10 : 10;
        session.bench().window().MoveWindow(rect);
        // What the window host does when the desktop has resized the window.
        session.pm().SetClientSize(rect.GetWidth(), rect.GetHeight());
        session.bench().loop().Pump();
    });
}

// The settings' font size stepped up and down in turn: every pair takes the
// new font, and those in view are laid out again at once.
void BM_FontSizeChange(benchmark::State& state) {
    TimeWidthChanges(state, [](SessionWithPairs&, int step) { g_allConfig->SetFontSize(step % 2 == 0 ? 2 : 1); });
}

// Pairs of two lines of 80 characters, and the session that ended at the
// 16 MiB limit: 4,106 pairs of 1,000-character lines, beside 100 of them.
void WidthChangeArgs(benchmark::internal::Benchmark* bench) {
    bench->Args({100, 80})->Args({2000, 80})->Args({20000, 80})->Args({100, 1000})->Args({4106, 1000});
}
BENCHMARK(BM_HoverInAndOut)->Apply(WidthChangeArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_ResizeBy10)->Apply(WidthChangeArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_FontSizeChange)->Args({100, 80})->Args({20000, 80})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

int EndFrames(const fakes::FakeSpeechServer& server) {
    int ended = 0;
    for (const auto& session : server.Sessions()) ended += session.endFrames;
    return ended;
}

// From the last sample of a spoken sentence played into a private PulseAudio
// server's null sink to the utterance's end frame at the fake speech server,
// less the silence the detector waits for (vad_invalid_count x 10 ms): the
// capture's, the detector's and the link's own delay, most of it the sound
// server's buffering. The sentence's own trailing silence counts too.
void BM_LastSampleToEndFrame(benchmark::State& state) {
    if (!test::ProgramOnPath("espeak-ng") || !test::ProgramOnPath("paplay")) {
        state.SkipWithError("espeak-ng and paplay are needed");
        return;
    }
    test::PulseServer pulse;
    if (!pulse.Start()) {
        state.SkipWithError("no PulseAudio server");
        return;
    }
    test::TempDir dir;
    const std::string wav = dir.File("sentence.wav");
    test::RunProgram({"espeak-ng", "-w", wav, "The meeting starts in five minutes."});
    std::unique_ptr<fakes::FakeSpeechServer> server;
    int silenceMs = 0;
    BenchWindow bench(
        [&](AllConfig& config) {
            const VoiceLinkSettings settings = VoiceLinkSettings::FromConfig(config);
            server = std::make_unique<fakes::FakeSpeechServer>(fakes::FakeSpeechServer::Script(),
                                                               settings.subscriptionPrefix, settings.subscriptionKey);
            config.SetHosts({server->host()}, 0);
            config.SetCurrentHostIndex(0);
            silenceMs = config.vad_invalid_count * 10;
        },
        nullptr);
    if (!bench.Start()) {
        state.SkipWithError("the session did not start");
        return;
    }
    bench.PumpUntil([] { return false; }, 1500);  // an idle null sink starts late
    std::vector<double> samples;
    for (auto _ : state) {
        const int ended = EndFrames(*server);
        pulse.Run({"paplay", "--device=" + std::string(test::PulseServer::kSink), wav});
        const auto played = Clock::now();
        if (!server->WaitUntil([&](const fakes::FakeSpeechServer& s) { return EndFrames(s) > ended; }, 10000)) {
            state.SkipWithError("the utterance never ended");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - played).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
        bench.PumpUntil([] { return false; }, 300);
    }
    // paplay returns once the sink has drained, and the detector starts to
    // count silence on the fading end of the speech, so the overhead can come
    // out below zero: then it is smaller than this measurement resolves.
    state.counters["median_after_played_ms"] = Percentile(samples, 0.5);
    state.counters["silence_ms"] = silenceMs;
    state.counters["median_overhead_ms"] = Percentile(samples, 0.5) - silenceMs;
    state.counters["max_overhead_ms"] = Percentile(samples, 1.0) - silenceMs;
    bench.window().RequestStop(false);
}
BENCHMARK(BM_LastSampleToEndFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
