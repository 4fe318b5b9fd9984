#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <string>

#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CPaintManagerUI.h"

namespace {

// A 1000 x 600 window of about 100 controls: rows of labels, rounded buttons
// with text, edits and a progress bar, as the program's larger windows have.
std::wstring ManyControls() {
    std::wstring xml =
        L"<Window size='1000,600'><Font id='0' name='微软雅黑' size='14'/><Font id='1' name='微软雅黑' size='18'/>"
        L"<VerticalLayout bkcolor='#ffebebeb' inset='10,10,10,10' childpadding='4'>";
    for (int row = 0; row < 20; ++row) {
        xml += L"<HorizontalLayout height='24' childpadding='6'>";
        xml += L"<Label width='200' font='0' text='Row label " + std::to_wstring(row) + L" with some text' endellipsis='true'/>";
        xml += L"<Button width='120' font='1' text='Confirm' bkcolor='#ff0a85ff' textcolor='#ffffffff' borderround='24,24'/>";
        xml += L"<Edit width='240' font='0' text='typed text' bordersize='1' bordercolor='#ff8c8c8c'/>";
        xml += L"<Progress width='200' forecolor='#ff49b625' bkcolor='#ffdddddd' value='" + std::to_wstring(row * 5) + L"'/>";
        xml += L"</HorizontalLayout>";
    }
    return xml + L"</VerticalLayout></Window>";
}

// The window at a scale (state.range(0) percent), painted repeatedly; with
// relayout, every paint lays the window out first.
void PaintManyControls(benchmark::State& state, bool relayout) {
    const int scale = static_cast<int>(state.range(0));
    DuiLib::CPaintManagerUI pm;
    DuiLib::CDialogBuilder builder;
    pm.AttachDialog(builder.Create(ManyControls(), L"", nullptr, &pm));
    pm.SetDPI(scale);
    const int width = 1000 * scale / 100;
    const int height = 600 * scale / 100;
    pm.SetClientSize(width, height);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
    pm.Paint(cr.get(), DuiLib::CDuiRect(0, 0, width, height));
    for (auto _ : state) {
        if (relayout) pm.NeedUpdate();
        pm.Paint(cr.get(), DuiLib::CDuiRect(0, 0, width, height));
        cairo_surface_flush(surface.get());
    }
}

void LayoutAndPaint(benchmark::State& state) { PaintManyControls(state, true); }

// A repaint with nothing changed, as after an expose or a hover.
void Paint(benchmark::State& state) { PaintManyControls(state, false); }

BENCHMARK(LayoutAndPaint)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Paint)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
