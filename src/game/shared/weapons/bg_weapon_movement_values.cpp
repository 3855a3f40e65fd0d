// The weapon definition values the movement rules read: how long the weapon lets its holder
// sprint, whether it freezes the holder, a turret's arcs and the weapon's equipment sound.
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

constexpr int32_t kEquipmentSoundNone = 15;

// The definition of a registered weapon index, or none.
const WeaponDef* RegisteredDef(uint32_t weapon, bool alt) {
  const int32_t index = BG_PackedWeaponIndex(weapon);
  if (index >= BG_GetWeaponCount()) return nullptr;
  return BG_GetWeaponDef(weapon, alt);
}

}  // namespace

float BG_GetWeaponSprintDurationScale(uint32_t weapon, bool alternate) {
  // Without a definition (no weapons registered) the sprint keeps its plain 4 s.
  const WeaponDef* def = RegisteredDef(weapon, alternate);
  return def ? BG_RecordValue<float>(def, wd::kSprintDurationScale) : 1.0f;
}

bool BG_WeaponDefFreezesMovement(uint32_t weapon, bool alternate) {
  return BG_DefFlag(RegisteredDef(weapon, alternate), wd::kFreezesMovement);
}

bool BG_GetTurretArcs(int32_t turretWeapon, float* arcs) {
  if (turretWeapon <= 0) return false;
  const WeaponDef* def = RegisteredDef(static_cast<uint32_t>(turretWeapon), false);
  if (!def) return false;
  for (int32_t i = 0; i < 4; ++i) arcs[i] = BG_RecordValue<float>(def, wd::kTurretArcs + 4 * static_cast<size_t>(i));
  return true;
}

int32_t BG_GetWeaponEquipmentSoundType(uint32_t weapon) {
  const WeaponDef* def = RegisteredDef(weapon, false);
  return def ? BG_RecordValue<int32_t>(def, wd::kEquipmentSoundType) : kEquipmentSoundNone;
}
