#include "skin/SkinResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/skin/SkinTestSupport.h"

using skintest::SkinArchive;

namespace {

const SkinArchive& Archive() {
    const SkinArchive& archive = SkinArchive::Embedded();
    EXPECT_TRUE(archive.ok) << archive.error;
    return archive;
}

// Width and height from a PNG's header; false when the bytes are no PNG.
bool PngSize(const std::string& png, uint32_t& width, uint32_t& height) {
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 24 || png.compare(0, 8, signature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return false;
    auto be32 = [&png](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    return true;
}

TEST(SkinResource, LinkedZipHoldsEveryTableAndAgreementReadableWithoutPassword) {
    const SkinArchive& archive = Archive();
    EXPECT_TRUE(archive.unreadable.empty()) << "first unreadable entry: " << archive.unreadable.front();
    for (const char* name : {"lang/en-US.xml", "lang/zh-CN.xml", "lang/ko-KR.xml", "lang/License_en-US.rtf",
                             "lang/License_zh-CN.rtf"}) {
        EXPECT_TRUE(archive.Has(name)) << name;
    }
}

// The licence panel hands the bytes to a rich edit as ANSI RTF: every
// character beyond ASCII must be an escape, and the groups must close.
TEST(SkinResource, AgreementTextsAreAsciiRtfWithClosedGroups) {
    for (const char* name : {"lang/License_en-US.rtf", "lang/License_zh-CN.rtf"}) {
        const std::string& rtf = Archive().At(name);
        ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << name;
        int depth = 0;
        bool closedEarly = false;
        for (size_t i = 0; i < rtf.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(rtf[i]);
            ASSERT_LT(c, 0x80) << name << " has a raw non-ASCII byte at " << i;
            if (c == '\\') {
                ++i;  // an escaped brace or backslash is text
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0 && rtf.find_first_not_of("\r\n", i + 1) != std::string::npos) closedEarly = true;
            }
        }
        EXPECT_EQ(depth, 0) << name;
        EXPECT_FALSE(closedEarly) << name << " has text after its document group";
    }
}

TEST(SkinResource, EveryLayoutSourceIsAtTheRootAsWritten) {
    const SkinArchive& archive = Archive();
    const std::set<std::string> layouts = skintest::SourceFiles("layouts", ".xml");
    ASSERT_FALSE(layouts.empty());
    for (const std::string& name : layouts) {
        const std::string source = test::ReadWholeFile(std::string(PARLANDO_SKIN_SOURCE_DIR) + "/layouts/" + name);
        ASSERT_TRUE(archive.Has(name)) << name;
        EXPECT_EQ(archive.At(name), source) << name << " in the zip is not the source (a stale build?)";
    }
}

// Each scale is drawn from the vector source at its own size, so a 18-pixel
// image is 23 pixels at 125 % (rounded up) and 36 at 200 %.
TEST(SkinResource, EverySvgSourceIsDrawnAtFiveScales) {
    const SkinArchive& archive = Archive();
    const std::set<std::string> sources = skintest::SourceFiles("images-src", ".svg");
    ASSERT_FALSE(sources.empty());
    for (const std::string& svg : sources) {
        const std::string stem = svg.substr(0, svg.size() - 4);
        uint32_t baseWidth = 0;
        uint32_t baseHeight = 0;
        ASSERT_TRUE(PngSize(archive.At(stem + ".png"), baseWidth, baseHeight)) << stem << ".png";
        for (int percent : {125, 150, 175, 200}) {
            const std::string name = stem + "@" + std::to_string(percent) + ".png";
            uint32_t width = 0;
            uint32_t height = 0;
            ASSERT_TRUE(PngSize(archive.At(name), width, height)) << name;
            EXPECT_NEAR(width, baseWidth * percent / 100.0, 0.99) << name;
            EXPECT_NEAR(height, baseHeight * percent / 100.0, 0.99) << name;
        }
    }
}

// A GIF whose frames loop: the GIF89a header and the looping extension that
// makes viewers repeat it.
TEST(SkinResource, EveryAnimationSourceIsALoopingGif) {
    const SkinArchive& archive = Archive();
    for (const std::string& svg : skintest::SourceFiles("animations-src", ".svg")) {
        const std::string name = svg.substr(0, svg.size() - 4) + ".gif";
        const std::string& gif = archive.At(name);
        ASSERT_TRUE(archive.Has(name)) << name;
        EXPECT_EQ(gif.rfind("GIF89a", 0), 0u) << name;
        EXPECT_NE(gif.find("NETSCAPE2.0"), std::string::npos) << name << " does not loop";
    }
}

}  // namespace
