#include <benchmark/benchmark.h>

#include <string>

#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRichEditUI.h"

namespace {

using namespace DuiLib;

// Words with accents apart from their letters and an emoji with its skin
// tone, so that the moves meet characters drawn as one.
const wchar_t kWords[] = L"Cafe\u0301 de l'e\u0301te\u0301, nai\u0308ve \U0001F44D\U0001F3FD ";

std::wstring Repeated(size_t length, bool lines) {
    std::wstring text;
    while (text.size() < length) {
        text += kWords;
        if (lines && text.size() % 80 < 30) text += L'\n';
    }
    text.resize(length);
    return text;
}

// Right then Left with the caret in the middle of the text, each key followed
// by the layout the window makes: the transcript editor with one paragraph at
// its limit, or the record viewer (read-only) with megabytes of lines.
void RightAndLeft(benchmark::State& state, bool readOnly, size_t length) {
    CPaintManagerUI pm;
    CDialogBuilder window;
    pm.AttachDialog(window.Create(L"<RichEdit name='box' multiline='true' vscrollbar='true'/>", L"", nullptr, &pm));
    pm.SetClientSize(800, 400);
    auto* box = static_cast<CRichEditUI*>(pm.FindControl(L"box"));
    box->SetReadOnly(readOnly);
    box->SetText(Repeated(length, readOnly));
    pm.UpdateLayout();
    const int middle = static_cast<int>(length / 2);
    box->SetSel(middle, middle);
    box->SetFocus();
    pm.HandleKeyDown(VK_RIGHT);
    pm.UpdateLayout();
    for (auto _ : state) {
        pm.HandleKeyDown(VK_RIGHT);
        pm.UpdateLayout();
        pm.HandleKeyDown(VK_LEFT);
        pm.UpdateLayout();
    }
    state.counters["caret"] = box->GetSelCaret();
}

void EditorParagraph(benchmark::State& state) { RightAndLeft(state, false, 32767); }
void ViewerRecord(benchmark::State& state) { RightAndLeft(state, true, 16u << 20); }

BENCHMARK(EditorParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(ViewerRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
