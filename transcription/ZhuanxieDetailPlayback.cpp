#include "transcription/ZhuanxieDetailPlayback.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/Logger.h"
#include "core/WindowMessages.h"

namespace zhuanxie_playback {
namespace {

constexpr int kSampleRate = 16000;
constexpr Uint16 kDeviceSamples = 1024;
// While the stream is at its end the thread waits this long between reads.
constexpr int kIdleReadMs = 10;

// The chunk published by the feeding thread, consumed by the callback; read
// and changed only under the device's lock (SDL_LockAudio).
struct Chunk {
    const uint8_t* position = nullptr;
    uint32_t left = 0;
};
Chunk g_chunk;

// The device's life and the wanted pause state; the UI thread pauses and
// plays while the feeding thread opens and closes the device.
std::mutex g_deviceMutex;
bool g_deviceOpen = false;
bool g_paused = true;

uint32_t BytesLeft() {
    SDL_LockAudio();
    const uint32_t left = g_chunk.left;
    SDL_UnlockAudio();
    return left;
}

void Publish(const uint8_t* data, uint32_t size) {
    SDL_LockAudio();
    g_chunk.position = data;
    g_chunk.left = size;
    SDL_UnlockAudio();
}

bool OpenDevice(win::HWND window) {
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
        LOG_ERROR(L"Could not initialize SDL - %hs", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 1;
    wanted.silence = 0;
    wanted.samples = kDeviceSamples;
    wanted.callback = FillAudioCallback;
    wanted.userdata = reinterpret_cast<void*>(static_cast<uintptr_t>(window.value()));
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    if (SDL_OpenAudio(&wanted, nullptr) < 0) {
        LOG_ERROR(L"can't open audio.");
        SDL_Quit();
        return false;
    }
    g_deviceOpen = true;
    SDL_PauseAudio(g_paused ? 1 : 0);
    return true;
}

void CloseDevice() {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    // After this no callback runs, so the chunk buffer may go.
    SDL_CloseAudio();
    SDL_Quit();
    g_deviceOpen = false;
    g_paused = true;
    g_chunk = Chunk();
}

}  // namespace

std::atomic<int>& Volume() {
    static std::atomic<int> volume{kInitialVolume};
    return volume;
}

int& VolumeBeforeMute() {
    static int volume = 0;
    return volume;
}

void SetPlaybackPaused(bool paused) {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    g_paused = paused;
    if (g_deviceOpen) SDL_PauseAudio(paused ? 1 : 0);
}

bool IsPlaybackPaused() {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    return g_paused;
}

bool PcmPlaybackThread(win::HWND window, std::FILE* stream, const std::atomic<bool>& stop) {
    if (!OpenDevice(window)) return false;
    std::vector<uint8_t> buffer(kChunkBytes);
    while (!stop) {
        const size_t read = std::fread(buffer.data(), 1, buffer.size(), stream);
        if (read == 0) {
            // At the end of the stream until the window seeks it.
            std::clearerr(stream);
            SDL_Delay(kIdleReadMs);
            continue;
        }
        Publish(buffer.data(), static_cast<uint32_t>(read));
        while (!stop && BytesLeft() > 0) SDL_Delay(1);
    }
    CloseDevice();
    return true;
}

void FillAudioCallback(void* userdata, uint8_t* buffer, int length) {
    SDL_memset(buffer, 0, static_cast<size_t>(length));
    // SDL runs the callback with the device's lock held, the lock the
    // feeding thread publishes under.
    if (g_chunk.left == 0) return;
    const uint32_t n = std::min<uint32_t>(g_chunk.left, static_cast<uint32_t>(length));
    SDL_MixAudio(buffer, g_chunk.position, n, Volume().load());
    g_chunk.position += n;
    g_chunk.left -= n;
    const auto window = win::HWND::FromValue(reinterpret_cast<uintptr_t>(userdata));
    win::PostMessage(window, WM_PLAYBACK_PROGRESS, 0, 0);
}

}  // namespace zhuanxie_playback
