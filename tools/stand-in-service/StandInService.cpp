#include "tools/stand-in-service/StandInService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <json/reader.h>
#include <json/writer.h>

#include "tools/stand-in-service/StandInJson.h"
#include "tools/stand-in-service/StandInSpeech.h"

namespace standin {
namespace {

fakes::FakeSpeechServer::Script SpeechScript() {
    fakes::FakeSpeechServer::Script script;
    script.keepAudio = false;
    // A shared_ptr, so every copy of the callback counts on one counter; the first finished
    // utterance gets 1.
    auto ended = std::make_shared<int>(0);
    // Runs under the server's lock, so the count needs no lock of its own.
    script.answerAtEnd = [ended](const fakes::FakeSpeechServer::Session& session) {
        return UtteranceReplies(++*ended, session.audioBytes);
    };
    return script;
}

fakes::FakeTranscriptionService::Script TranscriptionScript(StandInTranscription& transcription) {
    fakes::FakeTranscriptionService::Script script;
    script.keepRequests = false;
    // Captured by reference, so transcription_ must outlive transcriptionService_; member order
    // gives this, as transcription_ is built first and destroyed last.
    script.answer = [&transcription](const fakes::FakeTranscriptionService::Request& request) {
        return transcription.Answer(request);
    };
    return script;
}

std::string ReadFile(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, with exists false.
    exists = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written beside the file and renamed over it, owner-only like the client's
// own files, so a failed write never leaves half a configuration.
void ReplaceFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".stand-in.tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
    }
    // Permissions are set before the rename, so the file never appears at path with wider ones.
    // The temporary file is removed when the rename fails.
    chmod(temporary.c_str(), 0600);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        throw std::runtime_error("cannot replace " + path);
    }
}

Json::Value ReadConfig(const std::string& path) {
    bool exists = false;
    const std::string text = ReadFile(path, exists);
    Json::Value root(Json::objectValue);
    // A missing file starts as an empty object, so PointConfigAt creates it.
    if (!exists) return root;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) {
        // The error is thrown before any write, so a file that does not parse stays untouched.
        throw std::runtime_error(path + " is not a JSON object; leaving it alone");
    }
    return root;
}

}  // namespace

StandInService::StandInService(std::function<void(const std::string&)> say, const DemoAccount& demo)
    : say_(std::move(say)),
      accounts_([this](const std::string& email, const std::string& code) {
          say_("verification code for " + email + ": " + code);
      },
                demo),
      api_(certificates_),
      // The stand-in answers every session whatever its subscription key, so
      // it holds none of the keys that a real server checks them with.
      speech_(SpeechScript(), std::string(), std::string()),
      transcriptionService_(TranscriptionScript(transcription_)) {
    api_.SetRecording(false);
    api_.ServeWebApi();
    accounts_.ServeOn(api_);
    Json::Value route;
    // One route to the local speech server serves both as the default and as the only entry in the
    // list.
    route["ip"] = "127.0.0.1";
    route["port"] = speech_.port();
    Json::Value routes;
    routes["defaultRoute"] = route;
    routes["routes"].append(route);
    api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + "/user/mediate/routes",
                  fakes::FakeRoute::Success(WriteCompact(routes)));
}

std::string StandInService::ApiHost() const { return api_.ApiHost(); }

std::string StandInService::SpeechHost() const { return speech_.host(); }

std::string StandInService::RtHost() const { return transcriptionService_.Url("/rt"); }

std::string StandInService::NrtHost() const { return transcriptionService_.Url("/nrt"); }

void StandInService::WriteCaFile(const std::string& path) const {
    // The transcription service made an authority of its own: both go into
    // the one file that SSL_CERT_FILE names.
    transcriptionService_.WriteCaFile(path);
    // The file written by the transcription service is read back and replaced with certificates_'
    // authority in front, so both authorities end up in one file.
    bool exists = false;
    const std::string serviceAuthority = ReadFile(path, exists);
    if (!exists) throw std::runtime_error("cannot read back " + path);
    ReplaceFile(path, certificates_.caPem() + serviceAuthority);
}

void StandInService::PointConfigAt(const std::string& configPath) const {
    Json::Value config = ReadConfig(configPath);
    config["api_host"] = ApiHost();
    config["hosts"] = SpeechHost();
    config["current_host_index"] = 0;
    config["rt_host"] = RtHost();
    config["nrt_host"] = NrtHost();
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    // Written with two-space indentation and a final line feed.
    ReplaceFile(configPath, Json::writeString(writer, config) + "\n");
}

}  // namespace standin
