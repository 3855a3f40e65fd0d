#pragma once
// System information gathered at start and the start-up checks of the machine.
#include <cstdint>

struct SysInfo {
  double cpuGHz;             // time-stamp counter clock
  double configureGHz;       // maximum clock of the main thread's processor times the usable count (at most 4)
  uint32_t logicalCpuCount;
  uint32_t physicalCpuCount; // a copy of the processor count
  uint32_t sysMB;            // physical memory
  uint8_t SSE;
  char cpuVendor[13];
  char cpuName[49];
};

struct PlatMemoryStatus;

void Sys_InitSystemInfo();
void Sys_GetSystemInfo(SysInfo* out);
// vendor: 13 bytes, brand: 49 bytes.
void Sys_GetCpuNames(char* vendor, char* brand);
// The brand a processor without a brand string gets from its vendor.
const char* Sys_GetUnknownCpuName(const char* vendor);
bool Sys_HasSse();
// The memory check: asks when memory is short (an answer other than yes ends the process
// with 0) and returns the physical memory in MB.
uint32_t Sys_CheckMemory();
// The check itself on a given status: the physical memory in MB (rounded up, at most
// 65536); *proceed is false when the operator declined to go on.
uint32_t Sys_EvaluateMemory(const PlatMemoryStatus* status, bool* proceed);
void Sys_MeasureConfiguredSpeed(SysInfo* info);
// The processor check on a given count: false (after its box) when there are too few.
bool Sys_CheckProcessorCount(uint32_t count);
// The start-up checks of the machine (the operating system and the processor count).
void Sys_Init();

// Thresholds of the memory check.
constexpr uint64_t SYS_MIN_VIRTUAL_BYTES = 134217728ull;     // 128 MB
constexpr uint64_t SYS_MIN_PHYSICAL_BYTES = 5368709120ull;   // 5 GB
