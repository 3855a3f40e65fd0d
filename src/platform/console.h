#pragma once
// The terminal console standing in for the console window: text to stdout, lines from
// stdin, and the quit signals (SIGINT, SIGTERM, SIGHUP).
#include <cstddef>
#include <cstdint>

void Plat_ConsoleWrite(const char* text);
void Plat_ConsoleWriteError(const char* text);  // stderr
void Plat_ConsoleFlush();

// Starts a reader of standard input; each line (without its line end) is queued. End of
// input stops the reader and does not ask for quit.
void Plat_ConsoleStartInput();
// Takes the oldest queued line; false when none is waiting.
bool Plat_ConsolePollLine(char* buffer, size_t size);
bool Plat_ConsoleInputEnded();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that ask for quit.
void Plat_InstallQuitSignals();
// The signal number that asked for quit, or 0; TakeQuitSignal also clears it.
int32_t Plat_PendingQuitSignal();
int32_t Plat_TakeQuitSignal();
// For tests: pretend a quit signal arrived.
void Plat_RaiseQuitSignalForTest(int32_t signalNumber);
