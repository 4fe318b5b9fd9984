/*
 * Turns a label's text, plain or in the HTML subset, into a Pango layout with byte-ranged
 * attributes, then places and draws it with cairo. BuildHtml walks the wide text once, appending
 * UTF-8 to one buffer and noting that buffer's byte size whenever a tag opens, so attributes, link
 * ranges and image offsets all index bytes of the final text. Prepare sets the width, wrap and
 * ellipsis that every extent depends on, so Measure, Draw and HitLink call it before asking Pango
 * anything. The free functions serve layouts built elsewhere: ShowPangoLayout draws only the lines
 * inside the clip, and a selection over its own background.
 */
#include "platform/dui/CTextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <utility>

#include "platform/dui/CMissingGlyphBoxes.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// The object replacement character stands in for images and gaps.
const char kPlaceholder[] = "\xEF\xBF\xBC";
// The byte length of kPlaceholder; the shape attribute must cover exactly these bytes so that
// Pango draws one shaped box in place of the character.
const size_t kPlaceholderBytes = 3;

// A tag still open. begin is the output's byte size when it opened, so on closing its attribute
// covers [begin, byte size then).
struct OpenTag {
    wchar_t kind;
    size_t begin;
    CDuiString argument;
};

struct Entity {
    const wchar_t* written;
    const char* meaning;
};
const Entity kEntities[] = {{L"&lt;", "<"}, {L"&gt;", ">"}, {L"&amp;", "&"}};

// The entity written at text[i], or nullptr.
const Entity* EntityAt(const CDuiString& text, size_t i) {
    for (const Entity& entity : kEntities) {
        // Near the text's end the compared part is shorter than the entity, so a trailing "&l"
        // matches nothing and the '&' stays literal.
        if (text.compare(i, std::wcslen(entity.written), entity.written) == 0) return &entity;
    }
    return nullptr;
}

}  // namespace

// Each of the three characters grows into its entity, so "a<b" becomes "a&lt;b"; reserve covers
// only the unescaped length.
std::wstring EscapeHtmlText(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        switch (ch) {
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'&': out += L"&amp;"; break;
            default: out += ch; break;
        }
    }
    return out;
}

PangoLayout* NewPangoLayout() {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    // The new layout holds its own reference to the context, so this one can go.
    g_object_unref(context);
    return layout;
}

void FreePangoLayout(PangoLayout* layout) {
    if (layout != nullptr) g_object_unref(layout);
}

namespace {

// Only a tally read by PangoLinesShown, so relaxed ordering is enough.
std::atomic<uint64_t> g_linesShown{0};

// A line of a layout, placed in layout units from the layout's top-left.
struct PlacedLine {
    PangoLayoutLine* line;
    int x;         // the line's logical left
    int baseline;
    int top;       // of its logical extents
    int bottom;
};

// The lines whose ink or logical extents meet the band [top, bottom) of
// the layout, in layout units: the lines out of it would be drawn only for
// the clip to drop them, at a cost that grows with the text out of view.
std::vector<PlacedLine> LinesIn(PangoLayout* layout, double top, double bottom) {
    std::vector<PlacedLine> lines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle ink;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, &ink, &logical);
        // The union of ink and logical extents, so glyphs that spill past their logical box still
        // count as meeting the band.
        const int lineTop = std::min(ink.y, logical.y);
        const int lineBottom = std::max(ink.y + ink.height, logical.y + logical.height);
        // Marks stacked high may reach above the line before: every line is
        // looked at, which costs little beside drawing one.
        if (lineTop >= bottom || lineBottom <= top) continue;
        // The line is the layout's own, usable only while the layout is unchanged.
        lines.push_back(PlacedLine{pango_layout_iter_get_line_readonly(iter), logical.x,
                                   pango_layout_iter_get_baseline(iter), logical.y, logical.y + logical.height});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

// The selected part of each line the selection touches, in layout pixels.
std::vector<CDuiRect> SelectionRects(const std::vector<PlacedLine>& lines, int beginByte, int endByte) {
    std::vector<CDuiRect> rects;
    for (const PlacedLine& placed : lines) {
        PangoLayoutLine* line = placed.line;
        const int lineBegin = line->start_index;
        const int lineEnd = lineBegin + line->length;
        // A selection ending at the line's first byte skips the line; one starting exactly at its
        // last byte is still passed on, clamped to the line.
        if (endByte <= lineBegin || beginByte > lineEnd) continue;
        int* ranges = nullptr;
        int count = 0;
        // Returns count pairs of start and end x in Pango units, in an array freed with g_free
        // below.
        pango_layout_line_get_x_ranges(line, std::max(beginByte, lineBegin), std::min(endByte, lineEnd), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            // The top and bottom come from logical extents, so the rectangles of adjacent lines
            // meet without gaps.
            rects.emplace_back(PANGO_PIXELS(ranges[2 * i]), PANGO_PIXELS(placed.top), PANGO_PIXELS(ranges[2 * i + 1]),
                               PANGO_PIXELS(placed.bottom));
        }
        g_free(ranges);
    }
    return rects;
}

void ShowLines(cairo_t* cr, const std::vector<PlacedLine>& lines, double x, double y) {
    // One instance per thread, reused across calls and lines.
    thread_local CMissingGlyphBoxes boxes;
    for (const PlacedLine& placed : lines) {
        // Pango units to user space: a baseline of 12288 with PANGO_SCALE 1024 lies 12 below y.
        const double left = x + static_cast<double>(placed.x) / PANGO_SCALE;
        boxes.ShowLine(cr, placed.line, left, y + static_cast<double>(placed.baseline) / PANGO_SCALE);
    }
}

}  // namespace

uint64_t PangoLinesShown() { return g_linesShown.load(std::memory_order_relaxed); }

void ShowPangoLayout(cairo_t* cr, PangoLayout* layout, double x, double y, uint32_t color,
                     const TLayoutSelection* selection) {
    double clipLeft = 0;
    double clipTop = 0;
    double clipRight = 0;
    double clipBottom = 0;
    cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
    // The clip band taken into layout units: a clip from 100 to 200 with y = 40 looks at [60 *
    // 1024, 160 * 1024).
    const std::vector<PlacedLine> lines = LinesIn(layout, (clipTop - y) * PANGO_SCALE, (clipBottom - y) * PANGO_SCALE);
    g_linesShown.fetch_add(lines.size(), std::memory_order_relaxed);
    // An empty or reversed range draws as no selection.
    const bool selected = selection != nullptr && selection->beginByte < selection->endByte;
    const std::vector<CDuiRect> rects =
        selected ? SelectionRects(lines, selection->beginByte, selection->endByte) : std::vector<CDuiRect>{};
    // Paired with the restore below, so the clip narrowed for the selected text ends with this
    // call.
    cairo_save(cr);
    for (const CDuiRect& rc : rects) cairo_rectangle(cr, x + rc.left, y + rc.top, rc.GetWidth(), rc.GetHeight());
    if (!rects.empty()) {
        CRenderEngine::SetSourceColor(cr, selection->background);
        cairo_fill(cr);
    }
    CRenderEngine::SetSourceColor(cr, color);
    // All the visible lines are drawn in the base colour first; the selected ones are then
    // overdrawn.
    ShowLines(cr, lines, x, y);
    if (!rects.empty()) {
        // The selected text again, over its background, in its own colour.
        for (const CDuiRect& rc : rects) cairo_rectangle(cr, x + rc.left, y + rc.top, rc.GetWidth(), rc.GetHeight());
        // cairo_clip intersects with the existing clip and consumes the path, so only glyph parts
        // inside the selection rectangles are painted again.
        cairo_clip(cr);
        CRenderEngine::SetSourceColor(cr, selection->textColor);
        ShowLines(cr, lines, x, y);
    }
    cairo_restore(cr);
}

void SetPangoText(PangoLayout* layout, std::string utf8) {
    std::replace(utf8.begin(), utf8.end(), '\0', ' ');
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
}

void InsertPangoAttribute(PangoAttrList* list, PangoAttribute* attr, size_t begin, size_t end) {
    attr->start_index = static_cast<guint>(begin);
    attr->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attr);
}

PangoAttribute* NewPangoColor(uint32_t color) {
    // Scales a channel from 0..255 to 0..65535: 0xFF * 257 = 65535 and 0x80 * 257 = 32896.
    auto channel = [color](int shift) { return static_cast<guint16>(((color >> shift) & 0xFF) * 257); };
    return pango_attr_foreground_new(channel(16), channel(8), channel(0));
}

CDuiRect PangoLineRect(PangoLayout* layout, int byteIndex) {
    int line = 0;
    pango_layout_index_to_line_x(layout, byteIndex, FALSE, &line, nullptr);
    const std::unique_ptr<PangoLayoutIter, void (*)(PangoLayoutIter*)> iter(pango_layout_get_iter(layout),
                                                                            pango_layout_iter_free);
    int passed = 0;
    while (passed < line && pango_layout_iter_next_line(iter.get())) ++passed;
    int top = 0;
    int bottom = 0;
    // The y range takes in the spacing around the line, unlike its logical extents.
    pango_layout_iter_get_line_yrange(iter.get(), &top, &bottom);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
    // Rounded outwards: a pixel past the bottom is on the next line.
    return CDuiRect(PANGO_PIXELS_FLOOR(logical.x), PANGO_PIXELS_FLOOR(top), PANGO_PIXELS_CEIL(logical.x + logical.width),
                    PANGO_PIXELS_CEIL(bottom));
}

CTextLayout::CTextLayout(CPaintManagerUI* manager, const CDuiString& text, int font, uint32_t style, bool html,
                         uint32_t color)
    : manager_(manager), font_(font), style_(style), color_(color), layout_(NewPangoLayout(), FreePangoLayout) {
    // Set before building, since BuildHtml reads metrics of this font through the layout's
    // context.
    pango_layout_set_font_description(layout_.get(), manager_->GetFont(font_));
    if (html) {
        BuildHtml(text);
    } else {
        BuildPlain(text);
    }
    // In single-paragraph mode Pango draws newlines as glyphs instead of breaking the line there.
    if (style_ & DT_SINGLELINE) pango_layout_set_single_paragraph_mode(layout_.get(), TRUE);
}

CTextLayout::~CTextLayout() = default;

void CTextLayout::BuildPlain(const CDuiString& text) {
    SetPangoText(layout_.get(), WideToUtf8(text));
}

void CTextLayout::BuildHtml(const CDuiString& text) {
    std::string out;
    std::vector<OpenTag> open;
    PangoAttrList* attrs = pango_attr_list_new();
    // The label's own font gives the ascent and descent used to centre placeholders.
    PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout_.get()),
                                                          manager_->GetFont(font_), nullptr);
    const int ascent = pango_font_metrics_get_ascent(metrics);
    const int descent = pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);

    // Worked example: ascent 12 px, descent 4 px, height 16 gives y = (4 - 12) * 1024 / 2 - 8 *
    // 1024 = -12288, a box from 12 px above the baseline to 4 px below. A gap passes height 0 and
    // takes width only.
    auto placeholder = [&](int width, int height) {
        // Centred on the text's middle, which lies (descent - ascent) / 2
        // below the baseline.
        PangoRectangle logical{0, (descent - ascent) / 2 - height * PANGO_SCALE / 2, width * PANGO_SCALE,
                               height * PANGO_SCALE};
        InsertPangoAttribute(attrs, pango_attr_shape_new(&logical, &logical), out.size(), out.size() + kPlaceholderBytes);
        out += kPlaceholder;
    };
    // Called when a tag closes, or at the end for tags left open; link ranges share the byte range
    // of their underline.
    auto close = [&](const OpenTag& tag) {
        const size_t end = out.size();
        switch (tag.kind) {
            case L'b': InsertPangoAttribute(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD), tag.begin, end); break;
            case L'i':
                // An <i> with an argument was an image, so it gets no italic.
                if (tag.argument.empty()) InsertPangoAttribute(attrs, pango_attr_style_new(PANGO_STYLE_ITALIC), tag.begin, end);
                break;
            case L'u': InsertPangoAttribute(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), tag.begin, end); break;
            case L'c': {
                const uint32_t color = ParseColor(tag.argument);
                InsertPangoAttribute(attrs, NewPangoColor(color), tag.begin, end);
                // The colour's top byte becomes Pango's alpha, scaled by 257 like the channels.
                InsertPangoAttribute(attrs, pango_attr_foreground_alpha_new(static_cast<guint16>((color >> 24) * 257)), tag.begin, end);
                break;
            }
            case L'f':
                InsertPangoAttribute(attrs, pango_attr_font_desc_new(manager_->GetFont(ParseInt(tag.argument))), tag.begin, end);
                break;
            case L'a':
                InsertPangoAttribute(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), tag.begin, end);
                links_.push_back(Link{tag.argument, tag.begin, end});
                break;
            default: break;
        }
    };

    size_t i = 0;
    while (i < text.size()) {
        // An '&' that begins no known entity falls through and is copied as itself.
        if (const Entity* entity = text[i] == L'&' ? EntityAt(text, i) : nullptr) {
            out += entity->meaning;
            i += std::wcslen(entity->written);
            continue;
        }
        // A '<' with no later '>' is copied as itself.
        const size_t closing = text[i] == L'<' ? text.find(L'>', i) : CDuiString::npos;
        if (closing == CDuiString::npos) {
            out += WideToUtf8(text.substr(i, 1));
            ++i;
            continue;
        }
        CDuiString tag = text.substr(i + 1, closing - i - 1);
        const bool isEnd = !tag.empty() && tag[0] == L'/';
        if (isEnd) tag.erase(0, 1);
        const size_t space = tag.find(L' ');
        const CDuiString name = tag.substr(0, space);
        const CDuiString argument = space == CDuiString::npos ? L"" : tag.substr(space + 1);
        // Worked example: "<c #FF0000>" gives name "c" and argument "#FF0000"; "</b>" gives name
        // "b" with isEnd. A longer name such as "br" fails here.
        if (name.size() != 1 || CDuiString(L"biucfaxn").find(name[0]) == CDuiString::npos) {
            // Not one of ours: the text is shown as written.
            out += "<";
            // Only the '<' is consumed, so the rest of an unknown tag is scanned again as text and
            // "<br>" shows as written.
            ++i;
            continue;
        }
        i = closing + 1;
        const wchar_t kind = name[0];
        if (isEnd) {
            // Closes the innermost open tag of the same kind, so tags may overlap: in
            // "<b>a<i>b</b>c</i>" the italic runs on after the bold ends. An end tag matching
            // nothing is dropped.
            auto it = std::find_if(open.rbegin(), open.rend(), [kind](const OpenTag& t) { return t.kind == kind; });
            if (it == open.rend()) continue;
            close(*it);
            open.erase(std::next(it).base());
            continue;
        }
        // <n> is never pushed, so a "</n>" finds nothing open and is dropped.
        if (kind == L'n') {
            out += "\n";
            continue;
        }
        if (kind == L'x') {
            // The gap is scaled by the DPI; it is still pushed below, and closing it inserts
            // nothing.
            placeholder(manager_->GetDPIObj()->Scale(ParseInt(argument)), 0);
        } else if (kind == L'i' && !argument.empty()) {
            const TImageInfo* image = manager_->GetImage(argument);
            // An image the manager cannot find gets a 0 by 0 placeholder.
            const int width = image ? image->nX : 0;
            const int height = image ? image->nY : 0;
            images_.push_back(InlineImage{argument, out.size(), width, height});
            placeholder(width, height);
        }
        open.push_back(OpenTag{kind, out.size(), argument});
    }
    // Tags never closed run to the end of the text.
    while (!open.empty()) {
        close(open.back());
        open.pop_back();
    }
    SetPangoText(layout_.get(), std::move(out));
    pango_layout_set_attributes(layout_.get(), attrs);
    // The layout keeps its own reference to the list.
    pango_attr_list_unref(attrs);
}

void CTextLayout::Prepare(const CDuiRect& rc) {
    PangoLayout* layout = layout_.get();
    const bool wrap = (style_ & DT_WORDBREAK) != 0 && (style_ & DT_SINGLELINE) == 0;
    const bool ellipsis = (style_ & DT_END_ELLIPSIS) != 0;
    // Without a width Pango neither wraps nor aligns; alignment of a single
    // line is done in Origin instead.
    if (wrap || ellipsis) {
        pango_layout_set_width(layout, std::max(0, rc.GetWidth()) * PANGO_SCALE);
        pango_layout_set_alignment(layout, (style_ & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                           : (style_ & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
    } else {
        pango_layout_set_width(layout, -1);
    }
    // Set every time; Pango wraps only once a width is set.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    // A negative height of -1 makes Pango ellipsize each paragraph on its first line; a height in
    // Pango units limits wrapped text to what fits in rc.
    pango_layout_set_height(layout, wrap && ellipsis ? std::max(0, rc.GetHeight()) * PANGO_SCALE : -1);
}

CDuiRect CTextLayout::Measure(const CDuiRect& rc) {
    Prepare(rc);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout_.get(), nullptr, &logical);
    int width = logical.width;
    // Tests the flags directly, so DT_WORDBREAK caps the width even with DT_SINGLELINE: a 300 px
    // text in a 200 px rc reports 200.
    if (style_ & (DT_WORDBREAK | DT_END_ELLIPSIS)) width = std::min(width, std::max(0, rc.GetWidth()));
    return CDuiRect(rc.left, rc.top, rc.left + width, rc.top + logical.height);
}

CDuiPoint CTextLayout::Origin(const CDuiRect& rc) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout_.get(), nullptr, &logical);
    CDuiPoint origin{rc.left, rc.top};
    // Only when Pango is not aligning. Example: rc 200 wide, text 120 wide, DT_CENTER moves x by
    // 40; text wider than rc gives a negative shift, and Draw's clip cuts the overflow.
    if (pango_layout_get_width(layout_.get()) < 0) {
        if (style_ & DT_CENTER) origin.x += (rc.GetWidth() - logical.width) / 2;
        if (style_ & DT_RIGHT) origin.x += rc.GetWidth() - logical.width;
    }
    if (style_ & DT_VCENTER) origin.y += (rc.GetHeight() - logical.height) / 2;
    if (style_ & DT_BOTTOM) origin.y += rc.GetHeight() - logical.height;
    return origin;
}

void CTextLayout::Draw(cairo_t* cr, const CDuiRect& rc) {
    Prepare(rc);
    const CDuiPoint origin = Origin(rc);
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, rc.GetWidth(), rc.GetHeight());
    cairo_clip(cr);
    cairo_move_to(cr, origin.x, origin.y);
    CRenderEngine::SetSourceColor(cr, color_);
    pango_cairo_show_layout(cr, layout_.get());
    for (const InlineImage& image : images_) {
        PangoRectangle pos;
        // pos is the placeholder's box, whose height is the line's; the image is centred in it: a
        // 20 px box with a 16 px image starts 2 px lower.
        pango_layout_index_to_pos(layout_.get(), static_cast<int>(image.index), &pos);
        const int x = origin.x + PANGO_PIXELS(pos.x);
        const int y = origin.y + PANGO_PIXELS(pos.y) + (PANGO_PIXELS(pos.height) - image.height) / 2;
        CRenderEngine::DrawImageString(cr, manager_, CDuiRect(x, y, x + image.width, y + image.height), image.name);
    }
    cairo_restore(cr);
}

int CTextLayout::HitLink(const CDuiRect& rc, CDuiPoint pt) {
    // Without links the layout is not prepared at all.
    if (links_.empty()) return -1;
    Prepare(rc);
    const CDuiPoint origin = Origin(rc);
    int index = 0;
    int trailing = 0;
    // False for a point outside the text; index is then not checked against links.
    if (!pango_layout_xy_to_index(layout_.get(), (pt.x - origin.x) * PANGO_SCALE, (pt.y - origin.y) * PANGO_SCALE,
                                  &index, &trailing)) {
        return -1;
    }
    for (size_t n = 0; n < links_.size(); ++n) {
        // Ends are exclusive: a byte at a link's end belongs to what follows.
        if (static_cast<size_t>(index) >= links_[n].begin && static_cast<size_t>(index) < links_[n].end) {
            return static_cast<int>(n);
        }
    }
    return -1;
}

}  // namespace DuiLib
