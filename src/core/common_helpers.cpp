// Small shared helpers: weapon definition owner, 64-bit text, time shifts, map path, packed pairs.
#include "core/common_helpers.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_system.h"
#include "game/shared/bg_weapon_defs.h"
#include "game/shared/entity_state.h"

// Unrelated small helpers, of which only the weapon definition owner and the map path keep state
// between calls. The owner token decides whether a release empties the weapon table.
static uint32_t s_weaponDefsOwner;

void Com_SetWeaponDefsOwner(uint32_t token) { s_weaponDefsOwner = token; }

void Com_ReleaseWeaponDefs(uint32_t token) {
  // A module that has been replaced as owner cannot clear its successor's table.
  if (token != s_weaponDefsOwner) return;
  s_weaponDefsOwner = 0;
  BG_ClearWeaponDefs();
}

uint32_t Com_GetWeaponDefsOwner() { return s_weaponDefsOwner; }

void Com_FormatUInt64(uint64_t value, char* out) {
  std::snprintf(out, COM_UINT64_TEXT_SIZE, "%" PRIu64, value);
}

void Com_ParseInt64(const char* text, int64_t* out) { *out = std::strtoll(text, nullptr, 10); }

static void Com_ShiftWord(EntityState* state, int32_t offset, int32_t shift) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(state);
  int32_t word;
  std::memcpy(&word, bytes + offset, 4);
  // Zero stays zero, so an unset time does not turn into a real one.
  if (!word) return;
  // Unsigned addition wraps on overflow, where signed addition would be undefined.
  word = static_cast<int32_t>(static_cast<uint32_t>(word) + static_cast<uint32_t>(shift));
  std::memcpy(bytes + offset, &word, 4);
}

void Com_ShiftRecordTimes(EntityState* state, int32_t offset) {
  Com_ShiftWord(state, 16, offset);   // position trajectory start time
  Com_ShiftWord(state, 52, offset);   // angle trajectory start time
  Com_ShiftWord(state, 116, offset);  // second time field
  // The word at 84 is shifted as a time only for these kinds; for others it is left untouched.
  if (state->kind == 0 || state->kind == 4 || state->kind == 105) Com_ShiftWord(state, 84, offset);
}

const char* Com_GetMapPath(const char* mapName) {
  // Every call overwrites this one buffer, so copy the result if it must outlast the next call.
  static char s_path[64];
  if (FS_BuildMapPath(s_path, sizeof(s_path), mapName) < 0) s_path[0] = 0;
  return s_path;
}

char Com_GetDecimalPoint() { return '.'; }

float Com_DecodePackedPair(uint32_t value, uint32_t lowBits, uint32_t highBits, float* low, float* lowStep,
                           float* high, float* highStep) {
  // Shift counts work modulo 32, as the hardware shifts do.
  uint32_t a = lowBits & 31u;
  // With 2 low and 2 high bits, value 6 gives low 2 * 0.25 = 0.5 and high 1 * 0.25 = 0.25.
  uint32_t b = highBits & 31u;
  *lowStep = 1.0f / static_cast<float>(1u << a);
  *highStep = 1.0f / static_cast<float>(1u << b);
  *low = static_cast<float>(value & ((1u << a) - 1u)) * *lowStep;
  *high = static_cast<float>(value >> a) * *highStep;
  return *high;
}
