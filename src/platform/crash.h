#pragma once
// The fault handler: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it writes a crash report
// (signal, faulting address, backtrace) into a file readable by the owner only, then lets
// the signal end the process as it would have without the handler.
//
// Everything the handler needs is prepared beforehand: it only formats with its own code
// and writes with write(2).
#include <cstddef>
#include <cstdint>

constexpr size_t PLAT_CRASH_PATH_SIZE = 260;

// Installs the handler for the five signals (idempotent) and an alternate signal stack for
// the calling thread, so that a stack overflow there can still be reported.
void Plat_InstallCrashHandler();
bool Plat_IsCrashHandlerInstalled();
// Where and under what name the next report goes. folder must not be empty. With ask set
// the handler first writes the prompt to stderr (there is nobody to answer it; the default
// answer writes the report).
void Plat_SetCrashReportTarget(const char* folder, const char* programName, int32_t buildNumber, bool ask);

// "<folder>/<program>.CL#<build>.<time>.dmp"; the length, or -1 when it does not fit.
// Async-signal-safe.
int32_t Plat_FormatCrashReportPath(char* out, size_t size, const char* folder, const char* programName,
                                   int32_t buildNumber, int64_t unixSeconds);
// Writes the report body for a signal to a descriptor (the handler's own writer; tests call
// it directly). false when a write failed; *error holds the system error then.
bool Plat_WriteCrashReport(int32_t fd, int32_t signal, int32_t code, const void* address, const char* programName,
                           int32_t buildNumber, int32_t* error);
