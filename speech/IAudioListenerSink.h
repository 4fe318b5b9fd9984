#pragma once

#include <cstdint>

// What the audio capture reports on failure; the subtitle window implements it.
// Both operations run on the capture thread.
class IAudioListenerSink {
public:
    virtual ~IAudioListenerSink() {}

    // The capture could not follow a change of the default audio device and has
    // stopped delivering audio.
    virtual void OnStreamSwitchFailed() {}

    // A call on the capture client failed with hr (a Windows-style HRESULT: 32
    // bits, negative for a failure); the capture thread has ended.
    virtual void OnCaptureError(int32_t hr) { (void)hr; }
};
