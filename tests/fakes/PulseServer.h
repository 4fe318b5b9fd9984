#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace test {

// A private PulseAudio server for one test: its own runtime folder, a unix
// socket that takes anonymous clients, a null sink "parlando_sink" (the
// default sink, so its monitor is what loopback captures) and a null source
// "parlando_mic" (the default source). While it lives, PULSE_SERVER points
// every client of this process and its children at it. Stopped by its pid.
class PulseServer {
public:
    static constexpr const char* kSink = "parlando_sink";
    static constexpr const char* kSource = "parlando_mic";

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // False (with the reason in error()) when the server did not come up.
    bool Start();
    const std::string& error() const { return error_; }
    const std::string& folder() const { return runtime_.path(); }

    // Runs a client program (pactl, paplay) against this server and returns
    // its exit status, -1 when it could not run.
    int Run(const std::vector<std::string>& argv) const;
    // What the last Run printed.
    std::string LastOutput() const;

    // Ends the server (also done when the object goes).
    void Kill();

private:

    TempDir runtime_;
    std::string socket_;
    std::vector<std::unique_ptr<ScopedEnv>> environment_;
    pid_t pid_ = -1;
    std::string error_;
};

// True when the program is found on PATH.
bool ProgramOnPath(const std::string& name);

// Runs a program with the given arguments (no shell) and waits for it; its
// exit status, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutFile = std::string());

}  // namespace test
