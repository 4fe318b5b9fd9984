/*
 * Checks where the layout engine puts a named control in a 400 x 300 window. One table covers
 * fixed and flexible sizes, inset and padding, min and max limits, alignment, floating controls
 * with absolute or fractional anchors, clamping at kCoordinateLimit, hidden children and nesting.
 * Single tests then cover laying out again after a resize, a change of visibility or an attribute
 * change, DPI scaling, and choosing pages in a tab layout. PrintTo makes gtest name each table
 * case by its description.
 */
#include <gtest/gtest.h>

#include "platform/dui/CTabLayoutUI.h"
#include "platform/dui/UIAttribute.h"
#include "tests/platform/dui/DuiTestSupport.h"

using DuiLib::CDuiRect;

namespace {

struct LayoutCase {
    const char* what;
    const wchar_t* xml;  // laid out in a 400 x 300 window
    const wchar_t* name;
    CDuiRect expected;
};

// gtest finds this overload by argument-dependent lookup in this namespace, so a failing parameter
// is reported by its "what" text instead of a byte dump.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class LayoutSizes : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutSizes, PlacesTheControl) {
    const LayoutCase& c = GetParam();
    duitest::Window window(c.xml);
    const CDuiRect rc = window.Pos(c.name);
    // On failure, the actual rectangle is printed as left, top, right, bottom.
    EXPECT_EQ(rc, c.expected) << c.what << ": got " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
}

// Worked numbers: the flexible child gets 300 - 50 - 30 = 220 rows, so 50..270. With inset
// 10,20,10,20 and childpadding 5, the second child's top is 20 + 40 + 5 = 65, its left is 10 + 3 =
// 13 and its right is 400 - 10 - 7 = 383. Centring a 100 x 50 child gives (400 - 100) / 2 = 150
// and (300 - 50) / 2 = 125. A 0.5 anchor sits at 200 across and 150 down, so pos -100..100 spans
// 100..300. An explicit width of 500 about that centre spans -50..450. A right anchor at 400 with
// pos -30..-10 spans 370..390. Huge anchors clamp at kCoordinateLimit.
const LayoutCase kLayoutCases[] = {
    {"fixed heights keep theirs, the flexible child takes the rest",
     L"<VerticalLayout><Control name='a' height='50'/><Control name='b'/><Control height='30'/></VerticalLayout>", L"b",
     CDuiRect(0, 50, 400, 270)},
    {"two flexible children share equally",
     L"<HorizontalLayout><Control name='a'/><Control name='b'/></HorizontalLayout>", L"b", CDuiRect(200, 0, 400, 300)},
    {"inset, child padding and padding move children",
     L"<VerticalLayout inset='10,20,10,20' childpadding='5'><Control height='40'/>"
     L"<Control name='b' height='40' padding='3,0,7,0'/></VerticalLayout>",
     L"b", CDuiRect(13, 65, 383, 105)},
    {"max height holds a flexible child back and the other gets the difference",
     L"<VerticalLayout><Control name='a' maxheight='100'/><Control name='b'/></VerticalLayout>", L"b",
     CDuiRect(0, 100, 400, 300)},
    {"min width holds a fixed child", L"<HorizontalLayout><Control name='a' width='20' minwidth='60'/></HorizontalLayout>",
     L"a", CDuiRect(0, 0, 60, 300)},
    {"children centred on both axes when nothing stretches",
     L"<VerticalLayout childalign='center' childvalign='vcenter'><Control name='a' width='100' height='50'/></VerticalLayout>",
     L"a", CDuiRect(150, 125, 250, 175)},
    {"a row of fixed children aligned to the right",
     L"<HorizontalLayout childalign='right'><Control width='50'/><Control name='b' width='50'/></HorizontalLayout>", L"b",
     CDuiRect(350, 0, 400, 300)},
    {"a floating child at its own position, outside the flow",
     L"<VerticalLayout><Control name='a'/><Control name='f' float='true' pos='372,10,390,28'/></VerticalLayout>", L"f",
     CDuiRect(372, 10, 390, 28)},
    {"a floating child does not take room from the flow",
     L"<VerticalLayout><Control name='a'/><Control float='true' pos='0,0,100,100'/></VerticalLayout>", L"a",
     CDuiRect(0, 0, 400, 300)},
    {"percent anchors centre a control 20 pixels below the top",
     L"<VerticalLayout><Control name='t' float='0.5,0,0.5,0' pos='-100,20,100,60'/></VerticalLayout>", L"t",
     CDuiRect(100, 20, 300, 60)},
    {"equal anchors with a size only centre the control on the anchor",
     L"<VerticalLayout><Control name='t' float='0.5,0.5,0.5,0.5' width='80' height='40'/></VerticalLayout>", L"t",
     CDuiRect(160, 130, 240, 170)},
    // A toast sized to its text after the layout named its rectangle.
    {"a size set later grows a centred control about its centre",
     L"<VerticalLayout><Control name='t' float='0.5,0.5,0.5,0.5' pos='-150,-20,150,20' width='500' height='60'/>"
     L"</VerticalLayout>",
     L"t", CDuiRect(-50, 120, 450, 180)},
    {"a size set later keeps the pinned top edge and the centre across",
     L"<VerticalLayout><Control name='t' float='0.5,0,0.5,0' pos='-100,20,100,60' width='300' height='80'/>"
     L"</VerticalLayout>",
     L"t", CDuiRect(50, 20, 350, 100)},
    {"a size set later keeps the pinned right edge",
     L"<VerticalLayout><Control name='r' float='1,0,1,0' pos='-30,10,-10,30' width='50'/></VerticalLayout>", L"r",
     CDuiRect(340, 10, 390, 30)},
    {"anchors at the right edge follow the parent's width",
     L"<VerticalLayout><Control name='r' float='1,0,1,0' pos='-30,10,-10,30'/></VerticalLayout>", L"r",
     CDuiRect(370, 10, 390, 30)},
    {"anchors far off the window stop at the layout's limit",
     L"<VerticalLayout><Control name='t' float='1e300,-1e300,1e300,0.5' pos='0,0,0,0'/></VerticalLayout>", L"t",
     CDuiRect(DuiLib::kCoordinateLimit, -DuiLib::kCoordinateLimit, DuiLib::kCoordinateLimit, 150)},
    {"hidden children take no room",
     L"<VerticalLayout><Control height='100' visible='false'/><Control name='b' height='10'/></VerticalLayout>", L"b",
     CDuiRect(0, 0, 400, 10)},
    {"a nested layout passes its rectangle on",
     L"<VerticalLayout><HorizontalLayout height='60' inset='5,5,5,5'><Control width='40'/><Control name='x'/>"
     L"</HorizontalLayout></VerticalLayout>",
     L"x", CDuiRect(45, 5, 395, 55)},
};

INSTANTIATE_TEST_SUITE_P(Table, LayoutSizes, ::testing::ValuesIn(kLayoutCases));

// Only the width and height change: b keeps its top at 50 and now fills to 200 x 100.
TEST(Layout, ResizingTheWindowLaysOutAgain) {
    duitest::Window window(L"<VerticalLayout><Control name='a' height='50'/><Control name='b'/></VerticalLayout>");
    window.manager.SetClientSize(200, 100);
    EXPECT_EQ(window.Pos(L"b"), CDuiRect(0, 50, 200, 100));
}

// Both showing a control and setting its height at run time are expected to take effect on the
// next position query, with no explicit layout call.
TEST(Layout, ShowingAControlAtRunTimeMovesItsSiblings) {
    duitest::Window window(
        L"<VerticalLayout><Control name='a' height='50' visible='false'/><Control name='b' height='10'/></VerticalLayout>");
    EXPECT_EQ(window.Pos(L"b").top, 0);
    window[L"a"]->SetVisible(true);
    EXPECT_EQ(window.Pos(L"b").top, 50);
    window[L"a"]->SetAttribute(L"height", L"70");
    EXPECT_EQ(window.Pos(L"b").top, 70);
}

// At DPI 150 each value grows by 1.5: the inset becomes 15 and the height 75, so 15..90. The
// window stays 400 wide, so the right edge is 400 - 15 = 385.
TEST(Layout, DpiScaleGrowsLayoutValues) {
    duitest::Window window(L"<VerticalLayout inset='10,10,10,10'><Control name='a' height='50'/></VerticalLayout>");
    window.manager.SetDPI(150);
    EXPECT_EQ(window.Pos(L"a"), CDuiRect(15, 15, 385, 90));
}

TEST(Layout, TabLayoutShowsOnlyTheSelectedPage) {
    duitest::Window window(
        L"<TabLayout name='tabs'><Control name='p0'/><Control name='p1'/><Control name='p2'/></TabLayout>");
    // GetInterface returns null for a control that is not a tab layout, so the pointer is checked
    // before use.
    auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(window[L"tabs"]->GetInterface(L"TabLayout"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(window[L"p0"]->IsVisible());
    EXPECT_FALSE(window[L"p1"]->IsVisible());
    EXPECT_TRUE(tabs->SelectItem(2));
    EXPECT_FALSE(window[L"p0"]->IsVisible());
    EXPECT_TRUE(window[L"p2"]->IsVisible());
    EXPECT_EQ(window.Pos(L"p2"), CDuiRect(0, 0, 400, 300));
    // Index 3 is out of range for three pages: the call fails and page 2 stays selected.
    EXPECT_FALSE(tabs->SelectItem(3));
    EXPECT_EQ(tabs->GetCurSel(), 2);
}

}  // namespace

namespace {

// The selectedid attribute chooses the page shown first, so page 1 is visible from the start
// without a SelectItem call.
TEST(Layout, TabLayoutTakesItsFirstPageFromTheLayout) {
    duitest::Window window(L"<TabLayout name='tabs' selectedid='1'><Control name='p0'/><Control name='p1'/></TabLayout>");
    auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(window[L"tabs"]->GetInterface(L"TabLayout"));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_FALSE(window[L"p0"]->IsVisible());
    EXPECT_TRUE(window[L"p1"]->IsVisible());
}

}  // namespace
