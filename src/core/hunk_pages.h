#pragma once
// Page rounding and commit helpers shared by the hunk, the scratch area and user hunks.
#include <cstddef>
#include <cstdint>

#include "core/error.h"
#include "platform/vmem.h"

inline uint64_t Hunk_PageUp(uint64_t v) { return (v + PLAT_PAGE_SIZE - 1) & ~(uint64_t)(PLAT_PAGE_SIZE - 1); }
inline uint64_t Hunk_PageDown(uint64_t v) { return v & ~(uint64_t)(PLAT_PAGE_SIZE - 1); }
inline uint64_t Hunk_AlignUp(uint64_t v, uint64_t alignment) { return (v + alignment - 1) & ~(alignment - 1); }
inline uintptr_t Hunk_AlignAddress(uintptr_t v, uint64_t alignment) {
  return (v + alignment - 1) & ~(uintptr_t)(alignment - 1);
}

// Commits [base + from, base + to) (page offsets); a failure ends in the out-of-memory box.
inline void Hunk_CommitRange(uint8_t* base, uint64_t from, uint64_t to) {
  if (to <= from) return;
  if (!Plat_CommitMemory(base + from, to - from)) Sys_OutOfMemoryError(2);
}
inline void Hunk_DecommitRange(uint8_t* base, uint64_t from, uint64_t to) {
  if (to <= from) return;
  Plat_DecommitMemory(base + from, to - from);
}
