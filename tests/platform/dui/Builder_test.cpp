/*
 * Tests the dialog builder and its parts. The attribute parsers turn layout strings into colours,
 * rects, sizes and numbers. Windows are built from inline XML, from skin files in a temporary
 * directory, or from a zip held in memory. Texts are looked up in a string table held by the
 * resource manager. Unknown tags go first to the control factory and then to a builder callback. A
 * template that has been parsed once can be built again without reading its source.
 */
#include <gtest/gtest.h>

#include <memory>
#include <zip.h>

#include "platform/dui/CButtonUI.h"
#include "platform/dui/CControlFactory.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CVerticalLayoutUI.h"
#include "platform/dui/UIAttribute.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

// Every test here leaves the process-wide resource manager as it found it.
class Builder : public ::testing::Test {
protected:
    // Relative skin names such as main.xml resolve against this test's temporary directory.
    void SetUp() override { CResourceManager::GetInstance()->SetResourcePath(skin_.path()); }
    void TearDown() override {
        // Drops any string table a test loaded, so later tests see ids as their text again.
        CResourceManager::GetInstance()->ResetLanguage();
        CResourceManager::GetInstance()->SetResourcePath("");
    }
    void WriteSkin(const std::string& name, const std::string& content) { test::WriteWholeFile(skin_.File(name), content); }

    // A new fixture, and with it a new TempDir, is made for each test.
    test::TempDir skin_;
};

TEST(AttributeValues, ParseTheLayoutForms) {
    // Eight hex digits are read as alpha, red, green and blue. A 0x prefix is accepted as well. A
    // colour name is not understood and gives 0.
    EXPECT_EQ(ParseColor(L"#ff0a85ff"), 0xFF0A85FFu);
    EXPECT_EQ(ParseColor(L"#00000000"), 0u);
    EXPECT_EQ(ParseColor(L"#14000000"), 0x14000000u);
    EXPECT_EQ(ParseColor(L"#0a85ff"), 0xFF0A85FFu) << "six digits are opaque";
    EXPECT_EQ(ParseColor(L"0xFF102030"), 0xFF102030u);
    EXPECT_EQ(ParseColor(L"red"), 0u);
    EXPECT_EQ(ParseRect(L"30,20,30,0"), CDuiRect(30, 20, 30, 0));
    EXPECT_EQ(ParseRect(L"0,0,0,-1"), CDuiRect(0, 0, 0, -1));
    // Missing rect fields are filled with 0.
    EXPECT_EQ(ParseRect(L"5"), CDuiRect(5, 0, 0, 0));
    // Numbers beyond any screen stop at the layout's limit, so no later sum
    // or scaling leaves int; NaN becomes 0.
    const int limit = kCoordinateLimit;
    struct Case {
        const wchar_t* value;
        CDuiRect rect;
    } cases[] = {
        {L"1e300,-1e300,2147483648,-2147483649", CDuiRect(limit, -limit, limit, -limit)},
        {L"-nan,-inf,.5,-0.9", CDuiRect(0, -limit, 0, 0)},
        {L"16777216,-16777215,0,1", CDuiRect(limit, -limit + 1, 0, 1)},
    };
    // The third case fixes the limit: -16777215 comes back as -limit + 1, so the limit is
    // 16777216. In the second case NaN and the fractions .5 and -0.9 become 0, and -inf becomes
    // -limit. In the first case 2147483648, which is one past the int range, is cut to the limit
    // instead of wrapping.
    for (const Case& c : cases) EXPECT_EQ(ParseRect(c.value), c.rect) << WideToUtf8(c.value);
    EXPECT_EQ(ParseSize(L"1e40,-1e40").cx, limit);
    EXPECT_EQ(ParseInt(L"99999999999"), limit);
    EXPECT_EQ(ParseInt(L"-99999999999"), -limit);
    EXPECT_EQ(ParseInt(L"-42"), -42);
    // An x between the two numbers is read as a separator, the same as a comma.
    const CDuiSize round = ParseSize(L"42x40");
    EXPECT_EQ(round.cx, 42);
    EXPECT_EQ(round.cy, 40);
    // Single and double quotes both work, and extra spaces between pairs are skipped. A quoted
    // value keeps its inner space.
    const auto list = ParseAttributeList(L"height=\"42\" font='0'  text=\"a b\"");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].first, L"text");
    EXPECT_EQ(list[2].second, L"a b");
    EXPECT_EQ(Utf8ToWide(WideToUtf8(L"微软雅黑 ok 😀")), L"微软雅黑 ok 😀");
    // A byte that is not valid UTF-8 becomes U+FFFD, and the characters around it are kept.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), L"a\uFFFDb");
}

TEST_F(Builder, ReadsWindowFontsStylesAndControlAttributes) {
    duitest::Window window(
        L"<Window size='500,200' caption='0,0,0,-1' roundcorner='4,4' mininfo='300,100'>"
        L"<Font id='0' name='微软雅黑' size='16'/><Font id='1' name='微软雅黑' size='18' bold='true'/>"
        L"<Style name='FirstButton' value='height=\"42\" font=\"1\" bkcolor=\"#ff0a85ff\" textcolor=\"#ffffffff\" enabled=\"false\"'/>"
        L"<Default name='Label' value='textcolor=\"#ff262626\"'/>"
        L"<VerticalLayout bkcolor='#ffffffff'>"
        L"<Button name='btn' text='signin' enabled='true' style='FirstButton'/>"
        L"<Label name='lbl' text='plain' align='center' wordbreak='true' textpadding='30,20,30,0'/>"
        L"<Edit name='et' password='true' maxchar='6' prompttext='hint' disbale_system_tip='true'/>"
        L"</VerticalLayout></Window>");
    CPaintManagerUI& pm = window.manager;
    EXPECT_EQ(pm.GetInitSize().cx, 500);
    EXPECT_EQ(pm.GetCaptionRect().bottom, -1);
    EXPECT_EQ(pm.GetRoundCorner().cx, 4);
    EXPECT_EQ(pm.GetMinInfo().cy, 100);
    EXPECT_EQ(pm.GetFontInfo(1).iSize, 18);
    EXPECT_TRUE(pm.GetFontInfo(1).bBold);

    // GetInterface returns the control as the named kind, or null if it is not that kind, which is
    // why the pointer is checked before use.
    auto* btn = static_cast<CButtonUI*>(window[L"btn"]->GetInterface(L"Button"));
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(btn->GetFixedHeight(), 42);
    EXPECT_EQ(btn->GetFont(), 1);
    EXPECT_EQ(btn->GetBkColor(), 0xFF0A85FFu);
    EXPECT_TRUE(btn->IsEnabled()) << "the element's own attributes refine its style";
    EXPECT_EQ(btn->GetText(), L"signin") << "an id without a text shows itself";

    auto* lbl = static_cast<CLabelUI*>(window[L"lbl"]->GetInterface(L"Label"));
    EXPECT_EQ(lbl->GetTextColor(), 0xFF262626u) << "class defaults apply";
    // Masking with three flags checks that centre and word break are set and that DT_SINGLELINE is
    // not.
    EXPECT_EQ(lbl->GetTextStyle() & (DT_CENTER | DT_WORDBREAK | DT_SINGLELINE), DT_CENTER | DT_WORDBREAK);
    EXPECT_EQ(lbl->GetTextPadding(), CDuiRect(30, 20, 30, 0));
    // A later align value replaces centre instead of adding to it.
    lbl->SetAttribute(L"align", L"right");
    EXPECT_EQ(lbl->GetTextStyle() & (DT_CENTER | DT_RIGHT), DT_RIGHT);

    auto* et = static_cast<CEditUI*>(window[L"et"]->GetInterface(L"Edit"));
    EXPECT_TRUE(et->IsPasswordMode());
    EXPECT_EQ(et->GetMaxChar(), 6u);
    // The layout spells the attribute disbale_system_tip, and that spelling is what sets this
    // flag.
    EXPECT_TRUE(et->IsSystemTipDisabled());
}

TEST_F(Builder, TextsComeFromTheStringTableWithTheIdAsFallback) {
    WriteSkin("en-US.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Res><Text id=\"signin\" value=\"Sign in\"/>"
              "<Text id=\"cancel\" value=\"Cancel\"/></Res>");
    CResourceManager* resources = CResourceManager::GetInstance();
    ASSERT_TRUE(resources->LoadLanguage(L"en-US.xml"));
    EXPECT_EQ(resources->GetText(L"cancel"), L"Cancel");
    // An id that is not in the table is returned unchanged.
    EXPECT_EQ(resources->GetText(L"no_such_id"), L"no_such_id");
    duitest::Window window(L"<VerticalLayout><Button name='b' text='signin'/><Button name='c' text='missing'/></VerticalLayout>");
    EXPECT_EQ(window[L"b"]->GetText(), L"Sign in");
    EXPECT_EQ(window[L"c"]->GetText(), L"missing");

    EXPECT_FALSE(resources->LoadLanguage(L"xx-XX.xml"));
    // A failed load does not keep the earlier table.
    EXPECT_EQ(resources->GetText(L"cancel"), L"cancel") << "a missing table leaves ids showing";
}

TEST_F(Builder, IncludeBuildsAnotherFileInPlace) {
    WriteSkin("row.xml", "<HorizontalLayout name='row' height='30'><Label name='cell' width='50'/></HorizontalLayout>");
    WriteSkin("main.xml",
              "<Window size='300,200'><VerticalLayout name='root'><Include source='row.xml'/>"
              "<Include source='row.xml' count='2'/></VerticalLayout></Window>");
    CPaintManagerUI pm;
    CDialogBuilder builder;
    // Create takes a file name here. AttachDialog gets null if parsing fails, so the assert also
    // covers the build.
    ASSERT_TRUE(pm.AttachDialog(builder.Create(L"main.xml", L"", nullptr, &pm)));
    auto* root = static_cast<CContainerUI*>(pm.FindControl(L"root")->GetInterface(L"Container"));
    // The first Include adds one row and count='2' adds two more, which makes three items.
    EXPECT_EQ(root->GetCount(), 3);
    EXPECT_EQ(pm.GetInitSize().cx, 300);
    EXPECT_NE(pm.FindSubControlByName(root->GetItemAt(2), L"cell"), nullptr);
    // Every copy has its own control named cell. The manager's lookup by name finds one that is
    // not in the third row.
    EXPECT_NE(pm.FindSubControlByName(root->GetItemAt(2), L"cell"), pm.FindControl(L"cell"));
}

// The factory is keyed by C + tag + UI, so the tag MyBadge finds the entry registered as
// CMyBadgeUI.
class MyBadgeUI : public CLabelUI {
public:
    CDuiString GetClass() const override { return L"MyBadgeUI"; }
};

class PanelUI : public CVerticalLayoutUI {
public:
    CDuiString GetClass() const override { return L"PanelUI"; }
};

// Records every class name the builder asks about and builds a control only for Panel. Returning
// null makes the builder drop that element together with its children, as the checks on gone and
// lost show.
struct PanelCallback : IDialogBuilderCallback {
    CControlUI* CreateControl(const CDuiString& className) override {
        asked.push_back(className);
        return className == L"Panel" ? new PanelUI : nullptr;
    }
    std::vector<CDuiString> asked;
};

TEST_F(Builder, UnknownTagsGoToTheFactoryThenTheCallback) {
    CControlFactory::GetInstance()->RegistControl(L"CMyBadgeUI", [] { return new MyBadgeUI; });
    PanelCallback callback;
    duitest::Window window(
        L"<VerticalLayout><MyBadge name='badge' text='x'/><Panel name='panel'><Label name='inner'/></Panel>"
        L"<Nobody name='gone'><Label name='lost'/></Nobody><Button name='known'/></VerticalLayout>",
        400, 300, &callback);
    EXPECT_EQ(window[L"badge"]->GetClass(), L"MyBadgeUI");
    EXPECT_EQ(window[L"panel"]->GetClass(), L"PanelUI");
    EXPECT_NE(window.manager.FindSubControlByName(window[L"panel"], L"inner"), nullptr);
    EXPECT_EQ(window[L"gone"], nullptr);
    EXPECT_EQ(window[L"lost"], nullptr);
    EXPECT_EQ(callback.asked, (std::vector<CDuiString>{L"Panel", L"Nobody"})) << "built-in tags never reach the callback";
}

TEST_F(Builder, ATemplateParsedOnceBuildsIndependentCopies) {
    WriteSkin("item.xml", "<HorizontalLayout height='20'><Label name='text' text='a'/></HorizontalLayout>");
    duitest::Window window(L"<VerticalLayout name='list'/>");
    auto* list = static_cast<CContainerUI*>(window[L"list"]->GetInterface(L"Container"));
    CDialogBuilder item;
    // The first Create reads and parses the file and keeps the parsed document. The later calls
    // pass no source and build from that document.
    ASSERT_NE(item.Create(L"item.xml", L"", nullptr, &window.manager, list), nullptr);
    // The file is gone: later copies come from the parsed document.
    std::remove(skin_.File("item.xml").c_str());
    for (int i = 0; i < 3; ++i) ASSERT_NE(item.Create(nullptr, &window.manager, list), nullptr);
    ASSERT_EQ(list->GetCount(), 4);
    CControlUI* third = window.manager.FindSubControlByName(list->GetItemAt(2), L"text");
    third->SetText(L"changed");
    EXPECT_EQ(window.manager.FindSubControlByName(list->GetItemAt(1), L"text")->GetText(), L"a");
    // The list fills the 300-high window. Its rows are 20 high, so the fourth row, at index 3,
    // starts at 3 × 20 = 60.
    EXPECT_EQ(window.Pos(L"list").GetHeight(), 300);
    EXPECT_EQ(list->GetItemAt(3)->GetPos().top, 60);
}

// Writes the entries to skin.zip with libzip and returns the archive's bytes. zip_source_buffer is
// told not to free the data, and libzip reads it only at zip_close, so the caller's strings must
// live until the function returns.
std::string MakeZip(const test::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string path = dir.File("skin.zip");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : files) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    return test::ReadWholeFile(path);
}

TEST_F(Builder, ReadsTheSkinFromAZipInMemory) {
    test::TempDir dir;
    std::string bytes = MakeZip(dir, {{"lang/ko-KR.xml", "<Res><Text id=\"cancel\" value=\"취소\"/></Res>"},
                                      {"box.xml", "<Window size='10,10'><Label name='l' text='cancel'/></Window>"}});
    CResourceManager* resources = CResourceManager::GetInstance();
    ASSERT_TRUE(resources->SetResourceZip(bytes.data(), bytes.size()));
    // From here on the caller's buffer holds zeros, so the reads below can only succeed from the
    // manager's copy.
    bytes.assign(bytes.size(), '\0');  // the manager keeps its own copy
    // Names inside the archive keep their folder path.
    ASSERT_TRUE(resources->LoadLanguage(L"lang/ko-KR.xml"));
    std::string content;
    EXPECT_FALSE(resources->ReadFile(L"nothing.png", content));
    CPaintManagerUI pm;
    CDialogBuilder builder;
    ASSERT_TRUE(pm.AttachDialog(builder.Create(L"box.xml", L"", nullptr, &pm)));
    EXPECT_EQ(pm.FindControl(L"l")->GetText(), L"취소");

    const char notZip[] = "plain bytes";
    // After bytes that are not a zip are rejected, the earlier archive no longer serves files
    // either.
    EXPECT_FALSE(resources->SetResourceZip(notZip, sizeof notZip));
    EXPECT_FALSE(resources->ReadFile(L"box.xml", content));
}

TEST_F(Builder, BrokenXmlBuildsNothing) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    // Create also accepts XML text. An unclosed Label makes the parse fail and nothing is
    // returned.
    EXPECT_EQ(builder.Create(L"<VerticalLayout><Label></VerticalLayout>", L"", nullptr, &pm), nullptr);
    EXPECT_EQ(builder.Create(L"missing.xml", L"", nullptr, &pm), nullptr);
    EXPECT_FALSE(builder.IsLoaded());
}

// Rows of a long list are built from one parse of their template.
TEST_F(Builder, ATemplateIsParsedOnceAndEveryLaterCopyComesFromThatParse) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> first(builder.CreateFromTemplate(L"<Label name='row' text='a'/>", nullptr, &pm));
    ASSERT_NE(first, nullptr);
    std::unique_ptr<CControlUI> second(builder.CreateFromTemplate(L"<Label name='row' text='b'/>", nullptr, &pm));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    // The second call ignores its own XML and builds from the first parse, so its text is a, not
    // b. The unique_ptrs own the rows because no parent was given.
    EXPECT_EQ(second->GetText(), L"a");
}

}  // namespace
