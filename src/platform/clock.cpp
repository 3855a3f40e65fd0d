/*
 * Reads the monotonic clock for measuring intervals and the real-time clock for calendar time,
 * converting both to plain integers.
 */
#include "platform/clock.h"

#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

uint32_t Plat_SystemMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is made in 64 bits and cut only at the end, so unsigned differences between readings
  // stay right across the wrap.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint64_t Plat_PerformanceCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Must match the unit of Plat_PerformanceCounter, which counts nanoseconds.
uint64_t Plat_PerformanceFrequency() { return 1000000000ull; }

uint64_t Plat_TimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return Plat_PerformanceCounter();
#endif
}

int64_t Plat_UnixTimeSeconds() { return static_cast<int64_t>(time(nullptr)); }

void Plat_GetUtcTime(PlatUtcTime* out) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts;
  gmtime_r(&ts.tv_sec, &parts);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  out->year = static_cast<uint32_t>(parts.tm_year + 1900);
  out->month = static_cast<uint32_t>(parts.tm_mon + 1);
  out->day = static_cast<uint32_t>(parts.tm_mday);
  out->hour = static_cast<uint32_t>(parts.tm_hour);
  out->minute = static_cast<uint32_t>(parts.tm_min);
  out->second = static_cast<uint32_t>(parts.tm_sec);
  out->millisecond = static_cast<uint32_t>(ts.tv_nsec / 1000000L);
}
