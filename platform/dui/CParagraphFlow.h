#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dui/UIDefine.h"

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace DuiLib {

// A long plain text shown as the paragraphs between its line feeds, each
// laid out by Pango on its own and only when it comes into view, so that a
// change of width costs the paragraphs in view and not the whole text. A
// paragraph out of view keeps the height it had (an estimate from its length
// until it is first shown), so the text's height, and the scroll range with
// it, is approximate, unless the flow is exact: then every paragraph is
// measured when the text or the width is new. The view is held by the
// paragraph at its top and how far into it: when a paragraph's height
// becomes exact, nothing in view moves. An edit lays out again only the
// paragraphs it touched.
class CParagraphFlow {
public:
    CParagraphFlow();
    ~CParagraphFlow();
    CParagraphFlow(const CParagraphFlow&) = delete;
    CParagraphFlow& operator=(const CParagraphFlow&) = delete;

    // The text stays the caller's: it must outlive the flow, or be given
    // again once it changes. The view goes back to the top.
    void SetText(const CDuiString* text, const PangoFontDescription* font);
    // Takes effect with the next text.
    void SetExact(bool exact) { exact_ = exact; }
    // The text was changed in place: `removed` characters at `begin` gave
    // way to `inserted` ones. The view keeps its place in the text.
    void Replace(size_t begin, size_t removed, size_t inserted);
    // The width the text wraps at and the view's height. After a change of
    // width the line at the top of the view is still there, or with keepEnd
    // the end of the text is still at the bottom.
    void SetView(int width, int height, bool keepEnd);

    // Positions in pixels from the top of the text.
    int GetScrollPos() const { return top_ + offset_; }
    int GetScrollRange() const;
    // The text's height by the heights known: exact for an exact flow.
    int GetHeight() const { return height_; }
    bool IsAtEnd() const { return GetScrollPos() >= GetScrollRange(); }
    void ScrollTo(int y);
    void ScrollToEnd();

    // Lays out every paragraph: as costly as the whole text.
    int GetLineCount();

    // A part of the text shown selected, as character positions of the
    // text, and its colours.
    struct Selection {
        int begin = 0;
        int end = 0;
        uint32_t background = 0;
        uint32_t textColor = 0;
    };
    // The paragraphs in view and in the clip, the view's top-left corner at
    // origin, in `color` and the selection's part in its colours.
    void Paint(cairo_t* cr, CDuiPoint origin, uint32_t color, const Selection& selection);
    // The character position of the text at a point of the view (from its
    // top-left corner); a point above or below the view finds the line
    // there.
    int PositionAt(CDuiPoint pt);
    // Where a caret at the position is drawn, from the view's top-left
    // corner: as far off the view as the heights known say.
    CDuiRect CaretRect(int position);
    // The line a caret at the position is on, from the view's top-left
    // corner: as tall as the line, where the caret is as tall as the run it
    // is in.
    CDuiRect LineRect(int position);
    // Scrolls the least that shows the line of the position whole; a jump
    // far into the text lays out only what it lands on.
    void Reveal(int position);

    // How many times the flows of this process have laid out a paragraph at
    // a width: the cost of opening, scrolling or resizing a text, as a count.
    static uint64_t ParagraphsLaidOut();

private:
    struct Paragraph {
        size_t begin;       // its first character in the text
        int height;         // in pixels, at measuredWidth
        int measuredWidth;  // 0: the height is an estimate
    };
    using LayoutPtr = std::unique_ptr<PangoLayout, void (*)(PangoLayout*)>;
    // The first character of the top line of the view and how far the view's
    // top is into that line.
    struct TopLine {
        size_t paragraph = 0;
        int index = -1;  // bytes into the paragraph; -1: not known
        int within = 0;
    };

    size_t End(size_t i) const;
    size_t ParagraphOf(int position) const;
    // The paragraph's top from the view's top, by the heights known.
    int ViewTopOf(size_t i) const;
    // The layout's byte index of a position in the paragraph.
    int ByteIn(size_t i, int position) const;
    // Where a caret at the position is drawn, from the paragraph's top.
    CDuiRect CaretIn(size_t i, int position);
    // An empty layout in the flow's font.
    LayoutPtr FontLayout() const;
    LayoutPtr NewLayout(size_t i) const;
    // The paragraph laid out at the current width, its height exact.
    PangoLayout* LayoutOf(size_t i);
    // The paragraph's exact height at the current width, laid out only
    // when its characters do not tell it.
    int ExactHeight(size_t i);
    // A paragraph of characters that take no shaping from their neighbours
    // (Latin letters, CJK, kana, Hangul), each drawn on the font's own line,
    // whose advances leave room in the width, is one line of that height:
    // known without shaping it, which is most of what a paste of many short
    // lines would cost.
    bool IsOneFontLine(size_t i);
    // The character's advance alone in Pango units, measured once a font;
    // -1 when it may shape with its neighbours, or is drawn from a font
    // that makes the line taller or moves its baseline, or has no glyph.
    int AdvanceOnTheFontLine(wchar_t ch);
    void SetHeight(size_t i, int height);
    void Estimate();
    // The paragraphs that start in text [from, to], each with no height yet.
    std::vector<Paragraph> Split(size_t from, size_t to) const;
    // Moves the layouts kept for paragraphs after `last` by `shift` places,
    // and drops those of [first, last].
    void ShiftLayouts(size_t first, size_t last, ptrdiff_t shift);
    // Lays out the paragraphs at the end, up from the last.
    void ShowEnd();
    void ScrollBy(int delta);
    void Seek(int y);
    // Lays out what is in view, keeps the view inside the text and frees the
    // layouts out of view.
    void Settle();
    void KeepLayouts(size_t first, size_t end);
    TopLine FindTopLine() const;
    void RestoreTopLine(const TopLine& line);

    const CDuiString* text_ = nullptr;
    std::unique_ptr<PangoContext, void (*)(PangoContext*)> context_;
    std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> font_;
    // The font's own line (-1: not measured yet), and the advances of the
    // characters met on it.
    struct FontLine {
        int height = -1;
        int baseline = 0;
        std::unordered_map<wchar_t, int> advance;
    };
    FontLine fontLine_;
    std::vector<Paragraph> paragraphs_;
    // The paragraphs in view (and any measured since the view settled).
    std::unordered_map<size_t, LayoutPtr> layouts_;
    int width_ = 0;
    int viewHeight_ = 0;
    int height_ = 0;  // the sum of the paragraphs' heights
    bool estimated_ = false;
    bool exact_ = false;
    // The end was asked for before the view had a size.
    bool pendingEnd_ = false;
    // The paragraphs the last edit laid out, [first, second).
    std::pair<size_t, size_t> edited_;
    // The top line as the last scroll left it, kept through changes of width.
    TopLine keptTop_;
    size_t anchor_ = 0;  // the paragraph at the top of the view
    int top_ = 0;        // its top, from the top of the text
    int offset_ = 0;     // how far the view's top is below its top
};

}  // namespace DuiLib
