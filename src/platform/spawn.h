#pragma once
// Child processes with piped standard streams (test harnesses and tools start the server).
#include <cstddef>
#include <cstdint>

struct PlatChild;  // opaque

// Starts argv[0] (a path) with argv in workingDirectory (null: the current one); its standard
// input is a pipe the caller writes, its standard output and error a pipe the caller reads.
PlatChild* Plat_SpawnChild(const char* const* argv, const char* workingDirectory);
// Writes all of text to the child's standard input; false when the pipe is closed.
bool Plat_WriteChildInput(PlatChild* child, const char* text);
void Plat_CloseChildInput(PlatChild* child);
// Reads what the child printed until it ends or timeoutMs passes; appends to out (terminated,
// at most size - 1 bytes kept). Returns true when the child ended; *exitCode then holds its
// exit status (128 + signal number when a signal ended it).
bool Plat_WaitChild(PlatChild* child, uint32_t timeoutMs, char* out, size_t size, int32_t* exitCode);
// Reads what is available within timeoutMs without waiting for the end.
size_t Plat_ReadChildOutput(PlatChild* child, uint32_t timeoutMs, char* out, size_t size);
void Plat_SignalChild(PlatChild* child, int32_t signalNumber);
// Kills the child if it still runs and frees the record.
void Plat_ReleaseChild(PlatChild* child);
