#pragma once
// Zero-filled heap memory and committed virtual memory for the whole process.
#include <cstddef>
#include <cstdint>

// Heap allocation filled with zeros; an exhausted heap ends in the out-of-memory box
// (code 3) instead of returning null. Freed with the ordinary free().
void* Com_AllocZeroed(size_t size);
// The same for callers that pass a 32-bit size (system event data).
inline void* Com_AllocZeroed32(uint32_t size) { return Com_AllocZeroed(size); }

// Reserves and commits size bytes in one region (page aligned); a failed commit ends in the
// out-of-memory box (code 5). Released as a whole by Sys_ReleaseVirtualMemory.
void* Sys_AllocCommitted(size_t size);
void Sys_ReleaseVirtualMemory(void* address);

// True when the global operator new of this build forwards to Com_AllocZeroed (it does not
// in sanitizer builds, whose own allocator must stay in place to find faults).
bool Com_GlobalNewIsZeroed();
