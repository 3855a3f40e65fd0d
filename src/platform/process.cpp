#include "platform/process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void Plat_ExitProcess(int32_t code) {
  // Every open stream (the console log among them) reaches its file; then the process ends
  // without static destructors, which would tear down tables that other threads still use.
  std::fflush(nullptr);
  _exit(code);
}

void Plat_AbortProcess(int32_t code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

bool Plat_GetWorkingDirectory(char* buffer, size_t size) { return getcwd(buffer, size) != nullptr; }

bool Plat_GetExecutablePath(char* buffer, size_t size) {
  if (size == 0) return false;
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n < 0) return false;
  buffer[n] = 0;
  return true;
}

uint32_t Plat_GetProcessId() { return static_cast<uint32_t>(getpid()); }
