#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Turning the user's media file into what the transcription service takes:
// 16 kHz mono signed 16-bit little-endian PCM without a header ("out.pcm").
// Any audio or video container that FFmpeg reads will do; a video's best audio
// stream is the one decoded. Only local files are opened: a playlist or a
// concat list cannot make FFmpeg fetch a URL.

// The duration its container declares, in whole seconds; 0 when the file
// cannot be opened, holds no audio stream or its container reports no
// duration. Only an estimate: a file cut off at its end still declares its
// whole length.
int32_t GetMediaDuration(const std::wstring& path);

// Called once at the end of DecodeToPcm, on the decoding thread.
using DecodeCallback = std::function<void(bool success, int32_t duration)>;

// Decodes source into the PCM file output (replaced if it exists), then calls
// callback with the outcome and the length of the audio decoded, in whole
// seconds (rounded; 0 when nothing was decoded). Packets and frames
// that the decoder rejects are skipped, as a player skips them (their number
// is logged), and a file cut off at its end gives what it holds. It fails when
// the input cannot be opened or holds no audio stream, when nothing could be
// decoded and when the output cannot be written. closing is polled between
// packets and frames; once it is set the decoding stops soon and reports
// failure, since the output is incomplete.
void DecodeToPcm(const std::atomic<bool>& closing, const std::wstring& source, const std::wstring& output,
                 DecodeCallback callback);
