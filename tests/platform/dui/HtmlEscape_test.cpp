/*
 * Checks EscapeHtmlText, which rewrites the characters the label markup reads ('<', '>' and '&')
 * as entities and passes everything else through, including '@' and non-ASCII text. It then checks
 * that escaped text laid out with markup has the same width as the raw text laid out plain, and
 * that it produces no links. Finally it checks that a colour tag inside a label with showhtml
 * turns text red only when the text is left unescaped.
 */
#include <gtest/gtest.h>

#include "platform/dui/CLabelUI.h"
#include "platform/dui/CTextLayout.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

const wchar_t kFontXml[] = L"<Window><Font id='0' name='Arial' size='16'/>";

TEST(HtmlEscape, EscapesOnlyWhatTheMarkupReads) {
    struct Case {
        const wchar_t* text;
        const wchar_t* escaped;
    };
    // An existing entity is escaped again: "a&lt;b" becomes "a&amp;lt;b". Escaping twice therefore
    // changes the text, and callers must escape raw text only once.
    const Case cases[] = {
        {L"", L""},
        {L"user@example.com", L"user@example.com"},
        {L"<c #ff0000>x</c>", L"&lt;c #ff0000&gt;x&lt;/c&gt;"},
        {L"a&lt;b", L"a&amp;lt;b"},
        {L"中文 & <n>", L"中文 &amp; &lt;n&gt;"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeHtmlText(c.text), c.escaped) << c.text;
}

// An escaped text measures as the same text laid out plain, whatever it holds;
// a stray "&" that names no escape stays as written.
TEST(HtmlEscape, EscapedTextMeasuresAsTheLiteralText) {
    duitest::Window window(std::wstring(kFontXml) + L"<Label/></Window>");
    const CDuiRect room(0, 0, 1000, 100);
    const std::wstring texts[] = {L"<c #ff0000>evil@example.com</c>", L"<a http://x>link</a><n>two",
                                  L"a &lt; b & c &amp;", L"<b>&</b>"};
    for (const std::wstring& text : texts) {
        // The two layouts differ only in the fifth argument. The escaped copy goes through markup
        // and the raw copy is laid out plain, so equal widths show that the markup put back
        // exactly the literal characters.
        CTextLayout html(&window.manager, EscapeHtmlText(text), 0, DT_SINGLELINE, true, 0xFF000000);
        CTextLayout plain(&window.manager, text, 0, DT_SINGLELINE, false, 0xFF000000);
        EXPECT_EQ(html.Measure(room).GetWidth(), plain.Measure(room).GetWidth()) << text.c_str();
        // Escaping the '<' of "<a ...>" leaves no link tag to parse, so no link may be recorded.
        EXPECT_TRUE(html.GetLinks().empty());
    }
    // An unescaped '&' that names no entity, as in "Q&A" or "&x", must be drawn as written under
    // markup, with the same width as plain text.
    CTextLayout stray(&window.manager, L"Q&A &x", 0, DT_SINGLELINE, true, 0xFF000000);
    CTextLayout strayPlain(&window.manager, L"Q&A &x", 0, DT_SINGLELINE, false, 0xFF000000);
    EXPECT_EQ(stray.Measure(room).GetWidth(), strayPlain.Measure(room).GetWidth());
}

// The fault the escape exists for: an e-mail carrying a colour tag, shown in
// a label with markup, is drawn in the label's own colour.
TEST(HtmlEscape, AnEmailWithAColourTagShowsLiterally) {
    test::TempDir out;
    duitest::Window window(std::wstring(kFontXml) +
                               L"<VerticalLayout bkcolor='#ffffffff'><Label name='tip' height='30' showhtml='true' "
                               L"textcolor='#ff000000'/></VerticalLayout></Window>",
                           300, 30);
    // Counts pixels whose red channel is above 0xC0 and whose low byte is below 0x60. White
    // background and grey anti-aliased black text have equal channels, so they never pass; only
    // text drawn in the tag's red does.
    auto redPixels = [&](const std::wstring& text) {
        static_cast<CLabelUI*>(window[L"tip"])->SetText(text);
        const std::string png = out.File("shot.png");
        EXPECT_TRUE(window.manager.RenderToPng(png));
        duitest::Pixels pixels(png);
        int red = 0;
        for (int x = 0; x < pixels.width(); ++x) {
            for (int y = 0; y < pixels.height(); ++y) {
                const uint32_t p = pixels.At(x, y);
                red += ((p >> 16) & 0xFF) > 0xC0 && (p & 0xFF) < 0x60;
            }
        }
        return red;
    };
    const std::wstring email = L"<c #ff0000>mallory@example.com";
    // More than 20 such pixels shows the unescaped tag recoloured the text. The escaped copy must
    // yield none, because it is drawn in the label's black.
    EXPECT_GT(redPixels(email), 20) << "unescaped, the tag takes effect";
    EXPECT_EQ(redPixels(EscapeHtmlText(email)), 0);
}

}  // namespace
