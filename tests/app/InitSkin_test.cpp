#include "app/InitSkin.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/dui/CControlFactory.h"
#include "platform/dui/CControlUI.h"
#include "platform/dui/CResourceManager.h"

namespace {

TEST(InitSkinTest, LinkedSkinWithTheLanguagesStringTableAndTheProgramsControls) {
    InitSkin("ko-KR");
    auto* resources = DuiLib::CResourceManager::GetInstance();
    EXPECT_EQ(DuiLib::CResourceManager::ResourceType::kZipMemory, resources->GetResourceType());
    ASSERT_TRUE(resources->HasText(L"network_err"));
    EXPECT_NE(L"Network error", resources->GetText(L"network_err"));  // the Korean text

    for (const char* code : {"en-US", "zh-CN", "ko-KR"}) EXPECT_TRUE(SkinHasStringTable(code)) << code;
    for (const char* code : {"xx-XX", "", "../lang/en-US"}) EXPECT_FALSE(SkinHasStringTable(code)) << code;

    for (const wchar_t* name : {L"CMyRoundButtonUI", L"CMyRoundEditUI", L"CMyRoundComboUI", L"CMyRoundProgressUI",
                                L"CMyLanguageComboUI"}) {
        std::unique_ptr<DuiLib::CControlUI> control(DuiLib::CControlFactory::GetInstance()->CreateControl(name));
        EXPECT_NE(nullptr, control) << name;
    }
    resources->ResetLanguage();
}

}  // namespace
