#pragma once
// The 32-bit weapon value: registry index, camouflage, attachments and scope variant.
#include <cstdint>

constexpr int32_t MAX_WEAPONS = 160;
constexpr uint32_t PACKED_WEAPON_INDEX_MASK = 0xFFu;  // bits 0-7; 0 is no weapon

inline int32_t BG_PackedWeaponIndex(uint32_t weapon) { return static_cast<int32_t>(weapon & PACKED_WEAPON_INDEX_MASK); }

// Whether the value's weapon index is registered (the attachment places are bounded where
// they are read).
bool BG_IsPackedWeaponInTables(uint32_t weapon);
// A weapon value from a client: no weapon unless every index it carries is inside its table,
// so that no table is indexed by unchecked client data.
uint32_t BG_SanitizePackedWeapon(uint32_t weapon);
