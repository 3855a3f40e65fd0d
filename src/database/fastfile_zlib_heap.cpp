#include "database/fastfile_zlib_heap.h"

#include <cstdlib>
#include <cstring>

#include "core/alloc.h"

namespace {
// inflate's state holds pointers and 64-bit counters: every block starts on this boundary.
constexpr uint32_t kBlockAlignment = 16;

uint64_t AlignUp(uint64_t value) { return (value + kBlockAlignment - 1) & ~uint64_t{kBlockAlignment - 1}; }
}  // namespace

void Zlib_UseFixedBuffer(z_stream* stream, void* buffer, int32_t size) {
  std::memset(buffer, 0, static_cast<size_t>(size));
  auto* heap = static_cast<ZlibFixedHeap*>(buffer);
  uint64_t header = AlignUp(sizeof(ZlibFixedHeap));
  heap->capacity = static_cast<uint64_t>(size) > header ? static_cast<uint32_t>(size - header) : 0;
  heap->data = static_cast<uint8_t*>(buffer) + header;
  stream->zalloc = Zlib_FixedAlloc;
  stream->zfree = Zlib_FixedFree;
  stream->opaque = heap;
}

void Zlib_ClearAllocator(z_stream* stream) {
  stream->zalloc = nullptr;
  stream->zfree = nullptr;
  stream->opaque = nullptr;
}

void* Zlib_FixedAlloc(void* opaque, uInt items, uInt size) {
  auto* heap = static_cast<ZlibFixedHeap*>(opaque);
  uint64_t bytes = static_cast<uint64_t>(items) * size;
  if (!heap) return Com_AllocZeroed(static_cast<size_t>(bytes));
  // offsets[count + 1] is written below, so the last table entry is never a block's start.
  if (heap->count + 1 >= static_cast<uint32_t>(ZLIB_FIXED_HEAP_MAX_BLOCKS)) return nullptr;
  uint64_t start = heap->offsets[heap->count];
  uint64_t end = AlignUp(start + bytes);
  if (end > heap->capacity) return nullptr;
  heap->offsets[heap->count + 1] = static_cast<uint32_t>(end);
  ++heap->count;
  return heap->data + start;
}

void Zlib_FixedFree(void* opaque, void* address) {
  auto* heap = static_cast<ZlibFixedHeap*>(opaque);
  if (!heap) {
    std::free(address);
    return;
  }
  if (heap->count > 0) --heap->count;
}
