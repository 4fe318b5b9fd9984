#pragma once

// Runs the command-line tools the detector's tests make audio with
// (espeak-ng, sox, python3). Arguments go as a vector, never through a shell.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace vadtest {

// Exit status of the program, or -1 when it could not be started. Its output
// goes to /dev/null.
inline int RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HasTool(const std::string& name, const std::string& versionFlag = "--version") {
    return RunTool({name, versionFlag}) == 0;
}

inline std::vector<int16_t> ReadSamples(const std::string& path) {
    std::string bytes = test::ReadWholeFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

inline void WriteSamples(const std::string& path, const std::vector<int16_t>& samples) {
    std::string bytes;
    for (int16_t s : samples) {
        bytes.push_back(static_cast<char>(s & 0xff));
        bytes.push_back(static_cast<char>((s >> 8) & 0xff));
    }
    test::WriteWholeFile(path, bytes);
}

// The source tree's root, from this header's own path.
inline std::string SourceRoot() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/speech/"));
}

}  // namespace vadtest
