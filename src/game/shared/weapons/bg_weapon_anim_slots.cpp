// Weapon animation slots and the hands' animation tables.
#include "game/shared/weapons/bg_weapon_anim_slots.h"

#include "anim/xanim_play.h"
#include "database/assets/models.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

constexpr uint32_t kAltModeBit = 0x4000;

// Slots of requests 2..61 (0 and 1 are the idle pair, 20 and 21 the reload choice, 22 and 23
// follow the weapon's second reload pair).
constexpr int8_t kSlotOfRequest[62] = {
    0,  0,  3,  5,  6,  48, 49, 50, 7,  8,  9,  10, 11, 12, 13, 14, 15, 27, 24, 25, 0,
    0,  0,  0,  29, 28, 35, 34, 37, 36, 38, 39, 40, 41, 42, 43, 44, 4,  45, 46, 47, 60,
    61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 51, 54, 53, 52, 55, 56, 57,
};

const void* const* HandTable(const PlayerState* ps, int32_t hand, bool second) {
  // The left hand of a dual-wielded weapon reads the second table, like the alternate mode.
  return ps->weaponAnimTables[second || (ps->dualWieldActive == 1 && hand == 1) ? 1 : 0];
}

bool InTable(int32_t slot) { return slot >= 0 && slot < WEAPON_ANIM_SLOT_COUNT; }

}  // namespace

int32_t BG_GetWeaponAnimSlot(const PlayerState* ps, int32_t request, uint32_t weapon, bool alt, int32_t hand,
                             int32_t side) {
  switch (request) {
    case 0:
    case 1:
      return BG_GetPlayerClipAmmo(ps, weapon, alt, hand) != 0 ? 1 : 2;
    case 20:
      return BG_ChooseReloadAnim(ps, weapon, alt, hand, false, side);
    case 21:
      return BG_ChooseReloadAnim(ps, weapon, alt, hand, true, side);
    case 22:
      return BG_WeaponAltAnimSelect(ps, weapon, alt) ? 22 : 18;
    case 23:
      return BG_WeaponAltAnimSelect(ps, weapon, alt) ? 23 : 19;
    default:
      if (request < 2 || request > 61) return 1;
      return kSlotOfRequest[request];
  }
}

int32_t BG_ChooseReloadAnim(const PlayerState* ps, uint32_t weapon, bool alt, int32_t hand, bool fromEmpty,
                            int32_t side) {
  // The rounds come from the current weapon, the choice of animations from the given one.
  const uint32_t current = ps->currentWeapon;
  const int32_t clip = BG_GetWeaponClipSize(ps, current, alt);
  const int32_t reserve = BG_GetReserveAmmo(ps, current, alt);
  const int32_t inClip = BG_GetPlayerClipAmmo(ps, current, alt, hand);
  const bool pairB = BG_WeaponAltAnimSelect(ps, weapon, alt);
  if (BG_WeaponCountedReload(weapon, alt)) {
    int32_t n = (reserve < clip - inClip ? reserve : clip - inClip) - 1;
    if (n < 0) n = 0;
    // More rounds than counted animations play the last of them: the slots after the
    // counted tables belong to other animations.
    if (n > WEAPON_COUNTED_RELOAD_ANIMS - 1) n = WEAPON_COUNTED_RELOAD_ANIMS - 1;
    if (BG_HasCountedReloadAnim(ps, n, pairB, side))
      return (pairB ? WEAPON_ANIM_COUNTED_RELOAD_B : WEAPON_ANIM_COUNTED_RELOAD) + n;
  }
  if (pairB) return fromEmpty ? 21 : 20;
  return fromEmpty ? 17 : 16;
}

bool BG_HandHasWeaponAnim(const PlayerState* ps, int32_t slot, int32_t hand, int32_t) {
  return InTable(slot) && HandTable(ps, hand, (ps->weaponModeBits & kAltModeBit) != 0)[slot] != nullptr;
}

bool BG_HandHasAnimForRequest(const PlayerState* ps, int32_t request, int32_t hand, int32_t side) {
  const bool alt = (ps->weaponModeBits & kAltModeBit) != 0;
  const int32_t slot = BG_GetWeaponAnimSlot(ps, request, BG_GetPlayerActiveWeapon(ps), alt, hand, side);
  return BG_HandHasWeaponAnim(ps, slot, hand, side);
}

bool BG_HasCountedReloadAnim(const PlayerState* ps, int32_t roundsIndex, bool secondPair, int32_t) {
  if (roundsIndex < 0 || roundsIndex >= WEAPON_COUNTED_RELOAD_ANIMS) return false;
  const int32_t slot = (secondPair ? WEAPON_ANIM_COUNTED_RELOAD_B : WEAPON_ANIM_COUNTED_RELOAD) + roundsIndex;
  return ps->weaponAnimTables[(ps->weaponModeBits & kAltModeBit) ? 1 : 0][slot] != nullptr;
}

const XAnim* BG_GetHandWeaponAnim(const PlayerState* ps, int32_t hand, bool alt, int32_t slot, int32_t) {
  if (slot == 0 || !InTable(slot)) return nullptr;
  const void* const* table = HandTable(ps, hand, alt);
  return static_cast<const XAnim*>(table[slot] ? table[slot] : table[1]);
}

int32_t BG_GetWeaponAnimNotetrackTime(const PlayerState* ps, int32_t hand, bool alt, int32_t slot, int32_t side,
                                      const char* notetrack, int32_t* length) {
  const XAnim* anim = BG_GetHandWeaponAnim(ps, hand, alt, slot, side);
  // An animation without a usable frame rate has no length to place a note in.
  if (!anim || !(anim->frameRate > 0.0f)) return -1;
  const float fraction = XAnim_GetNoteTimeByText(anim, notetrack);
  if (!(fraction > 0.0f)) return -1;
  const float ms = static_cast<float>(anim->numframes) * 1000.0f / anim->frameRate;
  if (length) *length = static_cast<int32_t>(ms);
  return static_cast<int32_t>(ms * fraction);
}
