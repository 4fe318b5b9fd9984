/*
 * Runs a private PulseAudio daemon for tests and runs client programs against it. Start requires
 * pulseaudio on PATH, points the runtime, state and home variables at its own folder, then spawns
 * the daemon with a unix socket, a null sink and a null source, and polls "pactl info" until it
 * answers. Run and LastOutput share the file client.log, so LastOutput shows the most recent Run.
 * Kill stops and reaps the daemon and is also called by the destructor.
 */
#include "tests/fakes/PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

// Passed to posix_spawnp, so each child inherits the current environment, including the variables
// Start sets.
extern char** environ;

namespace test {

namespace {

// The pointers point into argv's strings and are valid only while argv lives; exec needs the
// closing nullptr.
std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

// With an output file, stdout is truncated into it and stderr duplicated onto it; an empty name
// keeps the parent's streams. Gives -1 when spawning fails.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    std::vector<char*> args = ArgumentVector(argv);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Gives -1 when waitpid fails or the child ended by a signal rather than an exit.
int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to "/usr/bin:/bin"; empty entries are skipped rather than taken as
    // the current folder.
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutFile) {
    pid_t pid = Spawn(argv, stdoutFile);
    return pid < 0 ? -1 : Wait(pid);
}

PulseServer::PulseServer() : socket_(runtime_.File("native")) {}

PulseServer::~PulseServer() { Kill(); }

bool PulseServer::Start() {
    if (!ProgramOnPath("pulseaudio")) {
        error_ = "pulseaudio is not installed";
        return false;
    }
    // Everything the server and its clients keep goes to our own folder, so a
    // sound server of the machine (or none, in CI) makes no difference.
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "HOME"}) {
        // Set before the spawn, so the daemon and every later pactl inherit them.
        environment_.push_back(std::make_unique<ScopedEnv>(name, runtime_.path()));
    }
    environment_.push_back(std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + socket_));
    const std::string log = runtime_.File("pulseaudio.log");
    // --daemonize=no keeps pulseaudio as our own child, so pid_ is the server itself and Kill can
    // reap it.
    pid_ = Spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                  "--log-target=stderr", "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                  "-L", std::string("module-null-sink sink_name=") + kSink, "-L",
                  std::string("module-null-source source_name=") + kSource},
                 log);
    if (pid_ < 0) {
        error_ = "pulseaudio could not be started";
        return false;
    }
    // Polled every 50 ms, so about 200 tries before giving up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Run({"pactl", "info"}) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "pulseaudio did not answer; its log:\n" + ReadWholeFile(log);
    // Kill keeps a daemon that never answered from running on.
    Kill();
    return false;
}

int PulseServer::Run(const std::vector<std::string>& argv) const {
    return RunProgram(argv, runtime_.File("client.log"));
}

std::string PulseServer::LastOutput() const { return ReadWholeFile(runtime_.File("client.log")); }

void PulseServer::Kill() {
    // A second call, as from the destructor after a failed Start, does nothing because pid_ is
    // reset to -1.
    if (pid_ < 0) {
        return;
    }
    kill(pid_, SIGTERM);
    Wait(pid_);
    pid_ = -1;
}

}  // namespace test
