/*
 * Tests VoiceLinkSettings::FromConfig, which reads the link's values out of an AllConfig loaded
 * from a JSON file. These are the chosen host, the language codes, the detector counts, the thread
 * count and threshold, the subscription prefix and key, and the dump folder. The subscription
 * values fall back to defaults when the file has none. The dump folder is filled in only when
 * write_pcm is set.
 */
#include "speech/VoiceLinkSettings.h"

#include <gtest/gtest.h>

#include "core/AllConfig.h"
#include "tests/support/TempDir.h"
#include "tests/user/UserTestSupport.h"

namespace {

TEST(VoiceLinkSettingsTest, TakesTheLinkValuesFromTheConfiguration) {
    test::TempDir dir;
    test::WriteWholeFile(dir.File("config"),
                         R"({"hosts":"10.0.0.1:7000;10.0.0.2","current_host_index":1,"src_code":4,"dest_code":2,)"
                         R"("vad":false,"vad_valid_count":8,"vad_invalid_count":50,"thread_num":3,"fFrtThd":0.5})");
    AllConfig config(dir.File("config"));
    VoiceLinkSettings settings = VoiceLinkSettings::FromConfig(config);
    // current_host_index 1 picks the second of the semicolon-separated hosts.
    EXPECT_EQ("10.0.0.2", settings.host);
    // Language codes are stored as numbers and come out as locale names: 4 as fr-FR and 2 as
    // es-ES.
    EXPECT_EQ("fr-FR", settings.srcCode);
    EXPECT_EQ("es-ES", settings.dstCode);
    EXPECT_FALSE(settings.vad);
    EXPECT_EQ(8, settings.vadValidCount);
    EXPECT_EQ(50, settings.vadInvalidCount);
    EXPECT_EQ(3, settings.threadNum);
    EXPECT_FLOAT_EQ(0.5f, settings.fFrtThd);
    // With no subscription values in the file the defaults apply, and only their lengths are
    // checked.
    EXPECT_EQ(33u, settings.subscriptionPrefix.size());
    EXPECT_EQ(12u, settings.subscriptionKey.size());
}

TEST(VoiceLinkSettingsTest, SubscriptionSettingsOfTheFileReplaceTheDefaults) {
    test::TempDir dir;
    test::WriteWholeFile(dir.File("config"), R"({"subscription_prefix":"PRE.","subscription_key":"own-key"})");
    AllConfig config(dir.File("config"));
    VoiceLinkSettings settings = VoiceLinkSettings::FromConfig(config);
    EXPECT_EQ("PRE.", settings.subscriptionPrefix);
    EXPECT_EQ("own-key", settings.subscriptionKey);
}

class VoiceLinkDumpFolderTest : public usertest::UserFixture {};

// Dumps go into the signed-in user's folder; without write_pcm the folder is
// not asked for at all.
TEST_F(VoiceLinkDumpFolderTest, DumpFolderIsTheUsersFolderWhenWritePcmIsSet) {
    const std::string userFolder = SignIn("dumper");
    // Before write_pcm is set the dump folder stays empty, even with a user signed in.
    EXPECT_EQ("", VoiceLinkSettings::FromConfig(*config_).dumpFolder);
    config_->write_pcm = true;
    VoiceLinkSettings settings = VoiceLinkSettings::FromConfig(*config_);
    EXPECT_TRUE(settings.writePcm);
    EXPECT_EQ(userFolder, settings.dumpFolder);
}

}  // namespace
