/*
 * Reports which processors the caller may run on and how many are online, falling back to a single
 * processor when a query fails.
 */
#include "platform/cpu.h"

#include <sched.h>
#include <unistd.h>

uint64_t Plat_GetProcessAffinityMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  uint64_t mask = 0;
  for (int i = 0; i < 64 && i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) mask |= (1ull << i);
  return mask;
}

uint32_t Plat_GetProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<uint32_t>(n) : 1u;
}
