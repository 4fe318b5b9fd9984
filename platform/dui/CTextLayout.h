#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/UIDefine.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoAttribute PangoAttribute;

namespace DuiLib {

class CPaintManagerUI;

// The Pango pieces the toolkit's texts are built from; the rich edit keeps a
// layout of its own, with the runs of its document, on the same pieces.
PangoLayout* NewPangoLayout();
void FreePangoLayout(PangoLayout* layout);
// Sets the layout's text. Pango ends a text at its first NUL, which a reply
// or a file can carry: each NUL is laid out as a space, one byte as the NUL
// is, so the text after it is drawn and the byte offsets of the UTF-8 still
// hold.
void SetPangoText(PangoLayout* layout, std::string utf8);
// Gives the attribute the byte range [begin, end) of the layout's text and
// adds it to the list, which takes it.
void InsertPangoAttribute(PangoAttrList* list, PangoAttribute* attr, size_t begin, size_t end);
// The red, green and blue of a 0xAARRGGBB colour; alpha is an attribute of
// its own.
PangoAttribute* NewPangoColor(uint32_t color);
// The line of the layout a caret at the byte index is drawn on, in pixels
// from the layout's top-left corner: its logical width, and its height with
// the spacing around it, so that the lines tile the layout whatever fonts
// their runs are drawn from.
CDuiRect PangoLineRect(PangoLayout* layout, int byteIndex);

// A part of a layout shown selected: its byte range in the layout's text and
// the colours it is drawn in.
struct TLayoutSelection {
    int beginByte = 0;
    int endByte = 0;
    uint32_t background = 0;
    uint32_t textColor = 0;
};
// Shows the layout with its top-left corner at (x, y) in `color` (runs of a
// colour of their own keep it), and the selected part, if any, on its
// background in its colour. Only the lines that meet the clip are drawn: a
// paint of a long text costs the part of it in sight.
void ShowPangoLayout(cairo_t* cr, PangoLayout* layout, double x, double y, uint32_t color,
                     const TLayoutSelection* selection = nullptr);
// How many lines ShowPangoLayout has drawn in this process: what painting
// texts costs, as a count.
uint64_t PangoLinesShown();

// The text written so that the HTML subset shows it literally: any user or
// server text put into a showhtml label goes through this first, so it
// cannot open tags or links of its own.
std::wstring EscapeHtmlText(const std::wstring& text);

// One text laid out with Pango, plain or in the toolkit's HTML subset:
//   <b>..</b> bold, <i>..</i> italic, <u>..</u> underline,
//   <i image> an inline image, <x n> a gap of n pixels,
//   <c #color>..</c> a colour, <f n>..</f> font n, <a [target]>..</a> a link,
//   <n> a line break.
// "&lt;", "&gt;" and "&amp;" stand for "<", ">" and "&"; any other "&" is
// itself, so texts written before these existed read as they did.
// Measures without drawing and draws with DT_* placement flags.
class CTextLayout {
public:
    CTextLayout(CPaintManagerUI* manager, const CDuiString& text, int font, uint32_t style, bool html, uint32_t color);
    ~CTextLayout();
    CTextLayout(const CTextLayout&) = delete;
    CTextLayout& operator=(const CTextLayout&) = delete;

    // The rectangle the text takes inside rc: top-left at rc's, wrapped at
    // rc's width with DT_WORDBREAK.
    CDuiRect Measure(const CDuiRect& rc);
    void Draw(cairo_t* cr, const CDuiRect& rc);
    // The colour of text that no <c> tag colours.
    void SetColor(uint32_t color) { color_ = color; }

    struct Link {
        CDuiString target;
        size_t begin;  // byte range in the laid-out text
        size_t end;
    };
    const std::vector<Link>& GetLinks() const { return links_; }
    // The link under a point of the last Draw's rectangle, or -1.
    int HitLink(const CDuiRect& rc, CDuiPoint pt);

private:
    struct InlineImage {
        CDuiString name;
        size_t index;  // byte offset of the placeholder
        int width;
        int height;
    };
    void BuildPlain(const CDuiString& text);
    void BuildHtml(const CDuiString& text);
    void Prepare(const CDuiRect& rc);
    CDuiPoint Origin(const CDuiRect& rc);

    CPaintManagerUI* manager_;
    int font_;
    uint32_t style_;
    uint32_t color_;
    std::unique_ptr<PangoLayout, void (*)(PangoLayout*)> layout_;
    std::vector<InlineImage> images_;
    std::vector<Link> links_;
};

}  // namespace DuiLib
