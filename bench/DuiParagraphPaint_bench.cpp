// One paragraph in a 600 x 300 text box, long enough to fill the view at
// 1,000 characters: the UI thread's CPU time of a paint at 1,000, 10,000
// and 30,000 characters, in Latin, in CJK and in CJK Extension B (which
// most machines have no font for, and draw as boxes). A paint should cost
// what the view shows, not the text out of it: "fastest_ms" is the least
// of the repeated paints, the figure to compare between lengths.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRichEditUI.h"

#include "bench/ThreadCpu.h"

namespace {

using namespace DuiLib;

enum class Script { Latin = 0, Cjk = 1, ExtensionB = 2 };

std::wstring ParagraphOf(Script script, size_t chars) {
    std::wstring text;
    text.reserve(chars);
    const std::wstring latin = L"the meeting starts in five minutes, please take your seats now. ";
    const std::wstring cjk = L"会议将在五分钟后开始，请大家就座并关闭手机。";
    for (size_t i = 0; text.size() < chars; ++i) {
        switch (script) {
            case Script::Latin: text += latin; break;
            case Script::Cjk: text += cjk; break;
            // Ideographs of the first part of the block, a different one
            // each time, as a text in it has.
            case Script::ExtensionB: text += static_cast<wchar_t>(0x20000 + i % 0x500); break;
        }
    }
    text.resize(chars);
    return text;
}

const int kWidth = 600;
const int kHeight = 300;

// The box focused, its caret at the start, the view at the top; a paint of
// the whole box as an expose or the caret's blink asks for.
void BM_ParagraphPaint(benchmark::State& state) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    // In the transcript editor's font.
    pm.AttachDialog(builder.Create(L"<Window><Font id='0' name='微软雅黑' size='16' default='true'/>"
                                   L"<RichEdit name='box' multiline='true'/></Window>",
                                   L"", nullptr, &pm));
    pm.SetClientSize(kWidth, kHeight);
    auto* box = static_cast<CRichEditUI*>(pm.FindControl(L"box"));
    box->SetText(ParagraphOf(static_cast<Script>(state.range(0)), static_cast<size_t>(state.range(1))));
    pm.UpdateLayout();
    box->SetFocus();
    box->SetSel(0, 0);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
    const CDuiRect all(0, 0, kWidth, kHeight);
    pm.Paint(cr.get(), all);
    double fastest = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const double start = bench::ThreadCpuSeconds();
        pm.Paint(cr.get(), all);
        cairo_surface_flush(surface.get());
        const double spent = bench::ThreadCpuSeconds() - start;
        fastest = std::min(fastest, spent);
        state.SetIterationTime(spent);
    }
    state.counters["fastest_ms"] = fastest * 1e3;
    state.counters["lines"] = box->GetLineCount();
    state.counters["text_height"] = box->GetTextHeight(kWidth);
}
BENCHMARK(BM_ParagraphPaint)
    ->ArgsProduct({{0, 1, 2}, {1000, 10000, 30000}})
    ->ArgNames({"script", "chars"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
