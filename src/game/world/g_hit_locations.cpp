// Hit locations and the hit-location damage table.
#include "game/world/g_hit_locations.h"

#include <cstddef>

#include "core/error.h"
#include "core/fields.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_constants.h"
#include "live/live_raw_info.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// A name's position is its hit location number, so the order must match the HitLocation enum:
// entry 2, "head", is HITLOC_HEAD. The same text serves as the key in the damage table and as the
// source of the script string.
constexpr const char* kNames[HITLOC_COUNT] = {
    "none",           "helmet",          "head",           "neck",           "torso_upper",     "torso_lower",
    "right_arm_upper", "left_arm_upper", "right_arm_lower", "left_arm_lower", "right_hand",      "left_hand",
    "right_leg_upper", "left_leg_upper", "right_leg_lower", "left_leg_lower", "right_foot",      "left_foot",
    "gun",            "shield",          "armor",          "soft",
};

// Nothing is scaled until a table is read.
float s_multipliers[HITLOC_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
ScrStringId s_names[HITLOC_COUNT];

InfoFieldDef s_fields[HITLOC_COUNT];

// Runs on every load because the parser reorders the entries: after a parse, s_fields[i] need not
// describe location i any more.
void InitFields() {
  for (int32_t i = 0; i < HITLOC_COUNT; ++i) {
    s_fields[i].name = kNames[i];
    // Byte offset into s_multipliers: torso_upper, location 4, lands at 16.
    s_fields[i].offset = static_cast<int32_t>(i * sizeof(float));
    s_fields[i].kind = IFK_FLOAT;
    s_fields[i].hash = 0;  // the parser hashes and sorts the table on its first use
  }
}

}  // namespace

void G_LoadHitLocationTable() {
  for (int32_t i = 0; i < HITLOC_COUNT; ++i) {
    s_multipliers[i] = 1.0f;
    s_names[i] = G_ScrConstString(kNames[i]);
  }
  static char buffer[LIVE_RAW_INFO_BUFFER_SIZE];
  const char* text = Com_LoadRawInfoString(HIT_LOCATION_TABLE_FILE, "hitloc damage table", "LOCDMGTABLE", buffer);
  InitFields();
  if (!Com_SetFieldsFromInfoString(reinterpret_cast<uint8_t*>(s_multipliers), sizeof(s_multipliers), s_fields, HITLOC_COUNT, text, 0,
                                   nullptr, nullptr))
    Com_RaiseError(ERR_DROP, "Error parsing hitloc damage table %s\n", HIT_LOCATION_TABLE_FILE);
}

// The ids are only zeroed, with no release call on the strings. Later lookups then fall back to
// "none".
void G_FreeHitLocationTable() {
  for (int32_t i = 0; i < HITLOC_COUNT; ++i) {
    s_multipliers[i] = 1.0f;
    s_names[i] = 0;
  }
}

// A bullet weapon's own factor is multiplied with the level's: 1.5 from the weapon and 2 from the
// table give 3. Out-of-range locations give 1.
float G_HitLocationMultiplier(int32_t hitLocation, uint32_t weapon, bool alternate) {
  if (hitLocation < 0 || hitLocation >= HITLOC_COUNT) return 1.0f;
  const float table = s_multipliers[hitLocation];
  // A zero low byte skips the weapon lookups. Other weapon types, and turret-class bullet weapons,
  // get the table value alone.
  if ((weapon & 0xFF) != 0 && BG_GetWeaponType(weapon, alternate) == WEAPTYPE_BULLET &&
      BG_GetWeaponClass(weapon, alternate) != WEAPCLASS_TURRET) {
    const float* own = BG_GetWeaponLocationDamage(weapon, alternate);
    if (own) return own[hitLocation] * table;
  }
  return table;
}

ScrStringId G_HitLocationName(int32_t hitLocation) {
  if (hitLocation < 0 || hitLocation >= HITLOC_COUNT) return g_scriptConstants[SCR_CONST_NONE];
  return s_names[hitLocation] ? s_names[hitLocation] : g_scriptConstants[SCR_CONST_NONE];
}

const char* G_HitLocationText(int32_t hitLocation) {
  return hitLocation >= 0 && hitLocation < HITLOC_COUNT ? kNames[hitLocation] : nullptr;
}

int32_t G_HitLocationFromString(ScrStringId name) {
  if (!name) return HITLOC_NONE;
  for (int32_t i = 0; i < HITLOC_COUNT; ++i)
    if (s_names[i] == name) return i;
  return HITLOC_NONE;
}

int32_t G_HitLocationFromScriptArg(int32_t n) {
  const ScrStringId name = Scr_ArgStringId(n);
  // Testing name keeps a zero id from matching slots zeroed by a free, which would return 0
  // without an error. The string "none" is a valid match for 0.
  for (int32_t i = 0; i < HITLOC_COUNT; ++i)
    if (name && s_names[i] == name) return i;
  Scr_RaiseError();
  return HITLOC_NONE;
}

int32_t G_MeansOfDeathFromScriptArg(int32_t n) {
  const int32_t mod = G_MeansOfDeathFromName(Scr_ArgStringId(n));
  // Zero counts as a found means of death; only a negative result raises the error.
  if (mod >= 0) return mod;
  Scr_RaiseError();
  return MOD_UNKNOWN;
}
