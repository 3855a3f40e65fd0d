#pragma once
// Header records of weapons, attachments and vehicles. Most of their bytes are plain data that
// the weapon code reads through its own accessors; the loader walks the pointer fields by
// their offsets.
#include <cstddef>
#include <cstdint>

// The weapon's definition proper, designated by the weapon header (shared between weapons of
// one zone).
struct WeaponDef {
  const char* name;
  uint8_t data8[2704];
};
static_assert(sizeof(WeaponDef) == 2712, "weapon def size");

// attachment header.
struct AttachmentDef {
  const char* name;
  uint8_t layoutPending[272];
};
static_assert(sizeof(AttachmentDef) == 280, "attachment header size");
static_assert(offsetof(AttachmentDef, name) == 0, "attachment name place");

// weapon header: 16-bit counts at +260 and +262 size arrays of both this record and its
// WeaponDef.
struct WeaponCompleteDef {
  const char* name;
  WeaponDef* weapDef;
  uint8_t data16[244];
  uint16_t countA;  // +260
  uint16_t countB;  // +262
  uint8_t data264[32];
};
static_assert(sizeof(WeaponCompleteDef) == 296, "weapon header size");
static_assert(offsetof(WeaponCompleteDef, name) == 0, "weapon name place");
static_assert(offsetof(WeaponCompleteDef, weapDef) == 8, "weapon def place");
static_assert(offsetof(WeaponCompleteDef, countA) == 260 && offsetof(WeaponCompleteDef, countB) == 262,
              "weapon counts place");

#include "database/assets/vehicle_def.h"
