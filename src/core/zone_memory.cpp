// Zone memory regions. No lock: the zone loader and unloader keep their calls apart.
#include "core/zone_memory.h"

#include <cstring>

#include "core/error.h"
#include "core/hunk_pages.h"
#include "database/db_zone_memory.h"
#include "platform/vmem.h"

ZoneMemoryRegion g_zoneMemoryRegions[ZONE_MEMORY_REGION_COUNT];

namespace {
uint8_t* s_zoneReservation;

// Positions are read by other threads too (Hunk_IsUsedZoneMemory, from the mark pass).
void StorePos(uint64_t& pos, uint64_t value) { __atomic_store_n(&pos, value, __ATOMIC_RELEASE); }
uint64_t LoadPos(const uint64_t& pos) { return __atomic_load_n(&pos, __ATOMIC_ACQUIRE); }

void ResetRegion(ZoneMemoryRegion& region, uint8_t* base, uint64_t size) {
  std::memset(&region, 0, sizeof(region));
  region.base = base;
  StorePos(region.ends[ZONE_END_LOW].pos, 0);
  StorePos(region.ends[ZONE_END_HIGH].pos, size);
}

void* AllocFromEnd(ZoneMemoryRegion& region, int32_t end, size_t size, size_t alignment) {
  ZoneMemoryEnd& low = region.ends[ZONE_END_LOW];
  ZoneMemoryEnd& high = region.ends[ZONE_END_HIGH];
  uint64_t start;
  uint64_t finish;
  if (end == ZONE_END_LOW) {
    start = Hunk_AlignUp(low.pos, alignment);
    finish = start + size;
    if (start < low.pos || finish < start || finish > high.pos) Sys_OutOfMemoryError(7);
    StorePos(low.pos, finish);
  } else {
    if (size > high.pos) Sys_OutOfMemoryError(7);
    start = (high.pos - size) & ~(uint64_t)(alignment - 1);
    finish = start + size;
    if (low.pos > start) Sys_OutOfMemoryError(7);
    StorePos(high.pos, start);
  }
  // Fresh pages read as zero, so the memory is not cleared. A failed commit would hand out
  // memory that faults on first use: it ends the process like every other failed commit.
  Hunk_CommitRange(region.base, Hunk_PageDown(start), Hunk_PageUp(finish));
  return region.base + start;
}
}  // namespace

void Hunk_InitZoneMemory() {
  if (!s_zoneReservation) {
    s_zoneReservation = static_cast<uint8_t*>(Plat_ReserveMemory(ZONE_MEMORY_TOTAL_BYTES));
    if (!s_zoneReservation) Sys_OutOfMemoryError(7);
    Plat_AdviseLargePages(s_zoneReservation, ZONE_MEMORY_TOTAL_BYTES);
  } else {
    Plat_DecommitMemory(s_zoneReservation, ZONE_MEMORY_TOTAL_BYTES);
  }
  ResetRegion(g_zoneMemoryRegions[0], s_zoneReservation, ZONE_MEMORY_MAIN_BYTES);
  ResetRegion(g_zoneMemoryRegions[1], s_zoneReservation + ZONE_MEMORY_MAIN_BYTES, ZONE_MEMORY_SECOND_BYTES);
}

void* Hunk_AllocZoneMemory(size_t size, size_t alignment, uint32_t protection, int32_t kind) {
  if (alignment == 0) alignment = 1;
  int32_t regionIndex = kind == ZONE_ALLOC_SECOND_BY_RULE ? 1 : 0;
  int32_t end;
  if (kind == ZONE_ALLOC_MAIN_LOW || kind == ZONE_ALLOC_MAIN_LOW_4) {
    end = ZONE_END_LOW;
  } else if (kind == ZONE_ALLOC_MAIN_HIGH) {
    end = ZONE_END_HIGH;
  } else if (DB_IsDatabaseThread()) {
    if (DB_IsLoadingTransientZone()) return DB_AllocTransientZoneMemory(size, alignment);
    // Only 1 names the high end; any other zone kind takes the low end.
    end = DB_GetCurrentZoneAllocKind() == 1 ? ZONE_END_HIGH : ZONE_END_LOW;
  } else {
    end = protection == ZONE_MEMORY_PROTECT_READWRITE ? ZONE_END_LOW : ZONE_END_HIGH;
  }
  return AllocFromEnd(g_zoneMemoryRegions[regionIndex], end, size, alignment);
}

void Hunk_PushZoneMark(const char* name, int32_t end) {
  if (end != ZONE_END_LOW && end != ZONE_END_HIGH) return;
  for (ZoneMemoryRegion& region : g_zoneMemoryRegions) {
    if (region.ends[end].markCount >= ZONE_MEMORY_MAX_MARKS) {
      Com_RaiseError(ERR_FATAL, "Hunk_PushZoneMark: more than %i zone marks at the %s end when pushing '%s'",
                     ZONE_MEMORY_MAX_MARKS, end == ZONE_END_LOW ? "low" : "high", name ? name : "");
      return;
    }
  }
  for (ZoneMemoryRegion& region : g_zoneMemoryRegions) {
    ZoneMemoryEnd& e = region.ends[end];
    e.openMark = name;
    e.marks[e.markCount].name = name;
    e.marks[e.markCount].pos = e.pos;
    ++e.markCount;
  }
}

void Hunk_EndZoneMark(const char* name, int32_t end) {
  if (end != ZONE_END_LOW && end != ZONE_END_HIGH) return;
  // The next zone at this end starts on a fresh page.
  for (ZoneMemoryRegion& region : g_zoneMemoryRegions) {
    ZoneMemoryEnd& e = region.ends[end];
    StorePos(e.pos, end == ZONE_END_LOW ? Hunk_PageUp(e.pos) : Hunk_PageDown(e.pos));
    e.openMark = nullptr;
  }
}

void Hunk_FreeZoneMark(const char* name, int32_t end) {
  if (end != ZONE_END_LOW && end != ZONE_END_HIGH) return;
  // Freeing a mark gives back everything after it: under a newer mark that would be the
  // memory of zones still loaded.
  for (const ZoneMemoryRegion& region : g_zoneMemoryRegions) {
    const ZoneMemoryEnd& e = region.ends[end];
    for (int32_t i = 0; i + 1 < e.markCount; ++i) {
      if (e.marks[i].name != name) continue;
      const char* newest = e.marks[e.markCount - 1].name;
      Com_RaiseError(ERR_FATAL,
                     "Hunk_FreeZoneMark: '%s' is not the newest zone mark at the %s end ('%s' was pushed after it)",
                     name ? name : "", end == ZONE_END_LOW ? "low" : "high", newest ? newest : "");
      return;
    }
  }
  for (ZoneMemoryRegion& region : g_zoneMemoryRegions) {
    ZoneMemoryEnd& e = region.ends[end];
    for (int32_t i = 0; i < e.markCount; ++i) {
      if (e.marks[i].name != name) continue;
      uint64_t markPos = e.marks[i].pos;
      e.marks[i].name = nullptr;
      // Only whole pages go back: the page that the mark's position splits still holds memory
      // taken before the mark, and the other end's memory may share the page at the far side.
      if (end == ZONE_END_LOW && markPos < e.pos) {
        uint64_t to = Hunk_PageUp(e.pos);
        uint64_t otherEnd = Hunk_PageDown(region.ends[ZONE_END_HIGH].pos);
        Hunk_DecommitRange(region.base, Hunk_PageUp(markPos), to < otherEnd ? to : otherEnd);
      } else if (end == ZONE_END_HIGH && e.pos < markPos) {
        uint64_t from = Hunk_PageDown(e.pos);
        uint64_t otherEnd = Hunk_PageUp(region.ends[ZONE_END_LOW].pos);
        Hunk_DecommitRange(region.base, from > otherEnd ? from : otherEnd, Hunk_PageDown(markPos));
      }
      --e.markCount;
      StorePos(e.pos, markPos);
      break;
    }
  }
}

bool Hunk_IsUsedZoneMemory(const void* p, uint64_t size) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const uint64_t sizes[ZONE_MEMORY_REGION_COUNT] = {ZONE_MEMORY_MAIN_BYTES, ZONE_MEMORY_SECOND_BYTES};
  for (int32_t r = 0; r < ZONE_MEMORY_REGION_COUNT; ++r) {
    const ZoneMemoryRegion& region = g_zoneMemoryRegions[r];
    if (!region.base) continue;
    const auto base = reinterpret_cast<uintptr_t>(region.base);
    if (at < base || at - base > sizes[r]) continue;
    const uint64_t offset = at - base;
    // Each end's memory is one committed run: [0, low) and [high, size).
    const uint64_t low = LoadPos(region.ends[ZONE_END_LOW].pos);
    const uint64_t high = LoadPos(region.ends[ZONE_END_HIGH].pos);
    if (offset <= low && size <= low - offset) return true;
    if (offset >= high && size <= sizes[r] - offset) return true;
  }
  return false;
}

int32_t Hunk_GetZoneMarkCount(int32_t end) {
  if (end != ZONE_END_LOW && end != ZONE_END_HIGH) return 0;
  return g_zoneMemoryRegions[0].ends[end].markCount;
}

void* Hunk_GetSecondZoneRegion(uint64_t* outSize) {
  if (outSize) *outSize = ZONE_MEMORY_SECOND_BYTES;
  return g_zoneMemoryRegions[1].base;
}
