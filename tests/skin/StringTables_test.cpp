#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/dui/CResourceManager.h"
#include "platform/dui/UIAttribute.h"
#include "tests/skin/SkinTestSupport.h"

using skintest::EmbeddedTable;
using skintest::Languages;
using skintest::StringTable;

namespace {

TEST(StringTables, ParseRejectsTablesTheToolkitCouldNotUse) {
    struct Case {
        const char* xml;
        bool parses;
        size_t duplicates;
        size_t empty;
    };
    const Case cases[] = {
        {"<Res><Text id='a' value='A'/><Text id='b' value='B'/></Res>", true, 0, 0},
        {"<Res><Text id='a' value='A'/><Text id='a' value='B'/></Res>", true, 1, 0},
        {"<Res><Text id='a' value=''/><Text id='' value='B'/><Text id='c'/></Res>", true, 0, 3},
        {"<Strings><Text id='a' value='A'/></Strings>", false, 0, 0},
        {"<Res><Text id='a' value='A'></Res>", false, 0, 0},
    };
    for (const Case& c : cases) {
        const StringTable table = skintest::ParseStringTable(c.xml);
        EXPECT_EQ(table.error.empty(), c.parses) << c.xml;
        EXPECT_EQ(table.duplicates.size(), c.duplicates) << c.xml;
        EXPECT_EQ(table.empty.size(), c.empty) << c.xml;
    }
}

TEST(StringTables, EachTableParsesWithUniqueNonEmptyTexts) {
    for (const std::string& language : Languages()) {
        const StringTable& table = EmbeddedTable(language);
        ASSERT_TRUE(table.error.empty()) << language << ": " << table.error;
        EXPECT_FALSE(table.texts.empty()) << language;
        for (const std::string& id : table.duplicates) ADD_FAILURE() << language << ": id \"" << id << "\" twice";
        for (const std::string& id : table.empty) ADD_FAILURE() << language << ": id \"" << id << "\" has no text";
    }
}

// Every interface issue adds its ids to all three tables; a missing one would
// show as a bare id in that language only.
TEST(StringTables, AllTablesHoldTheSameIds) {
    const StringTable& english = EmbeddedTable("en-US");
    for (const std::string& language : Languages()) {
        const StringTable& table = EmbeddedTable(language);
        for (const auto& entry : english.texts) {
            EXPECT_TRUE(table.texts.count(entry.first)) << language << " lacks \"" << entry.first << "\"";
        }
        for (const auto& entry : table.texts) {
            EXPECT_TRUE(english.texts.count(entry.first)) << language << " has \"" << entry.first << "\" that en-US lacks";
        }
    }
}

// What the code relies on in a text: the printf conversions it formats into it
// and the label markup (links are counted by index, colours and images by tag).
std::vector<std::string> CodeVisibleParts(const std::string& text) {
    static const std::regex parts(R"(%[-+ #0-9.]*(?:hh|h|ll|l)?[a-zA-Z%]|</?[a-z]+)");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), parts); it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    return found;
}

TEST(StringTables, CodeVisiblePartsAreFound) {
    EXPECT_EQ(CodeVisibleParts("Unknown error ： %d"), (std::vector<std::string>{"%d"}));
    EXPECT_EQ(CodeVisibleParts("<c #0a85ff>%s %hs 100%%</c>"), (std::vector<std::string>{"<c", "%s", "%hs", "%%", "</c"}));
    EXPECT_EQ(CodeVisibleParts("Error~   <a>Retry</a>"), (std::vector<std::string>{"<a", "</a"}));
}

TEST(StringTables, TranslationsKeepConversionsAndMarkup) {
    const StringTable& english = EmbeddedTable("en-US");
    for (const std::string& language : Languages()) {
        for (const auto& [id, text] : EmbeddedTable(language).texts) {
            auto it = english.texts.find(id);
            if (it == english.texts.end()) continue;  // reported by AllTablesHoldTheSameIds
            EXPECT_EQ(CodeVisibleParts(text), CodeVisibleParts(it->second)) << language << " \"" << id << "\": " << text;
        }
    }
}

// The language choosers show the name of each configured code by that id.
TEST(StringTables, EveryLanguageCodeHasAName) {
    const char* codes[] = {"zh-CN", "en-US", "es-ES", "ja-JP", "fr-FR", "de-DE", "id-ID", "ko-KR", "ru-RU", "th-TH",
                           "vi-VN", "it-IT", "zh-HK", "km-KH", "lo-LA", "my-MM", "ne-NP", "uk-UA", "tr-TR", "pt-BR"};
    for (const char* code : codes) EXPECT_TRUE(EmbeddedTable("en-US").texts.count(code)) << code;
    EXPECT_EQ(EmbeddedTable("en-US").texts.at("zh-CN"), "Chinese");
    EXPECT_EQ(EmbeddedTable("en-US").texts.at("zh-HK"), "Cantonese");
}

// The toolkit reads the tables from the linked zip itself; it must see every
// text as written, markup entities decoded.
TEST(StringTables, ToolkitReadsEveryTextFromTheLinkedSkin) {
    const skin::SkinResource resource = skin::LoadSkinResource();
    DuiLib::CResourceManager* resources = DuiLib::CResourceManager::GetInstance();
    ASSERT_TRUE(resources->SetResourceZip(resource.data, resource.size));
    for (const std::string& language : Languages()) {
        ASSERT_TRUE(resources->LoadLanguage(DuiLib::Utf8ToWide("lang/" + language + ".xml"))) << language;
        for (const auto& [id, text] : EmbeddedTable(language).texts) {
            EXPECT_EQ(DuiLib::WideToUtf8(resources->GetText(DuiLib::Utf8ToWide(id))), text) << language << " " << id;
        }
    }
    EXPECT_EQ(resources->GetText(L"forgot"), L"<c #0a85ff>비밀번호 찾기</c>");
    resources->ResetLanguage();
    resources->SetResourcePath("");
}

}  // namespace
