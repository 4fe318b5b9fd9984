#include <gtest/gtest.h>

#include <string>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/UIAttribute.h"
#include "skin/SkinResource.h"
#include "tests/skin/SkinTestSupport.h"

using namespace DuiLib;

namespace {

// Every drawn image goes through the toolkit's own decoder and scale choice:
// at each scale it must load the file made for that scale, and show it at
// the 100 % size times the scale.
TEST(SkinImages, EveryImageLoadsInTheToolkitFromItsOwnScaleFile) {
    const skin::SkinResource resource = skin::LoadSkinResource();
    ASSERT_TRUE(CResourceManager::GetInstance()->SetResourceZip(resource.data, resource.size));
    const std::set<std::string> sources = skintest::SourceFiles("images-src", ".svg");
    ASSERT_FALSE(sources.empty());
    for (int percent : {100, 125, 150, 175, 200}) {
        CPaintManagerUI manager;
        manager.SetDPI(percent);
        for (const std::string& svg : sources) {
            const CDuiString name = Utf8ToWide(svg.substr(0, svg.size() - 4) + ".png");
            const TImageInfo* image = manager.GetImage(name);
            ASSERT_NE(image, nullptr) << svg << " at " << percent << " %";
            EXPECT_DOUBLE_EQ(image->sourceScale, percent / 100.0) << svg << " at " << percent << " %";
            CPaintManagerUI unscaled;
            const TImageInfo* base = unscaled.GetImage(name);
            ASSERT_NE(base, nullptr);
            EXPECT_NEAR(image->nX, base->nX * percent / 100.0, 1.0) << svg << " at " << percent << " %";
            EXPECT_NEAR(image->nY, base->nY * percent / 100.0, 1.0) << svg << " at " << percent << " %";
        }
    }
    CResourceManager::GetInstance()->SetResourcePath("");
}

}  // namespace
