/*
 * Installs handlers for five fatal signals that write a text dump and then let the signal end the
 * process. InstallCrashDumpFilter runs first: it primes backtrace, registers a static alternate
 * stack and installs OnFatalSignal with SA_RESETHAND. On a signal, OnFatalSignal names the file
 * through FormatCrashDumpName, and WriteDump builds the header in a stack buffer through SafeText.
 * WriteAll then streams the header, and backtrace_symbols_fd appends the frames.
 */
#include "app/CrashDumpFilter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Frames beyond 64 are dropped from the backtrace.
constexpr int kMaxFrames = 64;
constexpr size_t kAlternateStackSize = 64 * 1024;

// Static, so it exists before any fault and needs no allocation at signal time.
alignas(16) char g_alternateStack[kAlternateStackSize];

// Appends text to a fixed buffer; never allocates.
class SafeText {
public:
    // size counts the terminator, so at most size - 1 characters are kept.
    SafeText(char* buffer, unsigned size) : buffer_(buffer), size_(size) {
        if (size_ > 0) buffer_[0] = '\0';
    }
    SafeText& Add(const char* text) {
        while (*text != '\0' && length_ + 1 < size_) buffer_[length_++] = *text++;
        // Text that does not fit is cut silently and the buffer stays terminated, e.g. size 4
        // keeps "abc" of "abcdef".
        if (size_ > 0) buffer_[length_] = '\0';
        return *this;
    }
    SafeText& AddDecimal(long long value) {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also covers the smallest long long, whose magnitude does
        // not fit in a signed value.
        unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value);
        // A do-while so that 0 still yields the digit "0"; digits come out least significant
        // first, e.g. 305 gives 5, 0, 3.
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) Add("-");
        // At most 20 digits for 64 bits, plus the terminator, fit in 24.
        char reversed[24];
        for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
        reversed[count] = '\0';
        return Add(reversed);
    }
    SafeText& AddHex(uintptr_t value) {
        char digits[2 + 2 * sizeof(uintptr_t) + 1];
        digits[0] = '0';
        digits[1] = 'x';
        // Always full width with leading zeros, e.g. 0x1f on a 64-bit build prints
        // 0x000000000000001f.
        const int width = 2 * static_cast<int>(sizeof(uintptr_t));
        for (int i = 0; i < width; ++i) {
            digits[2 + i] = "0123456789abcdef"[(value >> (4 * (width - 1 - i))) & 0xF];
        }
        digits[2 + width] = '\0';
        return Add(digits);
    }
    const char* text() const { return buffer_; }
    size_t length() const { return length_; }

private:
    char* buffer_;
    unsigned size_;
    size_t length_ = 0;
};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "?";
    }
}

void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        // A failed or empty write abandons the rest of the data; no error is reported.
        if (written <= 0) return;
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteDump(int fd, int signal, const siginfo_t* info) {
    char header[256];
    SafeText text(header, sizeof(header));
    text.Add("signal: ").AddDecimal(signal).Add(" (").Add(SignalName(signal)).Add(")\n");
    // info may be null, and then code and address read as 0.
    text.Add("code: ").AddDecimal(info ? info->si_code : 0).Add("\n");
    text.Add("address: ").AddHex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)).Add("\n");
    text.Add("pid: ").AddDecimal(getpid()).Add("\n");
    text.Add("backtrace:\n");
    WriteAll(fd, text.text(), text.length());
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Writes one symbol line per frame straight to the descriptor, after the header.
    backtrace_symbols_fd(frames, count, fd);
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
    char name[64];
    // The name is relative, so the dump lands in the current working directory; 64 bytes hold the
    // fixed text, a sign and at most 10 digits.
    FormatCrashDumpName(static_cast<long long>(time(nullptr)), name, sizeof(name));
    // Replaces an old dump of the same second; readable by the user only,
    // since addresses and symbols say much about the process.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Without a file the dump is skipped, but the signal still ends the process below.
    if (fd >= 0) {
        WriteDump(fd, signal, info);
        close(fd);
    }
    // End the process with the same signal, as if nothing had caught it.
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // Makes the default action certain before re-raising, whatever flags the handler was installed
    // with.
    sigaction(signal, &fallback, nullptr);
    sigset_t pending;
    sigemptyset(&pending);
    sigaddset(&pending, signal);
    // The signal is blocked while its own handler runs, so without this unblock raise would only
    // leave it pending.
    sigprocmask(SIG_UNBLOCK, &pending, nullptr);
    raise(signal);
    // Reached only if the default action did not end the process; 128 plus the number matches a
    // shell's status for a death by signal.
    _exit(128 + signal);
}

}  // namespace

char* FormatCrashDumpName(long long unixTime, char* buffer, unsigned size) {
    SafeText text(buffer, size);
    // Only the low 32 bits, read as signed, enter the name, e.g. 4294967296 becomes 0 and
    // 4294967295 becomes -1.
    text.Add("voice_translate_").AddDecimal(static_cast<int32_t>(static_cast<uint32_t>(unixTime))).Add(".dmp");
    return buffer;
}

void InstallCrashDumpFilter() {
    // The first backtrace loads the unwinder, which allocates; do it now,
    // never inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof(g_alternateStack);
    // SA_ONSTACK below uses this stack, so the handler still has room to run after a stack
    // overflow.
    sigaltstack(&stack, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnFatalSignal;
    // SA_RESETHAND restores the default on entry, so a fault inside the handler ends the process
    // rather than recursing.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}
