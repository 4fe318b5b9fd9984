// The live record viewer on a long record: what one step of a resize costs
// the UI thread (the new client size, the layout and one paint), with the
// view at the newest line as the window opens, and what the open window
// holds in memory per line of the record; what Ctrl+A and Ctrl+C of the
// whole record cost, and a resize with all of it selected.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/StringUtil.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/win/Window.h"
#include "ui/LiveRecordFile.h"
#include "ui/SubtitleDetailWnd.h"
#include "user/TongchuanRecord.h"
#include "user/UserController.h"

#include "bench/HeapInUse.h"
#include "bench/SignedInBenchUser.h"
#include "bench/WindowSurface.h"

namespace {

using namespace DuiLib;

const int kResizeStep = 10;

// A line of `length` characters in words, as a sentence of the record.
std::wstring RecordLine(const wchar_t* kind, int pair, size_t length) {
    std::wstring line = std::wstring(kind) + L" " + std::to_wstring(pair) + L":";
    while (line.size() < length) line += L" word";
    line.resize(length);
    return line;
}

// A signed-in user whose folder holds a live record of `pairs` pairs with
// lines of `lineLength` characters, written as the subtitle window writes it.
class UserWithRecord {
public:
    UserWithRecord(int pairs, size_t lineLength) {
        record_.title = L"Note";
        record_.begin_time = 1714997007;
        record_.end_time = 1714997402;
        record_.path = L"bench.txt";
        LiveRecordFile file;
        if (!file.Open(UserController::Instance().GetUserDataPath() + record_.path)) return;
        for (int i = 0; i < pairs; ++i) {
            file.WritePair(RecordLine(L"said", i, lineLength), RecordLine(L"meant", i, lineLength));
        }
        lines_ = static_cast<size_t>(pairs) * 3;
    }
    const TongchuanRecord& record() const { return record_; }
    size_t lines() const { return lines_; }
    win::MessageLoop& loop() { return user_.loop(); }

private:
    bench::SignedInBenchUser user_;
    TongchuanRecord record_;
    size_t lines_ = 0;
};

// The viewer open on the record, laid out and painted once at the wider of
// the two widths the resize alternates between.
class Viewer {
public:
    explicit Viewer(const TongchuanRecord& record) : window_(new SubtitleDetailWnd(record)) {
        window_->Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0);
        window_->ShowWindow(true);
        size_ = pm().GetClientSize();
        pm().SetClientSize(size_.cx + kResizeStep, size_.cy);
        pm().UpdateLayout();
        surface_ = std::make_unique<bench::WindowSurface>(pm());
        surface_->Paint(pm());
    }
    ~Viewer() { win::DestroyWindow(window_->GetHWND()); }

    // Ctrl+A and Ctrl+C as the host delivers them to the record's text,
    // then the paint that shows the selection.
    void SelectAllAndCopy() {
        pm().SetFocus(pm().FindControl(L"etSubtitle"));
        pm().HandleChar(0x01, MK_CONTROL);
        pm().HandleChar(0x03, MK_CONTROL);
        surface_->Paint(pm());
    }

    // What the UI thread does for one step of a drag of the size box: the
    // host hands over the new client size, then the window paints.
    void Resize(bool wider) {
        pm().SetClientSize(size_.cx + (wider ? kResizeStep : 0), size_.cy);
        surface_->Paint(pm());
    }

private:
    CPaintManagerUI& pm() { return window_->GetPaintManager(); }

    SubtitleDetailWnd* window_;  // deletes itself with its window
    CDuiSize size_;
    std::unique_ptr<bench::WindowSurface> surface_;
};

void ResizeViewer(benchmark::State& state, size_t lineLength) {
    UserWithRecord user(static_cast<int>(state.range(0)), lineLength);
    const size_t before = bench::HeapBytesInUse();
    Viewer viewer(user.record());
    const size_t held = bench::HeapBytesInUse() - before;
    bool wider = false;
    for (auto _ : state) {
        viewer.Resize(wider);
        wider = !wider;
    }
    // The viewer keeps the text as UTF-32 in the control; the rest is what
    // it takes to show it.
    const double textBytes = static_cast<double>(user.lines() / 3 * 2 * (lineLength + 1) * sizeof(wchar_t));
    state.counters["held_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
    state.counters["bytes_per_line_beyond_text"] = (static_cast<double>(held) - textBytes) / static_cast<double>(user.lines());
}

// Lines of some eighty characters, as speech gives them.
void BM_ResizeRecordViewer(benchmark::State& state) { ResizeViewer(state, 80); }
BENCHMARK(BM_ResizeRecordViewer)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SelectAllAndCopyRecord(benchmark::State& state) {
    UserWithRecord user(static_cast<int>(state.range(0)), 80);
    Viewer viewer(user.record());
    for (auto _ : state) viewer.SelectAllAndCopy();
}
BENCHMARK(BM_SelectAllAndCopyRecord)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ResizeSelectedRecordViewer(benchmark::State& state) {
    UserWithRecord user(static_cast<int>(state.range(0)), 80);
    Viewer viewer(user.record());
    viewer.SelectAllAndCopy();
    bool wider = false;
    for (auto _ : state) {
        viewer.Resize(wider);
        wider = !wider;
    }
}
BENCHMARK(BM_ResizeSelectedRecordViewer)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Lines of 1,000 characters: some 8 MB of text.
void BM_ResizeRecordViewerLongLines(benchmark::State& state) { ResizeViewer(state, 1000); }
BENCHMARK(BM_ResizeRecordViewerLongLines)->Arg(4106)->Unit(benchmark::kMillisecond);

}  // namespace
