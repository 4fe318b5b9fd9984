#include "platform/dui/CParagraphFlow.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/dui/CTextLayout.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

std::atomic<uint64_t> g_paragraphsLaidOut{0};

// Scrolling by up to this many views walks paragraph by paragraph, laying
// out each one it passes, so the text arrives where it was expected; a longer
// jump (the scroll bar's thumb) goes by the heights known.
const int kWalkedViews = 2;

int PixelHeight(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return logical.height;
}

// A character of East Asian width takes two columns of an estimate.
int Columns(wchar_t ch) {
    if (ch < 0x1100) return 1;
    return g_unichar_iswide(static_cast<gunichar>(ch)) ? 2 : 1;
}

// Characters that no neighbour reshapes: Latin letters and signs without
// combining marks, CJK symbols and punctuation, kana, CJK ideographs,
// Hangul syllables and the full-width forms (the combining tone and sound
// marks among them left out).
bool TakesNoShaping(wchar_t ch) {
    if (ch >= 0x302A && ch <= 0x302F) return false;
    if (ch == 0x3099 || ch == 0x309A) return false;
    return (ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch < 0x250) || (ch >= 0x3000 && ch < 0x3100) ||
           (ch >= 0x4E00 && ch < 0xA000) || (ch >= 0xAC00 && ch < 0xD7A4) || (ch >= 0xFF01 && ch < 0xFF5F);
}

}  // namespace

CParagraphFlow::CParagraphFlow()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default()),
               [](PangoContext* context) { g_object_unref(context); }),
      font_(nullptr, pango_font_description_free) {}

CParagraphFlow::~CParagraphFlow() = default;

// ------------------------------------------------------------ the text

void CParagraphFlow::SetText(const CDuiString* text, const PangoFontDescription* font) {
    text_ = text;
    font_.reset(font != nullptr ? pango_font_description_copy(font) : pango_font_description_new());
    fontLine_ = FontLine{};
    layouts_.clear();
    edited_ = {};
    paragraphs_ = Split(0, text->size());
    height_ = 0;
    anchor_ = 0;
    top_ = 0;
    offset_ = 0;
    estimated_ = false;
    pendingEnd_ = false;
    keptTop_ = TopLine{};
    if (width_ <= 0) return;
    Estimate();
    Settle();
}

std::vector<CParagraphFlow::Paragraph> CParagraphFlow::Split(size_t from, size_t to) const {
    std::vector<Paragraph> paragraphs;
    paragraphs.reserve(static_cast<size_t>(std::count(text_->begin() + static_cast<ptrdiff_t>(from),
                                                      text_->begin() + static_cast<ptrdiff_t>(to), L'\n')) +
                       1);
    size_t begin = from;
    for (;;) {
        paragraphs.push_back(Paragraph{begin, 0, 0});
        const size_t feed = text_->find(L'\n', begin);
        if (feed == CDuiString::npos || feed >= to) break;
        begin = feed + 1;
    }
    return paragraphs;
}

void CParagraphFlow::Replace(size_t begin, size_t removed, size_t inserted) {
    if (text_ == nullptr || paragraphs_.empty()) return;
    const ptrdiff_t shift = static_cast<ptrdiff_t>(inserted) - static_cast<ptrdiff_t>(removed);
    const size_t first = ParagraphOf(static_cast<int>(begin));
    const size_t last = ParagraphOf(static_cast<int>(begin + removed));
    // Where the last paragraph touched ends in the changed text.
    const size_t end = last + 1 < paragraphs_.size()
                           ? static_cast<size_t>(static_cast<ptrdiff_t>(paragraphs_[last + 1].begin) - 1 + shift)
                           : text_->size();
    std::vector<Paragraph> fresh = Split(paragraphs_[first].begin, end);
    const ptrdiff_t added = static_cast<ptrdiff_t>(fresh.size()) - static_cast<ptrdiff_t>(last - first + 1);
    // The view's paragraph, if touched, becomes the first one touched, as
    // far into it as the view was into the text from there.
    if (anchor_ >= first && anchor_ <= last) {
        int above = 0;
        for (size_t k = first; k < anchor_; ++k) above += paragraphs_[k].height;
        anchor_ = first;
        top_ -= above;
        offset_ += above;
    }
    for (size_t k = first; k <= last; ++k) SetHeight(k, 0);
    if (anchor_ > last) anchor_ = static_cast<size_t>(static_cast<ptrdiff_t>(anchor_) + added);
    ShiftLayouts(first, last, added);
    paragraphs_.erase(paragraphs_.begin() + static_cast<ptrdiff_t>(first),
                      paragraphs_.begin() + static_cast<ptrdiff_t>(last) + 1);
    paragraphs_.insert(paragraphs_.begin() + static_cast<ptrdiff_t>(first), fresh.begin(), fresh.end());
    for (size_t k = first + fresh.size(); k < paragraphs_.size(); ++k) {
        paragraphs_[k].begin = static_cast<size_t>(static_cast<ptrdiff_t>(paragraphs_[k].begin) + shift);
    }
    keptTop_ = TopLine{};
    edited_ = {first, first + fresh.size()};
    if (width_ <= 0 || !estimated_) return;
    for (size_t k = first; k < first + fresh.size(); ++k) ExactHeight(k);
    Settle();
}

void CParagraphFlow::ShiftLayouts(size_t first, size_t last, ptrdiff_t shift) {
    std::unordered_map<size_t, LayoutPtr> kept;
    kept.reserve(layouts_.size());
    for (auto& [i, layout] : layouts_) {
        if (i < first) kept.emplace(i, std::move(layout));
        if (i > last) kept.emplace(static_cast<size_t>(static_cast<ptrdiff_t>(i) + shift), std::move(layout));
    }
    layouts_.swap(kept);
}

size_t CParagraphFlow::End(size_t i) const {
    return i + 1 < paragraphs_.size() ? paragraphs_[i + 1].begin - 1 : text_->size();
}

size_t CParagraphFlow::ParagraphOf(int position) const {
    const size_t at = static_cast<size_t>(std::max(0, position));
    const auto after = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), at,
                                        [](size_t value, const Paragraph& p) { return value < p.begin; });
    return after == paragraphs_.begin() ? 0 : static_cast<size_t>(after - paragraphs_.begin()) - 1;
}

int CParagraphFlow::ViewTopOf(size_t i) const {
    int y = -offset_;
    for (size_t k = anchor_; k < i; ++k) y += paragraphs_[k].height;
    for (size_t k = i; k < anchor_; ++k) y -= paragraphs_[k].height;
    return y;
}

int CParagraphFlow::ByteIn(size_t i, int position) const {
    const size_t begin = paragraphs_[i].begin;
    const size_t at = std::clamp(static_cast<size_t>(std::max(0, position)), begin, End(i));
    return static_cast<int>(WideToUtf8(text_->substr(begin, at - begin)).size());
}

CParagraphFlow::LayoutPtr CParagraphFlow::FontLayout() const {
    LayoutPtr layout(pango_layout_new(context_.get()), FreePangoLayout);
    pango_layout_set_font_description(layout.get(), font_.get());
    return layout;
}

CParagraphFlow::LayoutPtr CParagraphFlow::NewLayout(size_t i) const {
    LayoutPtr layout = FontLayout();
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    const size_t begin = paragraphs_[i].begin;
    SetPangoText(layout.get(), WideToUtf8(text_->substr(begin, End(i) - begin)));
    return layout;
}

PangoLayout* CParagraphFlow::LayoutOf(size_t i) {
    auto found = layouts_.find(i);
    if (found == layouts_.end()) found = layouts_.emplace(i, NewLayout(i)).first;
    PangoLayout* layout = found->second.get();
    if (pango_layout_get_width(layout) != width_ * PANGO_SCALE || paragraphs_[i].measuredWidth != width_) {
        pango_layout_set_width(layout, width_ * PANGO_SCALE);
        g_paragraphsLaidOut.fetch_add(1, std::memory_order_relaxed);
        SetHeight(i, PixelHeight(layout));
        paragraphs_[i].measuredWidth = width_;
    }
    return layout;
}

int CParagraphFlow::ExactHeight(size_t i) {
    if (paragraphs_[i].measuredWidth == width_) return paragraphs_[i].height;
    if (IsOneFontLine(i)) {
        SetHeight(i, fontLine_.height);
        paragraphs_[i].measuredWidth = width_;
        return fontLine_.height;
    }
    LayoutOf(i);
    return paragraphs_[i].height;
}

bool CParagraphFlow::IsOneFontLine(size_t i) {
    const size_t begin = paragraphs_[i].begin;
    const size_t end = End(i);
    if (fontLine_.height < 0) {
        LayoutPtr probe = FontLayout();
        // The empty paragraph's line is the font's own.
        fontLine_.height = PixelHeight(probe.get());
        fontLine_.baseline = pango_layout_get_baseline(probe.get());
    }
    const int64_t width = int64_t{width_} * PANGO_SCALE;
    int64_t advances = 0;
    int widest = 0;
    for (size_t c = begin; c < end; ++c) {
        const int advance = AdvanceOnTheFontLine((*text_)[c]);
        if (advance < 0) return false;
        advances += advance;
        widest = std::max(widest, advance);
        if (advances > width) return false;
    }
    // Kerning and ligatures move a shaped line's width a little off the sum
    // of its advances: the text must leave a margin of its widest character
    // and a tenth of itself.
    return advances + advances / 10 + widest <= width;
}

int CParagraphFlow::AdvanceOnTheFontLine(wchar_t ch) {
    // A NUL is laid out as a space.
    if (ch == L'\0') ch = L' ';
    if (!TakesNoShaping(ch)) return -1;
    const auto known = fontLine_.advance.find(ch);
    if (known != fontLine_.advance.end()) return known->second;
    LayoutPtr probe = FontLayout();
    SetPangoText(probe.get(), WideToUtf8(CDuiString(1, ch)));
    PangoRectangle logical;
    pango_layout_get_extents(probe.get(), nullptr, &logical);
    // Drawn from another font, a character may make the line taller or
    // move its baseline: a paragraph holding it is laid out.
    const bool sameLine = PixelHeight(probe.get()) == fontLine_.height &&
                          pango_layout_get_baseline(probe.get()) == fontLine_.baseline &&
                          pango_layout_get_unknown_glyphs_count(probe.get()) == 0;
    const int advance = sameLine ? logical.width : -1;
    fontLine_.advance.emplace(ch, advance);
    return advance;
}

void CParagraphFlow::SetHeight(size_t i, int height) {
    const int change = height - paragraphs_[i].height;
    paragraphs_[i].height = height;
    height_ += change;
    // The view keeps its place in the text, not its distance from the top.
    if (i < anchor_) top_ += change;
}

void CParagraphFlow::Estimate() {
    estimated_ = true;
    if (exact_) {
        for (size_t i = 0; i < paragraphs_.size(); ++i) ExactHeight(i);
        return;
    }
    // One line of the font, and as many more as the paragraph's characters
    // fill at an average width: near enough for the scroll bar until the
    // paragraph is shown.
    LayoutPtr probe = FontLayout();
    const int lineHeight = PixelHeight(probe.get());
    PangoFontMetrics* metrics = pango_context_get_metrics(context_.get(), font_.get(), nullptr);
    const int64_t charWidth = std::max(1, PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics)));
    pango_font_metrics_unref(metrics);
    for (size_t i = 0; i < paragraphs_.size(); ++i) {
        int64_t columns = 0;
        for (size_t c = paragraphs_[i].begin; c < End(i); ++c) columns += Columns((*text_)[c]);
        const int64_t lines = std::max<int64_t>(1, (columns * charWidth + width_ - 1) / width_);
        SetHeight(i, static_cast<int>(std::min<int64_t>(lines * lineHeight, INT32_MAX / 4)));
        paragraphs_[i].measuredWidth = 0;
    }
}

// ------------------------------------------------------------- the view

void CParagraphFlow::SetView(int width, int height, bool keepEnd) {
    keepEnd = keepEnd || pendingEnd_;
    if (width == width_ && height == viewHeight_ && !keepEnd) return;
    const bool newWidth = width != width_;
    // Through all the steps of a drag the line at the top is the one the
    // user scrolled to, not the one each step left there.
    if (newWidth && (keptTop_.index < 0 || keptTop_.paragraph != anchor_)) keptTop_ = FindTopLine();
    width_ = width;
    viewHeight_ = std::max(0, height);
    if (width_ <= 0 || text_ == nullptr) return;
    // An exact flow's heights are all for the new width.
    if (!estimated_ || (exact_ && newWidth)) Estimate();
    if (keepEnd) {
        ScrollToEnd();
        return;
    }
    if (newWidth) RestoreTopLine(keptTop_);
    Settle();
}

CParagraphFlow::TopLine CParagraphFlow::FindTopLine() const {
    const auto found = layouts_.find(anchor_);
    if (found == layouts_.end() || width_ <= 0) return TopLine{};
    PangoLayout* layout = found->second.get();
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(layout, 0, offset_ * PANGO_SCALE, &index, &trailing);
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, index, &pos);
    return TopLine{anchor_, index, offset_ - PANGO_PIXELS(pos.y)};
}

void CParagraphFlow::RestoreTopLine(const TopLine& line) {
    if (line.index < 0 || line.paragraph != anchor_) return;
    PangoRectangle pos;
    pango_layout_index_to_pos(LayoutOf(anchor_), line.index, &pos);
    offset_ = PANGO_PIXELS(pos.y) + std::clamp(line.within, 0, std::max(0, PANGO_PIXELS(pos.height) - 1));
}

int CParagraphFlow::GetScrollRange() const { return std::max(0, height_ - viewHeight_); }

void CParagraphFlow::ScrollTo(int y) {
    if (width_ <= 0 || text_ == nullptr) return;
    keptTop_ = TopLine{};
    y = std::clamp(y, 0, GetScrollRange());
    if (y == GetScrollRange()) {
        ShowEnd();
        return;
    }
    const int delta = y - GetScrollPos();
    if (std::abs(delta) <= kWalkedViews * viewHeight_) {
        ScrollBy(delta);
    } else {
        Seek(y);
    }
}

void CParagraphFlow::ScrollToEnd() {
    keptTop_ = TopLine{};
    if (width_ <= 0 || text_ == nullptr) {
        pendingEnd_ = true;
        return;
    }
    ShowEnd();
}

void CParagraphFlow::ShowEnd() {
    pendingEnd_ = false;
    // Up from the last paragraph, each laid out, until they fill the view.
    size_t first = paragraphs_.size();
    int below = 0;
    do {
        below += ExactHeight(--first);
    } while (first > 0 && below < viewHeight_);
    anchor_ = first;
    offset_ = std::max(0, below - viewHeight_);
    top_ = height_ - below;
    KeepLayouts(first, paragraphs_.size());
}

void CParagraphFlow::ScrollBy(int delta) {
    offset_ += delta;
    while (offset_ < 0 && anchor_ > 0) {
        // Measured before it becomes the anchor, so that top_ follows.
        const int height = ExactHeight(anchor_ - 1);
        --anchor_;
        top_ -= height;
        offset_ += height;
    }
    Settle();
}

void CParagraphFlow::Seek(int y) {
    size_t i = anchor_;
    int top = top_;
    while (top > y && i > 0) top -= paragraphs_[--i].height;
    while (i + 1 < paragraphs_.size() && top + paragraphs_[i].height <= y) top += paragraphs_[i++].height;
    anchor_ = i;
    top_ = top;
    // As far into the paragraph as y is into the height it was thought to have.
    const int known = paragraphs_[i].height;
    const int exact = ExactHeight(i);
    offset_ = known > 0 ? static_cast<int>(int64_t{y - top} * exact / known) : 0;
    Settle();
}

void CParagraphFlow::Settle() {
    if (width_ <= 0 || text_ == nullptr) return;
    const size_t count = paragraphs_.size();
    offset_ = std::max(0, offset_);
    while (anchor_ + 1 < count && offset_ >= ExactHeight(anchor_)) {
        offset_ -= paragraphs_[anchor_].height;
        top_ += paragraphs_[anchor_].height;
        ++anchor_;
    }
    int bottom = -offset_;
    size_t end = anchor_;
    while (end < count && bottom < viewHeight_) bottom += ExactHeight(end++);
    // Paragraphs that became shorter leave no space under the text's end.
    if (bottom < viewHeight_ && GetScrollPos() > 0) {
        ShowEnd();
        return;
    }
    KeepLayouts(anchor_, end);
}

void CParagraphFlow::KeepLayouts(size_t first, size_t end) {
    // The paragraphs just edited keep theirs too: the caret after the edit
    // is found in them, wherever the view is.
    auto kept = [&](size_t i) { return (i >= first && i < end) || (i >= edited_.first && i < edited_.second); };
    for (auto it = layouts_.begin(); it != layouts_.end();) it = kept(it->first) ? std::next(it) : layouts_.erase(it);
}

// ------------------------------------------------------ lines and paint

uint64_t CParagraphFlow::ParagraphsLaidOut() { return g_paragraphsLaidOut.load(std::memory_order_relaxed); }

int CParagraphFlow::GetLineCount() {
    if (text_ == nullptr) return 0;
    int lines = 0;
    for (size_t i = 0; i < paragraphs_.size(); ++i) {
        LayoutPtr layout = NewLayout(i);
        pango_layout_set_width(layout.get(), std::max(1, width_) * PANGO_SCALE);
        g_paragraphsLaidOut.fetch_add(1, std::memory_order_relaxed);
        lines += pango_layout_get_line_count(layout.get());
    }
    return lines;
}

void CParagraphFlow::Paint(cairo_t* cr, CDuiPoint origin, uint32_t color, const Selection& selection) {
    if (width_ <= 0 || text_ == nullptr) return;
    // Only the paragraphs in the clip are drawn: most of a box as tall as
    // its text may be out of the window's sight.
    double clipLeft = 0;
    double clipTop = 0;
    double clipRight = 0;
    double clipBottom = 0;
    cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
    const int bottom = std::min(origin.y + viewHeight_, static_cast<int>(std::ceil(clipBottom)));
    int y = origin.y - offset_;
    for (size_t i = anchor_; i < paragraphs_.size() && y < bottom; ++i) {
        const int height = ExactHeight(i);
        if (y + height <= clipTop) {
            y += height;
            continue;
        }
        PangoLayout* layout = LayoutOf(i);
        TLayoutSelection part{0, 0, selection.background, selection.textColor};
        const int begin = static_cast<int>(paragraphs_[i].begin);
        const int end = static_cast<int>(End(i));
        if (selection.begin < end && selection.end > begin) {
            part.beginByte = ByteIn(i, selection.begin);
            part.endByte = ByteIn(i, selection.end);
        }
        ShowPangoLayout(cr, layout, origin.x, y, color, &part);
        y += paragraphs_[i].height;
    }
}

int CParagraphFlow::PositionAt(CDuiPoint pt) {
    if (width_ <= 0 || text_ == nullptr) return 0;
    size_t i = anchor_;
    int top = -offset_;
    while (i > 0 && pt.y < top) top -= ExactHeight(--i);
    while (i + 1 < paragraphs_.size() && pt.y >= top + ExactHeight(i)) top += paragraphs_[i++].height;
    PangoLayout* layout = LayoutOf(i);
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(layout, pt.x * PANGO_SCALE, (pt.y - top) * PANGO_SCALE, &index, &trailing);
    const char* utf8 = pango_layout_get_text(layout);
    const size_t position = paragraphs_[i].begin + static_cast<size_t>(g_utf8_pointer_to_offset(utf8, utf8 + index));
    return static_cast<int>(std::min(End(i), position + static_cast<size_t>(trailing)));
}

CDuiRect CParagraphFlow::CaretIn(size_t i, int position) {
    PangoRectangle strong;
    pango_layout_get_cursor_pos(LayoutOf(i), ByteIn(i, position), &strong, nullptr);
    const int x = PANGO_PIXELS(strong.x);
    const int y = PANGO_PIXELS(strong.y);
    return CDuiRect(x, y, x + 1, y + std::max(1, PANGO_PIXELS(strong.height)));
}

CDuiRect CParagraphFlow::CaretRect(int position) {
    if (width_ <= 0 || text_ == nullptr) return CDuiRect{};
    const size_t i = ParagraphOf(position);
    CDuiRect caret = CaretIn(i, position);
    caret.Offset(0, ViewTopOf(i));
    return caret;
}

CDuiRect CParagraphFlow::LineRect(int position) {
    if (width_ <= 0 || text_ == nullptr) return CDuiRect{};
    const size_t i = ParagraphOf(position);
    CDuiRect line = PangoLineRect(LayoutOf(i), ByteIn(i, position));
    line.Offset(0, ViewTopOf(i));
    return line;
}

void CParagraphFlow::Reveal(int position) {
    if (width_ <= 0 || text_ == nullptr) return;
    const size_t i = ParagraphOf(position);
    const CDuiRect caret = CaretIn(i, position);
    const int lineTop = caret.top;
    const int lineBottom = caret.bottom;
    const int viewTop = ViewTopOf(i);
    if (viewTop + lineTop >= 0 && viewTop + lineBottom <= viewHeight_) return;
    keptTop_ = TopLine{};
    // The paragraph becomes the anchor wherever it is, with no walk through
    // the text between; a line to be shown at the bottom then walks back up
    // over the view's height at most.
    top_ += viewTop + offset_;
    anchor_ = i;
    offset_ = viewTop + lineTop < 0 ? lineTop : lineBottom - viewHeight_;
    ScrollBy(0);
}

}  // namespace DuiLib
