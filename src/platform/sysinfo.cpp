/*
 * Answers each query afresh from the system, keeping nothing between calls. Processor identity
 * comes from cpuid registers and is reported as unavailable on other architectures. Most other
 * facts come from kernel text files read into stack buffers and searched by one shared key lookup,
 * on which the exposed parsers are built. The clock and memory queries turn to a second source
 * when the first gives nothing.
 */
#include "platform/sysinfo.h"

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QZ_HAVE_CPUID 1
#endif

namespace {
// Reads a small /proc or /sys text into buffer (terminated); false when it cannot be read.
bool ReadTextFile(const char* path, char* buffer, size_t size) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  // One byte is held back for the terminator, so size must be at least 1; longer text is cut.
  size_t n = std::fread(buffer, 1, size - 1, f);
  std::fclose(f);
  buffer[n] = 0;
  return n > 0;
}

// The value after "key:" on the line that starts with key, or null.
const char* FindField(const char* text, const char* key, const char* end = nullptr) {
  size_t keyLength = std::strlen(key);
  for (const char* line = text; line && *line && (!end || line < end);) {
    if (std::strncmp(line, key, keyLength) == 0) {
      const char* p = line + keyLength;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p == ':') return p + 1;
    }
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return nullptr;
}

// Drops leading spaces only and cuts to size - 1 bytes. The source needs no terminator, but size
// must be at least 1.
void CopyTrimmed(char* out, size_t size, const char* text, size_t length) {
  while (length > 0 && text[0] == ' ') {
    ++text;
    --length;
  }
  if (length >= size) length = size - 1;
  std::memcpy(out, text, length);
  out[length] = 0;
}
}  // namespace

bool Plat_GetCpuVendor(char* out, size_t size) {
  if (size == 0) return false;
  out[0] = 0;
#ifdef QZ_HAVE_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return false;
  char vendor[12];
  // The vendor text runs through ebx, edx and ecx in that order, so d is copied before c.
  std::memcpy(vendor + 0, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  CopyTrimmed(out, size, vendor, 12);
  return true;
#else
  return false;
#endif
}

bool Plat_GetCpuBrand(char* out, size_t size) {
  if (size == 0) return false;
  out[0] = 0;
#ifdef QZ_HAVE_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Extended leaves have their own maximum. The text needs 0x80000002 to 0x80000004, three leaves
  // of 16 bytes each.
  if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000004u) return false;
  char brand[48];
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    __get_cpuid(0x80000002u + leaf, &a, &b, &c, &d);
    std::memcpy(brand + leaf * 16 + 0, &a, 4);
    std::memcpy(brand + leaf * 16 + 4, &b, 4);
    std::memcpy(brand + leaf * 16 + 8, &c, 4);
    std::memcpy(brand + leaf * 16 + 12, &d, 4);
  }
  // The text may be padded with zeros or fill all 48 bytes unterminated, hence the bounded length.
  CopyTrimmed(out, size, brand, strnlen(brand, sizeof(brand)));
  return true;
#else
  return false;
#endif
}

bool Plat_HasSse() {
#ifdef QZ_HAVE_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (d >> 25) & 1;
#else
  return false;
#endif
}

double Plat_ParseCpuinfoMHz(const char* text, int32_t processor) {
  // Blocks are separated by blank lines, each starting with "processor : n".
  for (const char* p = FindField(text, "processor"); p; p = FindField(p, "processor")) {
    if (std::atoi(p) != processor) continue;
    // The next block's start bounds the search, so a block without a clock does not borrow the
    // following processor's. For the last block it is null and the search runs to the end of the
    // text.
    const char* next = FindField(p, "processor");
    const char* mhz = FindField(p, "cpu MHz", next);
    return mhz ? std::atof(mhz) : 0.0;
  }
  return 0.0;
}

uint32_t Plat_GetProcessorMaxMHz(int32_t processor) {
  char path[128];
  char text[65536];
  std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/cpufreq/cpuinfo_max_freq", processor);
  // The file holds a single number in kHz, so 64 bytes are enough: 3600000 becomes 3600 MHz.
  if (ReadTextFile(path, text, 64)) {
    long khz = std::atol(text);
    if (khz > 0) return static_cast<uint32_t>(khz / 1000);
  }
  // Without frequency scaling the kernel only reports the current clock.
  if (ReadTextFile("/proc/cpuinfo", text, sizeof(text))) {
    double mhz = Plat_ParseCpuinfoMHz(text, processor);
    // Adding 0.5 rounds to the nearest: 2399.998 becomes 2400, not 2399.
    if (mhz > 0) return static_cast<uint32_t>(mhz + 0.5);
  }
  return 0;
}

bool Plat_ParseMeminfo(const char* text, uint64_t* total, uint64_t* available) {
  const char* t = FindField(text, "MemTotal");
  if (!t) return false;
  const char* a = FindField(text, "MemAvailable");
  // Kernels without MemAvailable still give MemFree, a lower figure that leaves out reclaimable
  // cache. Both are in units of 1024 bytes, hence the scaling.
  if (!a) a = FindField(text, "MemFree");
  *total = std::strtoull(t, nullptr, 10) * 1024;
  *available = a ? std::strtoull(a, nullptr, 10) * 1024 : 0;
  return true;
}

bool Plat_GetMemoryStatus(PlatMemoryStatus* out) {
  *out = {};
  char text[8192];
  bool ok = false;
  if (ReadTextFile("/proc/meminfo", text, sizeof(text))) {
    ok = Plat_ParseMeminfo(text, &out->totalPhysical, &out->availablePhysical);
  }
  if (!ok) {
    long pages = sysconf(_SC_PHYS_PAGES);
    long avail = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return false;
    out->totalPhysical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    out->availablePhysical = avail > 0 ? static_cast<uint64_t>(avail) * static_cast<uint64_t>(pageSize) : 0;
  }
  // The address space left to the process: its limit (the user half of a 64-bit space
  // when unlimited) less what is mapped now.
  uint64_t limit = 1ull << 47;
  rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = rl.rlim_cur;
  uint64_t used = 0;
  if (ReadTextFile("/proc/self/status", text, sizeof(text))) {
    const char* vm = FindField(text, "VmSize");
    if (vm) used = std::strtoull(vm, nullptr, 10) * 1024;
  }
  // The values are unsigned, so usage above the limit must become 0 here rather than wrap to a
  // huge number.
  out->availableVirtual = limit > used ? limit - used : 0;
  return true;
}

// The major number is the release text up to its first non-digit, so "6.1.0" gives 6. With size 0
// the name is left untouched.
bool Plat_GetOsInfo(char* name, size_t size, int32_t* major) {
  utsname u;
  if (uname(&u) != 0) return false;
  if (size) {
    std::strncpy(name, u.sysname, size - 1);
    name[size - 1] = 0;
  }
  *major = std::atoi(u.release);
  return true;
}

int32_t Plat_ParseTracerPid(const char* text) {
  const char* p = FindField(text, "TracerPid");
  return p ? std::atoi(p) : 0;
}

bool Plat_IsDebuggerAttached() {
  char text[8192];
  if (!ReadTextFile("/proc/self/status", text, sizeof(text))) return false;
  // The kernel writes 0 when no process is tracing this one.
  return Plat_ParseTracerPid(text) != 0;
}
