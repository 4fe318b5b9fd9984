#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/dui/CEditUI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CRichEditUI.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/GLibCriticals.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

// A text the program sets that holds a NUL (a reply or a file can carry
// one), and the same text with a space in its place.
const std::wstring kWithNul(L"before\0after", 12);
const std::wstring kWithSpace(L"before after");

struct NulBox {
    const char* what;
    const wchar_t* xml;  // the box, named 'box'
    // Where the box draws the caret before a character; none for a label.
    std::function<CDuiPoint(CControlUI*, int)> posFromChar;
};

CDuiPoint EditPos(CControlUI* box, int position) { return static_cast<CEditUI*>(box)->PosFromChar(position); }
CDuiPoint RichEditPos(CControlUI* box, int position) {
    return static_cast<CRichEditUI*>(box)->PosFromChar(position);
}
int SelectionEnd(CControlUI* box) {
    if (auto* edit = dynamic_cast<CEditUI*>(box)) return edit->GetSelEnd();
    return static_cast<CRichEditUI*>(box)->GetSelEnd();
}

void PrintTo(const NulBox& c, std::ostream* os) { *os << c.what; }

class TextWithNul : public ::testing::TestWithParam<NulBox> {
protected:
    std::wstring Xml() const {
        return std::wstring(L"<VerticalLayout bkcolor='#ffffffff'>") + GetParam().xml +
               L"<Button name='other' height='40'/></VerticalLayout>";
    }
    duitest::Pixels Render(duitest::Window& window, const std::string& name) {
        const std::string png = dir_.File(name + ".png");
        EXPECT_TRUE(window.manager.RenderControlToPng(window[L"box"], png));
        return duitest::Pixels(png);
    }

    test::TempDir dir_;
};

// Pango would end the text at the NUL, warn at every paint, and leave the
// caret's rectangle unset for a place past it.
TEST_P(TextWithNul, IsDrawnAndMeasuredWholeAsWithASpaceThere) {
    const NulBox& c = GetParam();
    test::GLibCriticals criticals;
    duitest::Window withNul(Xml()), withSpace(Xml());
    for (auto [window, text] : {std::pair{&withNul, kWithNul}, std::pair{&withSpace, kWithSpace}}) {
        (*window)[L"box"]->SetText(text);
        (*window)[L"box"]->SetFocus();
    }
    EXPECT_EQ(duitest::Differing(Render(withNul, "nul"), Render(withSpace, "space")), 0)
        << "the text after the NUL is drawn";
    if (c.posFromChar) {
        const int end = static_cast<int>(kWithNul.size());
        CControlUI* box = withNul[L"box"];
        for (const int position : {7, end}) {
            SCOPED_TRACE(position);
            EXPECT_EQ(c.posFromChar(box, position).x, c.posFromChar(withSpace[L"box"], position).x);
        }
        const CDuiPoint beyond{c.posFromChar(box, end).x + 30, c.posFromChar(box, end).y};
        withNul.manager.HandleButtonDown(beyond);
        withNul.manager.HandleButtonUp(beyond);
        EXPECT_EQ(SelectionEnd(box), end) << "a click right of the text finds its end";
        Render(withNul, "caret");
    }
    EXPECT_TRUE(criticals.messages().empty()) << criticals.text();
}

const NulBox kNulBoxes[] = {
    {"the one-line edit", L"<Edit name='box' height='40'/>", EditPos},
    {"the rich edit", L"<RichEdit name='box' height='80'/>", RichEditPos},
    {"the read-only rich edit", L"<RichEdit name='box' height='80' readonly='true'/>", RichEditPos},
    {"a label", L"<Label name='box' height='40'/>", nullptr},
    {"a label in the HTML subset", L"<Label name='box' height='40' showhtml='true'/>", nullptr},
};

INSTANTIATE_TEST_SUITE_P(TextLayout, TextWithNul, ::testing::ValuesIn(kNulBoxes));

}  // namespace
