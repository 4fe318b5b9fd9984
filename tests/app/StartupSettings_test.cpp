/*
 * Checks three startup helpers. The first turns a MAC address buffer into text. The second chooses
 * the interface language from a switch, a registry file and the stored configuration. The third
 * maps the proxy option onto the global proxy mode and address. The language tests point
 * XDG_CONFIG_HOME and XDG_DATA_HOME at a temporary folder, so AllConfig and the registry file are
 * read and written there.
 */
#include "app/StartupSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/AllConfig.h"
#include "net/CurlHttp.h"
#include "tests/support/TempDir.h"

namespace {

TEST(StartupSettingsTest, MacAddressText) {
    struct Case {
        std::vector<unsigned char> buffer;  // 64 bytes in the program, the rest 0
        int length;
        std::string text;
    };
    // Bytes print as uppercase hex pairs. Lengths 6 and 8 print exactly that many bytes, while
    // lengths 1 and 7 print eight: length 1 over 0xAB gives AB and seven 00 pairs. Zero and
    // negative lengths give empty text.
    const std::vector<Case> cases = {
        {{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0, 0}, 6, "0A1B2C3D4E5F"},
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, 8, "0001020304050607"},
        {{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x00}, 7, "FFEEDDCCBBAA9900"},
        {{0xAB, 0, 0, 0, 0, 0, 0, 0}, 1, "AB00000000000000"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 0, ""},
        {{1, 2, 3, 4, 5, 6, 7, 8}, -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, FormatMacAddress(c.buffer.data(), c.length)) << c.length;
    }
}

// A private configuration and registry file; the skin knows three tables.
class InterfaceLanguageTest : public ::testing::Test {
protected:
    InterfaceLanguageTest() { config_ = std::make_unique<AllConfig>(dir_.File("config")); }

    void SetRegistryLanguage(const std::string& code) {
        const std::string folder = dir_.File("Orvanta Subtivox");
        // mkdir's result is ignored, so the folder existing from an earlier case does no harm.
        mkdir(folder.c_str(), 0700);
        test::WriteWholeFile(folder + "/registry.ini",
                             "[Software\\orvanta\\Orvanta Subtivox]\nCustomLanguage=" + code + "\n");
    }

    std::string Choose(const std::optional<std::wstring>& switchValue) {
        // The availability check accepts only the three codes in Tables().
        return ChooseInterfaceLanguage(*config_, switchValue,
                                       [](const std::string& code) { return Tables().count(code) != 0; });
    }

    static const std::set<std::string>& Tables() {
        static const std::set<std::string> tables = {"en-US", "zh-CN", "ko-KR"};
        return tables;
    }

    test::TempDir dir_;
    // The registry file that SetRegistryLanguage writes sits under this same folder.
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", dir_.path()};
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};  // the log of a refused code
    std::unique_ptr<AllConfig> config_;
};

TEST_F(InterfaceLanguageTest, SwitchThenRegistryThenConfiguration) {
    struct Case {
        const char* name;
        std::optional<std::wstring> switchValue;
        std::string registry;  // empty: no registry file
        std::string language;
        bool stored;
    };
    // The switch wins over the registry, and the registry wins over the en-US default. A refused
    // switch does not fall back to the registry: xx-YY with registry zh-CN still gives en-US. A
    // refused code is not stored.
    const std::vector<Case> cases = {
        {"switch", std::wstring(L"ko-KR"), "zh-CN", "ko-KR", true},
        {"registry", std::nullopt, "zh-CN", "zh-CN", true},
        {"neither", std::nullopt, "", "en-US", false},
        {"switch without a table", std::wstring(L"xx-YY"), "zh-CN", "en-US", false},
        {"switch naming a path", std::wstring(L"../../ko-KR"), "", "en-US", false},
        {"registry without a table", std::nullopt, "fr-FR", "en-US", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The configuration is released before its file is removed, so each case starts with no
        // file and no registry.
        config_.reset();
        std::remove(dir_.File("config").c_str());
        std::remove(dir_.File("Orvanta Subtivox/registry.ini").c_str());
        config_ = std::make_unique<AllConfig>(dir_.File("config"));
        if (!c.registry.empty()) SetRegistryLanguage(c.registry);
        EXPECT_EQ(c.language, Choose(c.switchValue));
        EXPECT_EQ(c.language, config_->language);
        // A stored choice is in the file, so the next start keeps it.
        AllConfig reread(dir_.File("config"));
        // An unstored choice rereads as en-US from the file.
        EXPECT_EQ(c.stored ? c.language : std::string("en-US"), reread.language);
    }
}

TEST(StartupSettingsTest, HttpProxySettingSendsRequestsThroughPort8888) {
    test::TempDir dir;
    AllConfig config(dir.File("config"));
    // Both globals are reset before and after the test, because every user of them shares them.
    g_proxyMode = 0;
    g_proxyAddress.clear();
    ApplyProxySetting(config);
    EXPECT_EQ(0, g_proxyMode);
    EXPECT_EQ("", g_proxyAddress);
    config.proxy_http = true;
    ApplyProxySetting(config);
    EXPECT_EQ(2, g_proxyMode);
    EXPECT_EQ("127.0.0.1:8888", g_proxyAddress);
    g_proxyMode = 0;
    g_proxyAddress.clear();
}

}  // namespace
