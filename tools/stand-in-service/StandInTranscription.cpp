#include "tools/stand-in-service/StandInTranscription.h"

#include <algorithm>

#include "tools/stand-in-service/StandInJson.h"
#include "tools/stand-in-service/StandInSpeech.h"

namespace standin {
namespace {

enum Action { kStart = 0, kAudio = 1, kEnd = 2, kChunk = 3 };
// kAudio on "/nrt": the start of a transcription.
constexpr int kTranscribe = 1;

// 10 ms of 16 kHz 16-bit mono audio: 160 samples of 2 bytes each.
constexpr size_t kBytesPer10Ms = 320;
// Three seconds: a real-time sentence is made final once it holds this many bytes.
constexpr size_t kSentenceBytes = 3 * 16000 * 2;
// Five seconds of audio for each transcript line.
constexpr size_t kTranscriptLineBytes = 5 * 16000 * 2;

// The size of what a Base64 text decodes to.
size_t DecodedSize(const std::string& base64) {
    size_t padding = 0;
    // Counts the trailing '=' signs and subtracts them from the 3 bytes that each 4 characters
    // give. Example: 8 characters ending in "==" give 6 - 2 = 4 bytes.
    for (auto it = base64.rbegin(); it != base64.rend() && *it == '='; ++it) ++padding;
    const size_t whole = base64.size() / 4 * 3;
    return whole >= padding ? whole - padding : 0;
}

// Example: 96000 bytes (3 s) give 300 units; any remainder below 320 bytes is dropped.
int Units(size_t bytes) { return static_cast<int>(bytes / kBytesPer10Ms); }

struct Reply {
    int action = 0;
    int msgType = 0;
    std::string text;
    size_t from = 0;  // audio bytes
    size_t to = 0;
    bool last = false;
};

// The SessionID is echoed from the request, Code, TaskType, DataType and Length are fixed, and
// DataSize is the text's length in bytes.
std::string Write(const Json::Value& request, const Reply& reply) {
    Json::Value out;
    out["SessionID"] = request["SessionID"].asString();
    out["Code"] = 0;
    out["MsgType"] = reply.msgType;
    out["Action"] = reply.action;
    Json::Value& body = out["Body"];
    body["TaskType"] = 0;
    body["DataType"] = 1;
    body["DataCtx"] = reply.text;
    body["DataSize"] = static_cast<int>(reply.text.size());
    body["StartTime"] = Units(reply.from);
    body["EndTime"] = Units(reply.to);
    out["IsLast"] = reply.last ? 1 : 0;
    out["Length"] = 96;
    return WriteCompact(out);
}

}  // namespace

std::vector<std::string> StandInTranscription::Answer(const fakes::FakeTranscriptionService::Request& request) {
    const Json::Value message = ParseObject(request.text);
    // A text that does not parse to an object, or has no integer Action, gets no answer at all.
    if (message.isNull() || !message["Action"].isInt()) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    if (request.path.compare(0, 4, "/nrt") == 0) return FileJob(message);
    return RealTime(message);
}

std::vector<std::string> StandInTranscription::RealTime(const Json::Value& request) {
    const std::string id = request["SessionID"].asString();
    const int action = request["Action"].asInt();
    if (action == kStart) {
        // A start resets any earlier session with the same id and gets no reply.
        realTime_[id] = RealTimeSession();
        return {};
    }
    // operator[] creates a fresh session for an id that never started, so its audio still counts.
    RealTimeSession& session = realTime_[id];
    if (action == kAudio) session.bytes += DecodedSize(request["Body"]["DataCtx"].asString());
    const size_t heard = session.bytes - session.sentenceStart;
    const bool ending = action == kEnd;
    // Apart from audio, only an end with unreported audio gets a reply; an end with nothing heard
    // still erases the session.
    if (action != kAudio && !(ending && heard > 0)) {
        if (ending) realTime_.erase(id);
        return {};
    }
    Reply reply;
    reply.action = action;
    reply.text = "sentence " + std::to_string(session.sentence) + ": " + DescribeAudio(heard);
    reply.from = session.sentenceStart;
    reply.to = session.bytes;
    // Example: once 96000 bytes have come since the sentence start, the reply is final, and the
    // next sentence starts at the current byte count.
    reply.last = ending || heard >= kSentenceBytes;
    if (reply.last) {
        ++session.sentence;
        session.sentenceStart = session.bytes;
    }
    const std::string text = Write(request, reply);
    if (ending) realTime_.erase(id);
    return {text};
}

std::vector<std::string> StandInTranscription::FileJob(const Json::Value& request) {
    const std::string job = request["DataName"].asString();
    const int action = request["Action"].asInt();
    // Checked first because kTranscribe has the same value as kAudio.
    if (action == kTranscribe) return Transcript(request);
    if (action == kStart) uploads_[job] = 0;
    if (action == kChunk) uploads_[job] += DecodedSize(request["Body"]["DataCtx"].asString());
    // Start, chunk and end each get an acknowledgement with empty text and zero times, and other
    // actions get nothing.
    if (action != kStart && action != kChunk && action != kEnd) return {};
    Reply acknowledged;
    acknowledged.action = action;
    return {Write(request, acknowledged)};
}

std::vector<std::string> StandInTranscription::Transcript(const Json::Value& request) {
    const std::string job = request["DataName"].asString();
    const auto upload = uploads_.find(job);
    const size_t total = upload == uploads_.end() ? 0 : upload->second;
    // The total is used up here, so a second transcribe of the same job finds no audio.
    if (upload != uploads_.end()) uploads_.erase(upload);
    Reply line;
    line.action = kTranscribe;
    line.msgType = 1;
    // An unknown job also reaches this branch and gets a single final line.
    if (total == 0) {
        line.text = "no audio was uploaded for this job";
        line.last = true;
        return {Write(request, line)};
    }
    std::vector<std::string> lines;
    // Example: 400000 bytes give the ranges 0–160000, 160000–320000 and 320000–400000; the last
    // one is 2.5 s and is marked last.
    for (size_t from = 0; from < total; from += kTranscriptLineBytes) {
        line.from = from;
        line.to = std::min(total, from + kTranscriptLineBytes);
        line.text = "part " + std::to_string(lines.size() + 1) + ": " + DescribeAudio(line.to - line.from);
        line.last = line.to == total;
        lines.push_back(Write(request, line));
    }
    return lines;
}

}  // namespace standin
