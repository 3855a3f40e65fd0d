#pragma once
// The terminal console standing in for the console window: text to stdout, lines from
// stdin, and the quit signals (SIGINT, SIGTERM, SIGHUP).
#include <cstddef>
#include <cstdint>

void Plat_ConsoleWrite(const char* text);
void Plat_ConsoleWriteError(const char* text);  // stderr
void Plat_ConsoleFlush();

// Starts a reader of standard input; each line (without its line end) is queued; while the
// queue is full the reader waits, so no line is lost. End of input stops the reader and does
// not ask for quit.
void Plat_ConsoleStartInput();
// The whole length of the oldest queued line (which may be longer than the text kept of it),
// or -1 when none is waiting.
int64_t Plat_ConsolePeekLineLength();
// Takes the oldest queued line, cut to size - 1 characters; false when none is waiting.
bool Plat_ConsolePollLine(char* buffer, size_t size);
bool Plat_ConsoleInputEnded();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that ask for quit.
void Plat_InstallQuitSignals();
// The signal number that asked for quit, or 0; TakeQuitSignal also clears it.
int32_t Plat_PendingQuitSignal();
int32_t Plat_TakeQuitSignal();
// For tests: pretend a quit signal arrived.
void Plat_RaiseQuitSignalForTest(int32_t signalNumber);
