#include "transcription/MediaDecoder.h"

#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"

namespace {

constexpr int kOutputRate = 16000;
constexpr int kBytesPerSample = 2;
// A container's declared length is only an estimate from the first packets
// when it comes from the bit rate, and priming or padding may shift the end of
// an exact one by a few frames; anything shorter than the declared length by
// more than this slack is logged as a cut-off file.
constexpr double kTruncationSlackSeconds = 0.5;
constexpr double kTruncationSlackShare = 0.01;

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwrFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

std::wstring ErrorText(int code) {
    char text[1024] = {};
    av_strerror(code, text, sizeof(text));
    return Utf8ToWide(text);
}

// Opens a local file only. The "file:" prefix keeps a name such as "c:x.mp3"
// from being read as a protocol, and the whitelist keeps a playlist or concat
// list inside the file from reaching any other protocol.
FormatPtr OpenInput(const std::wstring& path, int* error) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const std::string url = "file:" + WideToUtf8(path);
    *error = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (*error < 0) {
        return nullptr;
    }
    return FormatPtr(context);
}

int32_t ReadDuration(const AVFormatContext* format) {
    if (format->duration == AV_NOPTS_VALUE || format->duration <= 0) {
        return 0;
    }
    const int32_t duration = static_cast<int32_t>(format->duration / AV_TIME_BASE);
    LOG_DEBUG(L"%02d:%02d:%02d", duration / 3600, duration % 3600 / 60, duration % 60);
    return duration;
}

// The audio stream's own declared length in seconds, or a negative value when
// the container declares none that can be trusted.
double DeclaredSeconds(const AVFormatContext* format, const AVStream* stream) {
    if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return -1;
    }
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) {
        return -1;
    }
    return stream->duration * av_q2d(stream->time_base);
}

// One run of DecodeToPcm: the input, its decoder, the resampler and the output
// file, all released when the run ends.
class PcmDecoder {
public:
    PcmDecoder(const std::atomic<bool>& closing, std::wstring source)
        : closing_(closing), source_(std::move(source)) {}

    bool Open(const std::wstring& output);
    bool Run();
    // The length of the audio written, in whole seconds (rounded): a file cut
    // off at its end is as long as what it held, whatever its container
    // declares.
    int32_t DecodedSeconds() const {
        return static_cast<int32_t>((samplesWritten_ + kOutputRate / 2) / kOutputRate);
    }

private:
    bool OpenDecoder();
    bool ReadPackets();
    bool DecodePacket(const AVPacket* packet);
    bool ReceiveFrames();
    bool ConvertFrame(const AVFrame* frame);
    bool ConfigureResampler(const AVFrame* frame);
    bool DrainResampler();
    bool Write(int samples);
    void ReportShortfall() const;

    const std::atomic<bool>& closing_;
    const std::wstring source_;
    UniqueFile file_;
    FormatPtr format_;
    CodecPtr codec_;
    FramePtr frame_;
    PacketPtr packet_;
    SwrPtr resampler_;
    int streamIndex_ = -1;
    int inRate_ = 0;
    int inFormat_ = -1;
    int inChannels_ = 0;
    int64_t samplesWritten_ = 0;
    // Damaged data costs only the packets and frames it hits, as in any
    // player: the rest of a long recording is worth more to its owner than a
    // refusal of the whole file.
    int skipped_ = 0;
    std::vector<int16_t> buffer_;
};

bool PcmDecoder::Open(const std::wstring& output) {
    file_.reset(std::fopen(WideToUtf8(output).c_str(), "wb"));
    if (!file_) {
        LOG_ERROR(L"Failed to create out file %s", output.c_str());
        return false;
    }
    int error = 0;
    format_ = OpenInput(source_, &error);
    if (!format_) {
        LOG_ERROR(L"avformat_open_input %s 出错了", source_.c_str());
        return false;
    }
    avformat_find_stream_info(format_.get(), nullptr);
    return OpenDecoder();
}

bool PcmDecoder::OpenDecoder() {
    const AVCodec* decoder = nullptr;
    streamIndex_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex_ < 0 || !decoder) {
        LOG_ERROR(L"没有音频流 %s", source_.c_str());
        return false;
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_) {
        LOG_ERROR(L"avcodec_alloc_context3出错 %s", source_.c_str());
        return false;
    }
    const AVStream* stream = format_->streams[streamIndex_];
    codec_->pkt_timebase = stream->time_base;
    // Codecs that decode frames in parallel (FLAC among them) keep up with
    // the ffmpeg command only with its threads; the output stays the same.
    if (decoder->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS)) {
        codec_->thread_count = 0;
        codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec_.get(), decoder, nullptr) < 0) {
        LOG_ERROR(L"avcodec_open2出错 %s", source_.c_str());
        return false;
    }
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    return frame_ && packet_;
}

bool PcmDecoder::Run() {
    if (!ReadPackets() || closing_) {
        return false;
    }
    // An empty packet asks the decoder for the frames it still holds.
    if (!DecodePacket(nullptr) || !DrainResampler()) {
        return false;
    }
    if (std::fflush(file_.get()) != 0) {
        LOG_ERROR(L"write pcm error %s", source_.c_str());
        return false;
    }
    if (skipped_ > 0) {
        LOG_ERROR(L"%d damaged packets or frames skipped in %s", skipped_, source_.c_str());
    }
    // Damaged packets are skipped, so a file of nothing but damage would
    // otherwise pass as an empty recording.
    if (samplesWritten_ == 0) {
        LOG_ERROR(L"no audio decoded %s", source_.c_str());
        return false;
    }
    ReportShortfall();
    return true;
}

bool PcmDecoder::ReadPackets() {
    while (!closing_) {
        const int result = av_read_frame(format_.get(), packet_.get());
        if (result == AVERROR_EOF) {
            return true;
        }
        // A file cut off at its end, or unreadable from some point on, gives
        // what was read up to there.
        if (result < 0) {
            LOG_ERROR(L"av_read_frame %s 出错 %s", source_.c_str(), ErrorText(result).c_str());
            return true;
        }
        const bool ours = packet_->stream_index == streamIndex_;
        const bool corrupt = (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0;
        if (ours && corrupt) {
            ++skipped_;
        }
        const bool decoded = !ours || corrupt || DecodePacket(packet_.get());
        av_packet_unref(packet_.get());
        if (!decoded) {
            return false;
        }
    }
    return true;
}

// False only when the output cannot be written; a packet the decoder
// rejects is skipped.
bool PcmDecoder::DecodePacket(const AVPacket* packet) {
    const int result = avcodec_send_packet(codec_.get(), packet);
    if (result < 0) {
        LOG_DEBUG(L"avcodec_send_packet %s 出错 %s", source_.c_str(), ErrorText(result).c_str());
        if (packet != nullptr) {
            ++skipped_;
        }
        return true;
    }
    return ReceiveFrames();
}

bool PcmDecoder::ReceiveFrames() {
    while (!closing_) {
        const int result = avcodec_receive_frame(codec_.get(), frame_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            LOG_DEBUG(L"avcodec_receive_frame %s 出错 %s", source_.c_str(), ErrorText(result).c_str());
            ++skipped_;
            return true;
        }
        const bool converted = ConvertFrame(frame_.get());
        av_frame_unref(frame_.get());
        if (!converted) {
            return false;
        }
    }
    return true;
}

// False only when the output cannot be written; a frame that cannot be
// converted (a damaged header with no rate or no channels) is skipped.
bool PcmDecoder::ConvertFrame(const AVFrame* frame) {
    if (!ConfigureResampler(frame)) {
        ++skipped_;
        return true;
    }
    const int64_t capacity = av_rescale_rnd(swr_get_delay(resampler_.get(), inRate_) + frame->nb_samples,
                                            kOutputRate, inRate_, AV_ROUND_UP);
    buffer_.resize(static_cast<size_t>(capacity));
    auto* out = reinterpret_cast<uint8_t*>(buffer_.data());
    const int converted = swr_convert(resampler_.get(), &out, static_cast<int>(capacity),
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        LOG_DEBUG(L"swr_convert err %s", source_.c_str());
        ++skipped_;
        return true;
    }
    return Write(converted);
}

// The resampler follows the frames: a stream whose rate, sample format or
// channel count changes midway gets a new one after the old one is drained.
bool PcmDecoder::ConfigureResampler(const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    if (resampler_ && frame->sample_rate == inRate_ && frame->format == inFormat_ && channels == inChannels_) {
        return true;
    }
    if (resampler_ && !DrainResampler()) {
        return false;
    }
    if (frame->sample_rate <= 0 || channels <= 0) {
        LOG_ERROR(L"swr_init出错 %s", source_.c_str());
        return false;
    }
    // The channel order of the stream is not trusted (some containers leave
    // it unspecified); the usual layout for the channel count mixes well.
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, channels);
    AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    int result = swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_S16, kOutputRate, &inLayout,
                                     static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    resampler_.reset(context);
    av_channel_layout_uninit(&inLayout);
    if (result >= 0) {
        result = swr_init(resampler_.get());
    }
    if (result < 0) {
        resampler_.reset();
        LOG_ERROR(L"swr_init出错 %s", source_.c_str());
        return false;
    }
    inRate_ = frame->sample_rate;
    inFormat_ = frame->format;
    inChannels_ = channels;
    return true;
}

// The resampler keeps the last few milliseconds back for its filter; they are
// written out at the end instead of being lost.
bool PcmDecoder::DrainResampler() {
    if (!resampler_) {
        return true;
    }
    for (;;) {
        const int capacity = swr_get_out_samples(resampler_.get(), 0) + 16;
        buffer_.resize(static_cast<size_t>(capacity));
        auto* out = reinterpret_cast<uint8_t*>(buffer_.data());
        const int converted = swr_convert(resampler_.get(), &out, capacity, nullptr, 0);
        if (converted < 0) {
            LOG_ERROR(L"swr_convert err %s", source_.c_str());
            return true;
        }
        if (converted == 0) {
            return true;
        }
        if (!Write(converted)) {
            return false;
        }
    }
}

bool PcmDecoder::Write(int samples) {
    const size_t bytes = static_cast<size_t>(samples) * kBytesPerSample;
    if (std::fwrite(buffer_.data(), 1, bytes, file_.get()) != bytes) {
        LOG_ERROR(L"write pcm error %s", source_.c_str());
        return false;
    }
    samplesWritten_ += samples;
    return true;
}

void PcmDecoder::ReportShortfall() const {
    const double declared = DeclaredSeconds(format_.get(), format_->streams[streamIndex_]);
    if (declared < 0) {
        return;
    }
    const double decoded = static_cast<double>(samplesWritten_) / kOutputRate;
    if (decoded + kTruncationSlackSeconds + declared * kTruncationSlackShare >= declared) {
        return;
    }
    LOG_ERROR(L"input ended early %s: %d of %d ms decoded", source_.c_str(), static_cast<int>(decoded * 1000),
              static_cast<int>(declared * 1000));
}

}  // namespace

int32_t GetMediaDuration(const std::wstring& path) {
    int error = 0;
    FormatPtr format = OpenInput(path, &error);
    if (!format) {
        LOG_ERROR(L"avformat_open_input %s 出错了 %s", path.c_str(), ErrorText(error).c_str());
        return 0;
    }
    avformat_find_stream_info(format.get(), nullptr);
    if (av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0) {
        LOG_ERROR(L"没有音频流 %s", path.c_str());
        return 0;
    }
    return ReadDuration(format.get());
}

void DecodeToPcm(const std::atomic<bool>& closing, const std::wstring& source, const std::wstring& output,
                 DecodeCallback callback) {
    bool success = false;
    int32_t duration = 0;
    {
        PcmDecoder decoder(closing, source);
        success = decoder.Open(output) && decoder.Run();
        duration = decoder.DecodedSeconds();
    }
    if (callback) {
        callback(success, duration);
    }
}
