/*
 * Checks what InitSkin sets up for a language: skin resources read from memory, the language's
 * string table, and the program's own controls in the control factory. The second test checks that
 * durations and texts looked up outside the toolkit come from the same table. Each test undoes the
 * language and string lookup at its end, because both are process-wide.
 */
#include "app/InitSkin.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/StringUtil.h"
#include "platform/dui/CControlFactory.h"
#include "platform/dui/CControlUI.h"
#include "platform/dui/CResourceManager.h"

namespace {

TEST(InitSkinTest, LinkedSkinWithTheLanguagesStringTableAndTheProgramsControls) {
    InitSkin("ko-KR");
    auto* resources = DuiLib::CResourceManager::GetInstance();
    EXPECT_EQ(DuiLib::CResourceManager::ResourceType::kZipMemory, resources->GetResourceType());
    ASSERT_TRUE(resources->HasText(L"network_err"));
    // The Korean table must be in use, so the text differs from the English one.
    EXPECT_NE(L"Network error", resources->GetText(L"network_err"));  // the Korean text

    for (const char* code : {"en-US", "zh-CN", "ko-KR"}) EXPECT_TRUE(SkinHasStringTable(code)) << code;
    // Unknown codes, empty codes and codes shaped like paths have no table.
    for (const char* code : {"xx-XX", "", "../lang/en-US"}) EXPECT_FALSE(SkinHasStringTable(code)) << code;

    for (const wchar_t* name : {L"CMyRoundButtonUI", L"CMyRoundEditUI", L"CMyRoundComboUI", L"CMyRoundProgressUI",
                                L"CMyLanguageComboUI"}) {
        std::unique_ptr<DuiLib::CControlUI> control(DuiLib::CControlFactory::GetInstance()->CreateControl(name));
        EXPECT_NE(nullptr, control) << name;
    }
    // Clears the process-wide language and lookup so later tests start from the default.
    resources->ResetLanguage();
    SetStringTableLookup(nullptr);
}

// What is worded below the toolkit speaks the interface language too.
TEST(InitSkinTest, DurationsAndRealtimeTitlesComeFromTheLanguagesStringTable) {
    struct Case {
        const char* language;
        std::wstring duration;
        std::wstring noTime;
        std::wstring title;
    } cases[] = {
        {"en-US", L"1h2min5s", L"0min", L"Live subtitle"},
        {"zh-CN", L"1小时2分钟5秒", L"0分钟", L"实时字幕"},
        {"ko-KR", L"1시간2분5초", L"0분", L"실시간 자막"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        InitSkin(c.language);
        // 3725 s is 1 h, 2 min and 5 s; zero still prints a minutes value rather than nothing.
        EXPECT_EQ(c.duration, FormatDuration(3725));
        EXPECT_EQ(c.noTime, FormatDuration(0));
        EXPECT_EQ(c.title, GetStringTableText(L"Realsubtitle", L"-"));
        // An id missing from the table gives back the fallback argument.
        EXPECT_EQ(L"fallback", GetStringTableText(L"no_such_id", L"fallback"));
    }
    DuiLib::CResourceManager::GetInstance()->ResetLanguage();
    SetStringTableLookup(nullptr);
}

}  // namespace
