/*
 * Checks that the GIF control advances frames only while it is both playing and visible, and that
 * hiding it freezes the frame. Time comes from the manager's headless clock, so each Advance call
 * fires exactly the timer ticks that fall within it. The drawn frame is checked by rendering the
 * control to a PNG and reading its centre pixel. Each test writes the two-frame GIF into a temp
 * dir and loads it with autoplay off, so playback starts only when the test asks for it. The
 * second test checks that ShowBusy ties visibility, playback and rewinding together.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/CHeadlessTimerHost.h"
#include "platform/dui/UIAttribute.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

// A looping 1 x 1 GIF of two frames, 100 ms each: red, then blue.
const unsigned char kTwoFrames[] = {
    'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, 2-colour table
    0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                    // red, blue
    0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
    0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
    0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,
    0x3B};

// Renders only this control, not the whole window, and reads its middle pixel; for the 20 x 20
// control that is (10, 10). Masking with 0xFFFFFF drops the top byte, so the result compares
// directly with 0xRRGGBB values such as 0xFF0000.
uint32_t CentreColour(duitest::Window& window, CControlUI* control, const std::string& png) {
    EXPECT_TRUE(window.manager.RenderControlToPng(control, png));
    duitest::Pixels pixels(png);
    return pixels.At(pixels.width() / 2, pixels.height() / 2) & 0xFFFFFF;
}

TEST(GifAnim, PlaysFrameByFrameOnlyWhileShown) {
    test::TempDir dir;
    const std::string gif = dir.File("two.gif");
    test::WriteWholeFile(gif, std::string(reinterpret_cast<const char*>(kTwoFrames), sizeof(kTwoFrames)));
    duitest::Window window(L"<VerticalLayout><GifAnim name='gif' width='20' height='20' visible='false' autoplay='false' bkimage='" +
                           platform::Utf8ToWide(gif) + L"'/></VerticalLayout>");
    auto* anim = static_cast<CGifAnimUI*>(window[L"gif"]);
    CHeadlessTimerHost& clock = window.manager.GetHeadlessClock();

    // Playing is set, but the control is hidden, so no frame timer starts. The 250 ms advance
    // covers more than two 100 ms frames, yet the index must stay at 0.
    anim->PlayGif();
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_FALSE(anim->IsAnimating()) << "hidden: no frame timer";
    clock.Advance(250);
    EXPECT_EQ(anim->GetFrameIndex(), 0);

    // The control must be shown and laid out before a frame timer is expected to run.
    anim->SetVisible(true);
    window.manager.UpdateLayout();
    EXPECT_TRUE(anim->IsAnimating());
    EXPECT_EQ(CentreColour(window, anim, dir.File("a.png")), 0xFF0000u);
    // One 100 ms step is exactly one frame delay, so the index moves from 0 to 1 and the centre
    // turns from red to blue.
    clock.Advance(100);
    EXPECT_EQ(anim->GetFrameIndex(), 1);
    EXPECT_EQ(CentreColour(window, anim, dir.File("b.png")), 0x0000FFu);

    anim->SetVisible(false);
    EXPECT_FALSE(anim->IsAnimating());
    // Five frames' worth of time passes with no change, because hiding the control stops its timer
    // while it keeps playing.
    clock.Advance(500);
    EXPECT_EQ(anim->GetFrameIndex(), 1) << "frozen while hidden";

    anim->SetVisible(true);
    clock.Advance(100);
    EXPECT_EQ(anim->GetFrameIndex(), 2) << "resumes when shown again";
    // Stopping also rewinds, so the index is back at 0 rather than left where it was.
    anim->StopGif();
    EXPECT_FALSE(anim->IsAnimating());
    EXPECT_EQ(anim->GetFrameIndex(), 0);
}

TEST(GifAnim, ABusyIndicatorShowsPlayingAndHidesStoppedOnItsFirstFrame) {
    test::TempDir dir;
    const std::string gif = dir.File("two.gif");
    test::WriteWholeFile(gif, std::string(reinterpret_cast<const char*>(kTwoFrames), sizeof(kTwoFrames)));
    duitest::Window window(L"<VerticalLayout><GifAnim name='gif' width='20' height='20' visible='false' autoplay='false' bkimage='" +
                           platform::Utf8ToWide(gif) + L"'/></VerticalLayout>");
    auto* anim = static_cast<CGifAnimUI*>(window[L"gif"]);

    // A single call both shows the control and starts its timer, with no layout pass needed before
    // it animates.
    anim->ShowBusy(true);
    EXPECT_TRUE(anim->IsVisible());
    EXPECT_TRUE(anim->IsAnimating());
    window.manager.GetHeadlessClock().Advance(100);
    EXPECT_EQ(anim->GetFrameIndex(), 1);

    // The reverse call hides, stops and rewinds in one step, so the next busy wait opens on the
    // red frame.
    anim->ShowBusy(false);
    EXPECT_FALSE(anim->IsVisible());
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_EQ(anim->GetFrameIndex(), 0) << "the next wait starts from the first frame";
}

}  // namespace
