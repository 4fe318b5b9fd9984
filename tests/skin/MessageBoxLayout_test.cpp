#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dui/CButtonUI.h"
#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "skin/SkinResource.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

// The rounded button class lives in the layer above the skin; a plain button
// stands in for it, which is all the layout's geometry and texts need.
class RoundButtonStandIn : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const CDuiString& tag) override {
        return tag == L"MyRoundButton" ? new CButtonUI : nullptr;
    }
};

// The message box built headless from the skin linked into the program, as the
// toolkit reads it at start-up: the zip in memory, then one string table.
class MessageBoxLayout : public ::testing::Test {
protected:
    void TearDown() override {
        CResourceManager::GetInstance()->ResetLanguage();
        CResourceManager::GetInstance()->SetResourcePath("");
    }

    // False when the skin or the layout cannot be read.
    bool Build(const std::wstring& language) {
        const skin::SkinResource resource = skin::LoadSkinResource();
        CResourceManager* resources = CResourceManager::GetInstance();
        if (!resources->SetResourceZip(resource.data, resource.size)) return false;
        if (!resources->LoadLanguage(L"lang/" + language + L".xml")) return false;
        manager_ = std::make_unique<CPaintManagerUI>();
        CDialogBuilder builder;
        if (!manager_->AttachDialog(builder.Create(L"msgbox_dlg.xml", L"", &callback_, manager_.get()))) return false;
        const CDuiSize size = manager_->GetInitSize();
        manager_->SetClientSize(size.cx, size.cy);
        manager_->UpdateLayout();
        return true;
    }

    CDuiRect Pos(const wchar_t* name) {
        CControlUI* control = manager_->FindControl(name);
        return control != nullptr ? control->GetPos() : CDuiRect(-1, -1, -1, -1);
    }

    CDuiString Text(const wchar_t* name) {
        CControlUI* control = manager_->FindControl(name);
        return control != nullptr ? control->GetText() : L"(no control)";
    }

    RoundButtonStandIn callback_;
    std::unique_ptr<CPaintManagerUI> manager_;
};

TEST_F(MessageBoxLayout, IsA500By200CaptionWindowWithItsControlsInPlace) {
    ASSERT_TRUE(Build(L"en-US"));
    EXPECT_EQ(manager_->GetInitSize().cx, 500);
    EXPECT_EQ(manager_->GetInitSize().cy, 200);
    EXPECT_EQ(manager_->GetCaptionRect().bottom, -1);  // dragging anywhere moves it
    EXPECT_EQ(manager_->GetShadowImage(), L"shadow2.png");
    EXPECT_EQ(manager_->GetShadowCorner().left, 25);
    EXPECT_EQ(manager_->GetRoundCorner().cx, 4);

    auto* tip = static_cast<CLabelUI*>(manager_->FindControl(L"lblTipInMsgbox"));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsShowHtml());
    EXPECT_EQ(tip->GetTextColor(), 0xff262626u);
    EXPECT_EQ(tip->GetPos().left, 30);
    EXPECT_EQ(tip->GetPos().right, 470);

    // The row of two 88-pixel buttons and 60 pixels between them, centred,
    // 20 pixels above the bottom.
    EXPECT_EQ(Pos(L"btnCancelMsgbox"), CDuiRect(132, 148, 220, 180));
    EXPECT_EQ(Pos(L"btnConfirmMsgbox"), CDuiRect(280, 148, 368, 180));
    EXPECT_EQ(Pos(L"btnCloseMsgbox"), CDuiRect(472, 10, 490, 28));
}

TEST_F(MessageBoxLayout, ButtonsShowTheTextsOfEachLanguage) {
    struct Case {
        const wchar_t* language;
        const wchar_t* cancel;
        const wchar_t* confirm;
    };
    for (const Case& c : {Case{L"en-US", L"Cancel", L"Confirm"}, Case{L"zh-CN", L"取消", L"确认"},
                          Case{L"ko-KR", L"취소", L"확인"}}) {
        ASSERT_TRUE(Build(c.language));
        EXPECT_EQ(Text(L"btnCancelMsgbox"), c.cancel);
        EXPECT_EQ(Text(L"btnConfirmMsgbox"), c.confirm);
    }
}

// The close cross comes from the skin's drawn image at each scale: its middle
// is grey over the white content, and the corner of its box stays white.
TEST_F(MessageBoxLayout, PaintsTheCloseCrossFromTheSkinAtEachScale) {
    ASSERT_TRUE(Build(L"en-US"));
    test::TempDir out;
    for (int percent : {100, 150, 200}) {
        manager_->SetDPI(percent);
        const CDuiSize size = manager_->GetInitSize();
        manager_->SetClientSize(size.cx, size.cy);
        const std::string png = out.File("box" + std::to_string(percent) + ".png");
        ASSERT_TRUE(manager_->RenderToPng(png));
        duitest::Pixels pixels(png);
        ASSERT_TRUE(pixels.ok());
        ASSERT_EQ(pixels.width(), 500 * percent / 100);
        auto at = [&](int x, int y) { return pixels.At(x * percent / 100, y * percent / 100); };
        const uint32_t middle = at(481, 19);
        EXPECT_LT(middle & 0xFF, 0xC0u) << std::hex << middle << " at " << std::dec << percent << " %";
        EXPECT_EQ(at(473, 11), 0xFFFFFFFFu) << percent << " %";
    }
}

}  // namespace
