#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace test {

// One subtitle as FFmpeg's demuxer hands it to a player.
struct SubtitleCue {
    int64_t startMs = 0;
    int64_t endMs = 0;
    std::string text;  // the packet's text without its trailing line breaks

    bool operator==(const SubtitleCue& other) const {
        return startMs == other.startMs && endMs == other.endMs && text == other.text;
    }
};

// Readable cues in a failed expectation.
inline void PrintTo(const SubtitleCue& cue, std::ostream* out) {
    *out << cue.startMs << "-" << cue.endMs << " ms \"" << cue.text << "\"";
}

// What FFmpeg made of a subtitle file opened as players open it: by probing
// its content alone, with no format forced.
struct ProbedSubtitles {
    bool opened = false;   // probing recognised the file and it has a subtitle stream
    std::string format;    // the demuxer's short name ("srt")
    std::vector<SubtitleCue> cues;
};

ProbedSubtitles ProbeSubtitles(const std::string& path);

}  // namespace test
