#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/FileUtil.h"
#include "platform/base/Event.h"

// The process-wide log writer. Any thread formats a line and queues it with
// Write; one writer thread appends the queued lines to "voice_translate.log" in
// the application-data folder and rotates the file at 5 MiB.
//
// Formats are wide printf formats in which "%s" takes a wide string (as the
// program's format strings were written); narrow text is passed with "%hs".
class Logger {
public:
    enum Level { kDebug = 0, kInfo = 1, kError = 2, kFatal = 3 };

    static Logger* Instance();

    // Queues one line; false when the file is not open or the level is below
    // the threshold from "cfg.ini".
    bool Write(int level, const char* sourceFile, int line, const wchar_t* format, ...);

    // Starts the writer thread (the program does this right after Instance).
    bool Start();
    // Writes everything queued so far, the closing line, and stops the writer.
    void Stop();

    int threshold() const { return threshold_; }
    const std::string& path() const { return path_; }

    // The threshold that "cfg.ini" in the folder sets (section "Log", key
    // "level"); 0 when the file, the key or a number is missing.
    static int ReadThreshold(const std::string& folder);

    // A logger on the application-data folder.
    explicit Logger(int threshold);
    // A logger on another folder (UTF-8, with or without a final "/"), and a
    // smaller rotation size, so tests can run one beside the program's own.
    Logger(int threshold, std::string folder, unsigned sizeLimit = kDefaultSizeLimit);
    // Stops the writer and closes the file.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    static constexpr unsigned kDefaultSizeLimit = 5 * 1024 * 1024;
    // Rotation keeps this many backups, so the log never fills the disk.
    static constexpr int kMaxBackups = 5;

    void Run();
    void WriteQueued();
    void CheckSize();
    void ShiftBackup(int n);
    void Open();
    std::string BackupPath(int n) const;

    int threshold_;
    unsigned sizeLimit_;
    std::string folder_;
    std::string path_;
    std::mutex mutex_;  // guards the queue, the first-line flag and the stream
    std::deque<std::wstring> queue_;
    bool firstLine_ = true;
    UniqueFile stream_;
    std::unique_ptr<platform::Event> dataEvent_;
    std::unique_ptr<platform::Event> stopEvent_;
    std::thread thread_;
};

#define LOG_DEBUG(format, ...) Logger::Instance()->Write(Logger::kDebug, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define LOG_INFO(format, ...) Logger::Instance()->Write(Logger::kInfo, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define LOG_ERROR(format, ...) Logger::Instance()->Write(Logger::kError, __FILE__, __LINE__, format, ##__VA_ARGS__)
