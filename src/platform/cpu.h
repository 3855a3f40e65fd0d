#pragma once
#include <cstdint>

// The process affinity mask (bit n = processor n may run the process); low 64 processors.
uint64_t Plat_GetProcessAffinityMask();
uint32_t Plat_GetProcessorCount();
