#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace standin {

// "2.4 s of audio": the length of 16 kHz mono 16-bit PCM of that many
// bytes, to a tenth of a second.
std::string DescribeAudio(size_t pcmBytes);

// What the stand-in reports for one utterance instead of recognising it:
// "utterance 3: 2.4 s of audio".
std::string UtteranceText(int number, size_t pcmBytes);
// The text marked as its translation: "[translation] " and the text.
std::string MarkedTranslation(const std::string& text);

// The speech server's replies at the end of an utterance: one final
// recognition result (code 1002) with the report as recognised text and
// its marked translation.
std::vector<std::string> UtteranceReplies(int number, size_t pcmBytes);

}  // namespace standin
