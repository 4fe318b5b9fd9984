#include "platform/dui/CRichEditUI.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CParagraphFlow.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CScrollBarUI.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

const int kWheelStep = 30;
// 200 points: larger sizes in a document are shown at this size.
const int kMaxHalfPoints = 400;

}  // namespace

CRichEditUI::CRichEditUI() : layout_(nullptr, FreePangoLayout) { textStyle_ = DT_WORDBREAK; }

CRichEditUI::~CRichEditUI() = default;

void* CRichEditUI::GetInterface(const CDuiString& name) {
    if (name == L"RichEdit") return this;
    return CLabelUI::GetInterface(name);
}

// ------------------------------------------------------------------ text

void CRichEditUI::SetText(const CDuiString& text) {
    runs_.clear();
    CDuiString plain = text;
    if (rich_ && CRtfReader::IsRtf(text)) {
        CRtfReader reader;
        reader.Read(WideToUtf8(text));
        plain = reader.GetText();
        runs_ = reader.GetRuns();
    }
    text_ = plain;
    selStart_ = selEnd_ = static_cast<int>(text_.size());
    TextChanged(false);
}

void CRichEditUI::AppendText(const CDuiString& text) {
    SetSel(-1, -1);
    ReplaceSelection(text);
    TextChanged(false);
}

void CRichEditUI::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // Read-only plain text is laid out by paragraph, other text as a whole.
    layoutStale_ = true;
    NeedUpdate();
}

CDuiRect CRichEditUI::GetMargins() const { return manager_ != nullptr ? manager_->GetDPIObj()->Scale(margins_) : margins_; }

void CRichEditUI::SetMargins(const CDuiRect& margins) {
    margins_ = margins;
    layoutStale_ = true;
    NeedUpdate();
}

void CRichEditUI::SetSel(int start, int end) {
    const int length = static_cast<int>(text_.size());
    if (start < 0) start = length;
    if (end < 0) end = length;
    selStart_ = std::clamp(std::min(start, end), 0, length);
    selEnd_ = std::clamp(std::max(start, end), 0, length);
    Invalidate();
}

void CRichEditUI::ReplaceSel(const CDuiString& text) {
    if (ReplaceSelection(text)) TextChanged(false);
}

bool CRichEditUI::ReplaceSelection(const CDuiString& text) {
    if (text.empty() && selStart_ == selEnd_) return false;
    // Edited text keeps no rich runs: only plain editors take input.
    runs_.clear();
    text_.replace(selStart_, selEnd_ - selStart_, text);
    selStart_ = selEnd_ = selStart_ + static_cast<int>(text.size());
    return true;
}

void CRichEditUI::TextChanged(bool typed) {
    layoutStale_ = true;
    if (autoVScroll_) EndDown();
    NeedUpdate();
    if (typed && manager_ != nullptr) manager_->SendNotify(this, L"textchanged");
}

// ---------------------------------------------------------------- layout

CDuiRect CRichEditUI::TextRect() const {
    CDuiRect rc = rcItem_;
    rc.Deflate(GetMargins());
    rc.Deflate(GetTextPadding());
    if (vscroll_ && vscroll_->IsVisible()) rc.right = std::max(rc.left, rc.right - vscroll_->GetThickness());
    return rc;
}

int CRichEditUI::ByteIndex(int position) const {
    return static_cast<int>(WideToUtf8(text_.substr(0, static_cast<size_t>(std::max(0, position)))).size());
}

void CRichEditUI::Restyle() {
    PangoLayout* layout = layout_.get();
    pango_layout_set_font_description(layout, manager_->GetFont(font_));
    const std::string utf8 = WideToUtf8(text_);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    for (const TRichTextRun& run : runs_) {
        const size_t begin = static_cast<size_t>(ByteIndex(static_cast<int>(run.begin)));
        const size_t end = static_cast<size_t>(ByteIndex(static_cast<int>(run.end)));
        auto add = [&](PangoAttribute* attr) { InsertPangoAttribute(attrs, attr, begin, end); };
        if (run.bold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        // Half points at 96 dots per inch, then the window's scale.
        if (run.halfPoints > 0) {
            const int pixels = std::clamp(run.halfPoints, 2, kMaxHalfPoints) * 2 / 3;
            add(pango_attr_size_new_absolute(manager_->GetDPIObj()->Scale(pixels) * PANGO_SCALE));
        }
        if (run.color != 0) add(NewPangoColor(run.color));
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

PangoLayout* CRichEditUI::Layout() {
    if (manager_ == nullptr || UsesFlow()) return nullptr;
    if (!layout_) {
        layout_.reset(NewPangoLayout());
        layoutStale_ = true;
    }
    const int width = TextRect().GetWidth();
    if (layoutStale_) Restyle();
    if (layoutStale_ || width != layoutWidth_) {
        pango_layout_set_width(layout_.get(), std::max(1, width) * PANGO_SCALE);
        pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
        layoutWidth_ = width;
    }
    layoutStale_ = false;
    flow_.reset();
    return layout_.get();
}

CParagraphFlow* CRichEditUI::Flow(bool keepEnd) {
    if (manager_ == nullptr || !UsesFlow()) return nullptr;
    const bool stale = !flow_ || layoutStale_;
    if (stale) {
        if (!flow_) flow_ = std::make_unique<CParagraphFlow>();
        flow_->SetText(&text_, manager_->GetFont(font_));
        layout_.reset();
        layoutStale_ = false;
    }
    const CDuiRect rc = TextRect();
    flow_->SetView(rc.GetWidth(), rc.GetHeight(), keepEnd);
    // New text starts at the top; the view stays about where it was.
    if (stale && scrollY_ > 0) flow_->ScrollTo(scrollY_);
    return flow_.get();
}

int CRichEditUI::GetLineCount() {
    if (CParagraphFlow* flow = Flow()) return flow->GetLineCount();
    PangoLayout* layout = Layout();
    return layout != nullptr ? pango_layout_get_line_count(layout) : 0;
}

CDuiSize CRichEditUI::GetScrollRange() {
    if (CParagraphFlow* flow = Flow()) return CDuiSize{0, flow->GetScrollRange()};
    PangoLayout* layout = Layout();
    if (layout == nullptr) return CDuiSize{};
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return CDuiSize{0, std::max(0, logical.height - TextRect().GetHeight())};
}

void CRichEditUI::ClampScroll() {
    const int range = GetScrollRange().cy;
    if (CParagraphFlow* flow = Flow()) scrollY_ = flow->GetScrollPos();
    scrollY_ = std::clamp(scrollY_, 0, range);
    if (!vscroll_) return;
    // The bar clamps its old position to the new range and reports that
    // back, while the position it is about to be given is already ours.
    syncingScrollBar_ = true;
    vscroll_->SetScrollRange(range);
    vscroll_->SetPageSize(TextRect().GetHeight());
    vscroll_->SetScrollPos(scrollY_);
    syncingScrollBar_ = false;
}

void CRichEditUI::SetScrollPos(CDuiSize pos) {
    const int old = scrollY_;
    if (CParagraphFlow* flow = Flow()) {
        flow->ScrollTo(pos.cy);
    } else {
        scrollY_ = pos.cy;
    }
    ClampScroll();
    if (scrollY_ != old) Invalidate();
}

void CRichEditUI::EndDown() {
    CParagraphFlow* flow = Flow();
    if (flow == nullptr) return SetScrollPos(CDuiSize{0, GetScrollRange().cy});
    // The text's height is approximate: the end is found from the last
    // paragraph up.
    flow->ScrollToEnd();
    ClampScroll();
    Invalidate();
}

void CRichEditUI::EnableScrollBar(bool vertical) {
    if (!vertical) {
        vscroll_.reset();
    } else if (!vscroll_) {
        vscroll_ = std::make_unique<CScrollBarUI>();
        vscroll_->SetManager(manager_, this, false);
        vscroll_->SetScrollHook([this](int position) {
            if (!syncingScrollBar_) SetScrollPos(CDuiSize{0, position});
        });
    }
    NeedUpdate();
}

void CRichEditUI::SetPos(CDuiRect rc, bool needInvalidate) {
    // Whether the view is at the end is a question for the size it had.
    const bool flowAtEnd = autoVScroll_ && flow_ && !layoutStale_ && flow_->IsAtEnd();
    CLabelUI::SetPos(rc, needInvalidate);
    if (vscroll_) {
        CDuiRect bar = rcItem_;
        bar.Deflate(GetMargins());
        bar.left = std::max(bar.left, bar.right - vscroll_->GetThickness());
        vscroll_->SetPos(bar, false);
    }
    if (Flow(flowAtEnd) != nullptr) {
        ClampScroll();
        return;
    }
    const bool atEnd = autoVScroll_ && scrollY_ >= GetScrollRange().cy;
    ClampScroll();
    if (atEnd) EndDown();
}

void CRichEditUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    if (vscroll_) vscroll_->SetManager(manager, this, init);
    layoutStale_ = true;
    CLabelUI::SetManager(manager, parent, init);
}

void CRichEditUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"readonly") {
        SetReadOnly(ParseBool(value));
    } else if (name == L"rich") {
        SetRich(ParseBool(value));
        // A document written before the switch is read now.
        if (rich_ && CRtfReader::IsRtf(text_)) SetText(text_);
    } else if (name == L"multiline") {
        SetMultiLine(ParseBool(value));
    } else if (name == L"autovscroll") {
        SetAutoVScroll(ParseBool(value));
    } else if (name == L"vscrollbar") {
        EnableScrollBar(ParseBool(value));
    } else if (name == L"inset") {
        SetMargins(ParseRect(value));
    } else {
        CLabelUI::SetAttribute(name, value);
        if (name == L"font") layoutStale_ = true;
    }
}

// ----------------------------------------------------------------- input

int CRichEditUI::PositionAt(CDuiPoint pt) {
    const CDuiRect rc = TextRect();
    if (CParagraphFlow* flow = Flow()) return flow->PositionAt(CDuiPoint{pt.x - rc.left, pt.y - rc.top});
    PangoLayout* layout = Layout();
    if (layout == nullptr) return 0;
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(layout, (pt.x - rc.left) * PANGO_SCALE, (pt.y - rc.top + scrollY_) * PANGO_SCALE, &index, &trailing);
    const std::string utf8 = WideToUtf8(text_);
    int position = static_cast<int>(Utf8ToWide(utf8.substr(0, static_cast<size_t>(index))).size());
    return std::min(static_cast<int>(text_.size()), position + trailing);
}

void CRichEditUI::HandleKey(uint32_t key) {
    const int length = static_cast<int>(text_.size());
    const bool collapsed = selStart_ == selEnd_;
    switch (key) {
        case VK_LEFT: SetSel(collapsed ? std::max(0, selStart_ - 1) : selStart_, collapsed ? std::max(0, selStart_ - 1) : selStart_); return;
        case VK_RIGHT: SetSel(collapsed ? selEnd_ + 1 : selEnd_, collapsed ? selEnd_ + 1 : selEnd_); return;
        case VK_HOME: SetSel(0, 0); return;
        case VK_END: SetSel(length, length); return;
        case VK_RETURN:
            if (!multiLine_) {
                manager_->SendNotify(this, L"return");
            } else if (!readOnly_ && ReplaceSelection(L"\n")) {
                TextChanged(true);
            }
            return;
        case VK_BACK:
        case VK_DELETE:
            if (readOnly_) return;
            if (collapsed) {
                if (key == VK_BACK && selStart_ == 0) return;
                if (key == VK_DELETE && selEnd_ == length) return;
                if (key == VK_BACK) --selStart_; else ++selEnd_;
            }
            if (ReplaceSelection(L"")) TextChanged(true);
            return;
        default: return;
    }
}

void CRichEditUI::DoEvent(TEventUI& event) {
    if (manager_ == nullptr) return CLabelUI::DoEvent(event);
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (!IsEnabled()) return;
            SetSel(PositionAt(event.ptMouse), PositionAt(event.ptMouse));
            return;
        case UIEVENT_SCROLLWHEEL:
            SetScrollPos(CDuiSize{0, scrollY_ + (event.lParam > 0 ? -1 : 1) * ScaleValue(kWheelStep)});
            return;
        case UIEVENT_KEYDOWN:
            HandleKey(event.chKey);
            return;
        case UIEVENT_CHAR:
            if (readOnly_ || !IsEnabled() || event.chKey < 0x20 || event.chKey == 0x7F) return;
            if (ReplaceSelection(CDuiString(1, event.chKey))) TextChanged(true);
            return;
        default:
            CLabelUI::DoEvent(event);
    }
}

CControlUI* CRichEditUI::FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) {
    if (vscroll_ && (flags & UIFIND_HITTEST) && vscroll_->IsVisible() && (!(flags & UIFIND_VISIBLE) || IsVisible()) &&
        vscroll_->GetPos().Contains(*static_cast<CDuiPoint*>(data))) {
        return vscroll_->FindControl(proc, data, flags);
    }
    return CLabelUI::FindControl(proc, data, flags);
}

// ----------------------------------------------------------------- paint

bool CRichEditUI::DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) {
    if (!CLabelUI::DoPaint(cr, rcPaint, stopControl)) return false;
    if (vscroll_ && vscroll_->IsVisible() && rcItem_.Intersects(rcPaint)) return vscroll_->DoPaint(cr, rcPaint, stopControl);
    return true;
}

void CRichEditUI::PaintText(cairo_t* cr) {
    if (manager_ == nullptr) return;
    const CDuiRect rc = TextRect();
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, rc.GetWidth(), rc.GetHeight());
    cairo_clip(cr);
    const uint32_t color = GetAdjustColor(CurrentTextColor());
    CRenderEngine::SetSourceColor(cr, color);
    if (CParagraphFlow* flow = Flow()) {
        flow->Paint(cr, CDuiPoint{rc.left, rc.top});
    } else {
        PaintLayout(cr, rc, color);
    }
    cairo_restore(cr);
}

void CRichEditUI::PaintLayout(cairo_t* cr, const CDuiRect& rc, uint32_t color) {
    PangoLayout* layout = Layout();
    if (layout == nullptr) return;
    cairo_move_to(cr, rc.left, rc.top - scrollY_);
    pango_cairo_show_layout(cr, layout);
    if (focused_ && !readOnly_ && IsEnabled()) {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout, ByteIndex(selEnd_), &strong, nullptr);
        const int x = rc.left + PANGO_PIXELS(strong.x);
        const int y = rc.top - scrollY_ + PANGO_PIXELS(strong.y);
        CRenderEngine::DrawColor(cr, CDuiRect(x, y, x + 1, y + std::max(1, PANGO_PIXELS(strong.height))), color);
    }
}

}  // namespace DuiLib
