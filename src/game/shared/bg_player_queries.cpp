// Small player-state queries.
#include "game/shared/bg_player_queries.h"

#include <cmath>

#include "anim/xanim_play.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "core/dvar.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_melee.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_anim_slots.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/world/g_weapon_names.h"

namespace {

// The position of specialty_empimmune in the perk name array; the two have to change together.
constexpr int32_t kPerkEmpImmune = 46;
// At 100 per point of damage, 7.5 points from zero already reach this cap.
constexpr int32_t kMaxHitSlow = 750;
constexpr int32_t kOffhandClassSpecial = 5;
constexpr uint32_t kNoWeaponPickup = 0x8000;
constexpr uint32_t kStatusNoThirdPerson = 0x2;
constexpr uint32_t kControlRemote = 0x4;
constexpr uint32_t kEntityFlagsFirstPerson = 0x200000 | 0x2000;
constexpr uint32_t kSteerLocked = 0x800;

bool HasWeapon(uint32_t w) { return BG_PackedWeaponIndex(w) != 0; }

bool UsesReserve(uint32_t weapon, bool alt) { return !BG_WeaponClipOnly(weapon, alt); }

// Tells whether a held weapon's main mode draws on the same ammunition key as the given weapon and
// mode. The player need not hold that weapon itself, and the alternate modes of held weapons are
// not compared.
bool SharesKey(const PlayerState* ps, uint32_t weapon, bool alt) {
  const uint64_t key = BG_GetWeaponAmmoIndex(weapon, alt);
  for (uint32_t held : ps->heldWeapons) {
    if (!HasWeapon(held)) continue;
    if (BG_GetWeaponAmmoIndex(held, false) == key) return true;
  }
  return false;
}

}  // namespace

bool BG_PlayerHasWeaponSlot(const PlayerState* ps, uint32_t weapon) {
  if (!HasWeapon(weapon)) return false;
  for (uint32_t held : ps->heldWeapons) {
    // Compares the full 32-bit value, so the same gun with other attachments or camouflage counts
    // as not held.
    if (held == weapon) return true;
  }
  return false;
}

bool BG_PlayerHasStockForWeapon(const PlayerState* ps, uint32_t weapon, int32_t mode) {
  // Clip-only weapons have no reserve to look for, so they end here whatever the player carries.
  if (!UsesReserve(weapon, mode != 0)) return false;
  const uint64_t key = BG_GetWeaponAmmoIndex(weapon, mode != 0);
  for (uint32_t held : ps->heldWeapons) {
    if (!HasWeapon(held)) continue;
    // The match is by ammunition key, not by weapon: the reserve of a different held gun that
    // shares the key counts too, in its main mode here and in its alternate mode below.
    if (BG_GetWeaponAmmoIndex(held, false) == key && BG_GetReserveAmmo(ps, held, false) > 0) return true;
    if (BG_WeaponHasAltToggle(held) && BG_GetWeaponAmmoIndex(held, true) == key &&
        BG_GetReserveAmmo(ps, held, true) > 0)
      return true;
  }
  return false;
}

bool BG_PlayerHasBulletStock(const PlayerState* ps) {
  for (uint32_t held : ps->heldWeapons) {
    if (!HasWeapon(held)) continue;
    // Throwing knives are let in by class next to the bullet type. The alternate mode below is
    // accepted for bullets only.
    if ((BG_GetWeaponType(held, false) == WEAPTYPE_BULLET || BG_GetWeaponClass(held, false) == WEAPCLASS_THROWINGKNIFE) &&
        BG_PlayerHasStockForWeapon(ps, held, 0))
      return true;
    if (BG_WeaponHasAltToggle(held) && BG_GetWeaponType(held, true) == WEAPTYPE_BULLET &&
        BG_PlayerHasStockForWeapon(ps, held, 1))
      return true;
  }
  return false;
}

bool BG_IsScavengerWeapon(uint32_t weapon) {
  return BG_WeaponDefValue<int32_t>(weapon, false, wd::kInventoryType) == WEAPINVENTORY_SCAVENGER;
}

bool BG_PlayerAllowsWeaponOffhandClass(uint32_t weapon, const PlayerState* ps) {
  const int32_t c = BG_WeaponDefValue<int32_t>(weapon, BG_PlayerAltMode(ps), wd::kOffhandClass);
  if (c == 0) return true;
  // The weapon's class must be one of the two the player has chosen. With classes 1 and 5 chosen,
  // a weapon of class 2 is refused here, while class 0 has already passed.
  if (c != ps->firstOffhandClass && c != ps->secondOffhandClass) return false;
  if (c != kOffhandClassSpecial) return true;
  // Special offhand weapons are limited to one kind at a time: more of the one already held is
  // fine, but a different one is refused while any class 5 weapon is held.
  if (BG_PlayerHasWeaponSlot(ps, weapon)) return true;
  for (uint32_t held : ps->heldWeapons) {
    if (HasWeapon(held) && BG_WeaponDefValue<int32_t>(held, false, wd::kOffhandClass) == kOffhandClassSpecial)
      return false;
  }
  return true;
}

bool BG_CanPickUpWeaponAmmo(const EntityState* es, const PlayerState* ps, bool checkAmmo, uint32_t weapon) {
  if (!HasWeapon(weapon)) return false;
  // For a thrown weapon in the world, checkAmmo and the chosen offhand classes play no part.
  // Offhand class 1 can be taken outright, a throwing knife only by a player who holds the same
  // one. A null entity skips this and follows the item rules.
  if (es && es->kind == ET_MISSILE) {
    return BG_WeaponDefValue<int32_t>(weapon, false, wd::kOffhandClass) == 1 ||
           (BG_GetWeaponClass(weapon, false) == WEAPCLASS_THROWINGKNIFE && BG_PlayerHasWeaponSlot(ps, weapon));
  }
  if (!BG_PlayerAllowsWeaponOffhandClass(weapon, ps)) return false;
  // Without the ammunition check this is a request for the weapon itself, so holding it already is
  // a reason to refuse.
  if (!checkAmmo) return !(ps->weaponModeBits & kNoWeaponPickup) && !BG_PlayerHasWeaponSlot(ps, weapon);
  const bool held = BG_PlayerHasWeaponSlot(ps, weapon);
  if ((held || SharesKey(ps, weapon, false)) && BG_PlayerHasStockForWeapon(ps, weapon, 0)) return true;
  return BG_WeaponHasAltToggle(weapon) && (held || SharesKey(ps, weapon, true)) &&
         BG_PlayerHasStockForWeapon(ps, weapon, 1);
}

bool BG_MeleeChargeBeforeHit(const PlayerState* ps, int32_t side) {
  if (!(ps->moveFlags & MOVEF_MELEE_CHARGE)) return false;
  const WeaponHandState& r = ps->weaponHands[0];
  const int32_t anim = r.anim & WANIM_NUMBER_MASK;
  // The primed hold is judged by a fixed 450 on the timer, without looking up an animation.
  if (anim == WANIM_PRIMED_HOLD) return r.stateTimer > 450;
  const bool alt = BG_PlayerAltMode(ps);
  const int32_t slot = BG_GetWeaponAnimSlot(ps, anim, ps->currentWeapon, alt, 0, side);
  const XAnim* a = BG_GetHandWeaponAnim(ps, 0, alt, slot, side);
  // With no usable animation or no note in it, the hit point is unknown and the charge counts as
  // still before it. The frame rate is also tested because it is the divisor below.
  if (!a || !(a->frameRate > 0.0f) || a->numframes == 0) return true;
  const float n = XAnim_GetNoteTimeByText(a, "start_ragdoll");
  if (!(n > 0.0f)) return true;
  const float length = static_cast<float>(a->numframes) * 1000.0f / a->frameRate;
  // The timer holds the time left while the note is a fraction from the start, hence 1 - n. For 30
  // frames at 30 per second the length is 1000 ms; with the note at 0.4 the hit is still ahead
  // while more than 600 ms remain.
  return static_cast<float>(r.stateTimer) > length * (1.0f - n);
}

bool BG_PlayerStateFlag10Set(const PlayerState* ps) {
  return (ps->statusFlags & 0x400) && !BG_PlayerHasPerkBit(ps, kPerkEmpImmune);
}

void BG_AccumulateHitValue(PlayerState* ps, float damage) {
  // Damage is scaled by 100 and cut to a whole number before it is added: 2.5 adds 250 to what is
  // left from earlier hits, and a single hit of 8 stops at 750.
  int32_t v = ps->hitSlowTimer + static_cast<int32_t>(damage * 100.0f);
  if (v > kMaxHitSlow) v = kMaxHitSlow;
  ps->hitSlowTimer = v;
  ps->hitSlowCopy = v;
  ps->flinchRequest = 1;
}

uint8_t BG_EncodeShieldHit(const float* position, bool flag) {
  // Until the dvars exist the built-in limits apply, which make a cell 1.75 wide and 5.625 high.
  const float wMin = bg_shieldHitEncodeWidthWorld ? bg_shieldHitEncodeWidthWorld->current.vector[0] : -14.0f;
  const float wMax = bg_shieldHitEncodeWidthWorld ? bg_shieldHitEncodeWidthWorld->current.vector[1] : 14.0f;
  const float hMin = bg_shieldHitEncodeHeightWorld ? bg_shieldHitEncodeHeightWorld->current.vector[0] : -25.0f;
  const float hMax = bg_shieldHitEncodeHeightWorld ? bg_shieldHitEncodeHeightWorld->current.vector[1] : 20.0f;
  const float w = (wMax - wMin) / 16.0f, h = (hMax - hMin) / 8.0f;
  float y = position[1], z = position[2];
  if (!(y >= wMin)) y = wMin;  // also a NaN
  // Stops half a cell inside the upper edge, since a point right on it would divide to 16, one
  // past the last column. At y = 14 the clamp gives 13.125, which lands in column 15.
  if (y > wMax - w / 2.0f) y = wMax - w / 2.0f;
  if (!(z >= hMin)) z = hMin;
  if (z > hMax - h / 2.0f) z = hMax - h / 2.0f;
  // A zero or reversed range gives column 0 instead of a division by zero or a negative cell size.
  int32_t column = w > 0.0f ? static_cast<int32_t>((y - wMin) / w) : 0;
  int32_t row = h > 0.0f ? static_cast<int32_t>((z - hMin) / h) : 0;
  column = column < 0 ? 0 : (column > 15 ? 15 : column);
  row = row < 0 ? 0 : (row > 7 ? 7 : row);
  // With the built-in limits a hit at y = 0, z = 0 is column 8, row 4, giving 136, or 137 with the
  // flag. The largest result, (15 * 8 + 7) * 2 + 1 = 255, just fills the byte.
  return static_cast<uint8_t>((column * 8 + row) * 2 + (flag ? 1 : 0));
}

bool BG_IsMeleeChargeInProgress(const PlayerState* ps, int32_t side) { return BG_MeleeChargeBeforeHit(ps, side); }

bool BG_UsesThirdPersonView(const PlayerState* ps) {
  if (!camera_thirdPerson || !camera_thirdPerson->current.enabled) return false;
  if (ps->moveType == MOVE_SPECTATE || ps->moveType == MOVE_FROZEN) return false;
  if ((ps->statusFlags & kStatusNoThirdPerson) || (ps->controlFlags & kControlRemote)) return false;
  if (ps->entityFlags & kEntityFlagsFirstPerson) return false;
  // Fully in a scope, the view is the scope's.
  return !(BG_IsAdsViewFlagActive(ps) && ps->adsFraction == 1.0f);
}

float BG_ThirdPersonValue(const PlayerState* ps) { return BG_UsesThirdPersonView(ps) ? 0.35f : 0.0f; }

int32_t BG_GetPlayerEquipmentSoundType(const PlayerState* ps) {
  return BG_PlayerStateWord(ps, PS_EQUIPMENT_SOUND_TYPE_OFFSET);
}

bool BG_ShockSlowsMovement(const PlayerState* ps) {
  // An index outside the slot range yields null, which counts as no slowing.
  const ShellshockParams* params = BG_GetShellshockParams(BG_PlayerStateWord(ps, PS_SHOCK_INDEX_OFFSET));
  return params && params->movement != 0;
}

uint32_t BG_PackedWeaponFromNameAndVariant(const char* name, int32_t variant) {
  const uint32_t weapon = G_WeaponIndexFromName(name);
  // Bits 8-13 are cleared first so an old variant cannot mix with the new one, and the variant is
  // masked so it cannot spill into bit 14: variant 69 is stored as 5.
  return (weapon & ~0x3F00u) | ((static_cast<uint32_t>(variant) & 0x3Fu) << 8);
}

void BG_SteerRemoteMissile(float* angles, const UserCmd* cmd, uint32_t flags, int32_t msec) {
  if (flags & kSteerLocked) return;
  const float seconds = static_cast<float>(msec) * 0.001f;
  const float pitchRate = missileRemoteSteerPitchRate ? missileRemoteSteerPitchRate->current.value : 15.0f;
  const float yawRate = missileRemoteSteerYawRate ? missileRemoteSteerYawRate->current.value : 20.0f;
  // The bytes are read as signed, with 127 as full deflection. At the fallback pitch rate of 15, a
  // byte of 127 over 100 ms gives -1.5 degrees.
  const float change[3] = {
      -(static_cast<float>(static_cast<int8_t>(cmd->remoteBytes[0])) / 127.0f) * seconds * pitchRate,
      -(static_cast<float>(static_cast<int8_t>(cmd->remoteBytes[1])) / 127.0f) * seconds * yawRate, 0.0f};
  // The change turns the missile about its own axes: applied before its orientation.
  Axis3 changeAxis, axis, turned;
  Math_AnglesToAxis(change, changeAxis);
  Math_AnglesToAxis(angles, axis);
  Math_AxisMultiply(changeAxis, axis, turned);
  Math_AxisToAngles(turned, angles);
  const float low = missileRemoteSteerPitchRange ? missileRemoteSteerPitchRange->current.vector[0] : 1.0f;
  const float high = missileRemoteSteerPitchRange ? missileRemoteSteerPitchRange->current.vector[1] : 87.0f;
  // Brings the pitch into -180 to 180 before the limits apply. A pitch of 350 becomes -10 and is
  // held at the lower limit; unwrapped, it would be pushed to the upper one.
  float pitch = angles[0] - 360.0f * std::floor((angles[0] + 180.0f) / 360.0f);
  if (pitch < low) pitch = low;
  if (pitch > high) pitch = high;
  angles[0] = pitch;
}
