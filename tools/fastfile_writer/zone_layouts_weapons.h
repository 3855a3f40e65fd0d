#pragma once
// Described layouts of weapons, attachments and vehicles (see zone_layouts_common.h).
#include <cstddef>

constexpr size_t FFW_WEAPON_SIZE = 296;        // WeaponCompleteDef, the header
constexpr size_t FFW_WEAPON_DEF_SIZE = 2712;   // WeaponDef, at +8 of the header
constexpr size_t FFW_WEAPON_ANIM_PAIR_SIZE = 40;
constexpr size_t FFW_WEAPON_SOUND_PAIR_SIZE = 32;
constexpr size_t FFW_WEAPON_FX_PAIR_SIZE = 32;
constexpr size_t FFW_WEAPON_NOTE_SIZE = 24;    // two 96-byte script-string arrays at +8 and +16
constexpr size_t FFW_ATTACHMENT_SIZE = 280;
constexpr size_t FFW_ATTACHMENT_NAMES_SIZE = 16;
constexpr size_t FFW_ATTACHMENT_EFFECTS_SIZE = 144;
constexpr size_t FFW_VEHICLE_SIZE = 1552;
