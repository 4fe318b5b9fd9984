// The stand-in service as the client meets it: the client's configuration
// pointed at it, one authority file that trusts all of it, and its speech
// server reporting an utterance over the frame protocol.

#include "tools/stand-in-service/StandInService.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/support/TempDir.h"
#include "tools/stand-in-service/StandInJson.h"

namespace {

using boost::asio::ip::tcp;

// Log sink that discards every message, so the service's output stays out of the test run.
void Quiet(const std::string&) {}

// Builds one request frame: a 17-byte big-endian header (a fixed 4-byte value, the type byte, the
// 8-byte session and the 4-byte payload length), followed by the payload.
std::string Frame(uint64_t session, uint8_t type, const std::string& payload) {
    std::string out;
    auto put = [&out](uint64_t value, int bytes) {
        // Emits the low `bytes` bytes of value, most significant first; for example, a payload
        // length of 320 with bytes = 4 gives 00 00 01 40.
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0x0FFFFFFF, 4);
    put(type, 1);
    put(session, 8);
    put(payload.size(), 4);
    return out + payload;
}

// The JSON payload of the next frame from the server.
std::string ReadReply(tcp::socket& socket) {
    unsigned char header[17];
    boost::asio::read(socket, boost::asio::buffer(header));
    uint32_t length = 0;
    // The payload length sits in the last four header bytes, after 4 + 1 + 8, and is folded in
    // big-endian order to match Frame.
    for (int i = 13; i < 17; ++i) length = (length << 8) | header[i];
    std::string payload(length, '\0');
    // Blocks until exactly length bytes are in; a zero length yields an empty string.
    boost::asio::read(socket, boost::asio::buffer(payload));
    return payload;
}

TEST(StandInService, PointsTheClientsConfigurationAtItselfAndKeepsTheOtherSettings) {
    test::TempDir dir;
    const std::string config = dir.File("config");
    test::WriteWholeFile(config, "{\n  // the user's choice\n  \"font_size\": 5,\n  \"api_host\": \"https://elsewhere\"\n}\n");
    standin::StandInService service(Quiet);
    // The file is rewritten in place: the other settings and the user's comment must survive while
    // the host keys take the service's addresses.
    service.PointConfigAt(config);

    const Json::Value written = standin::ParseObject(test::ReadWholeFile(config));
    EXPECT_EQ(written["font_size"].asInt(), 5);
    EXPECT_EQ(written["api_host"].asString(), service.ApiHost());
    EXPECT_EQ(written["hosts"].asString(), service.SpeechHost());
    EXPECT_EQ(written["current_host_index"].asInt(), 0);
    EXPECT_EQ(written["rt_host"].asString(), service.RtHost());
    EXPECT_EQ(written["nrt_host"].asString(), service.NrtHost());
    // rfind at position 0 is a prefix test: the host must begin with this scheme and the loopback
    // address.
    EXPECT_EQ(service.ApiHost().rfind("https://127.0.0.1:", 0), 0u);
    EXPECT_EQ(service.RtHost().rfind("wss://127.0.0.1:", 0), 0u);
    EXPECT_NE(test::ReadWholeFile(config).find("the user's choice"), std::string::npos);

    // A missing file is made; one that is not a JSON object is left alone.
    service.PointConfigAt(dir.File("fresh"));
    EXPECT_EQ(standin::ParseObject(test::ReadWholeFile(dir.File("fresh")))["hosts"].asString(), service.SpeechHost());
    test::WriteWholeFile(dir.File("broken"), "[1, 2");
    // Input that is not a JSON object must throw before anything is written, so the file's bytes
    // stay as they were.
    EXPECT_THROW(service.PointConfigAt(dir.File("broken")), std::runtime_error);
    EXPECT_EQ(test::ReadWholeFile(dir.File("broken")), "[1, 2");
}

TEST(StandInService, WritesOneAuthorityFileForTheWebApiAndTheTranscriptionService) {
    test::TempDir dir;
    standin::StandInService service(Quiet);
    service.WriteCaFile(dir.File("ca.pem"));
    const std::string pem = test::ReadWholeFile(dir.File("ca.pem"));
    size_t certificates = 0;
    // Counts PEM blocks by searching again one past each hit, so one file carrying both
    // certificates gives 2.
    for (size_t at = pem.find("BEGIN CERTIFICATE"); at != std::string::npos; at = pem.find("BEGIN CERTIFICATE", at + 1)) {
        ++certificates;
    }
    EXPECT_EQ(certificates, 2u);
}

TEST(StandInService, SpeechServerReportsEachUtteranceItReceivedWithItsNumberAndLength) {
    standin::StandInService service(Quiet);
    const std::string host = service.SpeechHost();
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                 static_cast<unsigned short>(std::stoi(host.substr(host.find(':') + 1)))));

    for (int utterance = 1; utterance <= 2; ++utterance) {
        // Each utterance gets its own session id, and the server numbers them 1 and 2 on the one
        // connection.
        const uint64_t session = 1700000000000ULL + utterance;
        boost::asio::write(socket, boost::asio::buffer(Frame(session, 0, "{\"type\":\"SpeechTranslation\"}\n")));
        EXPECT_EQ(standin::ParseObject(ReadReply(socket))["code"].asInt(), 1000);
        std::string audio;
        // Utterance n sends 240·n frames of 320 bytes each, 76,800 bytes for the first, which the
        // expected text reports as 2.4 s; the empty frame that follows ends the utterance.
        for (int frame = 0; frame < 240 * utterance; ++frame) audio += Frame(session, 1, std::string(320, '\x01'));
        audio += Frame(session, 1, "");
        boost::asio::write(socket, boost::asio::buffer(audio));

        const Json::Value result = standin::ParseObject(ReadReply(socket));
        EXPECT_EQ(result["code"].asInt(), 1002);
        const std::string expected = "utterance " + std::to_string(utterance) + ": " +
                                     (utterance == 1 ? "2.4" : "4.8") + " s of audio";
        EXPECT_EQ(result["speech"]["rText"].asString(), expected);
        EXPECT_EQ(result["speech"]["tText"].asString(), "[translation] " + expected);
        // After the 1002 result the server sends one more reply, with code 1001, before the next
        // utterance starts.
        EXPECT_EQ(standin::ParseObject(ReadReply(socket))["code"].asInt(), 1001);
    }
}

}  // namespace
