/*
 * Lays out and draws a subtitle pair without child controls. The setters change the two
 * CSubtitleLine values and ask for a repaint or a new layout. EstimateSize measures each shown
 * line at the offered width and stores its height in the line. SetPos then stacks the shown lines
 * from the row's top using those heights, so it depends on EstimateSize having run first. DoPaint
 * draws both lines after the base's own painting.
 */
#include "ui/CSubtitleItemUI.h"

#include <algorithm>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"

namespace DuiLib {

namespace {
// Used for a line whose colour is 0.
const uint32_t kFallbackTextColor = 0xFF000000;
}  // namespace

void* CSubtitleItemUI::GetInterface(const CDuiString& name) {
    if (name == L"SubtitleItem") return this;
    return CListContainerElementUI::GetInterface(name);
}

void CSubtitleItemUI::SetTexts(const CDuiString& recognised, const CDuiString& translated, bool showSrc,
                               bool showDest) {
    src_.SetText(recognised);
    dest_.SetText(translated);
    ApplyShow(showSrc, showDest);
    Invalidate();
}

void CSubtitleItemUI::ApplyShow(bool showSrc, bool showDest) {
    // A line with empty text stays hidden even when asked to show, so it takes no height.
    src_.SetVisible(showSrc && !src_.GetText().empty());
    dest_.SetVisible(showDest && !dest_.GetText().empty());
    // Visibility changes the row's height, so the layout must run again, not just a repaint.
    NeedUpdate();
}

void CSubtitleItemUI::SetTextColors(uint32_t recognised, uint32_t translated) {
    src_.SetTextColor(recognised);
    dest_.SetTextColor(translated);
    Invalidate();
}

// Keeps the translated line's colour as it is.
void CSubtitleItemUI::SetSrcColor(uint32_t color) { SetTextColors(color, dest_.GetTextColor()); }

void CSubtitleItemUI::SetDestColor(uint32_t color) { SetTextColors(src_.GetTextColor(), color); }

void CSubtitleItemUI::SetFont(int font) {
    src_.SetFont(font);
    dest_.SetFont(font);
    NeedUpdate();
}

int CSubtitleItemUI::MeasureLine(CSubtitleLine& line, int width) {
    // manager_ is dereferenced here; EstimateSize, the only caller, checks it first.
    const CDPI& dpi = *manager_->GetDPIObj();
    const CDuiRect measured = manager_->MeasureText(CDuiRect(0, 0, width, 100000), line.GetText(), line.GetFont(),
                                                    DT_WORDBREAK | DT_LEFT | DT_TOP, false);
    // At 100%, text measured 18 pixels high gives max(30, 5 + 18) = 30, and text measured 40 high
    // gives 45.
    const int height = std::max(dpi.Scale(kMinLineHeight), dpi.Scale(kLineGap) + measured.GetHeight());
    // Placed as a fixed height kept unscaled and scaled again, as every
    // fixed size is, so the line may come out a pixel off the row at some
    // scales; the row keeps the height it measured.
    line.SetHeight(dpi.Scale(dpi.ScaleBack(height)));
    return height;
}

CDuiSize CSubtitleItemUI::EstimateSize(CDuiSize available) {
    if (manager_ == nullptr) return CListContainerElementUI::EstimateSize(available);
    // The row is one pixel taller than its lines: with lines of 30 and 45 it asks for 76, and with
    // none shown it asks for 1.
    int height = 1;
    if (src_.IsVisible()) height = MeasureLine(src_, available.cx) + 1;
    if (dest_.IsVisible()) height += MeasureLine(dest_, available.cx);
    return CDuiSize{0, height};
}

void CSubtitleItemUI::SetPos(CDuiRect rc, bool needInvalidate) {
    CListContainerElementUI::SetPos(rc, needInvalidate);
    // The lines stack from the top, each across the whole row.
    int top = rcItem_.top;
    for (CSubtitleLine* line : {&src_, &dest_}) {
        // A hidden source line is skipped, so the translation moves up to the row's top.
        if (!line->IsVisible()) continue;
        line->SetPos(CDuiRect(rcItem_.left, top, rcItem_.right, top + line->GetHeight()));
        top += line->GetHeight();
    }
}

void CSubtitleItemUI::PaintLine(cairo_t* cr, const CSubtitleLine& line, const CDuiRect& rcPaint) {
    if (!line.IsVisible() || !line.GetPos().Intersects(rcPaint)) return;
    const uint32_t color = line.GetTextColor() != 0 ? line.GetTextColor() : kFallbackTextColor;
    // Clipped to the row, so a line placed a pixel past it does not paint outside.
    CRenderEngine::DrawTextClipped(cr, manager_, line.GetPos(), rcItem_, line.GetText(), GetAdjustColor(color),
                                   line.GetFont(), CSubtitleLine::kTextStyle, false);
}

bool CSubtitleItemUI::DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) {
    if (!rcItem_.Intersects(rcPaint)) return true;
    // A false from the base is passed on, and then neither line is drawn.
    if (!CListContainerElementUI::DoPaint(cr, rcPaint, stopControl)) return false;
    PaintLine(cr, src_, rcPaint);
    PaintLine(cr, dest_, rcPaint);
    return true;
}

}  // namespace DuiLib
