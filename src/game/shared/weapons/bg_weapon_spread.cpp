// Hip and aimed spread, and the aim spread scale that opens with turning, moving and firing
// and settles back every move.
#include "game/shared/weapons/bg_weapon_spread.h"

#include <cmath>

#include "core/dvar.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// The definition's twelve values: standMin, crouchMin, proneMin, standMax, crouchMax,
// proneMax, decayRate, fireAdd, turnAdd, moveAdd, crouchDecay, proneDecay.
enum DefSpread { kDStandMin, kDCrouchMin, kDProneMin, kDStandMax, kDCrouchMax, kDProneMax, kDDecay, kDFireAdd,
                 kDTurnAdd, kDMoveAdd, kDCrouchDecay, kDProneDecay };
// The group's: the six stance values, then fireAdd, turnAdd, moveAdd, decayRate, crouchDecay,
// proneDecay.
enum GroupSpread { kGFireAdd = 6, kGTurnAdd, kGMoveAdd, kGDecay, kGCrouchDecay, kGProneDecay };
constexpr uint32_t kEflagCrouched = 0x4, kEflagProne = 0x8;
// Compared with the squared speed, which spares a square root: 121 is 11 squared, so walking adds
// spread only above a speed of 11.
constexpr float kMinMoveSpeedSquared = 121.0f;
constexpr float kAirSpread = 2.56f;

// The difference is cut to 16 bits and read as signed, so a turn across the wrap counts the short
// way round: from 65530 to 10 gives 16 units, about 0.09 degrees, and not nearly a full circle.
float AngleChange(int32_t now, int32_t before) {
  return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(now - before))) * (360.0f / 65536.0f);
}

}  // namespace

void BG_GetWeaponHipSpreadValues(uint32_t weapon, bool alt, WeaponHipSpreadValues* out) {
  const WeaponOverrideList list = BG_OverrideListFor(weapon, alt);
  const uint8_t* group = nullptr;
  // The first attachment in list order that carries a group supplies all the base values; the
  // weapon's own are then not mixed in.
  for (const AttachmentDef* a : list.places) {
    if (a && (group = BG_RecordPointer<const uint8_t>(a, ad::kHipSpreadGroup))) break;
  }
  // Elements 6 to 9 differ between the two layouts, so each value is asked for by both indices.
  // turnAdd, for example, is element 7 (byte 28) of a group but element 8 (byte 32) of the
  // definition's block.
  auto pick = [&](int32_t g, int32_t d) {
    return group ? BG_RecordValue<float>(group, 4 * g) : BG_WeaponDefValue<float>(weapon, alt, wd::kHipSpread + 4 * d);
  };
  const float scale = BG_OverrideScale(list, ad::kHipSpreadScale);
  out->standMin = pick(kDStandMin, kDStandMin) * scale;
  out->crouchMin = pick(kDCrouchMin, kDCrouchMin) * scale;
  out->proneMin = pick(kDProneMin, kDProneMin) * scale;
  out->standMax = pick(kDStandMax, kDStandMax) * scale;
  out->crouchMax = pick(kDCrouchMax, kDCrouchMax) * scale;
  out->proneMax = pick(kDProneMax, kDProneMax) * scale;
  out->decayRate = pick(kGDecay, kDDecay) * scale;
  out->proneDecay = pick(kGProneDecay, kDProneDecay) * scale;
  out->crouchDecay = pick(kGCrouchDecay, kDCrouchDecay) * scale;
  out->turnAdd = pick(kGTurnAdd, kDTurnAdd) * scale;
  out->moveAdd = pick(kGMoveAdd, kDMoveAdd) * scale;
}

void BG_GetWeaponHipSpreadStances(uint32_t weapon, bool alt, float* standMin, float* standMax, float* crouchMin,
                                  float* crouchMax, float* proneMin, float* proneMax) {
  WeaponHipSpreadValues v;
  BG_GetWeaponHipSpreadValues(weapon, alt, &v);
  *standMin = v.standMin;
  *standMax = v.standMax;
  *crouchMin = v.crouchMin;
  *crouchMax = v.crouchMax;
  *proneMin = v.proneMin;
  *proneMax = v.proneMax;
}

// Blends the stance values by eye height, so the spread slides between stances instead of jumping.
// A fixed spreadLevel replaces its part of the result first, and the perk then scales whatever was
// chosen.
void BG_GetWeaponHipSpreadByStance(const PlayerState* ps, uint32_t weapon, float* min, float* max) {
  float sMin, sMax, cMin, cMax, pMin, pMax;
  BG_GetWeaponHipSpreadStances(weapon, BG_PlayerAltMode(ps), &sMin, &sMax, &cMin, &cMax, &pMin, &pMax);
  if (ps->spreadMode == 2) {
    *min = *max = static_cast<float>(ps->spreadLevel);
  } else {
    const float h = ps->eyeHeight;
    if (h > 40.0f) {
      const float f = (h - 40.0f) / (static_cast<float>(BG_GetStandingViewHeight()) - 40.0f);
      *min = cMin + (sMin - cMin) * f;
      *max = cMax + (sMax - cMax) * f;
    } else {
      // From 40 down to 11 the blend runs from crouched to prone: a height of 25.5 gives f = 14.5
      // / 29 = 0.5, halfway between the two.
      const float f = (h - 11.0f) / 29.0f;
      *min = pMin + (cMin - pMin) * f;
      *max = pMax + (cMax - pMax) * f;
    }
    if (ps->spreadMode == 1) *max = static_cast<float>(ps->spreadLevel);
  }
  if (BG_PlayerHasPerkBit(ps, PERKBIT_BULLETACCURACY)) {
    const float m = BG_PerkDvarValue(g_perkDvars.weapSpreadMultiplier);
    *min *= m;
    *max *= m;
  }
}

float BG_GetWeaponAdsSpread(const PlayerState* ps, uint32_t weapon, bool alt) {
  float spread = BG_WeaponDefValue<float>(weapon, alt, wd::kAdsSpread);
  const bool skip = BG_DefFlag(BG_GetWeaponDef(weapon, alt), wd::kAdsSpreadIgnoresSights);
  // An underbarrel shotgun used this way takes the minimum hip spread as its aimed spread, without
  // the aimed scale.
  if (ps && alt && (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && BG_IsUnderbarrelShotgun(weapon)) {
    float min, max;
    BG_GetWeaponHipSpreadByStance(ps, weapon, &min, &max);
    return min;
  }
  const float scale = BG_GetAdsSpreadScale(weapon, alt, skip);
  if (const uint8_t* block = BG_FindAdsSpreadBlock(ps, weapon, alt, skip))
    spread = BG_RecordValue<float>(block, amb::kAdsSpread);
  return scale * spread;
}

void BG_UpdateSpreadScale(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const float t = pml->stepSeconds;
  WeaponHipSpreadValues v;
  BG_GetWeaponHipSpreadValues(ps->currentWeapon, BG_PlayerAltMode(ps), &v);
  const bool air = ps->groundEntity == ENTITYNUM_NONE && ps->moveType != MOVE_LINKED;
  const float level = static_cast<float>(ps->spreadLevel);
  // b places spreadLevel within the stance's range, and d is the share of the full 255 lost in
  // this step. A decayRate of 0 leaves both at 1, which brings the scale to 0 at once.
  float b = 1.0f;
  float d = 1.0f;
  bool decays = true;
  if (v.decayRate != 0.0f) {
    float decay = v.decayRate;
    if (v.standMin < v.standMax) b = (level - v.standMin) / (v.standMax - v.standMin);
    if (air) {
      decay *= 0.5f;
    } else if (ps->entityFlags & kEflagProne) {
      decay *= v.proneDecay;
      if (v.proneMin < v.proneMax) b = (level - v.proneMin) / (v.proneMax - v.proneMin);
    } else if (ps->entityFlags & kEflagCrouched) {
      decay *= v.crouchDecay;
      if (v.crouchMin < v.crouchMax) b = (level - v.crouchMin) / (v.crouchMax - v.crouchMin);
    }
    if (ps->spreadMode == 1) {
      d = decay * t;
      // Measured against a range b times as wide, the scale has to fall b times more slowly for
      // the same change in spread.
      if (b > 0.0f) d /= b;
    } else {
      d = t * decay;
      if (ps->adsFraction != 1.0f) {
        float s = 0.0f;
        if (v.turnAdd != 0.0f && t > 0.0f) {
          // The division by t cancels against t * s below, so the gain follows the angle turned
          // and not the step's length: 10 degrees at a turnAdd of 1 adds 0.1, or 25.5 of 255.
          for (int32_t i = 0; i < 2; ++i)
            s += std::fabs(AngleChange(pm->command.aimAngles[i], pm->previousCommand.aimAngles[i])) * 0.01f *
                 v.turnAdd / t;
        }
        const float speed2 = ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1];
        if (v.moveAdd != 0.0f && ps->runSpeed > 0 && (pm->command.moveForward != 0 || pm->command.moveRight != 0) &&
            speed2 > kMinMoveSpeedSquared)
          s += std::sqrt(speed2) * v.moveAdd / static_cast<float>(ps->runSpeed);
        if (air) s += kAirSpread;
        const float cap = ps->spreadCap * 255.0f;
        // A step that gains at or below the cap doesn't decay, and at the cap itself the scale
        // just holds. A scale already above the cap ignores the gain and decays.
        if (ps->spreadScale <= cap && t * s > 0.0f) {
          if (ps->spreadScale < cap) {
            float next = ps->spreadScale + t * s * 255.0f;
            if (next > cap) next = cap;
            ps->spreadScale = next < 0.0f ? 0.0f : next;
          }
          decays = false;
        }
      }
    }
  }
  if (decays) ps->spreadScale -= d * 255.0f;
  // Mode 1 ends once the spread fits the stance's own range, and the scale is converted to that
  // range. With a range of 2 to 6 and a level of 10, b is 2: a scale of 120 over a width of 8
  // covers the same distance as 240 over a width of 4.
  if (ps->spreadMode == 1 && b * ps->spreadScale < 255.0f) {
    ps->spreadScale = b * ps->spreadScale;
    ps->spreadMode = 0;
  }
  if (ps->spreadScale < 0.0f) ps->spreadScale = 0.0f;
  if (ps->spreadScale > 255.0f) ps->spreadScale = 255.0f;
}
