#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dui/CParagraphFlow.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/UIAttribute.h"

using namespace DuiLib;

namespace {

// The height Pango gives each paragraph laid out on its own, summed: what
// an exact flow must report, however it came by each height.
int LaidOutHeight(const std::wstring& text, const PangoFontDescription* font, int width) {
    std::unique_ptr<PangoContext, void (*)(PangoContext*)> context(
        pango_font_map_create_context(pango_cairo_font_map_get_default()),
        [](PangoContext* c) { g_object_unref(c); });
    int height = 0;
    size_t begin = 0;
    for (;;) {
        const size_t feed = text.find(L'\n', begin);
        const size_t end = feed == std::wstring::npos ? text.size() : feed;
        std::unique_ptr<PangoLayout, void (*)(PangoLayout*)> layout(pango_layout_new(context.get()), FreePangoLayout);
        pango_layout_set_font_description(layout.get(), font);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout.get(), width * PANGO_SCALE);
        SetPangoText(layout.get(), WideToUtf8(text.substr(begin, end - begin)));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
        height += logical.height;
        if (feed == std::wstring::npos) return height;
        begin = feed + 1;
    }
}

// Short lines of Latin, CJK or Hangul text are measured without being laid out; each
// height must still be the one Pango gives. The table holds what could
// part the two: a line at the edge of the width, characters of other fonts
// and scripts, a NUL, a tab, blanks, empty lines.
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
    };
    CPaintManagerUI manager;
    std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> bold(
        pango_font_description_copy(manager.GetFont(-1)), pango_font_description_free);
    pango_font_description_set_weight(bold.get(), PANGO_WEIGHT_BOLD);
    pango_font_description_set_absolute_size(bold.get(), 17 * PANGO_SCALE);
    for (const PangoFontDescription* font : {static_cast<const PangoFontDescription*>(manager.GetFont(-1)),
                                             static_cast<const PangoFontDescription*>(bold.get())}) {
        for (const int width : {1, 40, 120, 300}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + " at width " + std::to_string(width));
                CParagraphFlow flow;
                flow.SetExact(true);
                flow.SetText(&c.text, font);
                flow.SetView(width, 100, false);
                EXPECT_EQ(LaidOutHeight(c.text, font, width), flow.GetHeight());
            }
        }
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
