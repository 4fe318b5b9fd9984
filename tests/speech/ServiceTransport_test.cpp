#include "speech/ServiceTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <chrono>
#include <string>
#include <thread>

#include "platform/base/Event.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/speech/Eventually.h"
#include "tests/fakes/TestCertificates.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"

namespace {

using fakes::FakeTranscriptionService;
using Clock = std::chrono::steady_clock;
using speechtest::Eventually;

const char kRequest[] = "{\"SessionID\":\"1session_pc\",\"Action\":0}";

// What the handlers of one transport saw; the transport opens with a request.
struct Reports {
    std::atomic<int> opened{0};
    std::atomic<int> failed{0};
    std::atomic<int> closed{0};
    std::atomic<int> messages{0};
};

class ServiceTransportTest : public ::testing::Test {
protected:


    std::unique_ptr<ServiceTransport> MakeTransport() {
        ServiceTransport::Handlers handlers;
        handlers.onOpen = [this] {
            ++reports_.opened;
            transport_->Send(kRequest);
        };
        handlers.onMessage = [this](const std::string&) { ++reports_.messages; };
        handlers.onFail = [this] { ++reports_.failed; };
        handlers.onClose = [this] { ++reports_.closed; };
        return std::make_unique<ServiceTransport>(__FILE__, handlers);
    }

    void Trust(const FakeTranscriptionService& service) { service.WriteCaFile(dir_.File("ca.pem")); }

    test::TempDir dir_;
    test::ScopedEnv caFile_{"SSL_CERT_FILE", dir_.File("ca.pem")};
    Reports reports_;
    std::unique_ptr<ServiceTransport> transport_;
};

TEST_F(ServiceTransportTest, RequestGoesOutAsOneBinaryMessageAndCloseIs1000) {
    FakeTranscriptionService service({});
    Trust(service);
    transport_ = MakeTransport();
    ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
    ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Requests().size() == 1; }));
    const auto requests = service.Requests();
    EXPECT_EQ(requests[0].path, "/rt");
    EXPECT_EQ(requests[0].text, kRequest);
    EXPECT_EQ(requests[0].opcode, 2);

    EXPECT_TRUE(transport_->Close());
    EXPECT_TRUE(transport_->WaitForEnd(test::kPatienceMs));
    EXPECT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return !s.ClientCloseCodes().empty(); }));
    EXPECT_EQ(service.ClientCloseCodes(), std::vector<int>{1000});
    EXPECT_EQ(reports_.opened, 1);
    EXPECT_EQ(reports_.failed, 0);
    EXPECT_EQ(reports_.closed, 0);
    EXPECT_FALSE(transport_->Running());
    EXPECT_FALSE(transport_->Send(kRequest));
}

// A stop right after a close: the close frame still reaches the service,
// which would otherwise see the connection vanish (1006).
TEST_F(ServiceTransportTest, AStopRightAfterACloseLetsTheCloseFrameOut) {
    FakeTranscriptionService service({});
    Trust(service);
    constexpr int kRounds = 8;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        transport_ = MakeTransport();
        ASSERT_TRUE(transport_->Connect(service.Url("/nrt")));
        ASSERT_TRUE(service.WaitUntil(
            [round](const FakeTranscriptionService& s) { return s.Requests().size() == static_cast<size_t>(round); }));
        EXPECT_TRUE(transport_->Close());
        transport_->Abandon();
        EXPECT_FALSE(transport_->Running());
        ASSERT_TRUE(service.WaitUntil(
            [round](const FakeTranscriptionService& s) { return s.ClientCloseCodes().size() == static_cast<size_t>(round); }));
    }
    EXPECT_EQ(service.ClientCloseCodes(), std::vector<int>(kRounds, 1000));
}

// A stop while the service floods lines: the I/O thread is reading frames of
// the very connection the close changes, and the close must still go out as
// 1000 and end the session. Several rounds, since the close lands at a
// different point of the reading each time. The service stays a few lines
// ahead of what the client took, so that the lines still on their way when
// the client closes are read within the close handshake's time on any
// machine.
TEST_F(ServiceTransportTest, ACloseWhileLinesArriveEndsTheSessionNormally) {
    FakeTranscriptionService::Rule flood;
    flood.streamedCount = 1000000;
    flood.streamed = [](int n) { return "{\"Body\":{\"DataCtx\":\"" + std::to_string(n) + "\"},\"IsLast\":1}"; };
    flood.streamLimit = [this] { return reports_.messages + 64; };
    FakeTranscriptionService::Script script;
    script.rules = {flood};
    script.keepRequests = false;
    FakeTranscriptionService service(script);
    Trust(service);
    constexpr int kRounds = 10;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        reports_.messages = 0;
        transport_ = MakeTransport();
        ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
        ASSERT_TRUE(Eventually([this] { return reports_.messages >= 200; }));
        EXPECT_TRUE(transport_->Close());
        EXPECT_TRUE(transport_->WaitForEnd(test::kPatienceMs));
        ASSERT_TRUE(service.WaitUntil(
            [round](const FakeTranscriptionService& s) { return s.ClientCloseCodes().size() == static_cast<size_t>(round); }));
    }
    EXPECT_EQ(service.ClientCloseCodes(), std::vector<int>(kRounds, 1000));
    EXPECT_EQ(reports_.failed, 0);
    EXPECT_EQ(reports_.closed, 0);
}

// A close asked for while a handler holds the I/O thread up cannot be sent
// before the handler returns: the caller is not kept waiting for it, and the
// close goes out once the thread is free.
TEST_F(ServiceTransportTest, ACloseWhileAHandlerHoldsTheThreadUpGoesOutOnceItReturns) {
    FakeTranscriptionService::Rule reply;
    reply.replies = {"{\"Action\":0}"};
    FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept, {reply}});
    Trust(service);
    platform::Event held(platform::Event::Reset::kManual);
    platform::Event release(platform::Event::Reset::kManual);
    std::atomic<bool> released{false};
    // Declared after what its handlers use, so that it ends before them.
    std::unique_ptr<ServiceTransport> transport;
    ServiceTransport::Handlers handlers;
    handlers.onOpen = [&transport] { transport->Send(kRequest); };
    handlers.onMessage = [&](const std::string&) {
        held.Set();
        released = release.Wait(test::kPatienceMs);
    };
    handlers.onFail = [this] { ++reports_.failed; };
    handlers.onClose = [this] { ++reports_.closed; };
    transport = std::make_unique<ServiceTransport>(__FILE__, handlers);
    ASSERT_TRUE(transport->Connect(service.Url("/rt")));
    ASSERT_TRUE(held.Wait(test::kPatienceMs));
    EXPECT_TRUE(transport->Close());
    release.Set();
    EXPECT_TRUE(transport->WaitForEnd(test::kPatienceMs));
    EXPECT_TRUE(released);
    ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return !s.ClientCloseCodes().empty(); }));
    EXPECT_EQ(service.ClientCloseCodes(), std::vector<int>{1000});
    EXPECT_EQ(reports_.failed, 0);
    EXPECT_EQ(reports_.closed, 0);
}

TEST_F(ServiceTransportTest, ServiceCloseIsReportedOnlyWhenNotNormal) {
    struct Case {
        const char* name;
        FakeTranscriptionService::Rule rule;
        int closed;
    };
    FakeTranscriptionService::Rule normal;
    normal.closeCode = 1000;
    FakeTranscriptionService::Rule error;
    error.closeCode = 1011;
    FakeTranscriptionService::Rule drop;
    drop.drop = true;
    const Case cases[] = {{"1000", normal, 0}, {"1011", error, 1}, {"dropped TCP (1006)", drop, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports_.closed = 0;
        FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept, {c.rule}});
        Trust(service);
        transport_ = MakeTransport();
        ASSERT_TRUE(transport_->Connect(service.Url("/nrt")));
        EXPECT_TRUE(Eventually([this] { return !transport_->Running(); }));
        // Nothing is left to close once the service ended the session.
        EXPECT_FALSE(transport_->Close());
        EXPECT_TRUE(transport_->WaitForEnd(test::kPatienceMs));
        EXPECT_EQ(reports_.closed, c.closed);
        EXPECT_EQ(reports_.failed, 0);
    }
}

TEST_F(ServiceTransportTest, RefusedOrUntrustedConnectionsFailOnce) {
    struct Case {
        const char* name;
        FakeTranscriptionService::Handshake handshake;
        bool trusted;
        const char* host;
    };
    const Case cases[] = {
        {"refused upgrade", FakeTranscriptionService::Handshake::kRefuse, true, "127.0.0.1"},
        {"untrusted authority", FakeTranscriptionService::Handshake::kAccept, false, "127.0.0.1"},
        // 127.1 reaches 127.0.0.1, but the certificate names neither it nor
        // anything it could be taken for.
        {"name not in certificate", FakeTranscriptionService::Handshake::kAccept, true, "127.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports_.failed = 0;
        FakeTranscriptionService service({c.handshake, {}});
        if (c.trusted) {
            Trust(service);
        } else {
            fakes::TestCertificates().WriteCaFile(dir_.File("ca.pem"));
        }
        transport_ = MakeTransport();
        const std::string url = "wss://" + std::string(c.host) + ":" + std::to_string(service.port()) + "/rt";
        ASSERT_TRUE(transport_->Connect(url));
        EXPECT_TRUE(Eventually([this] { return !transport_->Running(); }));
        transport_->WaitForEnd(test::kPatienceMs);
        EXPECT_EQ(reports_.failed, 1);
        EXPECT_EQ(reports_.opened, 0);
        EXPECT_EQ(service.Opened(), 0);
    }
}

TEST_F(ServiceTransportTest, StalledHandshakeIsAbandonedInBoundedTime) {
    FakeTranscriptionService service({FakeTranscriptionService::Handshake::kStall, {}});
    Trust(service);
    transport_ = MakeTransport();
    ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
    ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Connections() == 1; }));
    EXPECT_FALSE(transport_->Close());
    // Waiting out the handshake timeout instead would report a failure.
    EXPECT_FALSE(transport_->WaitForEnd(200));
    EXPECT_EQ(reports_.opened, 0);
    // The abandoned session leaves nothing that could report later.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reports_.failed, 0);
}

TEST_F(ServiceTransportTest, UnusableUrlIsRefusedAtOnce) {
    transport_ = MakeTransport();
    for (const char* url : {"", "not a url", "wss://"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(transport_->Connect(url));
        EXPECT_FALSE(transport_->Running());
    }
    EXPECT_FALSE(transport_->Send(kRequest));
    EXPECT_FALSE(transport_->Close());
    EXPECT_TRUE(transport_->WaitForEnd(0));
}

TEST_F(ServiceTransportTest, PingsOfTheServiceAreAnsweredAndTheSessionCanRunAgain) {
    FakeTranscriptionService service({});
    Trust(service);
    transport_ = MakeTransport();
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
        ASSERT_TRUE(Eventually([&] { return reports_.opened == session; }));
        // The client may hear of the open before the service has finished its
        // own side; a ping sent then would go to the previous connection.
        ASSERT_TRUE(service.WaitUntil([&](const FakeTranscriptionService& s) { return s.Opened() == session; }));
        service.SendPing();
        EXPECT_TRUE(service.WaitUntil([&](const FakeTranscriptionService& s) { return s.Pongs() == session; }));
        service.SendText("{\"IsLast\":0}");
        EXPECT_TRUE(Eventually([&] { return reports_.messages == session; }));
        transport_->Close();
        EXPECT_TRUE(transport_->WaitForEnd(test::kPatienceMs));
    }
    EXPECT_EQ(service.Requests().size(), 2u);
}

}  // namespace

namespace {

TEST_F(ServiceTransportTest, HandlerMayAbandonItsOwnSession) {
    FakeTranscriptionService service({});
    Trust(service);
    ServiceTransport::Handlers handlers;
    handlers.onOpen = [this] {
        ++reports_.opened;
        transport_->Abandon();
    };
    transport_ = std::make_unique<ServiceTransport>(__FILE__, handlers);
    for (int session = 1; session <= 2; ++session) {
        ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
        EXPECT_TRUE(Eventually([this] { return !transport_->Running(); }));
        EXPECT_EQ(reports_.opened, session);
    }
}

// A refused connection fails at once, so its handler may abandon the session
// while Connect is still storing the session's thread.
TEST_F(ServiceTransportTest, HandlerMayAbandonASessionThatFailsAtOnce) {
    std::string url;
    {
        FakeTranscriptionService gone({});
        url = gone.Url("/rt");
    }
    ServiceTransport::Handlers handlers;
    handlers.onFail = [this] {
        ++reports_.failed;
        transport_->Abandon();
    };
    transport_ = std::make_unique<ServiceTransport>(__FILE__, handlers);
    for (int session = 1; session <= 20; ++session) {
        ASSERT_TRUE(transport_->Connect(url));
        EXPECT_TRUE(Eventually([this] { return !transport_->Running(); }));
        EXPECT_EQ(reports_.failed, session);
    }
}

}  // namespace

namespace {

// A ping of ours that gets no pong reports a dead connection once the pong
// timeout has passed; an answered one reports nothing.
TEST_F(ServiceTransportTest, PingWithoutPongIsReportedAfterThePongTimeout) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept, {}, answered});
        Trust(service);
        std::atomic<int> opened{0};
        std::atomic<int> pongTimeouts{0};
        ServiceTransport::Handlers handlers;
        handlers.onOpen = [&] { ++opened; };
        handlers.onPongTimeout = [&] { ++pongTimeouts; };
        // The answered pong must beat its timeout even on a busy machine, so
        // that case gets a long one; the unanswered case keeps the test short.
        ServiceTransport::Options options;
        options.pongTimeoutMs = answered ? 2000 : 100;
        ServiceTransport transport(__FILE__, handlers, options);
        ASSERT_TRUE(transport.Connect(service.Url("/nrt")));
        ASSERT_TRUE(Eventually([&] { return opened == 1; }));
        ASSERT_TRUE(transport.Ping());
        ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Pings() == 1; }));
        if (answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options.pongTimeoutMs + 500));
            EXPECT_EQ(0, pongTimeouts);
        } else {
            EXPECT_TRUE(Eventually([&] { return pongTimeouts == 1; }));
        }
        transport.Abandon();
    }
}

// A service that stops reading gets no more than the backlog's bound queued
// for it: the send that would pass it fails, the connection is dropped and
// reported lost as a network failure is, and the socket buffers plus the
// bound are all the memory it took.
TEST_F(ServiceTransportTest, AServiceThatStopsReadingEndsTheSessionAtTheBacklogsBound) {
    FakeTranscriptionService::Script script;
    script.readRequests = 1;
    script.keepRequests = false;
    FakeTranscriptionService service(script);
    Trust(service);
    transport_ = MakeTransport();
    ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
    ASSERT_TRUE(Eventually([&] { return reports_.opened == 1; }));

    const std::string block(5600, 'a');  // one real-time block in its request
    const size_t most = size_t{200} << 20;
    size_t sent = 0;
    while (sent < most && transport_->Send(block)) sent += block.size();
    EXPECT_LT(sent, most) << "the queue grew without bound";
    EXPECT_TRUE(Eventually([&] { return reports_.closed == 1; }, 10000));
    EXPECT_EQ(reports_.failed, 0);
    EXPECT_FALSE(transport_->Send(block));
    EXPECT_TRUE(transport_->WaitForEnd(5000));
}

// Pongs and pings wait for a service that stops reading just as requests do:
// whoever queues them, they count against the bound, and the session ends
// there as a lost connection instead of growing without end. Our pings are
// empty: the library's own count of waiting bytes never sees them.
TEST_F(ServiceTransportTest, PingsAndPongsForAServiceThatStopsReadingEndTheSessionAtTheBound) {
    struct Case {
        const char* name;
        int floodPings;  // the service's, a millisecond
        bool ourPings;
    };
    const Case cases[] = {
        {"the service floods pings", 25, false},
        {"we ping", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports_.opened = 0;
        reports_.closed = 0;
        reports_.failed = 0;
        FakeTranscriptionService::Script script;
        script.readRequests = 1;
        script.floodPings = c.floodPings;
        script.smallSocketBuffers = true;
        FakeTranscriptionService service(script);
        Trust(service);
        transport_ = MakeTransport();
        ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
        ASSERT_TRUE(Eventually([&] { return reports_.opened == 1; }));
        ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Received() == 1; }));

        // Far more than the socket buffers and the bound take.
        const long most = 2000000;
        long pings = 0;
        while (c.ourPings && pings < most && transport_->Ping()) ++pings;
        EXPECT_LT(pings, most) << "our pings queued without bound";
        EXPECT_TRUE(Eventually([&] { return reports_.closed == 1; })) << service.PingsSent() << " pings sent to us";
        EXPECT_EQ(reports_.failed, 0);
        EXPECT_FALSE(transport_->Ping());
        EXPECT_TRUE(transport_->WaitForEnd(5000));
        transport_.reset();
    }
}

// Room is what a patient sender waits for: it comes back once the service
// reads again, the waiting sender woken as frames are written, and nothing
// is dropped meanwhile.
TEST_F(ServiceTransportTest, RoomReturnsWhenTheServiceReadsAgain) {
    FakeTranscriptionService::Script script;
    script.readRequests = 1;
    script.resumeAfterMs = 1500;
    script.keepRequests = false;
    FakeTranscriptionService service(script);
    Trust(service);
    ServiceTransport::Handlers handlers;
    handlers.onOpen = [this] { ++reports_.opened; };
    handlers.onClose = [this] { ++reports_.closed; };
    ServiceTransport::Options options;
    options.maxBacklogBytes = 64 * 1024;
    ServiceTransport transport(__FILE__, handlers, options);
    ASSERT_TRUE(transport.Connect(service.Url("/rt")));
    ASSERT_TRUE(Eventually([&] { return reports_.opened == 1; }));
    ASSERT_TRUE(transport.Send(kRequest));

    const std::string block(5600, 'a');
    bool waited = false;
    const auto end = Clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < 4000 && Clock::now() < end; ++i) {
        if (!transport.WaitForRoom(block.size(), 0)) {
            waited = true;
            ASSERT_TRUE(transport.WaitForRoom(block.size(), test::kPatienceMs)) << i;
        }
        ASSERT_TRUE(transport.Send(block)) << i;
    }
    EXPECT_TRUE(waited) << "22 MB went out without the service pausing them";
    ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Received() >= 4001; }, 30000));
    EXPECT_EQ(reports_.closed, 0);
    transport.Abandon();
}

}  // namespace

namespace {

// Whatever a handler throws, the loop must not end in silence: the owner
// hears of it as a failure and the session is over.
TEST_F(ServiceTransportTest, AHandlerThatThrowsFailsTheSession) {
    FakeTranscriptionService::Rule reply;
    reply.replies = {"{\"Action\":0}"};
    FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept, {reply}});
    Trust(service);
    ServiceTransport::Handlers handlers;
    handlers.onOpen = [this] { transport_->Send(kRequest); };
    handlers.onMessage = [](const std::string&) { throw std::runtime_error("Exceeded stackLimit in readValue()."); };
    handlers.onFail = [this] { ++reports_.failed; };
    handlers.onClose = [this] { ++reports_.closed; };
    transport_ = std::make_unique<ServiceTransport>(__FILE__, handlers);
    ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
    EXPECT_TRUE(Eventually([this] { return reports_.failed == 1; }));
    EXPECT_TRUE(Eventually([this] { return !transport_->Running(); }));
    EXPECT_EQ(reports_.closed, 0);
}

}  // namespace

namespace {

// Sends and pings from a thread of the caller's while the service resets the
// link, at a different moment of each session: the I/O thread tears the
// connection down while they still reach for it. A session ends as soon as it sees
// the reset, not when the TLS shutdown's 5 s timer gives up on the dead
// socket.
TEST_F(ServiceTransportTest, SendsFromAnotherThreadWhileTheServiceResetsTheLink) {
    FakeTranscriptionService::Script script;
    script.keepRequests = false;
    FakeTranscriptionService service(script);
    Trust(service);
    const std::string message(64, 'm');
    constexpr int kSessions = 30;
    for (int session = 1; session <= kSessions; ++session) {
        SCOPED_TRACE(session);
        transport_ = MakeTransport();
        ASSERT_TRUE(transport_->Connect(service.Url("/rt")));
        ASSERT_TRUE(Eventually([&] { return reports_.opened == session; }));
        ASSERT_TRUE(service.WaitUntil([&](const FakeTranscriptionService& s) { return s.Opened() == session; }));
        const auto opened = Clock::now();
        const auto resetAt = opened + std::chrono::milliseconds(20 + session * 37 % 181);
        bool reset = false;
        int sends = 0;
        const auto deadline = opened + test::kPatience;
        while (reports_.closed < session && Clock::now() < deadline) {
            if (!reset && Clock::now() >= resetAt) {
                service.Reset();
                reset = true;
            }
            transport_->Send(message);
            if (++sends % 8 == 0) transport_->Ping();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(service.WaitUntil([&](const FakeTranscriptionService& s) { return s.Resets() == session; }));
        const auto sawIt = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - resetAt);
        EXPECT_EQ(reports_.closed, session);
        EXPECT_LT(sawIt.count(), 2500) << "the session waited for the TLS shutdown";
        EXPECT_TRUE(transport_->WaitForEnd(test::kPatienceMs));
    }
    EXPECT_EQ(reports_.failed, 0);
}

}  // namespace
