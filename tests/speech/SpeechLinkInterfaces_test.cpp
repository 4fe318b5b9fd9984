/*
 * Checks that the audio sink and listener base types can be built as they are, and that their
 * default members take any audio, even a null buffer with a negative length, and report success
 * for start, stop and reconnect.
 */
#include <gtest/gtest.h>

#include <memory>

#include "speech/IAudioListenerSink.h"
#include "speech/IAudioSink.h"

namespace {

TEST(SpeechLinkInterfacesTest, LinkThatOverridesNothingAcceptsAudioAndSucceeds) {
    std::unique_ptr<IAudioSink> link = std::make_unique<IAudioSink>();
    const uint8_t pcm[4] = {1, 2, 3, 4};
    link->OnAudioData(pcm, sizeof pcm);
    link->OnAudioData(nullptr, -1);
    EXPECT_EQ(0, link->Start());
    EXPECT_TRUE(link->Reconnect());
    EXPECT_TRUE(link->CanReconnect());
    EXPECT_EQ(0, link->Stop(true));
    EXPECT_EQ(0, link->Start());

    std::unique_ptr<IAudioListenerSink> listener = std::make_unique<IAudioListenerSink>();
    listener->OnStreamSwitchFailed();
    listener->OnCaptureError(-2147467259);
}

}  // namespace
