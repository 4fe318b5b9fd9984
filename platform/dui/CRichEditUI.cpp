/*
 * Implements the multi-line text box. It keeps the text as a wide string, with a CTextSelection
 * and a CEditHistory, and shows it through one of two layouts. A single Pango layout shows rich
 * text, which is when runs_ is non-empty, and a CParagraphFlow shows plain text. Layout() and
 * Flow() each build their own layout on demand and reset the other one, and layoutStale_ tells
 * them to rebuild from the whole text. Each user edit goes Edit, then ReplaceSelection, then
 * Replaced, which patches a current flow in place, and then TextChanged, which scrolls, repaints
 * and notifies. The Pango path keeps the scroll in scrollY_, while the flow keeps its own, which
 * ClampScroll copies into scrollY_ and passes to the optional scroll bar.
 */
#include "platform/dui/CRichEditUI.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CParagraphFlow.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CScrollBarUI.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/CursorPositions.h"
#include "platform/dui/Clipboard.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// Pixels one wheel notch scrolls before the window's scale, which ScaleValue applies in DoEvent.
const int kWheelStep = 30;
// 200 points: larger sizes in a document are shown at this size.
const int kMaxHalfPoints = 400;
// While a drag holds the pointer above or below the text, the text scrolls
// on this timer, faster the farther the pointer is.
const unsigned kDragScrollTimer = 0x7E57;
// Interval between drag-scroll ticks; each tick calls DragTo again with the last pointer point.
const unsigned kDragScrollMs = 50;
// Smallest step per tick, before scaling, so a pointer just past the edge still moves the view;
// the step grows with the distance, up to a whole view height.
const int kMinDragStep = 8;

}  // namespace

// The layout starts empty, with FreePangoLayout as its deleter, and Layout() makes it on first
// need; the label's text style is set to word-break.
CRichEditUI::CRichEditUI() : layout_(nullptr, FreePangoLayout) { textStyle_ = DT_WORDBREAK; }

CRichEditUI::~CRichEditUI() = default;

void* CRichEditUI::GetInterface(const CDuiString& name) {
    if (name == L"RichEdit") return this;
    return CLabelUI::GetInterface(name);
}

// ------------------------------------------------------------------ text

void CRichEditUI::SetText(const CDuiString& text) {
    // Runs of an earlier document go first, so a text that is not read as RTF ends up shown by the
    // flow as plain text.
    runs_.clear();
    CDuiString plain = text;
    // Only with rich on and a text that looks like RTF is it parsed; otherwise the text is kept as
    // given, markup and all.
    if (rich_ && CRtfReader::IsRtf(text)) {
        CRtfReader reader;
        reader.Read(WideToUtf8(text));
        plain = reader.GetText();
        runs_ = reader.GetRuns();
    }
    text_ = plain;
    const int length = static_cast<int>(text_.size());
    // Anchor and caret both go to the end, with nothing selected.
    selection_.Select(length, length, length);
    // The text given is where undo stops.
    history_.Clear();
    // A column kept for Up and Down belonged to the old text.
    preferredX_ = -1;
    layoutStale_ = true;
    // Not typed: no textchanged and no reveal of the caret, only the auto-scroll and the relayout.
    TextChanged(false);
}

void CRichEditUI::AppendText(const CDuiString& text) {
    // What the user selected stays selected while text arrives after it.
    runs_.clear();
    text_ += text;
    // Marked stale rather than patched through Replaced, so the next Flow() or Layout() sets the
    // whole text again; with auto-scroll on, TextChanged then scrolls to the end.
    layoutStale_ = true;
    TextChanged(false);
}

void CRichEditUI::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // Read-only plain text is laid out by paragraph, other text as a whole.
    layoutStale_ = true;
    NeedUpdate();
}

// Margins are stored unscaled and are scaled by the window's DPI object on each read; without a
// manager they come back as they were set.
CDuiRect CRichEditUI::GetMargins() const { return manager_ != nullptr ? manager_->GetDPIObj()->Scale(margins_) : margins_; }

void CRichEditUI::SetMargins(const CDuiRect& margins) {
    margins_ = margins;
    layoutStale_ = true;
    NeedUpdate();
}

void CRichEditUI::SetSel(int start, int end) {
    const int length = static_cast<int>(text_.size());
    // A negative start or end stands for the text's length, so SetSel(0, -1) selects everything
    // with the caret at the end.
    selection_.Select(start < 0 ? length : start, end < 0 ? length : end, length);
    preferredX_ = -1;
    // Closes the undo step being typed, so the next typing starts a new one.
    history_.Break();
    Invalidate();
}

CDuiString CRichEditUI::GetSelText() const { return selection_.TextIn(text_); }

// Goes through Edit, so the program's replacement is cut to the limit and recorded for undo, but
// it counts as not typed: no textchanged is sent.
void CRichEditUI::ReplaceSel(const CDuiString& text) {
    if (Edit(CEditHistory::Kind::Other, text)) TextChanged(false);
}

// False when there is nothing to do; otherwise it splices text_, tells Replaced the changed range
// and leaves the caret after the new text. Example: "hello" with 1..3 selected and "XY" gives
// "hXYlo", Replaced(1, 2, 2), caret 3.
bool CRichEditUI::ReplaceSelection(const CDuiString& text) {
    if (text.empty() && selection_.IsEmpty()) return false;
    const int start = selection_.GetStart();
    const size_t removed = static_cast<size_t>(selection_.GetEnd() - start);
    text_.replace(static_cast<size_t>(start), removed, text);
    Replaced(static_cast<size_t>(start), removed, text.size());
    const int caret = start + static_cast<int>(text.size());
    selection_.Select(caret, caret, static_cast<int>(text_.size()));
    preferredX_ = -1;
    return true;
}

bool CRichEditUI::Edit(CEditHistory::Kind kind, const CDuiString& text) {
    // kept is what stays once the selection goes, and room is what limitText_ allows beyond it.
    // Example: limit 10, text of 8 with 2 selected gives kept 6 and room 4, so a paste of 7 keeps
    // the first characters WholeCharacters gives for 4.
    const int kept = static_cast<int>(text_.size()) - (selection_.GetEnd() - selection_.GetStart());
    // A text the program set beyond the limit leaves no room, but is not cut.
    const size_t room = static_cast<size_t>(std::max(0, limitText_ - kept));
    const CDuiString fitting = text.size() > room ? text.substr(0, WholeCharacters(text, room)) : text;
    // A text cut to nothing is still an edit when something is selected: the selection is deleted.
    if (fitting.empty() && selection_.IsEmpty()) return false;
    const int start = selection_.GetStart();
    // Recorded before the splice, while GetSelText still gives the text being removed.
    history_.Record(kind, start, GetSelText(), fitting, selection_);
    return ReplaceSelection(fitting);
}

void CRichEditUI::Replaced(size_t begin, size_t removed, size_t inserted) {
    // Edited text keeps no rich runs: only plain editors take input. Its
    // paragraphs are then laid out anew.
    if (!runs_.empty()) {
        runs_.clear();
        layoutStale_ = true;
    }
    // The paragraphs the change touched are laid out again, the others kept.
    if (flow_ && !layoutStale_) {
        flow_->Replace(begin, removed, inserted);
    } else {
        // With no current flow (rich layout, or none built yet), the next Flow() or Layout()
        // rebuilds from the whole text.
        layoutStale_ = true;
    }
}

// With auto-scroll on, every change, by the program or by the user, scrolls to the end. Only typed
// changes with a manager reveal the caret (which also sends caretmoved) and send textchanged.
void CRichEditUI::TextChanged(bool typed) {
    if (autoVScroll_) EndDown();
    NeedUpdate();
    if (!typed || manager_ == nullptr) return;
    // What the user typed is in sight, as the caret after it.
    RevealCaret();
    manager_->SendNotify(this, L"textchanged");
}

// ---------------------------------------------------------------- layout

CDuiRect CRichEditUI::TextRect() const {
    // The item rectangle less the scaled margins, the label's padding and a visible bar's
    // thickness; right never goes left of left, so a narrow box gets zero width rather than a
    // negative one.
    CDuiRect rc = rcItem_;
    rc.Deflate(GetMargins());
    rc.Deflate(GetTextPadding());
    if (vscroll_ && vscroll_->IsVisible()) rc.right = std::max(rc.left, rc.right - vscroll_->GetThickness());
    return rc;
}

// Character position to UTF-8 byte offset for Pango, found by encoding the text before it; a
// negative position counts as 0. Example: "aé b" at position 2 gives 3 bytes.
int CRichEditUI::ByteIndex(int position) const {
    return static_cast<int>(WideToUtf8(text_.substr(0, static_cast<size_t>(std::max(0, position)))).size());
}

// Sets the font, the whole text and an attribute list built from runs_, each run's character range
// turned into byte offsets. Needs manager_ and layout_, which Layout() makes sure of before
// calling it.
void CRichEditUI::Restyle() {
    PangoLayout* layout = layout_.get();
    pango_layout_set_font_description(layout, manager_->GetFont(font_));
    SetPangoText(layout, WideToUtf8(text_));
    PangoAttrList* attrs = pango_attr_list_new();
    for (const TRichTextRun& run : runs_) {
        const size_t begin = static_cast<size_t>(ByteIndex(static_cast<int>(run.begin)));
        const size_t end = static_cast<size_t>(ByteIndex(static_cast<int>(run.end)));
        auto add = [&](PangoAttribute* attr) { InsertPangoAttribute(attrs, attr, begin, end); };
        if (run.bold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        // Half points at 96 dots per inch, then the window's scale.
        if (run.halfPoints > 0) {
            // Half points to pixels at 96 dots per inch is halfPoints / 2 * 96 / 72, that is
            // halfPoints * 2 / 3. Example: 24 half points (12 pt) gives 16 pixels before the
            // window's scale.
            const int pixels = std::clamp(run.halfPoints, 2, kMaxHalfPoints) * 2 / 3;
            add(pango_attr_size_new_absolute(manager_->GetDPIObj()->Scale(pixels) * PANGO_SCALE));
        }
        if (run.color != 0) add(NewPangoColor(run.color));
    }
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list, so ours is dropped.
    pango_attr_list_unref(attrs);
}

// Rich text only: null without a manager or while the flow is in use. Made on the first call and
// restyled when stale, with its wrap width reset only when stale or when the text width changed.
// Building it drops the flow, and Flow() drops it in turn, so at most one of them stays current.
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
    // A missing or stale flow is given the text and font again. text_ goes by address, so the flow
    // reads the live string, and Replaced must tell it of each splice.
    if (stale) {
        if (!flow_) flow_ = std::make_unique<CParagraphFlow>();
        // What the user edits is measured whole: a box as tall as its text
        // takes its height from there.
        flow_->SetExact(!readOnly_);
        flow_->SetText(&text_, manager_->GetFont(font_));
        // Switching back to rich text will build a fresh Pango layout.
        layout_.reset();
        layoutStale_ = false;
    }
    const CDuiRect rc = TextRect();
    flow_->SetView(rc.GetWidth(), rc.GetHeight(), keepEnd);
    // New text starts at the top; the view stays about where it was.
    if (stale && scrollY_ > 0) flow_->ScrollTo(scrollY_);
    return flow_.get();
}

// width is the box's outer width; margins and padding come off here. The flow's view is set to
// that width, and a later Flow() call sets it back to the real rectangle. The Pango layout is
// re-wrapped and layoutWidth_ updated, so Layout() re-wraps only when the real width differs.
int CRichEditUI::GetTextHeight(int width) {
    CDuiRect rc(0, 0, width, 0);
    rc.Deflate(GetMargins());
    rc.Deflate(GetTextPadding());
    const int textWidth = std::max(1, rc.GetWidth());
    if (CParagraphFlow* flow = Flow()) {
        flow->SetView(textWidth, TextRect().GetHeight(), false);
        return flow->GetHeight();
    }
    PangoLayout* layout = Layout();
    if (layout == nullptr) return 0;
    pango_layout_set_width(layout, textWidth * PANGO_SCALE);
    layoutWidth_ = textWidth;
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return logical.height;
}

int CRichEditUI::GetLineCount() {
    if (CParagraphFlow* flow = Flow()) return flow->GetLineCount();
    PangoLayout* layout = Layout();
    return layout != nullptr ? pango_layout_get_line_count(layout) : 0;
}

// Vertical only. For Pango it is the text's logical height less the view's, never below 0; the
// flow gives its own.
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
    // With a flow, scrollY_ mirrors the flow's position before the clamp. Example: range 200 and a
    // position of 250 left by shrunken text give 200.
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

// Only cy is used. The flow is scrolled and ClampScroll reads back where it landed; otherwise
// scrollY_ is set and clamped. It repaints only when the position moved, which the wheel and page
// code test by comparing scrollY_.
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
    // Returning the void call ends here for rich text, whose end is its exact scroll range.
    if (flow == nullptr) return SetScrollPos(CDuiSize{0, GetScrollRange().cy});
    // The text's height is approximate: the end is found from the last
    // paragraph up.
    flow->ScrollToEnd();
    ClampScroll();
    Invalidate();
}

// The bar is owned here rather than a child: this control places it, hit-tests it and paints it
// itself. Its hook moves the text only for moves that start at the bar, not for the positions
// ClampScroll gives it.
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
    // Sets rcItem_, which the bar's place and TextRect below are taken from.
    CLabelUI::SetPos(rc, needInvalidate);
    if (vscroll_) {
        // The bar takes the right edge of the area inside the margins, its thickness wide.
        CDuiRect bar = rcItem_;
        bar.Deflate(GetMargins());
        bar.left = std::max(bar.left, bar.right - vscroll_->GetThickness());
        vscroll_->SetPos(bar, false);
    }
    // Applies the new size, keeping the end in view when the view was there before.
    if (Flow(flowAtEnd) != nullptr) {
        ClampScroll();
        return;
    }
    // Compared with the range at the new size: a position at or past it means the view is at the
    // end, and EndDown puts it exactly there after the clamp.
    const bool atEnd = autoVScroll_ && scrollY_ >= GetScrollRange().cy;
    ClampScroll();
    if (atEnd) EndDown();
}

void CRichEditUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    if (vscroll_) vscroll_->SetManager(manager, this, init);
    // Stale because the font and the DPI scale come from the manager; the bar gets the same
    // manager first.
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
        // The layout's "inset" attribute sets the margins.
        SetMargins(ParseRect(value));
    } else {
        CLabelUI::SetAttribute(name, value);
        // The label took the new font; the layout is rebuilt with it on next use.
        if (name == L"font") layoutStale_ = true;
    }
}

// ----------------------------------------------------------------- input

int CRichEditUI::PositionAt(CDuiPoint pt) {
    // Points are made relative to the text rectangle; the flow applies its own scroll, while the
    // Pango path adds scrollY_ to go from the view to the document.
    const CDuiRect rc = TextRect();
    if (CParagraphFlow* flow = Flow()) return flow->PositionAt(CDuiPoint{pt.x - rc.left, pt.y - rc.top});
    PangoLayout* layout = Layout();
    if (layout == nullptr) return 0;
    int index = 0;
    int trailing = 0;
    // Pango gives a byte index plus trailing, the characters to add when the point is in a
    // character's later half.
    pango_layout_xy_to_index(layout, (pt.x - rc.left) * PANGO_SCALE, (pt.y - rc.top + scrollY_) * PANGO_SCALE, &index, &trailing);
    const char* utf8 = pango_layout_get_text(layout);
    const int position = static_cast<int>(g_utf8_pointer_to_offset(utf8, utf8 + index));
    // The byte index is turned back into a character offset, and trailing added, but never past
    // the text's length.
    return std::min(static_cast<int>(text_.size()), position + trailing);
}

// Pango's strong cursor in pixels, moved up by the scroll, one pixel wide and at least one tall.
CDuiRect CRichEditUI::CaretRect(int position) {
    if (CParagraphFlow* flow = Flow()) return flow->CaretRect(position);
    PangoLayout* layout = Layout();
    if (layout == nullptr) return CDuiRect{};
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, ByteIndex(position), &strong, nullptr);
    const int x = PANGO_PIXELS(strong.x);
    const int y = PANGO_PIXELS(strong.y) - scrollY_;
    return CDuiRect(x, y, x + 1, y + std::max(1, PANGO_PIXELS(strong.height)));
}

CDuiRect CRichEditUI::LineRect(int position) {
    if (CParagraphFlow* flow = Flow()) return flow->LineRect(position);
    PangoLayout* layout = Layout();
    if (layout == nullptr) return CDuiRect{};
    CDuiRect line = PangoLineRect(layout, ByteIndex(position));
    line.Offset(0, -scrollY_);
    return line;
}

CDuiPoint CRichEditUI::PosFromChar(int position) {
    const CDuiRect rc = TextRect();
    const CDuiRect caret = CaretRect(position);
    // The text rectangle's corner turns the view-relative caret into window coordinates.
    return CDuiPoint{rc.left + caret.left, rc.top + caret.top};
}

CDuiRect CRichEditUI::GetCaretRect() {
    const CDuiRect rc = TextRect();
    CDuiRect caret = CaretRect(selection_.GetCaret());
    caret.Offset(rc.left, rc.top);
    return caret;
}

void CRichEditUI::MoveCaret(int position, bool extend) {
    // Each user move of the caret closes the typing step and reveals the caret.
    selection_.MoveCaret(position, extend, static_cast<int>(text_.size()));
    CaretMoved();
}

void CRichEditUI::CaretMoved() {
    history_.Break();
    RevealCaret();
}

// In the Pango path the view scrolls just enough: a caret above it moves the view up by the
// overshoot, one below by how far its bottom is past the height. Example: height 100 and caret
// bottom 130 scroll by 30.
void CRichEditUI::RevealCaret() {
    const int caret = selection_.GetCaret();
    if (CParagraphFlow* flow = Flow()) {
        flow->Reveal(caret);
        ClampScroll();
    } else {
        const CDuiRect line = CaretRect(caret);
        const int height = TextRect().GetHeight();
        if (line.top < 0) {
            SetScrollPos(CDuiSize{0, scrollY_ + line.top});
        } else if (line.bottom > height) {
            SetScrollPos(CDuiSize{0, scrollY_ + line.bottom - height});
        }
    }
    Invalidate();
    if (manager_ != nullptr) manager_->SendNotify(this, L"caretmoved");
}

CDuiRect CRichEditUI::CaretLineInView() {
    // Brought into view first, so that a caret the wheel left far away is
    // not reached through the text in between.
    CaretMoved();
    return CaretRect(selection_.GetCaret());
}

void CRichEditUI::MoveCaretInView(int x, int y, bool extend) {
    const CDuiRect rc = TextRect();
    MoveCaret(PositionAt(CDuiPoint{rc.left + x, rc.top + y}), extend);
    // Set after the move, so a run of Up and Down keeps this column even across shorter lines.
    preferredX_ = x;
}

void CRichEditUI::MoveByLines(int direction, bool extend) {
    const CDuiRect caret = CaretLineInView();
    // The column is taken from the caret only at the start of a run; later presses keep the first
    // one.
    if (preferredX_ < 0) preferredX_ = caret.left;
    // Beside a character from another font (an emoji) the caret can be
    // shorter than its line: the next line is past the line, not the caret.
    const CDuiRect line = LineRect(selection_.GetCaret());
    // Up aims one pixel above the line's top and Down at its bottom, which is the next line's
    // first pixel; PositionAt finds the nearest character at the kept column there.
    MoveCaretInView(preferredX_, direction < 0 ? line.top - 1 : line.bottom, extend);
}

// Only tops and bottoms are narrowed, so only vertical clipping by ancestors counts; 0 when the
// text is wholly hidden.
int CRichEditUI::VisibleTextHeight() const {
    CDuiRect shown = TextRect();
    for (const CControlUI* parent = GetParent(); parent != nullptr; parent = parent->GetParent()) {
        const CDuiRect pos = parent->GetPos();
        shown.top = std::max(shown.top, pos.top);
        shown.bottom = std::min(shown.bottom, pos.bottom);
    }
    return std::max(0, shown.GetHeight());
}

void CRichEditUI::MoveByPage(int direction, bool extend) {
    const CDuiRect caret = CaretLineInView();
    if (preferredX_ < 0) preferredX_ = caret.left;
    const int height = TextRect().GetHeight();
    // A box as tall as its text shows only the part its list's view shows:
    // a page is that part, and the move by it scrolls what holds the box.
    const int page = std::min(height, std::max(caret.GetHeight(), VisibleTextHeight()));
    // A partly hidden box that cannot scroll itself moves only the caret, a page from its line's
    // middle; the caretmoved that the move sends lets what holds the box follow it.
    if (page < height && GetScrollRange().cy <= 0) {
        MoveCaretInView(preferredX_, (caret.top + caret.bottom) / 2 + direction * page, extend);
        return;
    }
    const int old = scrollY_;
    SetScrollPos(CDuiSize{0, scrollY_ + direction * page});
    // The caret keeps its place in the view; a view that could not scroll
    // further takes it to the first or the last line.
    int y = (caret.top + caret.bottom) / 2;
    // Example: page 100 and Page Down at the end leave scrollY_ unchanged, so y is 100 plus the
    // caret's height, past the page, and PositionAt finds the last line.
    if (scrollY_ == old) y = direction < 0 ? -1 : page + caret.GetHeight();
    MoveCaretInView(preferredX_, y, extend);
}

void CRichEditUI::MoveToLineEdge(bool end, bool extend) {
    const CDuiRect caret = CaretLineInView();
    const CDuiRect rc = TextRect();
    const int y = rc.top + (caret.top + caret.bottom) / 2;
    // A point a whole width beyond either side of the text, on the caret line's middle, makes
    // PositionAt land on the line's first or last position.
    int position = PositionAt(CDuiPoint{end ? rc.right + rc.GetWidth() : rc.left - rc.GetWidth(), y});
    // The end of a wrapped line is before the space it wrapped at, not
    // after it, which is the start of the next line.
    if (end && position > 0 && position < static_cast<int>(text_.size()) && text_[static_cast<size_t>(position) - 1] == L' ' &&
        CaretRect(position).top != caret.top) {
        --position;
    }
    MoveCaret(position, extend);
}

// Navigation and editing keys only; characters to insert come as UIEVENT_CHAR. Up, Down, Page Up
// and Page Down do nothing on a single line, and there Home and End, or with Ctrl anywhere, go to
// the text's ends.
void CRichEditUI::HandleKey(uint32_t key, uint32_t keyState) {
    const int length = static_cast<int>(text_.size());
    const bool extend = (keyState & MK_SHIFT) != 0;
    const bool ctrl = (keyState & MK_CONTROL) != 0;
    switch (key) {
        case VK_UP:
        case VK_DOWN:
            if (multiLine_) MoveByLines(key == VK_UP ? -1 : 1, extend);
            return;
        case VK_PRIOR:
        case VK_NEXT:
            if (multiLine_) MoveByPage(key == VK_PRIOR ? -1 : 1, extend);
            return;
        case VK_HOME:
        case VK_END:
            if (!ctrl && multiLine_) return MoveToLineEdge(key == VK_END, extend);
            return MoveCaret(key == VK_HOME ? 0 : length, extend);
        case VK_RETURN:
            if (!multiLine_) {
                // manager_ is set here, since DoEvent passes everything to the label without one.
                manager_->SendNotify(this, L"return");
            } else if (!readOnly_ && Edit(CEditHistory::Kind::Typing, L"\n")) {
                TextChanged(true);
            }
            return;
        case VK_BACK:
        case VK_DELETE:
            if (readOnly_) return;
            if (selection_.IsEmpty()) {
                // With Ctrl, the word before or after goes, as in the one-line edit.
                const int caret = selection_.GetCaret();
                const int to = CTextSelection::DeletionEnd(text_, caret, key == VK_DELETE, ctrl);
                if (to == caret) return;
                // The span is selected first, so deletion goes through Edit like any replacement
                // and is recorded for undo.
                selection_.Select(caret, to, length);
            }
            if (Edit(CEditHistory::Kind::Deleting, L"")) TextChanged(true);
            return;
        default:
            // Left, Right and the other moves are left to the selection; a move it makes drops the
            // kept column and reveals the caret.
            if (selection_.MoveByKey(text_, key, keyState)) {
                preferredX_ = -1;
                CaretMoved();
            }
            return;
    }
}

// True for any shortcut, even one a read-only box ignores, so DoEvent does not insert its
// character.
bool CRichEditUI::HandleShortcut(wchar_t ch, uint32_t keyState) {
    const bool editable = !readOnly_;
    const TextShortcut shortcut = ShortcutOf(ch, keyState);
    switch (shortcut) {
        case TextShortcut::None:
            return false;
        case TextShortcut::SelectAll:
            SetSel(0, -1);
            return true;
        case TextShortcut::Copy:
            if (!selection_.IsEmpty()) SetClipboardText(GetSelText());
            return true;
        case TextShortcut::Cut:
            if (!editable || selection_.IsEmpty()) return true;
            SetClipboardText(GetSelText());
            if (Edit(CEditHistory::Kind::Other, L"")) TextChanged(true);
            return true;
        case TextShortcut::Paste:
            if (editable) Paste();
            return true;
        case TextShortcut::Undo:
        case TextShortcut::Redo:
            if (editable) TakeBack(shortcut == TextShortcut::Redo);
            return true;
    }
    return false;
}

void CRichEditUI::Paste() {
    // The text comes later through the callback, which is given weakGuard(); when it runs it
    // checks CanTakePaste with the current readOnly_, since the box may have changed since the
    // request.
    RequestClipboardText(weakGuard(), [this](const CDuiString& text) {
        if (!CanTakePaste(*this, readOnly_)) return;
        if (Edit(CEditHistory::Kind::Other, PastedText(text, multiLine_))) TextChanged(true);
    });
}

void CRichEditUI::TakeBack(bool redo) {
    // The history applies the change to text_ and selection_ itself and gives its range; Replaced
    // then patches the flow.
    const auto change = redo ? history_.Redo(text_, selection_) : history_.Undo(text_, selection_);
    if (!change) return;
    Replaced(change->position, change->removed, change->inserted);
    preferredX_ = -1;
    // Counted as typed, so it sends textchanged and reveals the caret.
    TextChanged(true);
    CaretMoved();
}

void CRichEditUI::DragTo(CDuiPoint pt) {
    dragPoint_ = pt;
    const CDuiRect rc = TextRect();
    // The signed distance outside the text rectangle, negative above and positive below; the +1
    // makes the first row at bottom count. Example: rc 100..300 and the pointer at 320 give 21.
    const int beyond = pt.y < rc.top ? pt.y - rc.top : (pt.y >= rc.bottom ? pt.y - rc.bottom + 1 : 0);
    if (beyond == 0) {
        manager_->KillTimer(this, kDragScrollTimer);
    } else {
        // Example continued: the step is max(scaled 8, 21), capped at the view's 200, so the view
        // scrolls 21 pixels on each 50 ms tick.
        const int step = std::min(rc.GetHeight(), std::max(ScaleValue(kMinDragStep), std::abs(beyond)));
        SetScrollPos(CDuiSize{0, scrollY_ + (beyond < 0 ? -step : step)});
        manager_->SetTimer(this, kDragScrollTimer, kDragScrollMs);
    }
    // The caret follows the pointer after the scroll, extending from the anchor the click left.
    selection_.MoveCaret(PositionAt(pt), true, static_cast<int>(text_.size()));
    Invalidate();
}

void CRichEditUI::StopDrag() {
    if (!dragging_) return;
    dragging_ = false;
    manager_->KillTimer(this, kDragScrollTimer);
}

void CRichEditUI::DoEvent(TEventUI& event) {
    // The handlers here need the manager for timers, fonts and notifications.
    if (manager_ == nullptr) return CLabelUI::DoEvent(event);
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (!IsEnabled()) return;
            preferredX_ = -1;
            // A Shift-click extends from the existing anchor; a plain click collapses the
            // selection there.
            MoveCaret(PositionAt(event.ptMouse), (event.wKeyState & MK_SHIFT) != 0);
            dragging_ = true;
            dragPoint_ = event.ptMouse;
            return;
        case UIEVENT_MOUSEMOVE:
            if (dragging_) return DragTo(event.ptMouse);
            return CLabelUI::DoEvent(event);
        case UIEVENT_TIMER:
            // Each tick repeats the last drag point, so the view keeps scrolling while the pointer
            // rests outside.
            if (event.wParam == kDragScrollTimer && dragging_) return DragTo(dragPoint_);
            return CLabelUI::DoEvent(event);
        case UIEVENT_BUTTONUP:
            StopDrag();
            return;
        case UIEVENT_DBLCLICK:
            if (!IsEnabled()) return;
            StopDrag();
            selection_.SelectWordAt(text_, PositionAt(event.ptMouse));
            preferredX_ = -1;
            history_.Break();
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            StopDrag();
            return CLabelUI::DoEvent(event);
        case UIEVENT_SCROLLWHEEL: {
            const int before = scrollY_;
            SetScrollPos(CDuiSize{0, scrollY_ + (event.lParam > 0 ? -1 : 1) * ScaleValue(kWheelStep)});
            // A box that cannot scroll that way, as one as tall as its text,
            // leaves the wheel to what holds it, as the desktop's text views do.
            if (scrollY_ == before) CLabelUI::DoEvent(event);
            return;
        }
        case UIEVENT_KEYDOWN:
            if (IsEnabled()) HandleKey(event.chKey, event.wKeyState);
            return;
        case UIEVENT_CHAR:
            if (!IsEnabled() || HandleShortcut(event.chKey, event.wKeyState)) return;
            // Control characters and DEL are not inserted; Enter, Backspace and Delete are taken
            // in HandleKey.
            if (readOnly_ || event.chKey < 0x20 || event.chKey == 0x7F) return;
            if (Edit(CEditHistory::Kind::Typing, CDuiString(1, event.chKey))) TextChanged(true);
            return;
        default:
            CLabelUI::DoEvent(event);
    }
}

CControlUI* CRichEditUI::FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) {
    // Hit tests inside the bar go to it first, since the label does not know it; data is then a
    // point.
    if (vscroll_ && (flags & UIFIND_HITTEST) && vscroll_->IsVisible() && (!(flags & UIFIND_VISIBLE) || IsVisible()) &&
        vscroll_->GetPos().Contains(*static_cast<CDuiPoint*>(data))) {
        return vscroll_->FindControl(proc, data, flags);
    }
    return CLabelUI::FindControl(proc, data, flags);
}

// ----------------------------------------------------------------- paint

bool CRichEditUI::DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) {
    // A false from the label stops the paint and is passed on; otherwise the bar is painted over
    // the text.
    if (!CLabelUI::DoPaint(cr, rcPaint, stopControl)) return false;
    if (vscroll_ && vscroll_->IsVisible() && rcItem_.Intersects(rcPaint)) return vscroll_->DoPaint(cr, rcPaint, stopControl);
    return true;
}

void CRichEditUI::PaintText(cairo_t* cr) {
    if (manager_ == nullptr) return;
    // Clipped to the text rectangle, so scrolled lines do not spill onto the margins or the bar;
    // the selection's colours depend on focus.
    const CDuiRect rc = TextRect();
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, rc.GetWidth(), rc.GetHeight());
    cairo_clip(cr);
    const uint32_t color = GetAdjustColor(CurrentTextColor());
    if (CParagraphFlow* flow = Flow()) {
        flow->Paint(cr, CDuiPoint{rc.left, rc.top}, color,
                    CParagraphFlow::Selection{GetSelStart(), GetSelEnd(), SelectionBackground(focused_),
                                              SelectionTextColor(focused_, color)});
    } else {
        PaintLayout(cr, rc, color);
    }
    PaintCaret(cr, rc, color);
    cairo_restore(cr);
}

void CRichEditUI::PaintLayout(cairo_t* cr, const CDuiRect& rc, uint32_t color) {
    PangoLayout* layout = Layout();
    if (layout == nullptr) return;
    // Selection ends as byte offsets, and the layout is drawn moved up by the scroll.
    const TLayoutSelection selected{ByteIndex(GetSelStart()), ByteIndex(GetSelEnd()), SelectionBackground(focused_),
                                    SelectionTextColor(focused_, color)};
    ShowPangoLayout(cr, layout, rc.left, rc.top - scrollY_, color, &selected);
}

void CRichEditUI::PaintCaret(cairo_t* cr, const CDuiRect& rc, uint32_t color) {
    // A read-only box shows its caret too, so that the keys that select
    // show where they start; with a selection it is at the end they move.
    if (!focused_ || !IsEnabled()) return;
    const CDuiRect caret = GetCaretRect();
    if (!caret.Intersects(rc)) return;
    CRenderEngine::DrawColor(cr, caret, color);
}

}  // namespace DuiLib
