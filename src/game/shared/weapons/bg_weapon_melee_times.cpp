// The melee recovery time.
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_timing.h"

int32_t BG_GetMeleeRecoverTime(const PlayerState* ps) {
  const int32_t t = BG_GetWeaponQuickRaiseTime(ps->currentWeapon, BG_PlayerAltMode(ps), BG_PlayerDualActive(ps));
  // Caps the quick raise time at 350: a time of 500 gives 350, one of 280 stays 280.
  return t < 350 ? t : 350;
}
