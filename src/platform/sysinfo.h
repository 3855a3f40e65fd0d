#pragma once
// Processor and memory facts of the machine, from cpuid, /proc and sysconf.
#include <cstddef>
#include <cstdint>

struct PlatMemoryStatus {
  uint64_t totalPhysical;     // bytes of RAM
  uint64_t availablePhysical; // bytes of RAM free for new allocations
  uint64_t availableVirtual;  // bytes of address space the process may still map
};

// The 12-character vendor identification (terminated; 13 bytes), false when unknown.
bool Plat_GetCpuVendor(char* out, size_t size);
// The 48-character brand string (terminated; 49 bytes), false when the processor has none.
bool Plat_GetCpuBrand(char* out, size_t size);
// The SSE bit (bit 25 of the standard feature leaf's edx).
bool Plat_HasSse();
// Highest clock of one processor in MHz, 0 when unknown.
uint32_t Plat_GetProcessorMaxMHz(int32_t processor);
bool Plat_GetMemoryStatus(PlatMemoryStatus* out);
// The kernel's name and major release number; false when the system does not say.
bool Plat_GetOsInfo(char* name, size_t size, int32_t* major);
// True while a tracer (debugger) is attached to the process.
bool Plat_IsDebuggerAttached();

// Parsers of the /proc texts, exposed for tests.
bool Plat_ParseMeminfo(const char* text, uint64_t* total, uint64_t* available);
// "cpu MHz" of the given processor in a /proc/cpuinfo text, 0 when absent.
double Plat_ParseCpuinfoMHz(const char* text, int32_t processor);
// "TracerPid" of a /proc/self/status text, 0 when absent.
int32_t Plat_ParseTracerPid(const char* text);
