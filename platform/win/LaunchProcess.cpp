/*
 * Starts child programs with posix_spawnp, using the caller's argument vector and the parent's
 * environment, with the child's standard output opened on /dev/null. Both entry points share
 * Spawn; LaunchProcess leaves a detached thread to reap the child, while RunProcess waits for it.
 */
#include "platform/win/LaunchProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

// RAII for the spawn file actions.
class FileActions {
public:
    FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    // Null when init failed; posix_spawnp then runs without file actions and the child keeps the
    // parent's standard output.
    posix_spawn_file_actions_t* get() { return ok_ ? &actions_ : nullptr; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

pid_t Spawn(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    // The pointers point into argv's strings, which stay alive for the whole call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawnp needs the argument array to end with a null pointer.
    args.push_back(nullptr);
    FileActions actions;
    if (actions.get()) posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    // Retried when a signal interrupts the wait; any other error gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child killed by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool LaunchProcess(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv);
    if (pid < 0) return false;
    // The detached thread reaps the child, so it does not stay a zombie.
    std::thread([pid] { Wait(pid); }).detach();
    return true;
}

int RunProcess(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv);
    return pid < 0 ? -1 : Wait(pid);
}
