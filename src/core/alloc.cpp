// Process-wide allocation helpers and the global allocation routine.
#include "core/alloc.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/error.h"
#include "platform/vmem.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QZ_FUZZING)
// Supplies two kinds of memory. Heap blocks come zero-filled from calloc or aligned_alloc, and the
// global new operators use the same helpers unless this macro is set, so plain free releases them.
// Committed regions come from the platform layer with a header page in front, which the release
// finds by stepping back one page from the caller's address. A failure ends in
// Sys_OutOfMemoryError, with code 3 for the heap and 5 for regions.
#define QZ_KEEP_STD_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QZ_KEEP_STD_NEW 1
#endif
#endif

namespace {
// Marks a header page that Sys_AllocCommitted wrote; the release compares it before it uses the
// stored size.
constexpr uint64_t kCommittedMagic = 0x51A11C0C0117ED00ull;

// Sys_AllocCommitted keeps the reservation's size in a page in front of the caller's memory,
// so a release needs only the address.
struct CommittedRegionHeader {
  uint64_t magic;
  uint64_t totalBytes;
};
}  // namespace

void* Com_AllocZeroed(size_t size) {
  // A request for 0 bytes asks for 1, because calloc may answer a zero size with null, which the
  // next line would take for an exhausted heap.
  void* p = std::calloc(1, size ? size : 1);
  if (!p) Sys_OutOfMemoryError(3);
  return p;
}

void* Sys_AllocCommitted(size_t size) {
  // Rounds up to whole pages with a mask, so the page size must be a power of two. With 4096-byte
  // pages a size of 5000 gives a body of 8192 and a region of 12288.
  size_t body = (size + PLAT_PAGE_SIZE - 1) & ~(PLAT_PAGE_SIZE - 1);
  // Close to the top of size_t the rounding wraps and leaves body smaller than size.
  if (body < size) Sys_OutOfMemoryError(5);
  size_t total = body + PLAT_PAGE_SIZE;
  void* region = Plat_ReserveMemory(total);
  if (!region) Sys_OutOfMemoryError(5);
  if (!Plat_CommitMemory(region, total)) {
    Plat_ReleaseMemory(region, total);
    Sys_OutOfMemoryError(5);
  }
  auto* header = static_cast<CommittedRegionHeader*>(region);
  header->magic = kCommittedMagic;
  header->totalBytes = total;
  return static_cast<char*>(region) + PLAT_PAGE_SIZE;
}

void Sys_ReleaseVirtualMemory(void* address) {
  if (!address) return;
  auto* header = reinterpret_cast<CommittedRegionHeader*>(static_cast<char*>(address) - PLAT_PAGE_SIZE);
  if (header->magic != kCommittedMagic) return;
  header->magic = 0;
  Plat_ReleaseMemory(header, header->totalBytes);
}

#ifndef QZ_KEEP_STD_NEW
// Every object allocation and the standard containers go through here: the memory is zeroed
// and an exhausted heap ends in the out-of-memory box rather than a null result or an
// exception. Sanitizer builds keep the standard routines so their checks stay in force.
namespace {
void* AlignedZeroed(size_t size, size_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  // aligned_alloc expects a multiple of the alignment: 20 bytes at alignment 16 become 32, and all
  // 32 are cleared.
  size_t rounded = (size + alignment - 1) & ~(alignment - 1);
  if (rounded == 0) rounded = alignment;
  void* p = std::aligned_alloc(alignment, rounded);
  if (!p) Sys_OutOfMemoryError(3);
  std::memset(p, 0, rounded);
  return p;
}
}  // namespace

bool Com_GlobalNewIsZeroed() { return true; }

void* operator new(size_t size) { return Com_AllocZeroed(size); }
void* operator new[](size_t size) { return Com_AllocZeroed(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Com_AllocZeroed(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Com_AllocZeroed(size); }
void* operator new(size_t size, std::align_val_t al) { return AlignedZeroed(size, static_cast<size_t>(al)); }
void* operator new[](size_t size, std::align_val_t al) { return AlignedZeroed(size, static_cast<size_t>(al)); }
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AlignedZeroed(size, static_cast<size_t>(al));
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AlignedZeroed(size, static_cast<size_t>(al));
}
// free accepts blocks from both calloc and aligned_alloc, so the size and alignment passed to the
// other forms can be ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#else
bool Com_GlobalNewIsZeroed() { return false; }
#endif
