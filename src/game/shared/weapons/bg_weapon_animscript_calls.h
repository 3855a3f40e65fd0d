#pragma once
// What the weapon state machine asks of the player animation script run-time.
#include <cstdint>

struct PlayerState;

// Script events the weapon code plays.
enum WeaponAnimScriptEvent : int32_t {
  ANIM_ET_FIREWEAPON = 1,
  ANIM_ET_DROPWEAPON = 5,
  ANIM_ET_RAISEWEAPON = 6,
  ANIM_ET_RELOAD = 9,
  ANIM_ET_MELEEATTACK = 10,
  ANIM_ET_KNIFE_MELEE = 11,
  ANIM_ET_KNIFE_MELEE_CHARGE_HIGH = 12,
  ANIM_ET_KNIFE_MELEE_CHARGE_LOW = 13,
  ANIM_ET_FLINCH = 17,
  ANIM_ET_PREPARE_GRENADE = 18,
  ANIM_ET_PREPARE_THROWINGKNIFE = 19,
  ANIM_ET_THROW_GRENADE = 20,
  ANIM_ET_THROW_THROWINGKNIFE = 21,
  ANIM_ET_DETONATE = 22,
  ANIM_ET_PULLOUT_TROPHYSYSTEM = 23,
};

// The chosen command's duration + 50 ms, or -1.
int32_t BG_AnimScriptEventChoice(PlayerState* ps, int32_t event, bool keepSame, bool force, uint32_t* seed);
int32_t BG_ClearTorsoDropWeaponAnim(PlayerState* ps);
void BG_ClearTorsoPrepareThrowAnim(PlayerState* ps);
