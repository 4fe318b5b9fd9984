// The stand-in service: runs the web API, the speech server and the
// transcription service on 127.0.0.1 until it is told to stop (SIGINT or
// SIGTERM), so the client can be tried without the maker's service.
//
//   stand-in-service --ca-file <path> [--client-config <path>] [--ready-file <path>]
//                    [--demo-email <e-mail>] [--demo-password <password>]

#include <signal.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/stand-in-service/StandInAccounts.h"
#include "tools/stand-in-service/StandInService.h"

namespace {

struct Options {
    std::string caFile;
    std::string clientConfig;
    std::string readyFile;
    standin::DemoAccount demo;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--ca-file") {
            options.caFile = value;
        } else if (name == "--client-config") {
            options.clientConfig = value;
        } else if (name == "--ready-file") {
            options.readyFile = value;
        } else if (name == "--demo-email") {
            options.demo.email = value;
        } else if (name == "--demo-password") {
            options.demo.password = value;
        } else {
            return false;
        }
    }
    return !options.caFile.empty();
}

void Say(const std::string& line) { std::cout << "stand-in: " << line << std::endl; }

// Blocked in every thread (the service's threads inherit the mask), so the
// main thread alone takes them with sigwait.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

int Run(const Options& options) {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    standin::StandInService service(Say, options.demo);
    service.WriteCaFile(options.caFile);
    if (!options.clientConfig.empty()) service.PointConfigAt(options.clientConfig);
    Say("web API " + service.ApiHost() + ", speech server " + service.SpeechHost() + ", transcription " +
        service.RtHost() + " and " + service.NrtHost());
    Say("authority for SSL_CERT_FILE: " + options.caFile);
    Say("demo account: " + options.demo.email + " / " + options.demo.password);
    if (!options.readyFile.empty()) std::ofstream(options.readyFile) << service.ApiHost() << "\n";
    int received = 0;
    sigwait(&signals, &received);
    Say("stopping");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << "usage: " << argv[0]
                  << " --ca-file <path> [--client-config <path>] [--ready-file <path>]"
                     " [--demo-email <e-mail>] [--demo-password <password>]\n";
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::cerr << "stand-in: " << error.what() << "\n";
        return 1;
    }
}
