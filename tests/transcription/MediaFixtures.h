#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace test {

// Runs a program found on PATH with the given arguments (no shell) and waits
// for it; true when it exits with 0.
inline bool RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes a media file with the ffmpeg command: inputs and codec arguments are
// spliced between "ffmpeg -y -v error" and the output path.
inline bool MakeMedia(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-v", "error"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back(output);
    return RunProgram(args);
}

// A sine tone made by ffmpeg's own generator.
inline std::vector<std::string> SineInput(int frequency, int sampleRate, double seconds) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=" + std::to_string(frequency) + ":sample_rate=" + std::to_string(sampleRate) +
                ":duration=" + std::to_string(seconds)};
}

// Keeps the first share of a file's bytes, as a download or a copy that
// stopped midway leaves it.
inline void Truncate(const std::string& from, const std::string& to, double share) {
    const std::string bytes = ReadWholeFile(from);
    WriteWholeFile(to, bytes.substr(0, static_cast<size_t>(static_cast<double>(bytes.size()) * share)));
}

inline std::vector<int16_t> ReadPcm(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Sign changes between begin and end (sample indexes); a tone of f Hz has 2 f
// of them per second.
inline int CountZeroCrossings(const std::vector<int16_t>& samples, size_t begin, size_t end) {
    int crossings = 0;
    for (size_t i = begin + 1; i < end && i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            ++crossings;
        }
    }
    return crossings;
}

}  // namespace test
