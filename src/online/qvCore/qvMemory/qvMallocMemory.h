#pragma once
// The library's own memory hooks over the C runtime heap. Each block carries a header
// (magic and requested size) in front of the caller's memory and, before it, the runtime
// pointer of the whole allocation.
#include <cstddef>
#include <cstdint>

constexpr uint16_t QV_MEMORY_MAGIC = 0x5156;

class qvMallocMemory {
 public:
  static void* allocate(size_t size);
  static void* alignedAllocate(size_t size, size_t alignment);
  static void deallocate(void* p);
  static void* reallocate(void* p, size_t size);
  static void* alignedReallocate(void* p, size_t size, size_t alignment);
  // Checks the header of a block; a wrong magic is logged (the release goes on).
  static bool eraseMemory(void* p);
  // The size asked for when the block was made.
  static size_t getBlockSize(const void* p);
};
