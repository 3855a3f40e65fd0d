// The hunk: permanent high memory and temporary low and high memory over one reservation.
#include "core/hunk.h"

#include <cstring>

#include "core/error.h"
#include "core/hunk_pages.h"
#include "platform/vmem.h"

Hunk g_hunk;

namespace {
// Sizes print unsigned and whole: a request from outside can be larger than any int.
unsigned long long Bytes(uint64_t v) { return static_cast<unsigned long long>(v); }
unsigned long long Megabytes(uint64_t v) { return static_cast<unsigned long long>(v >> 20); }

// Pages at and above the high end's lowest page belong to the high end.
void LimitLowCommitted(Hunk& h) {
  uint64_t highStart = Hunk_PageDown(h.total - h.highTemp);
  if (h.lowCommitted > highStart) h.lowCommitted = highStart;
}

// Gives back the low end's committed pages from offset from (page aligned) upward.
void DecommitLowFrom(Hunk& h, uint64_t from) {
  if (h.lowCommitted > from) {
    Hunk_DecommitRange(h.base, from, h.lowCommitted);
    h.lowCommitted = from;
  }
}
}  // namespace

void Hunk_Init() {
  if (!g_hunk.base) {
    g_hunk.base = static_cast<uint8_t*>(Plat_ReserveMemory(HUNK_TOTAL_BYTES));
    if (!g_hunk.base) Sys_OutOfMemoryError(6);
  } else {
    Plat_DecommitMemory(g_hunk.base, HUNK_TOTAL_BYTES);
  }
  g_hunk.total = HUNK_TOTAL_BYTES;
  g_hunk.lowPermanent = 0;
  g_hunk.lowTemp = 0;
  g_hunk.highPermanent = 0;
  g_hunk.highTemp = 0;
  g_hunk.lowCommitted = 0;
}

void* Hunk_AllocAlign(size_t size, size_t alignment) {
  Hunk& h = g_hunk;
  uint64_t oldHigh = h.highPermanent;
  uint64_t newHigh = size > h.total ? h.total + 1 : Hunk_AlignUp(oldHigh + size, alignment ? alignment : 1);
  // Checked before any mark moves so a refused request leaves the hunk as it was.
  if (newHigh > h.total || Hunk_PageDown(h.total - newHigh) < Hunk_PageUp(h.lowTemp)) {
    Sys_Error("Hunk_AllocAlign failed on %llu bytes (total %llu MB, low %llu MB, high %llu MB)", Bytes(size),
              Megabytes(h.total), Megabytes(h.lowTemp), Megabytes(newHigh));
  }
  h.highPermanent = newHigh;
  h.highTemp = newHigh;  // temporary high memory must not be live while permanent memory is taken
  LimitLowCommitted(h);
  uint64_t result = h.total - newHigh;
  Hunk_CommitRange(h.base, Hunk_PageDown(result), Hunk_PageDown(h.total - oldHigh));
  std::memset(h.base + result, 0, size);
  return h.base + result;
}

void* Hunk_AllocDefault(size_t size) { return Hunk_AllocAlign(size, 32); }

bool Hunk_CheckTempMemoryFits(size_t size) {
  const Hunk& h = g_hunk;
  if (size > h.total) return false;
  uint64_t spanEnd = Hunk_AlignUp(h.lowTemp, 16) + size + sizeof(HunkTempHeader);
  return Hunk_PageUp(spanEnd) <= Hunk_PageDown(h.total - h.highTemp);
}

void* Hunk_AllocateTempMemory(size_t size) {
  Hunk& h = g_hunk;
  uint64_t oldLow = h.lowTemp;
  uint64_t start = Hunk_AlignUp(oldLow, 16);
  uint64_t spanEnd = start + (size > h.total ? h.total : size) + sizeof(HunkTempHeader);
  if (!Hunk_CheckTempMemoryFits(size)) {
    Sys_Error(
        "Hunk_AllocateTempMemory: failed on %llu bytes (total %llu MB, low %llu MB, high %llu MB), needs %llu more "
        "hunk bytes",
        Bytes(size + sizeof(HunkTempHeader)), Megabytes(h.total), Megabytes(spanEnd), Megabytes(h.highTemp),
        Bytes(h.highTemp + spanEnd - h.total));
  }
  h.lowTemp = spanEnd;
  uint64_t commitFrom = Hunk_PageUp(oldLow) > h.lowCommitted ? Hunk_PageUp(oldLow) : h.lowCommitted;
  Hunk_CommitRange(h.base, commitFrom, Hunk_PageUp(spanEnd));
  if (Hunk_PageUp(spanEnd) > h.lowCommitted) h.lowCommitted = Hunk_PageUp(spanEnd);
  auto* header = reinterpret_cast<HunkTempHeader*>(h.base + start);
  header->size = spanEnd - oldLow;
  header->magic = HUNK_TEMP_MAGIC;
  header->userBytes = size;
  return h.base + start + sizeof(HunkTempHeader);
}

void Hunk_FreeTempMemory(void* address) {
  Hunk& h = g_hunk;
  auto* p = static_cast<uint8_t*>(address);
  if (!h.base || p < h.base || p >= h.base + h.total) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Hunk_FreeTempMemory: pointer (%p) is not a hunk-allocated pointer",
                   address);
    return;
  }
  // Only the committed temporary area is read; a pointer elsewhere in the hunk cannot carry
  // a live header.
  uint64_t offset = static_cast<uint64_t>(p - h.base);
  const auto* header = reinterpret_cast<HunkTempHeader*>(p - sizeof(HunkTempHeader));
  if (offset < h.lowPermanent + sizeof(HunkTempHeader) || offset > h.lowTemp || (offset & 15) != 0 ||
      header->magic != HUNK_TEMP_MAGIC) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Hunk_FreeTempMemory: bad magic with pointer (%p)", address);
    return;
  }
  // Freeing anything but the newest block would hand its still-used successors out again.
  if (offset + header->userBytes != h.lowTemp || header->size > h.lowTemp - h.lowPermanent) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Hunk_FreeTempMemory: pointer (%p) is not the most recent temporary block",
                   address);
    return;
  }
  auto* writable = reinterpret_cast<HunkTempHeader*>(p - sizeof(HunkTempHeader));
  writable->magic = HUNK_TEMP_FREED_MAGIC;
  h.lowTemp -= header->size;
  DecommitLowFrom(h, Hunk_PageUp(h.lowTemp) + HUNK_TEMP_KEEP_COMMITTED);
}

void* Hunk_AllocateTempMemoryHigh(size_t size) {
  Hunk& h = g_hunk;
  uint64_t oldHighTemp = h.highTemp;
  uint64_t newHighTemp = size > h.total ? h.total + 1 : Hunk_AlignUp(oldHighTemp + size, 16);
  if (newHighTemp > h.total || Hunk_PageDown(h.total - newHighTemp) < Hunk_PageUp(h.lowTemp)) {
    Sys_Error("Hunk_AllocateTempMemoryHigh: failed on %llu bytes (total %llu MB, low %llu MB, high %llu MB)", Bytes(size),
              Megabytes(h.total), Megabytes(h.lowTemp), Megabytes(newHighTemp));
  }
  h.highTemp = newHighTemp;
  LimitLowCommitted(h);
  uint64_t result = h.total - newHighTemp;
  Hunk_CommitRange(h.base, Hunk_PageDown(result), Hunk_PageDown(h.total - oldHighTemp));
  return h.base + result;
}

void Hunk_ClearTempMemory() {
  Hunk& h = g_hunk;
  h.lowTemp = h.lowPermanent;
  if (h.base) DecommitLowFrom(h, Hunk_PageUp(h.lowTemp));
}

void Hunk_ClearTempMemoryHigh() {
  Hunk& h = g_hunk;
  uint64_t oldHighTemp = h.highTemp;
  h.highTemp = h.highPermanent;
  if (h.base) Hunk_DecommitRange(h.base, Hunk_PageDown(h.total - oldHighTemp), Hunk_PageDown(h.total - h.highTemp));
}

void Hunk_ResetTempAreas() {
  Hunk& h = g_hunk;
  // The high area commits and gives back exactly its own pages; only the low area keeps a
  // window above its mark.
  if (h.base) DecommitLowFrom(h, Hunk_PageUp(h.lowTemp));
}

void Hunk_ClearToMarkLow(uint64_t mark) {
  Hunk& h = g_hunk;
  h.lowPermanent = mark;
  h.lowTemp = mark;
  if (h.base) DecommitLowFrom(h, Hunk_PageUp(mark));
}

void Hunk_Clear() {
  Hunk& h = g_hunk;
  h.lowPermanent = 0;
  h.lowTemp = 0;
  h.highPermanent = 0;
  h.highTemp = 0;
  h.lowCommitted = 0;
  if (h.base) Plat_DecommitMemory(h.base, h.total);
}
