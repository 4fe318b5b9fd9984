#include "core/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "core/StringUtil.h"
#include "platform/win/ProfileFile.h"
#include "platform/win/UserFolders.h"

namespace {

constexpr size_t kMaxMessage = 5119;
const char kLogName[] = "voice_translate.log";

std::wstring TimePrefix() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    wchar_t buffer[32];
    const size_t n = std::wcsftime(buffer, 32, L"[%Y-%m-%d %H:%M:%S] ", &local);
    return std::wstring(buffer, n);
}

const wchar_t* LevelTag(int level) {
    switch (level) {
    case Logger::kDebug: return L"[Debug] ";
    case Logger::kInfo: return L"[Info] ";
    case Logger::kError: return L"[Error] ";
    default: return L"[Fatal] ";
    }
}

// Only the file's own name: call sites pass __FILE__, which may be a long
// path, and either separator may appear in it.
std::wstring SourceName(const char* sourceFile) {
    if (!sourceFile) return {};
    const char* name = sourceFile;
    for (const char* p = sourceFile; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return Utf8ToWide(name);
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

Logger* Logger::Instance() {
    // Never destroyed: threads may still log while the process exits.
    static Logger* const instance = new Logger(ReadThreshold(WideToUtf8(GetUserDataFolder())));
    return instance;
}

int Logger::ReadThreshold(const std::string& folder) {
    return GetPrivateProfileInt("Log", "level", 0, WithSlash(folder) + "cfg.ini");
}

Logger::Logger(int threshold) : Logger(threshold, WideToUtf8(GetUserDataFolder())) {}

Logger::Logger(int threshold, std::string folder, unsigned sizeLimit)
    : threshold_(threshold), sizeLimit_(sizeLimit), folder_(WithSlash(std::move(folder))),
      path_(folder_ + kLogName) {
    Open();
}

Logger::~Logger() {
    Stop();
}

void Logger::Open() {
    // The log holds every recognised sentence: the owner's alone, whatever
    // the umask, and also when an older run made it readable to others.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        stream_.reset();
        return;
    }
    (void)::fchmod(fd, 0600);  // a log that stays as it was is still a log
    stream_.reset(::fdopen(fd, "a"));
    if (!stream_) ::close(fd);
}

bool Logger::Write(int level, const char* sourceFile, int line, const wchar_t* format, ...) {
    if (level < threshold_) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stream_) return false;
    }
    va_list args;
    va_start(args, format);
    std::wstring message = FormatWideV(format, args);
    va_end(args);
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);

    std::wstring text = TimePrefix() + LevelTag(level);
    text += std::to_wstring(getpid()) + L" " + std::to_wstring(syscall(SYS_gettid)) + L" ";
    text += SourceName(sourceFile) + L"(" + std::to_wstring(line) + L") ";
    text += message + L"\n";

    std::lock_guard<std::mutex> lock(mutex_);
    if (firstLine_) {
        // An empty line between the runs of the program.
        text.insert(0, L"\n");
        firstLine_ = false;
    }
    queue_.push_back(std::move(text));
    if (dataEvent_) dataEvent_->Set();
    return true;
}

bool Logger::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return false;
    dataEvent_ = std::make_unique<platform::Event>();
    stopEvent_ = std::make_unique<platform::Event>();
    // Lines queued before the writer existed are written at once.
    if (!queue_.empty()) dataEvent_->Set();
    thread_ = std::thread(&Logger::Run, this);
    return true;
}

void Logger::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopEvent_) stopEvent_->Set();
    }
    if (thread_.joinable()) thread_.join();
}

void Logger::Run() {
    Write(kDebug, __FILE__, __LINE__, L"start log thread");
    // The data event comes first, so lines queued before Stop are written
    // before the loop ends.
    const std::vector<platform::Event*> events = {dataEvent_.get(), stopEvent_.get()};
    while (platform::Event::WaitAny(events) != 1) WriteQueued();

    WriteQueued();  // anything queued between the last wake-up and the stop
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stream_) return;
    const std::string closing = WideToUtf8(TimePrefix() + L"[Debug] end log thread\n");
    std::fputs(closing.c_str(), stream_.get());
    std::fflush(stream_.get());
    CheckSize();
}

void Logger::WriteQueued() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::wstring& line : queue_) {
        if (!stream_ || line.empty()) continue;
        const std::string bytes = WideToUtf8(line);
        std::fwrite(bytes.data(), 1, bytes.size(), stream_.get());
        CheckSize();
    }
    queue_.clear();
    // Flushed per batch, so a crash loses at most what was still queued.
    if (stream_) std::fflush(stream_.get());
}

std::string Logger::BackupPath(int n) const {
    return path_ + "." + std::to_string(n);
}

void Logger::CheckSize() {
    if (!stream_) return;
    const long position = std::ftell(stream_.get());
    if (position < 0 || static_cast<unsigned long>(position) < sizeLimit_) return;
    if (FileExists(BackupPath(1))) ShiftBackup(1);
    stream_.reset();
    std::rename(path_.c_str(), BackupPath(1).c_str());  // on failure the log keeps growing
    Open();
}

void Logger::ShiftBackup(int n) {
    if (n >= kMaxBackups) {
        std::remove(BackupPath(n).c_str());
        return;
    }
    if (FileExists(BackupPath(n + 1))) ShiftBackup(n + 1);
    std::rename(BackupPath(n).c_str(), BackupPath(n + 1).c_str());
}
