#pragma once
// Monotonic clocks and the processor's time-stamp counter.
#include <cstdint>

// Milliseconds since the system started (the multimedia timer's counterpart); wraps at 2^32.
uint32_t Plat_SystemMilliseconds();
// The high-resolution counter and its frequency (ticks per second).
uint64_t Plat_PerformanceCounter();
uint64_t Plat_PerformanceFrequency();
// The time-stamp counter (rdtsc on x86; the performance counter elsewhere).
uint64_t Plat_TimeStampCounter();
// Seconds since 1970 (UTC) and the UTC time of day.
int64_t Plat_UnixTimeSeconds();
struct PlatUtcTime {
  uint32_t year, month, day, hour, minute, second, millisecond;
};
void Plat_GetUtcTime(PlatUtcTime* out);
