// The turret slots and the turret record's archive field list.
#include <cstring>

#include "game/world/g_save.h"
#include "game/world/g_turret.h"

// Keeps a fixed pool of turret records in which inUse alone marks a slot as taken, and lists the
// record's entity handles so that one table drives their release.
TurretInfo g_turrets[TURRET_SLOT_COUNT];

const SaveField g_turretSaveFields[] = {
    {offsetof(TurretInfo, currentTarget), SF_ENTHANDLE},
    {offsetof(TurretInfo, scriptTarget), SF_ENTHANDLE},
    {0, SF_END},
};

void G_InitTurretSlots() {
  for (TurretInfo& t : g_turrets) t.inUse = 0;
}

bool G_TurretSlotAvailable() {
  for (const TurretInfo& t : g_turrets)
    if (!t.inUse) return true;
  return false;
}

int32_t G_TurretSlotIndex(const TurretInfo* turret) {
  // The address one past the last slot already counts as outside.
  if (turret < g_turrets || turret >= g_turrets + TURRET_SLOT_COUNT) return -1;
  return static_cast<int32_t>(turret - g_turrets);
}

void G_ReleaseTurretHandles(TurretInfo* turret) { G_ReleaseSaveFields(g_turretSaveFields, turret); }
