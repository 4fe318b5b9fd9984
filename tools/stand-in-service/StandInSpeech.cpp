/*
 * Reports a PCM byte count as a length and wraps it, with a marked copy as its translation, into
 * the speech server's end-of-utterance reply. DescribeAudio gives the length text, UtteranceText
 * puts the utterance number before it, and UtteranceReplies places that text and its marked copy
 * in a single compact JSON reply.
 */
#include "tools/stand-in-service/StandInSpeech.h"


#include <json/value.h>

#include "tools/stand-in-service/StandInJson.h"

namespace standin {
namespace {

// 16000 samples a second at 2 bytes each, so 32000 bytes make one second.
constexpr size_t kBytesPerSecond = 16000 * 2;

}  // namespace

std::string DescribeAudio(size_t pcmBytes) {
    // Tenths, rounded to the nearest.
    const size_t tenths = (pcmBytes * 10 + kBytesPerSecond / 2) / kBytesPerSecond;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s of audio";
}

std::string UtteranceText(int number, size_t pcmBytes) {
    return "utterance " + std::to_string(number) + ": " + DescribeAudio(pcmBytes);
}

std::string MarkedTranslation(const std::string& text) { return "[translation] " + text; }

std::vector<std::string> UtteranceReplies(int number, size_t pcmBytes) {
    const std::string text = UtteranceText(number, pcmBytes);
    Json::Value reply;
    reply["code"] = 1002;
    reply["message"] = "stand-in: no speech recognition, only a report of the audio received";
    Json::Value& speech = reply["speech"];
    speech["engine"] = "stand-in";
    speech["text"] = text;
    speech["rText"] = text;
    // Only tText carries the marker; text and rText hold the same report.
    speech["tText"] = MarkedTranslation(text);
    speech["isLast"] = true;
    return {WriteCompact(reply)};
}

}  // namespace standin
