#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/dui/CResourceManager.h"
#include "platform/dui/UIAttribute.h"
#include "tests/skin/SkinTestSupport.h"
#include "tests/support/TempDir.h"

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

// --- text ids the code asks for by a literal ---

// The functions that take a text id first: the toolkit's table, the
// windows' helpers around it and the one below the toolkit.
const char* const kLookups[] = {"Text", "UiText", "GetText", "GetStringTableText", "LookUpText", "ShowToastById",
                                "ShowTipById"};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Where the first argument of a call that opens at `open` (just after its
// "(") ends: at its top-level "," or the call's ")". Strings are skipped.
size_t FirstArgumentEnd(const std::string& code, size_t open) {
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            for (++i; i < code.size() && code[i] != '"'; ++i) {
                if (code[i] == '\\') ++i;
            }
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}') && depth-- == 0) {
            return i;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return code.size();
}

// The wide literals of an argument that is made of literals alone, also by a
// choice ("a ? L\"x\" : L\"y\""); an id built by joining ("+") is no literal id.
std::vector<std::string> LiteralIds(const std::string& argument) {
    std::vector<std::string> ids;
    if (argument.find('+') != std::string::npos) return ids;
    static const std::regex literal(R"re(L"([^"\\]*)")re");
    const std::sregex_iterator end;
    for (auto it = std::sregex_iterator(argument.begin(), argument.end(), literal); it != end; ++it) {
        if (!(*it)[1].str().empty()) ids.push_back((*it)[1].str());
    }
    return ids;
}

// id -> the files asking for it: the lookups' first arguments and the titles
// the window registry makes its windows with.
std::map<std::string, std::set<std::string>> CollectTextIds(const std::string& file, const std::string& code,
                                                            std::map<std::string, std::set<std::string>> found = {}) {
    for (const char* name : kLookups) {
        const std::string call = std::string(name) + "(";
        for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
            if (at > 0 && IsNameChar(code[at - 1])) continue;
            const size_t open = at + call.size();
            for (const std::string& id : LiteralIds(code.substr(open, FirstArgumentEnd(code, open) - open))) {
                found[id].insert(file);
            }
        }
    }
    static const std::regex title(R"re(WindowCreateOptions\s+\w+\s*\{\s*L"([^"]+)")re");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), title); it != std::sregex_iterator(); ++it) {
        found[(*it)[1].str()].insert(file);
    }
    return found;
}

TEST(StringTables, TextIdsAreFoundWhereverTheCodeAsksForThem) {
    const std::string code =
        "ShowToast(Text(L\"a_1\"), UiText(L\"b\"));\n"
        "GetStringTableText(L\"Hour\", L\"h\");\n"
        "ShowToastById(code == 4 ? L\"c\" : L\"d\");\n"
        "x.GetText(Utf8ToWide(code) + L\"-desc\");\n"
        "SetText(L\"not_an_id\"); ContextText(L\"nor_this\"); GetText(L\"\");\n"
        "FormatWide(Text(L\"e,(\").c_str(), 1);\n"
        "const WindowCreateOptions kMain{L\"title\", 0, 0, true};\n"
        "const WindowCreateOptions kBar{L\"\", 0, 0, false};\n";
    std::set<std::string> ids;
    for (const auto& entry : CollectTextIds("f.cpp", code)) ids.insert(entry.first);
    EXPECT_EQ(ids, (std::set<std::string>{"a_1", "b", "Hour", "c", "d", "e,(", "title"}));
}

// Every id the code asks for by a literal is in every table; a missing one
// shows as the bare id, or as the English fallback, in that language.
TEST(StringTables, EveryIdTheCodeAsksForIsInEveryTable) {
    namespace fs = std::filesystem;
    std::map<std::string, std::set<std::string>> ids;
    for (const char* folder : {"app", "core", "net", "platform", "speech", "transcription", "ui", "update", "user"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(PARLANDO_SOURCE_DIR) / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            const std::string relative = fs::relative(entry.path(), PARLANDO_SOURCE_DIR).string();
            ids = CollectTextIds(relative, test::ReadWholeFile(entry.path().string()), std::move(ids));
        }
    }
    // The scan sees the calls it is meant for.
    for (const char* known : {"network_err", "network_disconnect", "Hour", "Realsubtitle", "orvanta_translate"}) {
        EXPECT_TRUE(ids.count(known)) << known;
    }
    for (const auto& [id, files] : ids) {
        for (const std::string& language : Languages()) {
            EXPECT_TRUE(EmbeddedTable(language).texts.count(id))
                << *files.begin() << " asks for text id \"" << id << "\" that lang/" << language << ".xml lacks";
        }
    }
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
