#pragma once
// Small reads of the player's current weapon shared by the weapon step's files.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_states.h"

inline bool BG_PlayerAltMode(const PlayerState* ps) { return (ps->weaponModeBits & WMB_ALT_MODE) != 0; }
inline bool BG_PlayerDualActive(const PlayerState* ps) { return ps->dualWieldActive != 0; }
inline bool BG_PlayerHasPerkBit(const PlayerState* ps, int32_t bit) {
  return ((ps->perks[bit >> 5] >> (bit & 31)) & 1u) != 0;
}
inline int32_t BG_HandClip(const PlayerState* ps, int32_t hand) {
  return BG_GetPlayerClipAmmo(ps, ps->currentWeapon, BG_PlayerAltMode(ps), hand);
}
inline int32_t BG_CurrentReserve(const PlayerState* ps) {
  return BG_GetReserveAmmo(ps, ps->currentWeapon, BG_PlayerAltMode(ps));
}
inline bool BG_CommandPressed(uint32_t buttons, uint32_t previous, uint32_t bits) {
  return (buttons & bits) != 0 && (previous & bits) == 0;
}
// Words near the end of the player state (the later blocks), after the part mask at 12992: the
// kick percentage (0..100, coded in 7 bits), the time until which the weapon stays in the
// flinch states (coded as a time) and the script-set equipment sound type (0..15, 4 bits).
constexpr size_t PS_KICK_PERCENT_OFFSET = 13024;
constexpr size_t PS_WEAPON_FLINCH_END_OFFSET = 13028;
constexpr size_t PS_EQUIPMENT_SOUND_TYPE_OFFSET = 13032;
// The shellshock the game starts on the player: its kind's slot (4 bits), start time and
// duration (ms, 16 bits).
constexpr size_t PS_SHOCK_INDEX_OFFSET = 3704;
constexpr size_t PS_SHOCK_START_OFFSET = 3708;
constexpr size_t PS_SHOCK_DURATION_OFFSET = 3712;
inline int32_t BG_PlayerStateWord(const PlayerState* ps, size_t at) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(ps) + at, sizeof v);
  return v;
}
inline void BG_SetPlayerStateWord(PlayerState* ps, size_t at, int32_t v) {
  std::memcpy(reinterpret_cast<uint8_t*>(ps) + at, &v, sizeof v);
}
// The grenade entity the player may pick up to throw back (2047 none), written by the game:
// the sixth of the link words, after the reference angles, the entity-state word and the view
// reference entity.
constexpr int32_t PS_LINK_RETURN_GRENADE_ENT = 5;
inline int32_t BG_ReturnGrenadeEnt(const PlayerState* ps) { return ps->linkWords[PS_LINK_RETURN_GRENADE_ENT]; }
inline void BG_SetReturnGrenadeEnt(PlayerState* ps, int32_t ent) { ps->linkWords[PS_LINK_RETURN_GRENADE_ENT] = ent; }
// A perk setting's value; 1 when the setting is not registered.
float BG_PerkDvarValue(const struct Dvar* dvar);
