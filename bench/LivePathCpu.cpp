// The live path as the client runs it, for bench/live-path-cpu.sh: the
// PulseAudio loopback capture of the default sink, and in "live" mode the
// live-translation link with its detector, its utterance tasks and its TCP
// connection to a fake speech server that runs in a child process, so that
// this process's CPU time is the client's own.
//
//   live_path_cpu capture|live <ready-file>
//
// Writes the ready file once audio flows into the link, runs until SIGTERM or
// SIGINT, then prints how late the frames reached the server (live mode).

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/LinkOpenedSink.h"
#include "speech/AudioListener.h"
#include "speech/VoiceTranslateSink.h"
#include "tests/fakes/FakeSpeechServer.h"

namespace {

constexpr char kPrefix[] = "00112233445566778899AABBCCDDEEFF.";
constexpr char kKey[] = "benchsubkeya";
// The start of an utterance goes out in a burst (pre-roll, then the wait for
// the session's confirmation); only the frames after it stream live.
constexpr size_t kSkippedFrames = 60;
constexpr size_t kShortestUtterance = 200;

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Arrival time of every audio frame, per session, taken at each change the
// server reports.
class ArrivalLog {
public:
    void Update(const fakes::FakeSpeechServer& server) {
        const double now = NowMs();
        for (const auto& session : server.Sessions()) {
            std::vector<double>& times = arrivals_[session.id];
            while (times.size() < static_cast<size_t>(session.audioFrames)) times.push_back(now);
        }
    }

    // Each frame's delay beyond the least delay of its utterance: 10 ms of
    // sound apart on the wire is the ideal, anything more was held back.
    void Report() const {
        std::vector<double> delays;
        int utterances = 0;
        size_t worstFrame = 0;
        size_t worstOf = 0;
        double worst = -1.0;
        for (const auto& [id, times] : arrivals_) {
            if (times.size() < kShortestUtterance) continue;
            ++utterances;
            double least = 1e300;
            for (size_t i = kSkippedFrames; i < times.size(); ++i) least = std::min(least, times[i] - 10.0 * i);
            for (size_t i = kSkippedFrames; i < times.size(); ++i) {
                delays.push_back(times[i] - 10.0 * i - least);
                if (delays.back() > worst) {
                    worst = delays.back();
                    worstFrame = i;
                    worstOf = times.size();
                }
            }
        }
        if (delays.empty()) {
            std::printf("no utterance of %zu frames reached the server\n", kShortestUtterance);
            return;
        }
        std::sort(delays.begin(), delays.end());
        auto at = [&](double q) { return delays[static_cast<size_t>(q * (delays.size() - 1))]; };
        std::printf("frame delay beyond the least: median %.1f ms, p99 %.1f ms, max %.1f ms at frame %zu of %zu "
                    "(%zu frames, %d utterances)\n",
                    at(0.5), at(0.99), delays.back(), worstFrame, worstOf, delays.size(), utterances);
    }

private:
    std::map<int64_t, std::vector<double>> arrivals_;
};

// The child: serves until the parent closes its end of the pipe, then reports.
int ServeSpeech(int portPipe, int stopPipe) {
    fakes::FakeSpeechServer::Script script;
    script.keepAudio = false;
    fakes::FakeSpeechServer server(script, kPrefix, kKey);
    const uint16_t port = server.port();
    if (write(portPipe, &port, sizeof port) != sizeof port) return 1;
    close(portPipe);
    ArrivalLog log;
    pollfd stop{stopPipe, POLLIN, 0};
    while (poll(&stop, 1, 0) == 0) {
        server.WaitUntil(
            [&](const fakes::FakeSpeechServer& s) {
                log.Update(s);
                return false;
            },
            100);
    }
    log.Report();
    for (const std::string& problem : server.Problems()) std::printf("protocol problem: %s\n", problem.c_str());
    std::fflush(stdout);
    return 0;
}

bool WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 1000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "capture" && std::string(argv[1]) != "live")) {
        std::fprintf(stderr, "usage: live_path_cpu capture|live <ready-file>\n");
        return 2;
    }
    const bool live = std::string(argv[1]) == "live";
    // Every thread inherits the mask; the main thread takes the stop with
    // sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    int portPipe[2] = {-1, -1};
    int stopPipe[2] = {-1, -1};
    pid_t server = -1;
    uint16_t port = 0;
    if (live) {
        if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) return 1;
        server = fork();
        if (server == 0) {
            close(portPipe[0]);
            close(stopPipe[1]);
            _exit(ServeSpeech(portPipe[1], stopPipe[0]));
        }
        close(portPipe[1]);
        close(stopPipe[0]);
        if (server < 0 || read(portPipe[0], &port, sizeof port) != sizeof port) return 1;
    }

    VoiceLinkSettings settings;
    settings.host = "127.0.0.1:" + std::to_string(port);
    settings.subscriptionPrefix = kPrefix;
    settings.subscriptionKey = kKey;
    LinkOpenedSink transSink;
    IAudioSink nullSink;
    std::unique_ptr<VoiceTranslateSink> link;
    IAudioSink* sink = &nullSink;
    if (live) {
        link = std::make_unique<VoiceTranslateSink>(&transSink, [&] { return settings; });
        if (link->Start() != 0 || !WaitFor(transSink.opened)) {
            std::fprintf(stderr, "the link did not open\n");
            return 1;
        }
        sink = link.get();
    }
    IAudioListenerSink failures;
    AudioListener listener(&failures);
    if (!listener.Init(0) || !listener.Start(sink)) {
        std::fprintf(stderr, "the capture did not start\n");
        return 1;
    }
    std::ofstream(argv[2]) << getpid() << "\n";

    int signal = 0;
    sigwait(&stopSignals, &signal);
    listener.Stop();
    listener.UnInit();
    if (link) link->Stop(true);
    if (live) {
        close(stopPipe[1]);
        int status = 0;
        waitpid(server, &status, 0);
    }
    return 0;
}
