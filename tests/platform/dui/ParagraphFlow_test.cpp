#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/dui/CParagraphFlow.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/UIAttribute.h"

using namespace DuiLib;

namespace {

using ContextPtr = std::unique_ptr<PangoContext, void (*)(PangoContext*)>;
using LayoutPtr = std::unique_ptr<PangoLayout, void (*)(PangoLayout*)>;
using FontPtr = std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)>;

ContextPtr NewContext() {
    return ContextPtr(pango_font_map_create_context(pango_cairo_font_map_get_default()),
                      [](PangoContext* c) { g_object_unref(c); });
}

// The text laid out by Pango as the flow lays out a paragraph; a width of 0
// leaves it on one line.
LayoutPtr LaidOut(PangoContext* context, const std::wstring& text, const PangoFontDescription* font, int width) {
    LayoutPtr layout(pango_layout_new(context), FreePangoLayout);
    pango_layout_set_font_description(layout.get(), font);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    if (width > 0) pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    SetPangoText(layout.get(), WideToUtf8(text));
    return layout;
}

// The font in bold.
FontPtr Bold(const PangoFontDescription* font) {
    FontPtr bold(pango_font_description_copy(font), pango_font_description_free);
    pango_font_description_set_weight(bold.get(), PANGO_WEIGHT_BOLD);
    return bold;
}

// The height Pango gives each paragraph laid out on its own, summed: what
// an exact flow must report, however it came by each height.
int LaidOutHeight(const std::wstring& text, const PangoFontDescription* font, int width) {
    ContextPtr context = NewContext();
    int height = 0;
    size_t begin = 0;
    for (;;) {
        const size_t feed = text.find(L'\n', begin);
        const size_t end = feed == std::wstring::npos ? text.size() : feed;
        LayoutPtr layout = LaidOut(context.get(), text.substr(begin, end - begin), font, width);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
        height += logical.height;
        if (feed == std::wstring::npos) return height;
        begin = feed + 1;
    }
}

// Each printable ASCII sign on a line of its own, then lines of 1 to 45 CJK
// ideographs whose codes end in the same byte as those signs: a measure of
// each character kept under less than its whole code would give the wide
// ideographs the narrow signs' advances, and lines at the width's edge one
// line too few.
std::wstring SignsThenIdeographsOfTheirLowBytes() {
    std::wstring text;
    for (wchar_t sign = 0x21; sign < 0x7F; ++sign) text += std::wstring(1, sign) + L"\n";
    for (int length = 1; length <= 45; ++length) {
        for (int i = 0; i < length; ++i) text += static_cast<wchar_t>(0x5900 + 0x21 + (length + i) % 94);
        text += L"\n";
    }
    return text;
}

// Short lines of Latin, CJK or Hangul text are measured without being laid out; each
// height must still be the one Pango gives. The table holds what could
// part the two: a line at the edge of the width, characters of other fonts
// and scripts, a line separator (alone, a line like any other; between
// neighbours, a break), a NUL, a tab, blanks, empty lines. Each flow is given its
// text in one font and then in others: what it measured in one says nothing
// of the next.
TEST(ParagraphFlow, AnExactFlowsHeightsAreThoseOfEachParagraphLaidOut) {
    std::wstring edge;
    for (int i = 1; i <= 60; ++i) edge += std::wstring(static_cast<size_t>(i), L'W') + L"\n";
    std::wstring narrowEdge;
    for (int i = 1; i <= 120; ++i) narrowEdge += std::wstring(static_cast<size_t>(i), L'i') + L" .\n";
    const struct {
        const char* what;
        std::wstring text;
    } cases[] = {
        {"one-character lines", L"x\ny\nz"},
        {"empty lines and blanks", L"\n\n   \n \nend\n"},
        {"punctuation and digits", L"[12:00:01] 1,234.5% (said) \"so\" - {ok}? ~_^`|\\@#$&*+=<>/;:'"},
        {"lines growing past the width", edge},
        {"narrow lines growing past the width", narrowEdge},
        {"a long paragraph", std::wstring(400, L'w') + L" " + std::wstring(300, L'a')},
        {"a NUL and a tab", std::wstring(L"a\0b", 3) + L"\nc\td"},
        {"other scripts and marks", L"中文的句子\nnaïve café\n한국어\nemoji 😀 here\nشكرا\ne\u0301"},
        {"mixed on one line", L"meeting 会议 at ten，好的。"},
        {"CJK lines growing past the width", [] {
             std::wstring lines;
             for (int i = 1; i <= 30; ++i) lines += std::wstring(static_cast<size_t>(i), L'会') + L"\n";
             return lines;
         }()},
        {"kana with a combining sound mark, Latin with a combining accent", L"か\u3099\nCafe\u0301\n한국어 문장"},
        {"a line separator", L"before\u2028after"},
        {"ASCII signs, then ideographs of the same low bytes at the width's edge", SignsThenIdeographsOfTheirLowBytes()},
    };
    CPaintManagerUI manager;
    FontPtr bold = Bold(manager.GetFont(-1));
    pango_font_description_set_absolute_size(bold.get(), 17 * PANGO_SCALE);
    const PangoFontDescription* regular = manager.GetFont(-1);
    const struct {
        const char* name;
        const PangoFontDescription* font;
    } fonts[] = {{"regular", regular}, {"bold", bold.get()}, {"regular again", regular}};
    for (const int width : {1, 40, 120, 300}) {
        for (const auto& c : cases) {
            CParagraphFlow flow;
            flow.SetExact(true);
            for (const auto& font : fonts) {
                SCOPED_TRACE(std::string(c.what) + " at width " + std::to_string(width) + " in the " + font.name +
                             " font");
                flow.SetText(&c.text, font.font);
                flow.SetView(width, 100, false);
                EXPECT_EQ(LaidOutHeight(c.text, font.font, width), flow.GetHeight());
            }
        }
    }
}

// Lines of ASCII signs whose shaped width passes the sum of their
// characters' advances, each measured alone (kerning, rounding), at each
// width where that sum fits but the shaped line does not: a flow that took
// such a line for one line from its advances would be a line short. The
// lines and widths come from Pango's own measure, in each font.
TEST(ParagraphFlow, ALineShapedWiderThanItsAdvancesIsMeasuredAsPangoLaysItOut) {
    CPaintManagerUI manager;
    FontPtr bold = Bold(manager.GetFont(-1));
    ContextPtr context = NewContext();
    auto width = [&](const std::wstring& text, const PangoFontDescription* font) {
        PangoRectangle logical;
        pango_layout_get_extents(LaidOut(context.get(), text, font, 0).get(), nullptr, &logical);
        return logical.width;
    };
    std::mt19937 random(7);
    for (const PangoFontDescription* font : {static_cast<const PangoFontDescription*>(manager.GetFont(-1)),
                                             static_cast<const PangoFontDescription*>(bold.get())}) {
        std::map<wchar_t, int> advances;
        int broken = 0;  // the lines Pango broke where their advances fit
        for (int n = 0; n < 1000; ++n) {
            std::wstring line;
            for (size_t i = 0, length = 5 + random() % 30; i < length; ++i) line += static_cast<wchar_t>(0x21 + random() % 94);
            int64_t sum = 0;
            for (const wchar_t ch : line) {
                auto known = advances.find(ch);
                if (known == advances.end()) known = advances.emplace(ch, width(std::wstring(1, ch), font)).first;
                sum += known->second;
            }
            const int shaped = width(line, font);
            if (shaped <= sum) continue;
            for (int pixels = static_cast<int>((sum + PANGO_SCALE - 1) / PANGO_SCALE); pixels * PANGO_SCALE < shaped;
                 ++pixels) {
                SCOPED_TRACE(WideToUtf8(line) + " at width " + std::to_string(pixels));
                CParagraphFlow flow;
                flow.SetExact(true);
                flow.SetText(&line, font);
                flow.SetView(pixels, 100, false);
                EXPECT_EQ(LaidOutHeight(line, font, pixels), flow.GetHeight());
                if (pango_layout_get_line_count(LaidOut(context.get(), line, font, pixels).get()) > 1) ++broken;
            }
        }
        EXPECT_GT(broken, 10) << "too few lines at the width's edge to tell";
    }
}

// An edit measures the paragraphs it made the same way: a paste of many
// short lines into a flow leaves the heights Pango gives.
TEST(ParagraphFlow, AReplacementOfManyShortLinesKeepsExactHeights) {
    CPaintManagerUI manager;
    const PangoFontDescription* font = manager.GetFont(-1);
    std::wstring text = L"first line of the meeting\nsecond";
    CParagraphFlow flow;
    flow.SetExact(true);
    flow.SetText(&text, font);
    flow.SetView(200, 100, false);
    std::wstring pasted;
    for (int i = 0; i < 500; ++i) pasted += std::wstring(1, static_cast<wchar_t>(L'a' + i % 26)) + L"\n中\n\n";
    const uint64_t before = CParagraphFlow::ParagraphsLaidOut();
    text.insert(6, pasted);
    flow.Replace(6, 0, pasted.size());
    EXPECT_EQ(LaidOutHeight(text, font, 200), flow.GetHeight());
    EXPECT_LT(CParagraphFlow::ParagraphsLaidOut() - before, 600u) << "the short lines were not laid out";
}

}  // namespace
