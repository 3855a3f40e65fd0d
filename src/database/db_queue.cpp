/*
 * Expands each requested zone into queue entries for itself and its patch and language variants,
 * then publishes the batch to the database thread. The batch is built in a local array and reaches
 * the shared queue only once it is known to fit. Entries are copied before the count is stored,
 * and the count is stored before the wake signal, so the woken thread finds a whole batch. A
 * waiting caller polls the done flag, which the loading side sets.
 */
#include "database/db_queue.h"

#include <cstring>

#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"
#include "platform/atomic.h"
#include "platform/thread.h"
#include "renderer/backend/r_device_handoff.h"
#include "ui/ui_db_services.h"

XZoneQueueEntry g_zoneQueue[DB_ZONE_QUEUE_SIZE];
volatile int32_t g_zoneQueueCount;

namespace {
volatile int32_t s_zonesDone;
uint32_t s_queuedZoneFlags;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Appends one entry; false when the queue is full.
bool Add(XZoneQueueEntry* entries, int32_t capacity, int32_t* count, uint32_t flags, uint32_t mayBeMissing,
         const char* format, const char* a, const char* b = "", const char* c = "") {
  if (*count >= capacity) return false;
  XZoneQueueEntry& entry = entries[*count];
  // A name that does not fit would name another zone: it is cut like every zone name, at 63.
  Com_FormatInto(entry.name, sizeof(entry.name), format, a, b, c);
  entry.flags = flags;
  entry.mayBeMissing = mayBeMissing;
  ++*count;
  return true;
}
}  // namespace

// With language code "xx", an ordinary localised zone "a" gives patch_a, xx_patch_a, xx_a, a. The
// code zones give xx_name, name, xx_patch_name, patch_name instead. At four entries for such a
// zone, a queue of 40 holds ten of them.
int32_t DB_BuildZoneQueue(const XZoneInfo* infos, int32_t count, XZoneQueueEntry* entries, int32_t capacity) {
  const char* language = Loc_GetLanguageCode();
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = infos[i].name;
    if (!name) continue;
    uint32_t flags = infos[i].allocFlags & ~static_cast<uint32_t>(DB_ZONE_MAY_BE_MISSING);
    // The may-be-missing bit moves out of the flags into its own field, and only the zone itself
    // carries it; variants are queued with 0.
    uint32_t mayBeMissing = (infos[i].allocFlags & DB_ZONE_MAY_BE_MISSING) ? 1 : 0;
    bool isCode = std::strcmp(name, "code_post_gfx_mp") == 0 || std::strcmp(name, "code_pre_gfx_mp") == 0;
    bool noVariants = std::strcmp(name, "ffotd_mp") == 0 || StartsWith(name, "patch_");
    bool transient = (flags & DB_ZONE_TRANSIENT) != 0;
    bool localised = !(flags & (DB_ZONE_TRANSIENT | DB_ZONE_GROUP_8));
    bool ok = true;
    // A variant of an ordinary zone goes before it, a code zone's patches after it: the
    // order decides which copy of an asset wins.
    if (!noVariants) {
      if (!isCode) {
        // An empty name gets no patch entry. With just the transient flag it yields a single
        // nameless entry, which the loader counts as handled without opening a file.
        if (!transient && name[0]) ok = ok && Add(entries, capacity, &n, flags, 0, "%s%s%s", "patch_", name);
        if (localised) {
          ok = ok && Add(entries, capacity, &n, flags, 0, "%s_%s%s", language, "patch_", name);
          ok = ok && Add(entries, capacity, &n, flags, 0, "%s_%s%s", language, name);
        }
      } else if (localised) {
        ok = ok && Add(entries, capacity, &n, flags, 0, "%s_%s%s", language, name);
      }
    }
    ok = ok && Add(entries, capacity, &n, flags, mayBeMissing, "%s%s%s", name);
    if (isCode && !noVariants) {
      ok = ok && Add(entries, capacity, &n, flags, 0, "%s_%s%s", language, "patch_", name);
      if (!transient && name[0]) ok = ok && Add(entries, capacity, &n, flags, 0, "%s%s%s", "patch_", name);
    }
    // Entries written before the overflow stay in the array, so a caller must not use them after
    // -1.
    if (!ok) return -1;
  }
  return n;
}

void DB_QueueZones(const XZoneInfo* infos, int32_t count, int32_t wait) {
  if (g_zoneCount >= DB_MAX_ZONES) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Max zone count exceeded");
    Sys_Error("Max zone count exceeded");
  }
  XZoneQueueEntry entries[DB_ZONE_QUEUE_SIZE];
  int32_t n = DB_BuildZoneQueue(infos, count, entries, DB_ZONE_QUEUE_SIZE);
  if (n < 0) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "DB_QueueZones: more than %d zones queued at once", DB_ZONE_QUEUE_SIZE);
    Sys_Error("DB_QueueZones: more than %d zones queued at once", DB_ZONE_QUEUE_SIZE);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (infos[i].name) s_queuedZoneFlags |= infos[i].allocFlags & ~static_cast<uint32_t>(DB_ZONE_MAY_BE_MISSING);
  }
  // The loader ignores a count of 0 and would not set the done flag, so a waiter must not get as
  // far as clearing it and polling.
  if (n == 0) return;
  std::memcpy(g_zoneQueue, entries, sizeof(entries[0]) * static_cast<size_t>(n));
  Sys_ClearZoneLoadsSynced();
  Sys_ClearDatabaseIdle();
  // Cleared before the count is published; otherwise the 1 left by the previous batch would end
  // the wait below at once.
  Plat_AtomicStore32(&s_zonesDone, 0);
  Plat_AtomicStore32(&g_zoneQueueCount, n);
  Sys_SignalZonesQueued();
  if (wait) {
    R_BeginRemoteScreenUpdate();
    while (!DB_AreZonesDone()) Plat_Sleep(1);
    R_EndRemoteScreenUpdate();
  }
}

void DB_SetZonesDone() { Plat_AtomicStore32(&s_zonesDone, 1); }

bool DB_AreZonesDone() { return Plat_AtomicLoad32(&s_zonesDone) != 0; }

uint32_t DB_GetQueuedZoneFlags() { return s_queuedZoneFlags; }

void DB_ClearQueuedZoneFlags(uint32_t flags) { s_queuedZoneFlags &= ~flags; }

bool DB_IsLocalizedZoneName(const char* name) {
  const char* language = Loc_GetLanguageCode();
  size_t length = std::strlen(language);
  // The character at length is read only after the whole prefix matched, so it is at worst the
  // name's terminator.
  return I_CompareNoCaseN(name, language, length) == 0 && name[length] == '_';
}

bool DB_IsPatchZoneName(const char* name) {
  if (DB_IsLocalizedZoneName(name)) name += std::strlen(Loc_GetLanguageCode()) + 1;
  return I_CompareNoCaseN(name, "patch_", 6) == 0;
}
