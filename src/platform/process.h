#pragma once
#include <cstddef>
#include <cstdint>

[[noreturn]] void Plat_ExitProcess(int32_t code);   // flushes every stream, runs no destructors
[[noreturn]] void Plat_AbortProcess(int32_t code);  // immediate, no handlers
bool Plat_GetWorkingDirectory(char* buffer, size_t size);
bool Plat_GetExecutablePath(char* buffer, size_t size);
uint32_t Plat_GetProcessId();
