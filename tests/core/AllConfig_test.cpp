/*
 * Exercises AllConfig through a temporary config file. Each test writes JSON text, builds an
 * AllConfig on that path, then checks the loaded members, what observers hear and what a save
 * leaves on disk. Loading keeps the default for any member whose JSON kind is wrong or whose value
 * is out of range, fixes out-of-range indexes, and runs on defaults when the file is not a JSON
 * object. Setters tell registered ConfigObserver objects a tag only on a real change, and they
 * save at once. Saves keep unknown members and comments, move an unreadable file aside to a .bad
 * name first, and leave the file owner-only.
 */
#include "core/AllConfig.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/AesUtil.h"
#include "core/ConfigObserver.h"
#include "core/StringUtil.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Keeps every tag it is told, in call order, so a test can compare both the sequence and the count
// of notifications. An empty vector means no setter reported a change.
class RecordingObserver : public ConfigObserver {
public:
    void OnConfigChanged(const std::string& tag) override { tags.push_back(tag); }
    std::vector<std::string> tags;
};

// A parse failure is recorded as a non-fatal test failure together with the reader's errors and
// the text. Whatever value was filled in is still returned, so one bad save does not abort the
// rest of a test.
Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << text;
    return value;
}

// Each test gets its own temporary folder, and the "config" file in it is the path under test.
// dataHome_ is declared after dir_, so it is built from the folder's path and is undone before the
// folder goes.
class AllConfigTest : public ::testing::Test {
protected:
    // Loading a config sets a process-wide credential key, so it is reset after every test to stop
    // CredentialKeyIsASetting from reaching into later tests.
    void TearDown() override { SetCredentialKey(""); }

    std::string Path() const { return dir_.File("config"); }
    void WriteConfig(const std::string& text) const { test::WriteWholeFile(Path(), text); }
    std::string ReadConfig() const { return test::ReadWholeFile(Path()); }
    // Reads the file back and parses it, so checks see what a fresh load would see rather than the
    // in-memory members.
    Json::Value SavedDocument() const { return ParseJson(ReadConfig()); }

    test::TempDir dir_;
    // Anything that logs writes into the temporary folder, not the user's.
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
};

}  // namespace

// A missing file is not created by construction. The first Save writes an empty JSON object,
// because members still at their defaults are not written.
TEST_F(AllConfigTest, WithoutAFileEverySettingHasItsDefault) {
    AllConfig config(Path());
    EXPECT_EQ(config.alpha, 80);
    EXPECT_EQ(config.font_size, 1);
    EXPECT_EQ(config.dest_color, 1);
    EXPECT_TRUE(config.auto_signin);
    EXPECT_EQ(config.src_code, 1);
    EXPECT_EQ(config.dest_code, 0);
    EXPECT_EQ(config.language, "en-US");
    EXPECT_EQ(config.hosts, std::vector<std::string>{AllConfig::kBuiltInHost});
    EXPECT_EQ(config.current_host_index, -1);
    EXPECT_FLOAT_EQ(config.fEndLen, 1.61f);
    EXPECT_EQ(config.vad_valid_count, 16);
    EXPECT_EQ(config.vad_invalid_count, 100);
    EXPECT_EQ(config.thread_num, 10);
    EXPECT_EQ(config.api_host.rfind("https://", 0), 0u);
    EXPECT_NE(config.api_host.find(":30013/svox"), std::string::npos);
    EXPECT_EQ(config.rt_host.substr(config.rt_host.size() - 3), "/rt");
    EXPECT_EQ(config.nrt_host.substr(config.nrt_host.size() - 4), "/nrt");
    // src_code 1 and dest_code 0 index this table, which gives the default en-US to zh-CN pair.
    // Its 20 entries are also the bound the index fix-up applies to src_code and dest_code.
    ASSERT_EQ(config.language_codes.size(), 20u);
    EXPECT_EQ(config.language_codes[config.src_code], "en-US");
    EXPECT_EQ(config.language_codes[config.dest_code], "zh-CN");
    EXPECT_EQ(config.GetCurrentHost(), AllConfig::kBuiltInHost);
    EXPECT_FALSE(fs::exists(Path()));

    ASSERT_TRUE(config.Save());
    EXPECT_TRUE(SavedDocument().isObject());
    EXPECT_EQ(SavedDocument().size(), 0u);
}

// With no path argument, the config lives in a subfolder of XDG_DATA_HOME. The inner ScopedEnv
// overrides the fixture's value for this test only. A setter both changes the member and rewrites
// that same file.
TEST_F(AllConfigTest, DefaultConstructorUsesTheApplicationDataFolder) {
    const std::string home = dir_.File("用户数据");  // paths are UTF-8 bytes all the way
    test::ScopedEnv dataHome("XDG_DATA_HOME", home);
    fs::create_directories(home + "/Orvanta Subtivox");
    const std::string path = home + "/Orvanta Subtivox/config";
    test::WriteWholeFile(path, R"({"alpha": 42})");

    AllConfig config;
    EXPECT_EQ(config.path(), path);
    EXPECT_EQ(config.alpha, 42);
    config.SetAlpha(43);
    EXPECT_EQ(ParseJson(test::ReadWholeFile(path))["alpha"].asInt(), 43);
}

// Each member is taken only when its JSON kind is exactly the expected one.
TEST_F(AllConfigTest, MembersOfAnotherKindKeepTheDefault) {
    // A pointer to member lets one table drive checks across several int fields.
    struct IntCase {
        const char* key;
        const char* literal;
        int AllConfig::*field;
        int expected;
    };
    // Only JSON integers that fit in int are taken. 50.0 and 5e1 are reals, and "50" and true are
    // other kinds, so alpha stays 80. 2147483647 (INT_MAX) and -2147483648 (INT_MIN) fit. One past
    // either end, and the largest 64-bit unsigned value, keep thread_num at 10.
    const IntCase ints[] = {
        {"alpha", "50", &AllConfig::alpha, 50},
        {"alpha", "50.0", &AllConfig::alpha, 80},
        {"alpha", "5e1", &AllConfig::alpha, 80},
        {"alpha", "\"50\"", &AllConfig::alpha, 80},
        {"alpha", "true", &AllConfig::alpha, 80},
        {"thread_num", "2147483647", &AllConfig::thread_num, INT_MAX},
        {"thread_num", "2147483648", &AllConfig::thread_num, 10},
        {"thread_num", "-2147483648", &AllConfig::thread_num, INT_MIN},
        {"thread_num", "-2147483649", &AllConfig::thread_num, 10},
        {"thread_num", "18446744073709551615", &AllConfig::thread_num, 10},
        {"current_host_index", "0", &AllConfig::current_host_index, 0},
    };
    for (const IntCase& c : ints) {
        WriteConfig(std::string("{\"") + c.key + "\": " + c.literal + "}");
        AllConfig config(Path());
        EXPECT_EQ(config.*c.field, c.expected) << c.key << " = " << c.literal;
    }

    struct FloatCase {
        const char* literal;
        float expected;
    };
    // fFrtLen is read only from a JSON real. The integer 1 and the string "0.5" keep the default
    // 0.3, while 1.0 and 2e-1 are taken.
    for (const FloatCase& c : {FloatCase{"1", 0.3f}, FloatCase{"1.0", 1.0f}, FloatCase{"2e-1", 0.2f},
                               FloatCase{"\"0.5\"", 0.3f}}) {
        WriteConfig(std::string("{\"fFrtLen\": ") + c.literal + "}");
        AllConfig config(Path());
        EXPECT_FLOAT_EQ(config.fFrtLen, c.expected) << c.literal;
    }

    struct BoolCase {
        const char* key;
        const char* literal;
        bool AllConfig::*field;
        bool expected;
    };
    // Booleans come only from true and false. 0, 1, a quoted "false" and null all leave vad at its
    // default true, and write_pcm and multi_open at their default false.
    const BoolCase flags[] = {
        {"vad", "false", &AllConfig::vad, false},       {"vad", "0", &AllConfig::vad, true},
        {"vad", "\"false\"", &AllConfig::vad, true},    {"write_pcm", "true", &AllConfig::write_pcm, true},
        {"write_pcm", "1", &AllConfig::write_pcm, false}, {"multi_open", "null", &AllConfig::multi_open, false},
    };
    for (const BoolCase& c : flags) {
        WriteConfig(std::string("{\"") + c.key + "\": " + c.literal + "}");
        AllConfig config(Path());
        EXPECT_EQ(config.*c.field, c.expected) << c.key << " = " << c.literal;
    }

    struct StringCase {
        const char* literal;
        const char* expected;
    };
    // Only a JSON string is taken for language. A number or an array holding a string keeps en-US.
    for (const StringCase& c : {StringCase{"\"zh-CN\"", "zh-CN"}, StringCase{"5", "en-US"},
                                StringCase{"[\"ko-KR\"]", "en-US"}}) {
        WriteConfig(std::string("{\"language\": ") + c.literal + "}");
        AllConfig config(Path());
        EXPECT_EQ(config.language, c.expected) << c.literal;
    }
}

// -2147483649 does not fit in int, so alpha alone falls back to 80. vad 1 is the wrong kind. The
// members around them, including those after alpha in the file, still load.
TEST_F(AllConfigTest, AMemberOutOfRangeDoesNotStopTheOthersFromLoading) {
    WriteConfig(R"({"alpha": -2147483649, "multi_open": true, "thread_num": 3, "vad": 1, "write_pcm": true})");
    AllConfig config(Path());
    EXPECT_EQ(config.alpha, 80);
    EXPECT_TRUE(config.multi_open);
    EXPECT_EQ(config.thread_num, 3);
    EXPECT_TRUE(config.write_pcm);
}

// Each index that is out of range is reset. font_size goes back to 1, so both 15 and -1 give 1
// while 14 is kept. The colours, slient_time and the language codes go to 0. src_code 19 is the
// last of the 20 language codes and 20 is one past.
TEST_F(AllConfigTest, OutOfRangeIndexesAreFixedUp) {
    struct Case {
        const char* json;
        int AllConfig::*field;
        int expected;
    };
    const Case cases[] = {
        {R"({"font_size": 15})", &AllConfig::font_size, 1},   {R"({"font_size": -1})", &AllConfig::font_size, 1},
        {R"({"font_size": 14})", &AllConfig::font_size, 14},  {R"({"src_color": -1})", &AllConfig::src_color, 0},
        {R"({"dest_color": 5})", &AllConfig::dest_color, 0},  {R"({"dest_color": 4})", &AllConfig::dest_color, 4},
        {R"({"slient_time": 9})", &AllConfig::slient_time, 0}, {R"({"src_code": 20})", &AllConfig::src_code, 0},
        {R"({"src_code": 19})", &AllConfig::src_code, 19},    {R"({"dest_code": -1})", &AllConfig::dest_code, 0},
    };
    for (const Case& c : cases) {
        WriteConfig(c.json);
        AllConfig config(Path());
        EXPECT_EQ(config.*c.field, c.expected) << c.json;
    }
}

// A non-empty hosts string in the file is split at ';' and fixes the server list.
// current_host_index 5 is past the two servers and becomes 0. Because the file's list wins, a
// later SetHosts leaves the two entries and tells no observer.
TEST_F(AllConfigTest, HostsFromTheFileWinOverEngineRoutes) {
    WriteConfig(R"({"hosts": "10.0.0.1:7890;10.0.0.2:7891", "current_host_index": 5})");
    AllConfig config(Path());
    RecordingObserver observer;
    config.AddObserver(&observer);
    EXPECT_EQ(config.hosts, (std::vector<std::string>{"10.0.0.1:7890", "10.0.0.2:7891"}));
    EXPECT_EQ(config.current_host_index, 0);
    EXPECT_EQ(config.GetCurrentHost(), "10.0.0.1:7890");

    config.SetHosts({"a:1", "b:2", "c:3"}, 2);
    EXPECT_EQ(config.GetHosts().size(), 2u);
    EXPECT_TRUE(observer.tags.empty());
}

// An empty hosts string means the built-in server until routes arrive. SetHosts then replaces the
// list and, since the index was -1, adopts the given default 2, telling "hosts" then
// "hosts_index". The index is saved but the route list is not.
TEST_F(AllConfigTest, EngineRoutesReplaceTheBuiltInServer) {
    WriteConfig(R"({"hosts": ""})");
    AllConfig config(Path());
    RecordingObserver observer;
    config.AddObserver(&observer);
    EXPECT_EQ(config.hosts, std::vector<std::string>{AllConfig::kBuiltInHost});

    config.SetHosts({"a:1", "b:2", "c:3"}, 2);
    EXPECT_EQ(observer.tags, (std::vector<std::string>{"hosts", "hosts_index"}));
    EXPECT_EQ(config.current_host_index, 2);
    EXPECT_EQ(config.GetCurrentHost(), "c:3");
    const Json::Value saved = SavedDocument();
    EXPECT_EQ(saved["current_host_index"].asInt(), 2);
    EXPECT_EQ(saved["hosts"].asString(), "");  // the routes are not kept in the file

    observer.tags.clear();
    // Each of these is dropped without a notification: the same list and default again, an empty
    // list, and one-entry lists whose given default (1 or -1) names no entry.
    config.SetHosts({"a:1", "b:2", "c:3"}, 2);
    config.SetHosts({}, 0);
    config.SetHosts({"a:1"}, 1);
    config.SetHosts({"a:1"}, -1);
    EXPECT_TRUE(observer.tags.empty());

    // A new default alone does not move an index already set. The stored list and default changed,
    // so "hosts" is told, but index 2 still names c:3, so no "hosts_index" is told.
    config.SetHosts({"a:1", "b:2", "c:3"}, 0);  // only the default moved
    EXPECT_EQ(observer.tags, std::vector<std::string>{"hosts"});
    EXPECT_EQ(config.current_host_index, 2);

    observer.tags.clear();
    // Same index but a different server at it: both tags are told, because what GetCurrentHost
    // returns changed.
    config.SetHosts({"a:1", "b:2", "x:9"}, 0);  // the server in use changed
    EXPECT_EQ(observer.tags, (std::vector<std::string>{"hosts", "hosts_index"}));
    EXPECT_EQ(config.GetCurrentHost(), "x:9");

    observer.tags.clear();
    // The kept index 2 lies outside a one-entry list, so the given default 0 becomes current.
    config.SetHosts({"z:1"}, 0);  // the index falls outside: the default is taken
    EXPECT_EQ(observer.tags, (std::vector<std::string>{"hosts", "hosts_index"}));
    EXPECT_EQ(config.current_host_index, 0);
}

// The link reads the server on its own threads while engine routes arrive on
// the UI thread (run under ThreadSanitizer with the tsan label).
TEST_F(AllConfigTest, CurrentHostCanBeReadWhileRoutesChange) {
    // The reader thread checks that GetCurrentHost never yields an empty string while lists are
    // swapped. The first SetHosts sets the index from its default 0 (i is 0). Later defaults do
    // not move it while it stays inside each two-entry list, so the final list's entry 0, a:199,
    // is current.
    AllConfig config(Path());
    std::atomic<bool> done{false};
    std::thread link([&] {
        while (!done.load()) {
            const std::string host = config.GetCurrentHost();
            ASSERT_FALSE(host.empty());
        }
    });
    for (int i = 0; i < 200; ++i) {
        config.SetHosts({"a:" + std::to_string(i), "b:" + std::to_string(i)}, i % 2);
    }
    done.store(true);
    link.join();
    EXPECT_EQ(config.GetCurrentHost(), "a:199");  // the index the first routes chose stays
}

// The index must be below the list size, so 2 and the unsigned wrap of -1 are ignored. Setting 0
// again is no change. The observer is added after SetHosts, so the setup's tags are not counted.
TEST_F(AllConfigTest, CurrentHostIndexMustNameAServer) {
    AllConfig config(Path());
    config.SetHosts({"a:1", "b:2"}, 0);
    RecordingObserver observer;
    config.AddObserver(&observer);
    config.SetCurrentHostIndex(2);
    config.SetCurrentHostIndex(static_cast<unsigned>(-1));
    config.SetCurrentHostIndex(0);  // unchanged
    EXPECT_TRUE(observer.tags.empty());
    config.SetCurrentHostIndex(1);
    EXPECT_EQ(observer.tags, std::vector<std::string>{"hosts_index"});
    EXPECT_EQ(config.GetCurrentHost(), "b:2");
}

// Each case starts from no file, runs its setter once and expects one tag, or none for setters
// without one. It also expects a saved document holding just that key, and a repeat of the same
// value to write nothing and tell nobody. SetLangCode saves src_code alongside dest_code, hence
// two members for that case.
TEST_F(AllConfigTest, SettersTellTheirTagOnceAndOnlyOnRealChange) {
    struct Case {
        const char* name;
        std::function<void(AllConfig&)> set;
        const char* tag;  // empty: nobody is told
        const char* key;
        Json::Value saved;
    };
    const std::vector<Case> cases = {
        {"alpha", [](AllConfig& c) { c.SetAlpha(55); }, "alpha", "alpha", 55},
        {"font", [](AllConfig& c) { c.SetFontSize(3); }, "font", "font_size", 3},
        {"src_color", [](AllConfig& c) { c.SetSrcColor(2); }, "src_color", "src_color", 2},
        {"dest_color", [](AllConfig& c) { c.SetDestColor(4); }, "dest_color", "dest_color", 4},
        {"voice_from", [](AllConfig& c) { c.SetVoiceFrom(1); }, "voice_from", "voice_from", 1},
        {"subtitle_show", [](AllConfig& c) { c.SetSubtitleShow(2); }, "subtitle_show", "subtitle_show", 2},
        {"code", [](AllConfig& c) { c.SetLangCode(1, 7); }, "code", "dest_code", 7},
        {"language", [](AllConfig& c) { c.SetLanguage("ko-KR"); }, "", "language", "ko-KR"},
        {"slient_time", [](AllConfig& c) { c.SetSlientTime(3); }, "", "slient_time", 3},
        {"auto_signin", [](AllConfig& c) { c.SetAutoSignin(false); }, "", "auto_signin", false},
        {"hide_tray_tip", [](AllConfig& c) { c.SetHideTrayTip(false); }, "", "hide_tray_tip", false},
    };
    for (const Case& c : cases) {
        fs::remove(Path());
        AllConfig config(Path());
        RecordingObserver observer;
        config.AddObserver(&observer);

        c.set(config);
        // An empty tag string means no observer call is expected.
        const std::vector<std::string> expected = *c.tag ? std::vector<std::string>{c.tag} : std::vector<std::string>{};
        EXPECT_EQ(observer.tags, expected) << c.name;
        const Json::Value saved = SavedDocument();
        EXPECT_EQ(saved[c.key], c.saved) << c.name;
        EXPECT_EQ(saved.size(), c.key == std::string("dest_code") ? 2u : 1u) << c.name;

        fs::remove(Path());
        c.set(config);  // the same value again: no file, no call
        EXPECT_EQ(observer.tags, expected) << c.name;
        EXPECT_FALSE(fs::exists(Path())) << c.name;
    }
}

// SetLangCode(1, 0) equals the default pair and is no change. A pair differing in either index is
// reported, so moving only the source from 1 to 2 still tells "code".
TEST_F(AllConfigTest, LanguagePairIsUnchangedOnlyWhenBothIndexesAre) {
    AllConfig config(Path());
    RecordingObserver observer;
    config.AddObserver(&observer);
    config.SetLangCode(1, 0);
    EXPECT_TRUE(observer.tags.empty());
    config.SetLangCode(1, 3);
    config.SetLangCode(2, 3);
    EXPECT_EQ(observer.tags, (std::vector<std::string>{"code", "code"}));
    EXPECT_EQ(SavedDocument()["src_code"].asInt(), 2);
}

// Observers are told in the order they were added, and a removed one gets no later calls.
TEST_F(AllConfigTest, ObserversAreToldInOrderUntilTheyLeave) {
    AllConfig config(Path());
    RecordingObserver first, second;
    config.AddObserver(&first);
    config.AddObserver(&second);
    config.SetAlpha(10);
    config.RemoveObserver(&first);
    config.SetAlpha(20);
    EXPECT_EQ(first.tags.size(), 1u);
    EXPECT_EQ(second.tags.size(), 2u);

    // One that takes another away while being told: the other is not called.
    struct Remover : ConfigObserver {
        // Removing another observer during a notification also skips it for the rest of that same
        // round. second was added after remover, so it is not called for alpha 30.
        void OnConfigChanged(const std::string&) override { config->RemoveObserver(victim); }
        AllConfig* config;
        ConfigObserver* victim;
    } remover;
    remover.config = &config;
    remover.victim = &second;
    // second is re-added after remover, so it comes later in the order and the removal happens
    // before its turn.
    config.RemoveObserver(&second);
    config.AddObserver(&remover);
    config.AddObserver(&second);
    config.SetAlpha(30);
    EXPECT_EQ(second.tags.size(), 2u);
}

// A save edits the parsed document instead of writing fresh, so hand-written comments, unknown
// members and the file's hosts string stay. The expected text shows a three-space indent and a " :
// " separator.
TEST_F(AllConfigTest, UnknownMembersAndCommentsSurviveSaves) {
    WriteConfig("// written by hand\n"
                "{\n"
                "  \"alpha\": 70, // how opaque\n"
                "  \"future\": {\"list\": [1, 2, 3]},\n"
                "  \"hosts\": \"a:1;b:2\"\n"
                "}\n");
    {
        // The inner scope ends the config before the file is read back.
        AllConfig config(Path());
        config.SetAlpha(50);
    }
    const std::string saved = ReadConfig();
    EXPECT_NE(saved.find("// written by hand"), std::string::npos) << saved;
    EXPECT_NE(saved.find("// how opaque"), std::string::npos) << saved;
    EXPECT_NE(saved.find("   \"alpha\" : 50"), std::string::npos) << saved;
    // Unknown members holding objects and arrays follow the file's layout.
    EXPECT_NE(saved.find("   \"future\" : {\n      \"list\" : [ 1, 2, 3 ]\n   },\n"), std::string::npos) << saved;
    const Json::Value document = SavedDocument();
    EXPECT_EQ(document["future"]["list"].size(), 3u);
    EXPECT_EQ(document["hosts"].asString(), "a:1;b:2");

    AllConfig again(Path());
    EXPECT_EQ(again.alpha, 50);
    EXPECT_EQ(again.hosts.size(), 2u);
}

TEST_F(AllConfigTest, AWellFormedTrailingCommentIsKeptThroughSaves) {
    // A closed block comment or a line comment after the closing brace is kept through the save
    // and is not treated as a bad file, so no .bad copy appears. api_host written in the file is
    // read as given.
    for (const std::string comment : {"/* closed */", "/**/", "// to the end"}) {
        WriteConfig("{\"alpha\": 50, \"api_host\": \"https://mine.example\"} " + comment);
        {
            AllConfig config(Path());
            EXPECT_EQ(config.alpha, 50) << comment;
            config.SetFontSize(3);
        }
        EXPECT_FALSE(fs::exists(Path() + ".bad")) << comment;
        EXPECT_NE(ReadConfig().find(comment), std::string::npos) << ReadConfig();
        AllConfig again(Path());
        EXPECT_EQ(again.font_size, 3) << ReadConfig();
        EXPECT_EQ(again.api_host, "https://mine.example") << ReadConfig();
    }
}

// Nothing the user wrote is lost: a file that cannot be read as a JSON object
// is moved aside before the first save replaces it.
TEST_F(AllConfigTest, UnparsableFileRunsOnDefaultsAndIsKeptAside) {
    // Each case empties the folder, loads the content and expects defaults, with the file left in
    // place until the first save. That save first copies unreadable text to config.bad; empty or
    // whitespace-only content is not kept aside. The 100000-deep brackets must load as unreadable,
    // not as a crash.
    struct Case {
        std::string content;
        bool keptAside;
    };
    const Case cases[] = {
        {std::string(100000, '[') + std::string(100000, ']'), true},
        {"{\"alpha\": 50, \"hosts\": " + std::string(100000, '[') + "}", true},
        {"", false},
        {"  \n\t", false},
        {"not json", true},
        {"[1, 2]", true},
        {"\"alpha\"", true},
        {"{\"alpha\": 50} and more", true},
        {"{\"alpha\": 50", true},
        // An unterminated comment the reader lets pass at the very end would
        // be written back in a form it then refuses.
        {"{} /*/", true},
        {"{\"alpha\": 50} /*/", true},
        {"{\"alpha\": 50}\n/* never closed /", true},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            fs::remove_all(entry.path());
        }
        WriteConfig(c.content);
        AllConfig config(Path());
        EXPECT_EQ(config.alpha, 80) << c.content;
        EXPECT_TRUE(fs::exists(Path())) << "untouched until a change: " << c.content;

        config.SetAlpha(60);
        EXPECT_EQ(SavedDocument()["alpha"].asInt(), 60) << c.content;
        ASSERT_EQ(fs::exists(Path() + ".bad"), c.keptAside) << c.content;
        if (c.keptAside) {
            EXPECT_EQ(test::ReadWholeFile(Path() + ".bad"), c.content);
        }
        // A second save must not make another copy, so config2.bad never appears.
        config.SetAlpha(61);  // kept aside once, not again
        EXPECT_EQ(fs::exists(dir_.File("config2.bad")), false) << c.content;
        // A temporary AllConfig reloads from disk, proving the written file parses and holds 61.
        EXPECT_EQ(AllConfig(Path()).alpha, 61) << "what was saved reads back: " << c.content;
    }
}

// An existing config.bad is left as it is, and the unreadable file goes to the next free name,
// config2.bad.
TEST_F(AllConfigTest, AnEarlierKeptFileIsNotOverwritten) {
    test::WriteWholeFile(Path() + ".bad", "older");
    WriteConfig("garbage");
    AllConfig config(Path());
    config.SetAlpha(60);
    EXPECT_EQ(test::ReadWholeFile(Path() + ".bad"), "older");
    EXPECT_EQ(test::ReadWholeFile(dir_.File("config2.bad")), "garbage");
}

// A file without write permission still loads. Setters change the member and notify for this run,
// but Save returns false and the file's bytes stay as written.
TEST_F(AllConfigTest, ReadOnlyFileIsReadButNeverReplaced) {
    const std::string original = R"({"alpha": 50})";
    WriteConfig(original);
    fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    AllConfig config(Path());
    RecordingObserver observer;
    config.AddObserver(&observer);
    EXPECT_EQ(config.alpha, 50);

    config.SetAlpha(60);
    config.SetAlpha(70);
    EXPECT_EQ(config.alpha, 70);  // the change holds for this run
    EXPECT_EQ(observer.tags.size(), 2u);
    EXPECT_FALSE(config.Save());
    EXPECT_EQ(ReadConfig(), original);
}

// Loading sets the process-wide credential key from credential_key, and EncryptForLog then uses
// it: its Base64 output decodes to the AES-ECB encryption of the same text under that key. A later
// config without the member brings back kDefaultCredentialKey.
TEST_F(AllConfigTest, CredentialKeyIsASetting) {
    WriteConfig(R"({"credential_key": "0123456789abcdef"})");
    {
        AllConfig config(Path());
        EXPECT_EQ(GetCredentialKey(), "0123456789abcdef");
        EXPECT_EQ(Base64Decode(EncryptForLog("x")), AesEcbEncrypt("x", "0123456789abcdef"));
    }
    WriteConfig(R"({"alpha": 1})");
    AllConfig withoutKey(Path());
    EXPECT_EQ(GetCredentialKey(), kDefaultCredentialKey);
}

// The file may hold the credential key and the service keys: a save leaves it
// owner-only, whatever the umask and whatever it was before.
TEST_F(AllConfigTest, SavedFileIsOwnerOnly) {
    WriteConfig(R"({"credential_key": "0123456789abcdef"})");
    // Group and others read bits are added first, so the check sees the save take them away. The
    // expected mode is exactly owner read and write.
    fs::permissions(Path(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    AllConfig config(Path());
    config.SetAlpha(42);
    EXPECT_EQ(fs::status(Path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}
