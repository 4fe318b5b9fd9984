#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/win/Window.h"

// Playback of a job's "out.pcm" (16 kHz, mono, signed 16-bit little endian)
// for the transcript window. A feeding thread (PcmPlaybackThread) hands
// 4096-byte chunks to SDL's audio callback (FillAudioCallback), which mixes
// them at the shared volume and posts WM_PLAYBACK_PROGRESS to the window for
// every device buffer that still carried audio. The device is opened paused;
// only SetPlaybackPaused starts and stops it. One device for the process.
namespace zhuanxie_playback {

constexpr int kBytesPerMs = 32;        // 16000 samples of 2 bytes a second
constexpr int kTickMs = 64;            // one device buffer of 1024 samples
constexpr size_t kChunkBytes = 4096;   // what the feeding thread keeps ahead
constexpr int kMaxVolume = 128;
constexpr int kInitialVolume = 89;

// The volume the callback mixes at, 0 to 128; kept for the life of the
// process, never saved.
std::atomic<int>& Volume();
// The volume before the last mute.
int& VolumeBeforeMute();

// 0 plays, 1 pauses. A call before the device is open is kept and applied
// when the feeding thread opens it, so a press of play is never lost.
void SetPlaybackPaused(bool paused);
bool IsPlaybackPaused();

// The feeding thread's procedure: reads `stream` until `stop` is set. The
// caller keeps the stream open until the thread is joined. False when SDL or
// the audio device cannot be set up (logged).
bool PcmPlaybackThread(win::HWND window, std::FILE* stream, const std::atomic<bool>& stop);

// SDL's audio callback; `userdata` is the value of the window's handle.
void FillAudioCallback(void* userdata, uint8_t* buffer, int length);

}  // namespace zhuanxie_playback
