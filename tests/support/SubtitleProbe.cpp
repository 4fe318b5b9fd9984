/*
 * Opens a subtitle file through FFmpeg with only the file protocol allowed and no input format
 * given, so the demuxer is picked by probing the content, then reads every packet of the best
 * subtitle stream into cues. The two deleter structs tie the format context and the packet to
 * unique_ptr lifetimes, so each early return still closes or frees them. TextOf turns a packet's
 * payload into text, and ProbeSubtitles converts each packet's pts and duration from the stream's
 * time base to milliseconds.
 */
#include "tests/support/SubtitleProbe.h"

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace test {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

std::unique_ptr<AVFormatContext, FormatCloser> Open(const std::string& path) {
    AVDictionary* options = nullptr;
    // Only the "file" protocol may be used, so probing cannot reach out through another protocol.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    // With the "file:" prefix, a path that contains a colon is still read as a local file.
    const std::string url = "file:" + path;
    const int result = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) return nullptr;
    return std::unique_ptr<AVFormatContext, FormatCloser>(context);
}

std::string TextOf(const AVPacket& packet) {
    std::string text(reinterpret_cast<const char*>(packet.data), static_cast<size_t>(packet.size));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0')) text.pop_back();
    return text;
}

}  // namespace

ProbedSubtitles ProbeSubtitles(const std::string& path) {
    ProbedSubtitles probed;
    auto format = Open(path);
    // A failure to open the file or to read its stream info leaves opened false and format empty,
    // as does a file with no subtitle stream.
    if (!format || avformat_find_stream_info(format.get(), nullptr) < 0) return probed;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (stream < 0) return probed;
    probed.opened = true;
    probed.format = format->iformat->name;
    const AVRational timeBase = format->streams[stream]->time_base;
    const AVRational ms = {1, 1000};
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    while (packet && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            SubtitleCue cue;
            cue.startMs = av_rescale_q(packet->pts, timeBase, ms);
            // av_rescale_q rounds to the nearest value; with a 1/90000 time base, pts 90000 and
            // duration 45000 give 1000 and 1500 ms.
            cue.endMs = av_rescale_q(packet->pts + packet->duration, timeBase, ms);
            cue.text = TextOf(*packet);
            probed.cues.push_back(std::move(cue));
        }
        // Every packet is unreferenced before the next read, including packets of other streams,
        // so the single packet can be reused.
        av_packet_unref(packet.get());
    }
    return probed;
}

}  // namespace test
