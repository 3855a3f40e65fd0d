// Address space on Linux: a reservation is an inaccessible anonymous mapping; committing
// opens every page a range touches read-write, decommitting drops the contents of the pages
// wholly inside a range and closes them again.
#include "platform/vmem.h"

#include <sys/mman.h>

#include <cstdint>

namespace {
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // the kernel's value, where the headers predate it
#endif

// Widens a range to the whole pages it touches.
bool PageSpan(void* address, size_t bytes, void** outStart, size_t* outBytes) {
  if (!address || bytes == 0) return false;
  uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(uintptr_t)(PLAT_PAGE_SIZE - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes + PLAT_PAGE_SIZE - 1) &
                  ~(uintptr_t)(PLAT_PAGE_SIZE - 1);
  *outStart = reinterpret_cast<void*>(start);
  *outBytes = end - start;
  return true;
}
}  // namespace

void* Plat_ReserveMemory(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool Plat_CommitMemory(void* address, size_t bytes) {
  void* start;
  size_t span;
  if (!PageSpan(address, bytes, &start, &span)) return bytes == 0;
  return mprotect(start, span, PROT_READ | PROT_WRITE) == 0;
}

void Plat_DecommitMemory(void* address, size_t bytes) {
  // Only pages wholly inside the range: a partly covered page may still hold live bytes.
  if (!address || bytes == 0) return;
  uintptr_t first = (reinterpret_cast<uintptr_t>(address) + PLAT_PAGE_SIZE - 1) & ~(uintptr_t)(PLAT_PAGE_SIZE - 1);
  uintptr_t last = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(uintptr_t)(PLAT_PAGE_SIZE - 1);
  if (last <= first) return;
  void* start = reinterpret_cast<void*>(first);
  size_t span = last - first;
  // Private anonymous pages dropped with MADV_DONTNEED read as zero when touched again.
  madvise(start, span, MADV_DONTNEED);
  mprotect(start, span, PROT_NONE);
}

void Plat_ReleaseMemory(void* address, size_t bytes) {
  if (!address || bytes == 0) return;
  munmap(address, bytes);
}

void Plat_AdviseLargePages(void* address, size_t bytes) {
  if (!address || bytes == 0) return;
#ifdef MADV_HUGEPAGE
  madvise(address, bytes, MADV_HUGEPAGE);
#endif
}

void Plat_PrefaultMemory(void* address, size_t bytes) {
  void* start;
  size_t span;
  if (!PageSpan(address, bytes, &start, &span)) return;
  // Older kernels refuse the advice; the pages then fault in as they are touched.
  madvise(start, span, kPopulateWrite);
}
