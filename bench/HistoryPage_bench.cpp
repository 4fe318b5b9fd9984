// The main window with a long history: how long it takes to appear on the
// history page and what it holds in memory with 100, 10,000 and 100,000
// records of each kind, how long the page takes to repaint, and how long a
// deletion there holds the UI thread.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/StringUtil.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/win/Window.h"
#include "tests/support/HistoryFiles.h"
#include "ui/TabExport.h"
#include "ui/maindlg.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

#include "bench/HeapInUse.h"
#include "bench/SignedInBenchUser.h"
#include "bench/WindowSurface.h"

namespace {

using namespace DuiLib;

// A signed-in user whose two history files hold `records` records each,
// read by the store as the sign-in does.
class UserWithHistory {
public:
    explicit UserWithHistory(int records) {
        const size_t before = bench::HeapBytesInUse();
        test::WriteHistoryFiles(WideToUtf8(UserController::Instance().GetUserDataPath()), records, records);
        storeMB_ = static_cast<double>(bench::HeapBytesInUse() - before) / (1024.0 * 1024.0);
    }
    ~UserWithHistory() { HistoryController::Instance().ClearHistory(); }
    win::MessageLoop& loop() { return user_.loop(); }
    // What the store's records take in memory.
    double storeMB() const { return storeMB_; }

private:
    bench::SignedInBenchUser user_;
    double storeMB_ = 0;
};

// The main window on its history page, laid out and painted once, as it
// first appears.
class MainWindow {
public:
    MainWindow() : window_(new CMainDlg(1)) {
        window_->Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0);
        window_->ShowWindow(true);
        CPaintManagerUI& pm = window_->GetPaintManager();
        pm.UpdateLayout();
        surface_ = std::make_unique<bench::WindowSurface>(pm);
        Paint();
    }
    ~MainWindow() { win::DestroyWindow(window_->GetHWND()); }
    void Paint() { surface_->Paint(window_->GetPaintManager()); }
    CPaintManagerUI& pm() { return window_->GetPaintManager(); }
    TabExport* tab() { return static_cast<TabExport*>(window_->FindControl(L"tabExport")); }
    CListUI* liveList() { return static_cast<CListUI*>(window_->FindControl(L"listTongchuanHistory")); }

private:
    CMainDlg* window_;  // deletes itself with its window
    std::unique_ptr<bench::WindowSurface> surface_;
};

// From the store holding the records to the window painted on its history
// page, and the memory the open window holds.
void BM_MainWindowAppearsWithHistory(benchmark::State& state) {
    UserWithHistory user(static_cast<int>(state.range(0)));
    double heapMB = 0;
    for (auto _ : state) {
        const size_t before = bench::HeapBytesInUse();
        auto window = std::make_unique<MainWindow>();
        state.PauseTiming();
        heapMB = static_cast<double>(bench::HeapBytesInUse() - before) / (1024.0 * 1024.0);
        window.reset();
        user.loop().Pump();
        state.ResumeTiming();
    }
    state.counters["window_heap_MB"] = heapMB;
    state.counters["store_heap_MB"] = user.storeMB();
}
BENCHMARK(BM_MainWindowAppearsWithHistory)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The part of a sign-in before the window: reading both history files into
// the store.
void BM_SignInReadsHistory(benchmark::State& state) {
    UserWithHistory user(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        HistoryController::Instance().ClearHistory();
        HistoryController::Instance().LoadHistory();
    }
}
BENCHMARK(BM_SignInReadsHistory)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A repaint of the history page with nothing changed, and one after a
// change that lays the window out again.
void RepaintHistoryPage(benchmark::State& state, bool relayout) {
    UserWithHistory user(static_cast<int>(state.range(0)));
    MainWindow window;
    for (auto _ : state) {
        if (relayout) window.pm().NeedUpdate();
        window.Paint();
    }
}
void BM_RepaintHistoryPage(benchmark::State& state) { RepaintHistoryPage(state, false); }
void BM_RelayoutAndRepaintHistoryPage(benchmark::State& state) { RepaintHistoryPage(state, true); }
BENCHMARK(BM_RepaintHistoryPage)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_RelayoutAndRepaintHistoryPage)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(200);

// The record menu's "Delete" on the newest live record, the costliest row to
// take out, up to the page painted again: what the UI thread spends on it.
// The history file is written meanwhile, on its own thread.
void BM_DeleteRecordOnHistoryPage(benchmark::State& state) {
    UserWithHistory user(static_cast<int>(state.range(0)));
    MainWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        window.liveList()->SelectItem(0);
        window.Paint();
        state.ResumeTiming();
        window.tab()->OnMenuCommand(L"menu_delete");
        window.Paint();
    }
    HistoryController::Instance().FlushWrites();
}
BENCHMARK(BM_DeleteRecordOnHistoryPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
