/*
 * Serves aligned blocks from malloc, keeping enough in front of each to find its size and free it
 * later. alignedAllocate writes the runtime pointer and the header; release, resize and size
 * queries step back from the caller's pointer to read them, so they work only on pointers that
 * came from this allocator.
 */
#include "online/qvCore/qvMemory/qvMallocMemory.h"

#include <cstdlib>
#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvMemory/qvMallocMemory"

namespace {
struct BlockHeader {
  uint16_t magic;
  uint16_t reserved[3];
  uint64_t size;
};
static_assert(sizeof(BlockHeader) == 16, "block header is 16 bytes");

constexpr size_t kRuntimePointerSize = 8;

BlockHeader* HeaderOf(void* p) { return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(p) - sizeof(BlockHeader)); }
const BlockHeader* HeaderOf(const void* p) {
  return reinterpret_cast<const BlockHeader*>(static_cast<const uint8_t*>(p) - sizeof(BlockHeader));
}
void** RuntimePointerOf(void* p) {
  return reinterpret_cast<void**>(static_cast<uint8_t*>(p) - sizeof(BlockHeader) - kRuntimePointerSize);
}
}  // namespace

void* qvMallocMemory::allocate(size_t size) { return alignedAllocate(size, 8); }

void* qvMallocMemory::alignedAllocate(size_t size, size_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    return nullptr;
  }
  // Rounding up skips at most alignment - 1 bytes, so one extra alignment is enough room.
  size_t overhead = alignment + sizeof(BlockHeader) + kRuntimePointerSize;
  if (size > SIZE_MAX - overhead) {
    return nullptr;
  }
  uint8_t* raw = static_cast<uint8_t*>(malloc(size + overhead));
  if (!raw) {
    return nullptr;
  }
  uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader) + kRuntimePointerSize;
  // With raw at 0x1000 and alignment 16, first is 0x1018 and the caller gets 0x1020; the header
  // sits at 0x1010 and the runtime pointer at 0x1008.
  uintptr_t user = (first + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  void* p = reinterpret_cast<void*>(user);
  *RuntimePointerOf(p) = raw;
  BlockHeader* h = HeaderOf(p);
  memset(h, 0, sizeof(*h));
  h->magic = QV_MEMORY_MAGIC;
  h->size = size;
  return p;
}

// Changes nothing in the block. The pointer must not be null, which both callers here test first;
// on false they leave the block alone.
bool qvMallocMemory::eraseMemory(void* p) {
  if (HeaderOf(p)->magic != QV_MEMORY_MAGIC) {
    QV_LOG_ERROR("mallocmemory", " QV_MEMORY_MAGIC is incorrect.");
    return false;
  }
  return true;
}

size_t qvMallocMemory::getBlockSize(const void* p) { return p ? static_cast<size_t>(HeaderOf(p)->size) : 0; }

void qvMallocMemory::deallocate(void* p) {
  if (!p) {
    return;
  }
  // A block without our magic is not ours (or is corrupt): its runtime pointer cannot be
  // trusted, so it is logged and left alone rather than freed.
  if (!eraseMemory(p)) {
    return;
  }
  free(*RuntimePointerOf(p));
}

void* qvMallocMemory::reallocate(void* p, size_t size) { return alignedReallocate(p, size, 8); }

// Always moves the data, even when shrinking, so the old pointer is dead after success. A size of
// 0 yields a new empty block rather than a plain free.
void* qvMallocMemory::alignedReallocate(void* p, size_t size, size_t alignment) {
  if (!p) {
    return alignedAllocate(size, alignment);
  }
  if (!eraseMemory(p)) {
    return nullptr;
  }
  void* q = alignedAllocate(size, alignment);
  if (!q) {
    return nullptr;  // the old block stays valid, as with realloc
  }
  size_t old = static_cast<size_t>(HeaderOf(p)->size);
  memcpy(q, p, old < size ? old : size);
  free(*RuntimePointerOf(p));
  return q;
}
