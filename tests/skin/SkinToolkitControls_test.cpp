/*
 * Builds toolkit controls headless over the linked skin zip to check that its assets work in the
 * controls that use them. The loading GIF must animate as the headless clock advances. Both
 * licence RTF files must read into a bold first run followed by many paragraphs, with no escape or
 * fallback text left over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/CHeadlessTimerHost.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CRtfReader.h"
#include "platform/dui/CVerticalLayoutUI.h"
#include "skin/SkinResource.h"

using namespace DuiLib;

namespace {

class SkinControls : public ::testing::Test {
protected:
    // Each test reads its files through the resource manager's zip. TearDown resets the resource
    // path to empty so that later tests in the same process do not inherit the zip.
    void SetUp() override {
        const skin::SkinResource resource = skin::LoadSkinResource();
        ASSERT_TRUE(CResourceManager::GetInstance()->SetResourceZip(resource.data, resource.size));
    }
    void TearDown() override { CResourceManager::GetInstance()->SetResourcePath(""); }
};

// The busy indicator turns: its frames change as the clock moves.
TEST_F(SkinControls, LoadingGifAnimatesFromTheSkin) {
    CPaintManagerUI manager;
    auto* root = new CVerticalLayoutUI;
    auto* gif = new CGifAnimUI;
    gif->SetAttribute(L"bkimage", L"loading.gif");
    root->Add(gif);
    manager.AttachDialog(root);
    manager.SetClientSize(40, 40);
    manager.UpdateLayout();
    EXPECT_TRUE(gif->IsAnimating());
    // Advancing the headless clock by 1000 drives the animation without waiting. The frame index
    // must then be past 1, so more than one frame change happened.
    manager.GetHeadlessClock().Advance(1000);
    EXPECT_GT(gif->GetFrameIndex(), 1);
}

// Both agreements read as RTF: a bold title paragraph, then the body.
TEST_F(SkinControls, AgreementTextsReadAsParagraphsWithABoldTitle) {
    for (const wchar_t* file : {L"lang/License_en-US.rtf", L"lang/License_zh-CN.rtf"}) {
        std::string bytes;
        ASSERT_TRUE(CResourceManager::GetInstance()->ReadFile(file, bytes)) << file;
        CRtfReader reader;
        EXPECT_TRUE(reader.Read(bytes)) << file;
        const CDuiString& text = reader.GetText();
        // The first 17 characters are the title's words and the space after them.
        EXPECT_EQ(text.compare(0, 17, L"Orvanta Subtivox "), 0) << file;
        EXPECT_GT(std::count(text.begin(), text.end(), L'\n'), 10) << file;
        ASSERT_FALSE(reader.GetRuns().empty());
        EXPECT_TRUE(reader.GetRuns()[0].bold) << file;
        EXPECT_EQ(reader.GetRuns()[0].color, 0xFF262626u) << file;
        EXPECT_EQ(text.find(L'?'), CDuiString::npos) << file << ": no Unicode fallback left in the text";
        EXPECT_EQ(text.find(L'\\'), CDuiString::npos) << file << ": no control word left in the text";
    }
}

}  // namespace
