#pragma once
// Header records of weapons, attachments and vehicles. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// attachment header.
struct AttachmentDef {
  const char* name;
  uint8_t layoutPending[272];
};
static_assert(sizeof(AttachmentDef) == 280, "attachment header size");
static_assert(offsetof(AttachmentDef, name) == 0, "attachment name place");

// weapon header.
struct WeaponCompleteDef {
  const char* name;
  uint8_t layoutPending[288];
};
static_assert(sizeof(WeaponCompleteDef) == 296, "weapon header size");
static_assert(offsetof(WeaponCompleteDef, name) == 0, "weapon name place");

// vehicle header.
struct VehicleDef {
  const char* name;
  uint8_t layoutPending[1544];
};
static_assert(sizeof(VehicleDef) == 1552, "vehicle header size");
static_assert(offsetof(VehicleDef, name) == 0, "vehicle name place");
