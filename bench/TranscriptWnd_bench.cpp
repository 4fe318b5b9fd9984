// The transcript window with a long transcript: how long a job of 100,000
// lines takes from its file to the first paint and what the open window
// holds per line beyond the texts, the same for a file of one 50 MB line,
// and what a resize costs at up to 200,000 lines. Then a line's editor with
// a long text pasted into it: the UI thread's CPU time of a paste, a typed
// character, a Backspace and an undo, each with the layout and the paint
// that follow.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/StringUtil.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CParagraphFlow.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/Clipboard.h"
#include "platform/win/Window.h"
#include "tests/support/TempDir.h"
#include "transcription/ZhuanxieDetailWnd.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

#include "bench/HeapInUse.h"
#include "bench/ThreadCpu.h"
#include "bench/SignedInBenchUser.h"
#include "bench/WindowSurface.h"

namespace {

using namespace DuiLib;

// A signed-in user with one job whose "0.srt" the benchmark writes.
class UserWithJob {
public:
    UserWithJob() {
        folder_ = WideToUtf8(HistoryController::GetHistoryDir(HistoryController::kZhuanxie)) + "job";
        std::filesystem::create_directories(folder_);
    }
    void WriteSrt(const std::string& bytes) { test::WriteWholeFile(folder_ + "/0.srt", bytes); }
    win::MessageLoop& loop() { return user_.loop(); }

private:
    bench::SignedInBenchUser user_;
    std::string folder_;
};

// The window made, laid out and painted once, as it first appears.
class TranscriptWindow {
public:
    TranscriptWindow() : window_(new ZhuanxieDetailWnd(ZhuanxieRecord{L"job", L"Meeting", 0, 0})) {
        window_->Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0);
        window_->ShowWindow(true);
        CPaintManagerUI& pm = window_->GetPaintManager();
        pm.UpdateLayout();
        surface_ = std::make_unique<bench::WindowSurface>(pm);
        surface_->Paint(pm);
    }
    ~TranscriptWindow() { win::DestroyWindow(window_->GetHWND()); }
    int Lines() const { return window_->GetItemCount(); }
    CPaintManagerUI& Manager() { return window_->GetPaintManager(); }
    // What follows an input in the window: its layout and its paint.
    void LayOutAndPaint() {
        Manager().UpdateLayout();
        surface_->Paint(Manager());
    }
    // As the window host does when the desktop has resized the window.
    void ResizeBy(int pixels) {
        CDuiRect rect = window_->GetWindowRect();
        rect.right += pixels;
        window_->MoveWindow(rect);
        CPaintManagerUI& pm = window_->GetPaintManager();
        pm.SetClientSize(rect.GetWidth(), pm.GetClientSize().cy);
        pm.UpdateLayout();
        surface_->Paint(pm);
    }

private:
    ZhuanxieDetailWnd* window_;  // deletes itself with its window
    std::unique_ptr<bench::WindowSurface> surface_;
};

// The process's resident size now and at its peak since the peak was last
// reset, in kB, from /proc/self/status.
size_t StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stoul(line.substr(prefix.size()));
    }
    return 0;
}

// Makes the peak resident size start again from the present one.
void ResetPeakResidentSize() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Opens the window on the file and reports what it holds beyond textBytes,
// and how far the resident size rose on the way (the most of any
// repetition: memory an earlier one freed may still be resident).
void OpenTranscript(benchmark::State& state, UserWithJob& user, size_t lines, size_t textBytes) {
    double heldMB = 0;
    double peakRiseMB = 0;
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakResidentSize();
        const size_t residentKb = StatusKb("VmRSS");
        state.ResumeTiming();
        const size_t before = bench::HeapBytesInUse();
        auto window = std::make_unique<TranscriptWindow>();
        state.PauseTiming();
        heldMB = static_cast<double>(bench::HeapBytesInUse() - before) / (1024.0 * 1024.0);
        peakRiseMB = std::max(peakRiseMB, static_cast<double>(StatusKb("VmHWM") - residentKb) / 1024.0);
        shown = window->Lines();
        window.reset();
        user.loop().Pump();
        state.ResumeTiming();
    }
    const double beyond = heldMB * 1024.0 * 1024.0 - static_cast<double>(textBytes);
    state.counters["held_MB"] = heldMB;
    state.counters["peak_rise_MB"] = peakRiseMB;
    state.counters["lines_shown"] = shown;
    if (lines > 0) state.counters["bytes_per_line_beyond_text"] = beyond / static_cast<double>(lines);
}

// Lines of some forty characters, as speech gives them.
void BM_OpenLongTranscript(benchmark::State& state) {
    const size_t lines = static_cast<size_t>(state.range(0));
    UserWithJob user;
    std::string srt;
    size_t textBytes = 0;
    for (size_t i = 0; i < lines; ++i) {
        const std::string text = "line " + std::to_string(i) + " of what was said in the meeting";
        const std::string time = "00:00:0" + std::to_string(i % 10) + ",000";
        srt += std::to_string(i + 1) + "\n" + time + " -->" + time + "\n" + text + "\n\n";
        textBytes += text.size() * sizeof(wchar_t);
    }
    user.WriteSrt(srt);
    OpenTranscript(state, user, lines, textBytes);
}
BENCHMARK(BM_OpenLongTranscript)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

std::string ShortLinesSrt(size_t lines) {
    std::string srt;
    for (size_t i = 0; i < lines; ++i) {
        const std::string time = "00:00:0" + std::to_string(i % 10) + ",000";
        srt += std::to_string(i + 1) + "\n" + time + " -->" + time + "\nline " + std::to_string(i) +
               " of what was said in the meeting\n\n";
    }
    return srt;
}

// The open window dragged 10 pixels narrower and back in turn: the UI
// thread's CPU time from the new size to the painted window.
void BM_ResizeTranscript(benchmark::State& state) {
    UserWithJob user;
    user.WriteSrt(ShortLinesSrt(static_cast<size_t>(state.range(0))));
    TranscriptWindow window;
    int step = 0;
    for (auto _ : state) {
        const double start = bench::ThreadCpuSeconds();
        window.ResizeBy(step++ % 2 == 0 ? -10 : 10);
        state.SetIterationTime(bench::ThreadCpuSeconds() - start);
    }
    state.counters["lines_shown"] = window.Lines();
}
BENCHMARK(BM_ResizeTranscript)->Arg(100)->Arg(20000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// One line of this many MB with no line break: 50 is more than a job ever
// writes, 15 is just within what a job may write in all.
void BM_OpenSingleHugeLine(benchmark::State& state) {
    UserWithJob user;
    user.WriteSrt(std::string(static_cast<size_t>(state.range(0)) * 1024 * 1024, 'w'));
    OpenTranscript(state, user, 0, 0);
}
BENCHMARK(BM_OpenSingleHugeLine)->Arg(50)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(5);

// The text of a line's editor, `chars` characters long: a record's copy
// (a timed sentence and its translation, line after line), one paragraph
// of sentences, one-character lines (Latin and CJK), the most paragraphs a
// line holds, or one paragraph of CJK or of CJK Extension B, which most
// machines have no font for and draw as boxes.
enum class EditorShape { Paragraph = 0, Record = 1, ShortLines = 2, CjkParagraph = 3, ExtensionBParagraph = 4 };

std::wstring EditorText(size_t chars, EditorShape shape) {
    const std::wstring pair = L"[12:00:01] the meeting starts in five minutes, please take your seats\n"
                              L"die Sitzung beginnt in fuenf Minuten, bitte nehmen Sie Platz\n";
    const std::wstring sentence = L"the meeting starts in five minutes, please take your seats now. ";
    const std::wstring cjk = L"会议将在五分钟后开始，请大家就座并关闭手机。";
    std::wstring text;
    for (size_t i = 0; text.size() < chars; ++i) {
        switch (shape) {
            case EditorShape::Record: text += pair; break;
            case EditorShape::Paragraph: text += sentence; break;
            case EditorShape::ShortLines: text += L"x\n会\n"; break;
            case EditorShape::CjkParagraph: text += cjk; break;
            case EditorShape::ExtensionBParagraph: text += static_cast<wchar_t>(0x20000 + i % 0x500); break;
        }
    }
    text.resize(chars);
    return text;
}

// The transcript window in edit mode, its first line's editor holding the
// text as a paste left it, the caret in its middle.
class EditedLine {
public:
    explicit EditedLine(const std::wstring& text) {
        user_.WriteSrt(ShortLinesSrt(3));
        window_ = std::make_unique<TranscriptWindow>();
        CHeadlessDriver(window_->Manager()).Click(L"btnEdit");
        Paste(text);
        editor_ = static_cast<CRichEditUI*>(window_->Manager().FindControl(L"etContent"));
        const int middle = static_cast<int>(text.size() / 2);
        editor_->SetSel(middle, middle);
        // Moved there as the user would, so that the list shows it.
        Key(VK_RIGHT);
        Key(VK_LEFT);
    }
    int Length() const { return editor_->GetTextLength(); }
    // Everything replaced with the text, as Ctrl+A and Ctrl+V do.
    void Paste(const std::wstring& text) {
        SetClipboardText(text);
        Char(0x01, MK_CONTROL);
        Char(0x16, MK_CONTROL);
    }
    // As the GTK host sends them: keys as key-downs, shortcuts as control
    // characters; then the layout and the paint.
    void Key(uint32_t key) {
        window_->Manager().HandleKeyDown(key, 0);
        window_->LayOutAndPaint();
    }
    // A step of the wheel, down or up, with the pointer over the editor's
    // part in view.
    void Wheel(bool down) {
        const CDuiRect list = window_->Manager().FindControl(L"listContent")->GetPos();
        const CDuiRect editor = editor_->GetPos();
        const int top = std::max(list.top, editor.top);
        const int bottom = std::min(list.bottom, editor.bottom);
        const CDuiPoint pt{(editor.left + editor.right) / 2, (top + bottom) / 2};
        window_->Manager().HandleScrollWheel(pt, down ? -120 : 120);
        window_->LayOutAndPaint();
    }
    void Char(wchar_t ch, uint32_t keyState = 0) {
        window_->Manager().HandleChar(ch, keyState);
        window_->LayOutAndPaint();
    }

private:
    UserWithJob user_;
    std::unique_ptr<TranscriptWindow> window_;
    CRichEditUI* editor_ = nullptr;
};

enum class EditorStep { Paste, Type, Backspace, Undo, Wheel, PageDown };

// One step timed in UI thread CPU, the untimed steps around it putting the
// text back as it was, so that every repetition meets the same text.
void BM_EditorStep(benchmark::State& state, EditorStep step) {
    const std::wstring text = EditorText(static_cast<size_t>(state.range(0)), static_cast<EditorShape>(state.range(1)));
    // A character typed into a full editor adds nothing: one less, so that
    // there is room for the character typed or undone.
    const bool typing = step == EditorStep::Type || step == EditorStep::Undo;
    EditedLine line(typing ? text.substr(0, text.size() - 1) : text);
    const uint64_t laidOut = CParagraphFlow::ParagraphsLaidOut();
    bool down = true;
    for (auto _ : state) {
        double start = 0;
        switch (step) {
            case EditorStep::Paste:
                line.Char(0x01, MK_CONTROL);
                start = bench::ThreadCpuSeconds();
                line.Char(0x16, MK_CONTROL);
                break;
            case EditorStep::Type:
                start = bench::ThreadCpuSeconds();
                line.Char(L'x');
                state.SetIterationTime(bench::ThreadCpuSeconds() - start);
                line.Key(VK_BACK);
                continue;
            case EditorStep::Backspace:
                start = bench::ThreadCpuSeconds();
                line.Key(VK_BACK);
                state.SetIterationTime(bench::ThreadCpuSeconds() - start);
                line.Char(L'x');
                continue;
            case EditorStep::Undo:
                line.Char(L'x');
                start = bench::ThreadCpuSeconds();
                line.Char(0x1A, MK_CONTROL);
                break;
            // Down and back up in turn, each timed, the view staying in the
            // middle of the text.
            case EditorStep::Wheel:
                start = bench::ThreadCpuSeconds();
                line.Wheel(down);
                down = !down;
                break;
            case EditorStep::PageDown:
                start = bench::ThreadCpuSeconds();
                line.Key(down ? VK_NEXT : VK_PRIOR);
                down = !down;
                break;
        }
        state.SetIterationTime(bench::ThreadCpuSeconds() - start);
    }
    state.counters["chars"] = line.Length();
    // Each repetition's untimed steps included.
    state.counters["paragraphs_laid_out"] = benchmark::Counter(
        static_cast<double>(CParagraphFlow::ParagraphsLaidOut() - laidOut), benchmark::Counter::kAvgIterations);
}

// 1,000 and 8,000 characters, and the most a line holds; a record's copy
// (1), one paragraph (0), one-character lines (2), or one paragraph of CJK
// (3) or of Extension B (4).
void EditorSizes(benchmark::internal::Benchmark* b) {
    for (const int shape : {1, 0, 2, 3, 4}) {
        for (const int chars : {1000, 8000, CZhuanxieDetailItemUI::kMaxTextChars}) b->Args({chars, shape});
    }
    b->ArgNames({"chars", "shape"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
}
BENCHMARK_CAPTURE(BM_EditorStep, Paste, EditorStep::Paste)->Apply(EditorSizes);
BENCHMARK_CAPTURE(BM_EditorStep, Type, EditorStep::Type)->Apply(EditorSizes);
BENCHMARK_CAPTURE(BM_EditorStep, Backspace, EditorStep::Backspace)->Apply(EditorSizes);
BENCHMARK_CAPTURE(BM_EditorStep, Undo, EditorStep::Undo)->Apply(EditorSizes);

// A wheel step and Page Down (and back up) in a line of each shape, 2,000
// and 5,000 characters long and at the limit: each should cost what the
// window shows, however much of the line is out of view.
void ViewSizes(benchmark::internal::Benchmark* b) {
    for (const int shape : {0, 1, 2, 3, 4}) {
        for (const int chars : {2000, 5000, CZhuanxieDetailItemUI::kMaxTextChars}) b->Args({chars, shape});
    }
    b->ArgNames({"chars", "shape"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
}
BENCHMARK_CAPTURE(BM_EditorStep, Wheel, EditorStep::Wheel)->Apply(ViewSizes);
BENCHMARK_CAPTURE(BM_EditorStep, PageDown, EditorStep::PageDown)->Apply(ViewSizes);

// The record viewer's copy of 20,000 pairs pasted into a line, cut at the
// editor's limit.
void BM_EditorPasteOfAWholeRecord(benchmark::State& state) {
    const std::wstring copy = EditorText(20000 * 130, EditorShape::Record);
    EditedLine line(L"");
    for (auto _ : state) {
        const double start = bench::ThreadCpuSeconds();
        line.Paste(copy);
        state.SetIterationTime(bench::ThreadCpuSeconds() - start);
    }
    state.counters["chars"] = line.Length();
}
BENCHMARK(BM_EditorPasteOfAWholeRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
