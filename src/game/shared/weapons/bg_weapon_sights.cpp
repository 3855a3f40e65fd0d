// Aiming down sights, breath and the sight toggles of the weapon step.
#include "game/shared/weapons/bg_weapon_sights.h"

#include <cmath>
#include <cstdint>

#include "core/dvar.h"
#include "core/math.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_aim.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"

namespace {

// Byte offsets inside a sight group. An attachment's group and the parameters embedded in a
// definition share this layout, which lets one offset serve both.
constexpr size_t kSightIsScope = wsp::kIsScope, kSightToggle = wsp::kSightToggle,
                 kSightSecondMode = wsp::kSecondMode;
// Sway group: hipSwayAmplitude, hipSwaySpeed (floats) first.
constexpr size_t kGroupHipSwayAmplitude = 0, kGroupHipSwaySpeed = 4;
constexpr uint32_t kStatusAimAllowed = 0x4000 | 0x800000;
constexpr uint32_t kStatusVehicleTurret = 0x200000;
// Both breath values are milliseconds. The penalty is added to the held time when a hold runs out,
// so recovery then takes longer than the hold itself did.
constexpr int32_t kBaseBreath = 4500;
constexpr int32_t kBreathPenalty = 1000;

bool OnTurret(const PlayerState* ps) {
  return (ps->entityFlags & PS_EFLAG_TURRET_MODES) || (ps->statusFlags & kStatusVehicleTurret);
}

// The extra breath settings are seconds up to the largest float: their milliseconds, truncated,
// stop at the int range.
int32_t SaturatedMs(float ms) {
  // Converting a float outside the int range is undefined in C++, so the limits are tested before
  // the cast. The upper test uses 2147483648 because INT32_MAX has no exact float value. NaN fails
  // every ordered comparison and needs its own test.
  if (std::isnan(ms)) return 0;
  if (!(ms > -2147483648.0f)) return INT32_MIN;
  if (!(ms < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(ms);
}

// Null when no weapon is held. The index test has to come first, because looking up the value 0
// would match an empty slot and hand back its state.
WeaponSlotState* Slot(PlayerState* ps) {
  return BG_PackedWeaponIndex(ps->currentWeapon) ? BG_GetWeaponSlotState(ps, ps->currentWeapon) : nullptr;
}

}  // namespace

bool BG_WeaponHasSightToggle(uint32_t weapon, bool alt) {
  for (const AttachmentDef* a : BG_OverrideListFor(weapon, alt).places) {
    // Only attachments of type 0 are considered, and the first of them with a sight group settles
    // the answer even when its flags are clear. The definition is consulted only if none has a
    // group, and both flags must be set in either place.
    if (!a || BG_RecordValue<int32_t>(a, ad::kAttachmentType) != 0) continue;
    const uint8_t* sight = BG_RecordPointer<const uint8_t>(a, ad::kSightGroup);
    if (!sight) continue;
    return sight[kSightToggle] && sight[kSightSecondMode];
  }
  const WeaponDef* d = BG_GetWeaponDef(weapon, alt);
  return BG_DefFlag(d, wd::kSightToggleAllowed) && BG_DefFlag(d, wd::kSightSecondModeAllowed);
}

bool BG_GetWeaponSightToggleFlag(const PlayerState* ps, uint32_t weapon, bool alt) {
  bool mode = alt;
  // While the underbarrel is used as an offhand, a weapon with the special alternate attachment is
  // still sighted through its main part, so the normal mode's values are read.
  if (ps && alt && (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && BG_WeaponHasSpecialAltAttachment(weapon))
    mode = false;
  const uint8_t def = BG_DefFlag(BG_GetWeaponDef(weapon, mode), wd::kSightToggleAllowed) ? 1 : 0;
  return BG_OverrideFirst<uint8_t>(BG_OverrideListFor(weapon, mode), ad::kSightGroup, kSightToggle, def) != 0;
}

// Returns 1 only if neither sight toggle nor breath holding applies to the current weapon.
// BG_UpdateWeaponSights spends a melee press at full aim on the toggles, so the two functions must
// agree on which weapons have them.
int32_t BG_WeaponMeleeWhileAimed(const PlayerState* ps) {
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  return !BG_WeaponHasAttachmentSightToggle(ps, w, alt) && !BG_WeaponHasSightToggle(w, alt) &&
                 !BG_WeaponCanHoldBreath(ps)
             ? 1
             : 0;
}

bool BG_SightToggleActive(uint32_t weapon, const PlayerState* ps) {
  // The exact comparison with 1.0 works because BG_UpdateAdsFraction clamps to exactly that value.
  // The test for weapon 0 keeps the slot lookup below from matching an empty slot.
  if (!BG_GetWeaponSightToggleFlag(ps, weapon, BG_PlayerAltMode(ps)) || ps->adsFraction != 1.0f ||
      BG_PackedWeaponIndex(weapon) == 0)
    return false;
  const WeaponSlotState* slot = BG_GetWeaponSlotState(ps, weapon);
  return slot && slot->sightToggle;
}

float BG_GetVariableZoomFov(const PlayerState* ps, uint32_t weapon) {
  static constexpr float kZoomFov[3] = {25.0f, 15.0f, 8.0f};
  if (BG_PackedWeaponIndex(weapon) == 0 || !BG_WeaponHasVariableZoom(weapon, BG_PlayerAltMode(ps))) return 0.0f;
  const WeaponSlotState* slot = BG_GetWeaponSlotState(ps, weapon);
  if (!slot) return 0.0f;
  // The level only ever cycles 0..2; anything else reads as the widest.
  const int32_t level = slot->zoomLevel;
  return kZoomFov[level >= 0 && level < 3 ? level : 0];
}

// The result points into the attachment's sight group or into the definition itself, so it is
// borrowed and must not be freed. The first attachment with a group wins. The alternate mode is
// ignored for weapons that have none, and null is returned only when there is neither a group nor
// a definition.
const uint8_t* BG_GetWeaponAdsViewParams(uint32_t weapon, bool alt) {
  const bool mode = alt && BG_WeaponHasAltToggle(weapon);
  for (const AttachmentDef* a : BG_OverrideListFor(weapon, mode).places) {
    if (!a) continue;
    if (const uint8_t* sight = BG_RecordPointer<const uint8_t>(a, ad::kSightGroup)) return sight;
  }
  const WeaponDef* d = BG_GetWeaponDef(weapon, mode);
  return d ? reinterpret_cast<const uint8_t*>(d) + wd::kSightParams : nullptr;
}

int32_t BG_WeaponScoped(const PlayerState* ps, uint32_t weapon, bool alt) {
  // An underbarrel used as an offhand leaves the scope on the main part in use, so a weapon with a
  // scope attachment is read in its normal mode.
  if (ps && alt && (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && BG_GetScopeAttachment(weapon)) alt = false;
  const uint8_t* params = BG_GetWeaponAdsViewParams(weapon, alt);
  return params ? BG_RecordValue<int32_t>(params, kSightIsScope) : 0;
}

bool BG_IsAdsViewFlagActive(const PlayerState* ps) {
  return BG_WeaponScoped(ps, ps->currentWeapon, BG_PlayerAltMode(ps)) != 0 && ps->adsFraction > 0.0f;
}

void BG_GetWeaponSwayValues(const uint32_t* perks, uint32_t weapon, bool alt, float* hipAmplitude,
                            float* adsAmplitude, float* hipSpeed, float* adsSpeed) {
  // Attachments replace the hip values but only scale the aimed ones. The four floats of the
  // definition's sway block are, in order, aimed amplitude, hip amplitude, aimed speed and hip
  // speed.
  const WeaponOverrideList list = BG_OverrideListFor(weapon, alt);
  *hipAmplitude = BG_OverrideFirst<float>(list, ad::kSwayGroup, kGroupHipSwayAmplitude,
                                          BG_WeaponDefValue<float>(weapon, alt, wd::kSway + 4));
  *hipSpeed = BG_OverrideFirst<float>(list, ad::kSwayGroup, kGroupHipSwaySpeed,
                                      BG_WeaponDefValue<float>(weapon, alt, wd::kSway + 12));
  float scale = BG_OverrideScale(list, ad::kSwayScale);
  // The perk set is an array of 32-bit words: the bit number divided by 32 picks the word and the
  // remainder picks the bit. A null set means no perk. An attachment scale of 0.8 with the perk
  // gives 0.6 for both aimed values.
  if (perks && ((perks[PERKBIT_REDUCEDSWAY >> 5] >> (PERKBIT_REDUCEDSWAY & 31)) & 1u)) scale *= 0.75f;
  *adsAmplitude = BG_WeaponDefValue<float>(weapon, alt, wd::kSway) * scale;
  *adsSpeed = BG_WeaponDefValue<float>(weapon, alt, wd::kSway + 8) * scale;
}

bool BG_AdsAllowed(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const bool turret = OnTurret(ps);
  if (BG_PlayerDualActive(ps) && !turret) return false;
  switch (ps->moveType) {
    // These movement types rule out aiming altogether; the others go on to the tests below.
    case 2: case 3: case 5: case 6: case 7: case 8: return false;
    default: break;
  }
  // Either of the two bits in the mask is enough.
  if (!(ps->statusFlags & kStatusAimAllowed)) return false;
  // Turret weapons keep their own aiming values, which this server does not read: no sights.
  if (turret) return false;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerAltMode(ps);
  if (!BG_WeaponUsesAds(w, alt)) return false;
  const int32_t r = ps->weaponHands[0].state;
  // Hand 0's state matters only while its animation cannot be interrupted. Then offhand, melee,
  // raising, lowering, blocked and slide states all refuse the sights, except that an available
  // underbarrel shotgun may aim during an offhand state.
  if (!BG_HandAnimInterruptible(ps, 0, pm->side)) {
    const bool shotgunOffhand = BG_UnderbarrelOffhandAvailable(ps, pm->command.buttonBits) &&
                                BG_IsUnderbarrelShotgun(ps->currentWeapon);
    if ((BG_IsOffhandState(r) && !shotgunOffhand) || BG_IsMeleeState(r) || (r >= WS_RAISE && r <= WS_LOWER_ALT) ||
        BG_IsBlockedState(r) || BG_IsSlideState(r))
      return false;
  }
  if (ps->weaponModeBits & WMB_ADS_DISABLED) return false;
  if (BG_WeaponAdsNeedsAmmo(w, alt) && BG_HandClip(ps, 0) == 0) return false;
  if (ps->moveFlags & MOVEF_MANTLE) return false;
  return true;
}

void BG_ResetAds(PlayerState* ps) {
  BG_AddPlayerEvent(ps, EV_RESET_ADS);
  ps->moveFlags &= ~MOVEF_SIGHTS;
}

namespace {
void UpdateSights(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  // The flag is rebuilt on every call, so each early return below leaves the sights down.
  ps->moveFlags &= ~MOVEF_SIGHTS;
  bool allowed = BG_AdsAllowed(pm);
  const uint32_t b = pm->command.buttonBits, before = pm->previousCommand.buttonBits;
  // Seen from behind with the sights coming up, the press flips the camera's shoulder instead.
  if ((b & WBUTTON_THIRD_PERSON_ADS) && BG_CommandPressed(b, before, WBUTTON_HOLD_BREATH_ALT) &&
      !BG_WeaponCanHoldBreath(ps) && (!BG_UsesThirdPersonView(ps) || ps->adsFraction == 0.0f)) {
    BG_AddPlayerEvent(ps, EV_RESET_ADS);
    allowed = false;
  }
  if (!(b & WBUTTON_ADS) || !allowed) return;
  const bool prone = (ps->moveFlags & MOVEF_PRONE) != 0;
  // A scope that is already coming up stays up while prone, even if the player moves.
  const bool scopedUp =
      BG_WeaponScoped(ps, BG_GetPlayerActiveWeapon(ps), BG_PlayerAltMode(ps)) && ps->adsFraction > 0.0f;
  if (!prone || scopedUp || (ps->statusFlags & kStatusVehicleTurret)) {
    // Prone without a raised scope, the sights come up only on a fresh press or with no movement
    // input. Holding the button while crawling therefore lowers them until the player stops.
    ps->moveFlags |= MOVEF_SIGHTS;
  } else if (BG_CommandPressed(b, before, WBUTTON_ADS) ||
             (pm->command.moveForward == 0 && pm->command.moveRight == 0)) {
    ps->moveFlags |= MOVEF_SIGHTS | MOVEF_PRONE_STILL;
  }
}
}  // namespace

// Sets the flag that BG_UpdateAdsFraction turns into movement of the fraction, so it has to run
// first for a button change to count in the same step. The animation condition is set from the
// finished flag, after every refusal has been applied.
void BG_UpdateAdsFlag(PlayerMoveContext* pm) {
  UpdateSights(pm);
  BG_SetWeaponPositionCondition(pm->player, (pm->player->moveFlags & MOVEF_SIGHTS) != 0);
}

// Moves the aim fraction towards 1 or 0 by the step's milliseconds. The sights flag gives the
// wish, and the hand state may then overrule it in either direction.
void BG_UpdateAdsFraction(PlayerMoveContext* pm, int32_t msec) {
  PlayerState* ps = pm->player;
  if (OnTurret(ps)) {
    ps->adsFraction = 0.0f;  // no turret weapon values to aim with
    return;
  }
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  const WeaponHandState& r = ps->weaponHands[0];
  if (!BG_WeaponUsesAds(w, alt) || BG_IsMeleeState(r.state)) {
    ps->adsFraction = 0.0f;
    ps->adsSecondWord = 0;
    return;
  }
  bool up = (ps->moveFlags & MOVEF_SIGHTS) != 0;
  const int32_t adsTime = BG_GetWeaponReloadAdsTime(ps, w, alt);
  // A reload keeps the sights down until the time left is no more than the time needed to raise
  // them, so both end together. With an aim time of 300, a closing state with 500 left holds them
  // down and one with 300 left lets them rise. A segmented reload stays down through all its
  // earlier states; an ordinary one may also rise once its animation can be interrupted.
  if (BG_WeaponSegmentedReload(w, alt)) {
    if (r.state >= WS_RELOAD && r.state <= WS_RELOAD_OPEN_STOP) up = false;
    if (r.state == WS_RELOAD_CLOSE && r.stateTimer - adsTime > 0) up = false;
  } else if (r.state == WS_RELOAD && !(r.stateTimer - adsTime <= 0 || BG_HandAnimInterruptible(ps, 0, pm->side))) {
    up = false;
  }
  if (r.state == WS_CYCLE && !BG_WeaponAdsWhileRechambering(w, alt)) up = false;
  // Comes after the tests that lower the sights because it overrides them: a delayed shot still
  // pending in either hand keeps the sights up even if the button was released.
  if (BG_WeaponWaitsForAds(w, alt)) {
    for (const WeaponHandState& h : ps->weaponHands) {
      if (h.state == WS_SHOOT && h.delayTimer != 0) up = true;
    }
  }
  ps->adsSecondWord = 0;
  const float target = up ? 1.0f : 0.0f;
  if (ps->adsFraction == target) return;
  float c = static_cast<float>(msec);
  if (BG_PlayerHasPerkBit(ps, PERKBIT_QUICKDRAW))
    c *= BG_PerkDvarValue(BG_GetWeaponClass(w, alt) == WEAPCLASS_SNIPER ? g_perkDvars.quickDrawSpeedScaleSniper
                                                                         : g_perkDvars.quickDrawSpeedScale);
  if (BG_UsesThirdPersonView(ps)) c *= 2.0f;  // the third-person camera aims twice as fast
  float in = 0.0f, out = 0.0f;
  BG_GetWeaponAdsTransitionRates(ps, w, alt, &in, &out);
  // The rates are fractions per millisecond. At a rate of 0.004 a 50 ms step adds 0.2, or 0.4 in
  // third person.
  float f = ps->adsFraction + (up ? in * c : -out * c);
  // The clamp lands on exactly 0 or 1, and the breath, zoom and toggle code compares the fraction
  // with those values for equality.
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  ps->adsFraction = f;
}

// Not a pure query: if neither hand is busy but at least one is in some other state, hand 0 is
// made ready before true is returned. Two calm hands are left untouched, and one busy hand is
// enough to refuse.
bool BG_CanProneInterruptWeapon(PlayerState* ps) {
  auto calm = [](int32_t s) { return (s >= WS_IDLE && s <= WS_LOWER_ALT) || (s >= WS_CYCLE && s <= WS_RELOAD_CLOSE); };
  auto busy = [](int32_t s) {
    return s == WS_SHOOT || (s >= WS_MELEE_LUNGE && s <= WS_OFFHAND_RECOVER) || BG_IsBlockedState(s);
  };
  const int32_t a = ps->weaponHands[0].state, b = ps->weaponHands[1].state;
  if (calm(a) && calm(b)) return true;
  if (busy(a) || busy(b)) return false;
  BG_SetHandReady(ps, 0);
  return true;
}

int32_t BG_GetMaxBreathTime(const PlayerState* ps) {
  // The sum is kept in 64 bits because a saturated setting would overflow 32. The settings are
  // negated and then subtracted, so 2.5 extra seconds become -2500 and raise 4500 to 7000.
  int64_t max = kBaseBreath;
  if (BG_PlayerHasPerkBit(ps, PERKBIT_HOLDBREATH))
    max -= SaturatedMs(BG_PerkDvarValue(g_perkDvars.extraBreath) * -1000.0f);
  if (BG_PlayerHasPerkBit(ps, PERKBIT_IMPROVEDHOLDBREATH))
    max -= SaturatedMs(BG_PerkDvarValue(g_perkDvars.improvedExtraBreath) * -1000.0f);
  // The recovery penalty is added above the longest hold.
  constexpr int64_t kLongest = INT32_MAX - kBreathPenalty;
  return static_cast<int32_t>(max < kLongest ? max : kLongest);
}

void BG_UpdateBreath(PlayerMoveContext* pm, int32_t msec, float frametime) {
  PlayerState* ps = pm->player;
  const int32_t max = BG_GetMaxBreathTime(ps);
  // Settings can bring the limit to zero or below; the breath state is then reset and the sway
  // scale stays neutral.
  if (max < 1) {
    ps->weaponModeBits &= ~WMB_HOLD_BREATH;
    ps->weaponSwayScale = 1.0f;
    ps->breathHeldTime = 0;
    return;
  }
  if (ps->adsFraction == 1.0f && (pm->command.buttonBits & WBUTTON_HOLD_BREATH) && BG_WeaponCanHoldBreath(ps)) {
    // A new hold starts only from fully recovered breath. Pressing again during recovery does
    // nothing until the held time has run down to 0, while a hold already under way keeps its bit.
    if (ps->breathHeldTime == 0) ps->weaponModeBits |= WMB_HOLD_BREATH;
  } else {
    ps->weaponModeBits &= ~WMB_HOLD_BREATH;
  }
  bool holding = (ps->weaponModeBits & WMB_HOLD_BREATH) != 0;
  ps->breathHeldTime += holding ? msec : -msec;
  if (ps->breathHeldTime < 0) ps->breathHeldTime = 0;
  if (holding && ps->breathHeldTime > max) {
    ps->weaponModeBits &= ~WMB_HOLD_BREATH;
    // With the base limit of 4500, running out sets the held time to 5500, so 5.5 seconds must
    // pass before the next hold. Letting go after 2000 costs only 2 seconds.
    ps->breathHeldTime = max + kBreathPenalty;
    holding = false;
  }
  float target, rate;
  if (holding) {
    target = 1.0f - ps->adsFraction;
    rate = 1.0f;
  } else {
    // Spent breath makes the sway worse than normal. At 5500 of 5500 the factor is 4.5, at half of
    // that 2.75, and it fades to 1 with recovery. The aim fraction blends it in, so from the hip
    // the target is always 1.
    const float k = static_cast<float>(ps->breathHeldTime) / static_cast<float>(max + kBreathPenalty) * 3.5f + 1.0f;
    target = (k - 1.0f) * ps->adsFraction + 1.0f;
    rate = 6.0f;
    if (BG_PlayerHasPerkBit(ps, PERKBIT_FASTSNIPE)) {
      const float s = BG_PerkDvarValue(g_perkDvars.fastSnipeScale);
      // The test avoids dividing by a scale of 0, which leaves the rate at 6.
      if (s != 0.0f) rate /= s;
    }
  }
  ps->weaponSwayScale = Math_DecayToward(target, ps->weaponSwayScale, rate, frametime);
}

float BG_GetSwaySpeed(const PlayerState* ps) {
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerAltMode(ps);
  float hipAmp, adsAmp, hipSpeed, adsSpeed;
  BG_GetWeaponSwayValues(ps->perks, w, alt, &hipAmp, &adsAmp, &hipSpeed, &adsSpeed);
  // Blends from hip to aimed speed with the aim fraction: 1.0 and 0.5 give 0.75 halfway up. A
  // weapon without sights uses its hip speed, or 1 if its hip amplitude is 0.
  if (BG_WeaponUsesAds(w, alt)) return hipSpeed + (adsSpeed - hipSpeed) * ps->adsFraction;
  return hipAmp != 0.0f ? hipSpeed : 1.0f;
}

void BG_AccumulateSwayTime(PlayerState* ps, float frametime, int32_t* accumulator) {
  float s = ps->weaponSwayScale;
  // Only half of the excess above 1 speeds up the clock, so a scale of 3 counts as 2, while a
  // scale below 1 slows it in full.
  if (s > 1.0f) s = (s - 1.0f) * 0.5f + 1.0f;
  *accumulator += static_cast<int32_t>(s * frametime * 1000.0f * BG_GetSwaySpeed(ps));
}

void BG_UpdateSwayTime(PlayerState* ps, float frametime) {
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  if (ps->adsFraction == 0.0f || BG_PackedWeaponIndex(w) == 0) return;
  if (BG_WeaponScoped(ps, w, BG_PlayerAltMode(ps)))
    ps->adsZeroTime +=
        static_cast<int32_t>(frametime * ps->weaponSwayScale * 1000.0f * BG_GetSwaySpeed(ps));
  BG_AccumulateSwayTime(ps, frametime, &ps->adsZeroTime);
}

void BG_ToggleAttachmentSight(PlayerMoveContext* pm) {
  if (WeaponSlotState* slot = Slot(pm->player)) slot->attachmentSightToggle ^= 1;
}

void BG_ToggleSight(PlayerMoveContext* pm) {
  if (WeaponSlotState* slot = Slot(pm->player)) slot->sightToggle ^= 1;
}

void BG_CycleVariableZoom(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  WeaponSlotState* slot = Slot(ps);
  if (!slot) return;
  // Steps through 0, 1, 2 and back to 0, matching the three entries of the zoom table in
  // BG_GetVariableZoomFov.
  slot->zoomLevel = (slot->zoomLevel + 1) % 3;
  BG_AddPlayerEvent(ps, EV_VARIABLE_ZOOM_CHANGE);
}

void BG_UpdateWeaponSights(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const uint32_t b = pm->command.buttonBits, before = pm->previousCommand.buttonBits;
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  // Taken once at the start, so the zoom and toggle presses below are judged by the same aim
  // state.
  const bool aimed = ps->adsFraction == 1.0f;
  if (aimed && BG_CommandPressed(b, before, WBUTTON_VARIABLE_ZOOM) && BG_WeaponHasVariableZoom(w, alt))
    BG_CycleVariableZoom(pm);
  // Breath comes before sway time because it writes the sway scale that the sway clock then reads.
  BG_UpdateBreath(pm, pml->stepMsec, pml->stepSeconds);
  BG_UpdateSwayTime(ps, pml->stepSeconds);
  if (aimed && BG_CommandPressed(b, before, WBUTTON_MELEE)) {
    if (BG_WeaponHasAttachmentSightToggle(ps, w, alt)) BG_ToggleAttachmentSight(pm);
    if (BG_WeaponHasSightToggle(w, alt)) BG_ToggleSight(pm);
  }
}

void BG_GetWeaponMoveSpeedScales(uint32_t weapon, bool alt, float* a, float* b) {
  // The handling group: two flag bytes, then the two scales.
  constexpr size_t kGroupScales = 4;
  const WeaponOverrideList list = BG_OverrideListFor(weapon, alt);
  // The first attachment with a handling group supplies both scales together; they are never mixed
  // with the definition's.
  for (const AttachmentDef* at : list.places) {
    if (!at) continue;
    if (const uint8_t* g = BG_RecordPointer<const uint8_t>(at, ad::kHandlingGroup)) {
      *a = BG_RecordValue<float>(g, kGroupScales);
      *b = BG_RecordValue<float>(g, kGroupScales + 4);
      return;
    }
  }
  *a = BG_WeaponDefValue<float>(weapon, alt, wd::kMoveSpeedScales);
  *b = BG_WeaponDefValue<float>(weapon, alt, wd::kMoveSpeedScales + 4);
}

// On false the output array is left unwritten, so the caller must check the result before using
// the scales.
bool BG_GetWeaponMoveSpeedScales(const PlayerState* ps, float* scales) {
  const uint32_t w = ps->currentWeapon;
  if (BG_PackedWeaponIndex(w) == 0) return false;
  BG_GetWeaponMoveSpeedScales(w, BG_PlayerAltMode(ps), &scales[0], &scales[1]);
  return true;
}
