#pragma once

// On a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) the process
// writes "voice_translate_<unix time>.dmp" in the current folder: the signal,
// its code, the faulting address and a backtrace. The handler then ends the
// process with the same signal, so whoever waits for it still sees the
// crash. Only async-signal-safe calls are made once a signal has come; the
// handler runs on a stack of its own, so a stack overflow is caught as well.
void InstallCrashDumpFilter();

// The dump file's name for a Unix time (its low 32 bits, signed), written
// into buffer without allocating; returns buffer.
char* FormatCrashDumpName(long long unixTime, char* buffer, unsigned size);
