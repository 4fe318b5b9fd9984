#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tests/fakes/FakeSpeechServer.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/fakes/TestCertificates.h"
#include "tools/stand-in-service/StandInAccounts.h"
#include "tools/stand-in-service/StandInTranscription.h"

namespace standin {

// The whole service the client talks to, on 127.0.0.1 at ports of the
// system's choosing: the web API (accounts, "no update", its own speech
// server as the engine route), the live-translation speech server and the
// transcription service. Each presents a certificate of a throw-away
// authority made at start; the client trusts them through SSL_CERT_FILE.
// Nothing is kept from one run to the next.
class StandInService {
public:
    // say gets the lines meant for the person running the service (the
    // verification codes a real service would e-mail).
    explicit StandInService(std::function<void(const std::string&)> say,
                            const DemoAccount& demo = DemoAccount());
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    std::string ApiHost() const;     // "https://127.0.0.1:<port>/svox"
    std::string SpeechHost() const;  // "127.0.0.1:<port>"
    std::string RtHost() const;      // "wss://127.0.0.1:<port>/rt"
    std::string NrtHost() const;     // "wss://127.0.0.1:<port>/nrt"

    // Writes the authorities of every certificate the service presents, as
    // one PEM file; throws on failure.
    void WriteCaFile(const std::string& path) const;
    // Points the client's configuration file at this service (api_host,
    // hosts, current_host_index, rt_host, nrt_host), keeping every other
    // member; a missing file is made. Throws when the file holds something
    // other than a JSON object or cannot be written.
    void PointConfigAt(const std::string& configPath) const;

private:
    std::function<void(const std::string&)> say_;
    fakes::TestCertificates certificates_;
    StandInAccounts accounts_;
    StandInTranscription transcription_;
    fakes::FakeWebApi api_;
    fakes::FakeSpeechServer speech_;
    fakes::FakeTranscriptionService transcriptionService_;
};

}  // namespace standin
