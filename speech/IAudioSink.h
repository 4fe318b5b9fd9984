#pragma once

#include <cstdint>

// A speech link as the subtitle window and the audio capture see it. Both the
// live-translation link and the real-time transcription link implement it; the
// defaults make a link that accepts audio and does nothing with it.
class IAudioSink {
public:
    virtual ~IAudioSink() {}

    // 16 kHz mono signed 16-bit little-endian PCM, any byte count. The link
    // copies the bytes before it returns; the capture reuses its buffer.
    virtual void OnAudioData(const uint8_t* pcm, int bytes) {
        (void)pcm;
        (void)bytes;
    }

    // 0: the link is starting and reports the opening through
    // ITransSink::OnLinkOpened. 4: the network connection could not be started.
    virtual int Start() { return 0; }

    // Ends the session and releases what Start made, also after a failed start.
    virtual int Stop(bool resetSession) {
        (void)resetSession;
        return 0;
    }

    // Opens the network connection again without ending the session; true
    // when the new connection attempt started.
    virtual bool Reconnect() { return true; }

    // false for a link whose lost connection cannot be opened again: the
    // window then ends the session at once instead of waiting to retry.
    virtual bool CanReconnect() const { return true; }
};
