/*
 * Times how long a 5,000-row list takes to lay out after one more row is appended and the list
 * scrolls to its end. The builder calls Callback for the PairRow tag in the kRow template, which
 * makes a PairRowUI. Each row's height comes from measuring its two label texts with word wrap.
 * Setup adds 5,000 rows and lays them out once; each iteration then adds a row untimed and times
 * only UpdateLayout.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListContainerElementUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CPaintManagerUI.h"

namespace {

using namespace DuiLib;

// A pair of wrapped lines whose height is measured from its texts, as the
// subtitle window's rows are.
class PairRowUI : public CListContainerElementUI {
public:
    void DoInit() override {
        // The labels are looked up by the names kRow gives them.
        src_ = static_cast<CLabelUI*>(manager_->FindSubControlByName(this, L"lblSrc"));
        dest_ = static_cast<CLabelUI*>(manager_->FindSubControlByName(this, L"lblDest"));
    }
    CDuiSize EstimateSize(CDuiSize available) override {
        // The height starts at 1 and gets one term per label. For example, a label measuring 20 px
        // adds max(30, 25) = 30, and one measuring 40 px adds 45, for a total of 76.
        int height = 1;
        for (CLabelUI* label : {src_, dest_}) {
            // The 9999-high rectangle means only the available width limits the text, so the
            // measured height is the wrapped height.
            const CDuiRect rc = manager_->MeasureText(CDuiRect(0, 0, available.cx, 9999), label->GetText(), -1, DT_WORDBREAK, false);
            height += std::max(30, rc.GetHeight() + 5);
        }
        return CDuiSize{0, height};
    }
    void SetTexts(const std::wstring& src, const std::wstring& dest) {
        src_->SetText(src);
        dest_->SetText(dest);
    }

private:
    CLabelUI* src_ = nullptr;
    CLabelUI* dest_ = nullptr;
};

struct Callback : IDialogBuilderCallback {
    // Only the PairRow tag gets a control here; every other tag gets null from this callback.
    CControlUI* CreateControl(const CDuiString& tag) override { return tag == L"PairRow" ? new PairRowUI : nullptr; }
};

const wchar_t kRow[] =
    L"<PairRow mousechild='false'><VerticalLayout><Label name='lblSrc' wordbreak='true'/>"
    L"<Label name='lblDest' wordbreak='true'/></VerticalLayout></PairRow>";

// Layout of a list of 5,000 line pairs after one more pair is appended and
// the list follows its end.
void AppendToLongList(benchmark::State& state) {
    Callback callback;
    CPaintManagerUI pm;
    CDialogBuilder window;
    pm.AttachDialog(window.Create(L"<List name='list' vscrollbar='true'/>", L"", nullptr, &pm));
    pm.SetClientSize(800, 400);
    auto* list = static_cast<CListUI*>(pm.FindControl(L"list"));
    CDialogBuilder rows;
    auto append = [&](int i) {
        CControlUI* built = rows.CreateFromTemplate(kRow, &callback, &pm);
        auto* row = static_cast<PairRowUI*>(built);
        list->Add(row);
        row->SetTexts(L"Recognised sentence number " + std::to_wstring(i) + L" as it was heard",
                      L"Its translation, line " + std::to_wstring(i));
        // EndDown keeps the list following its newest row.
        list->EndDown();
    };
    for (int i = 0; i < 5000; ++i) append(i);
    pm.UpdateLayout();
    int next = 5000;
    for (auto _ : state) {
        // Building and adding the row is left out of the timing, so each iteration measures only
        // the layout.
        state.PauseTiming();
        append(next++);
        state.ResumeTiming();
        pm.UpdateLayout();
    }
    state.counters["rows"] = static_cast<double>(list->GetCount());
}
BENCHMARK(AppendToLongList)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
