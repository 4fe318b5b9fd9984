/*
 * Builds and checks the 32-bit float mix formats that the audio backends report, and lowers the
 * calling thread's nice value for audio work. The AudioThreadPriority guard remembers the old nice
 * value and puts it back in its destructor, but only when raising succeeded.
 */
#include "platform/audio/capture.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool AudioMixFormat::IsFloat32() const {
    if (bitsPerSample != 32) {
        return false;
    }
    if (formatTag == kWaveFormatIeeeFloat) {
        return true;
    }
    return formatTag == kWaveFormatExtensible && subFormat == kWaveFormatIeeeFloat;
}

AudioMixFormat AudioMixFormat::Float32(uint32_t rate, uint16_t channelCount) {
    AudioMixFormat format;
    format.formatTag = kWaveFormatIeeeFloat;
    format.channels = channelCount;
    format.samplesPerSec = rate;
    format.bitsPerSample = 32;
    // One frame holds 4 bytes per channel: stereo gives 8, and at 48000 Hz avgBytesPerSec becomes
    // 384000.
    format.blockAlign = static_cast<uint16_t>(channelCount * 4);
    format.avgBytesPerSec = rate * format.blockAlign;
    format.extraSize = 0;
    format.channelMask = 0;
    format.subFormat = 0;
    return format;
}

AudioMixFormat AudioMixFormat::ExtensibleFloat32(uint32_t rate, uint16_t channelCount, uint32_t mask) {
    AudioMixFormat format = Float32(rate, channelCount);
    format.formatTag = kWaveFormatExtensible;
    format.extraSize = 22;
    format.channelMask = mask;
    format.subFormat = kWaveFormatIeeeFloat;
    return format;
}

namespace {

// Threads are scheduled one by one on Linux, so a thread's own nice value is
// set through its thread id.
pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

constexpr int kAudioNice = -11;

}  // namespace

AudioThreadPriority::AudioThreadPriority() {
    // getpriority may return -1 as a real nice value, so errno is cleared first and checked after
    // to tell a failure apart.
    errno = 0;
    oldNice_ = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
    if (errno != 0) {
        error_ = errno;
        return;
    }
    // A lower nice value means more CPU time and usually needs privilege; on failure raised_ stays
    // false.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), kAudioNice) != 0) {
        error_ = errno;
        return;
    }
    raised_ = true;
}

AudioThreadPriority::~AudioThreadPriority() {
    if (raised_) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), oldNice_);
    }
}

}  // namespace platform
