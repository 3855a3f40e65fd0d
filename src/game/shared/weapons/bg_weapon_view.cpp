// The weapon's angle offset from the view.
#include "game/shared/weapons/bg_weapon_view.h"

#include <cmath>

#include "core/dvar.h"
#include "game/shared/bg_perks.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_sights.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kPerkLightweight = 13;
constexpr uint32_t kEflagCrouched = 0x4, kEflagProne = 0x8;
// Sway group floats from hipSwayAmplitude: crouch scale, prone scale, ramp start, ramp length.
constexpr size_t kGroupCrouch = 8, kGroupProne = 12, kGroupRampStart = 16, kGroupRampLength = 20;
// Definition sway floats: crouch, prone, ramp start, ramp length after the four amplitudes and speeds.
constexpr size_t kDefCrouch = 16, kDefProne = 20, kDefRampStart = 24, kDefRampLength = 28;
constexpr float kDefaultHipAmplitude = 80.0f;

float Ease(float x) { return (2.0f - std::fabs(x)) * x; }

float SwayValue(uint32_t w, bool alt, size_t groupAt, size_t defAt) {
  const WeaponOverrideList list = BG_OverrideListFor(w, alt);
  const float v = BG_OverrideFirst<float>(list, ad::kSwayGroup, groupAt, BG_WeaponDefValue<float>(w, alt, wd::kSway + defAt));
  return v * BG_OverrideScale(list, ad::kSwayScale);
}

float BobScale(const PlayerState* ps) {
  return BG_PlayerHasPerkBit(ps, kPerkLightweight) ? BG_PerkDvarValue(g_perkDvars.lightWeightViewBobScale) : 1.0f;
}

float Phase(const PlayerState* ps) { return static_cast<float>(ps->stepCycle) / 255.0f * 2.0f * kPi + 2.0f * kPi; }

}  // namespace

float BG_GetWeaponCrouchSwayScale(uint32_t w, bool alt) { return SwayValue(w, alt, kGroupCrouch, kDefCrouch); }
float BG_GetWeaponProneSwayScale(uint32_t w, bool alt) { return SwayValue(w, alt, kGroupProne, kDefProne); }
void BG_GetWeaponAdsSwayRamp(uint32_t w, bool alt, float* start, float* length) {
  *start = SwayValue(w, alt, kGroupRampStart, kDefRampStart);
  *length = SwayValue(w, alt, kGroupRampLength, kDefRampLength);
}

float BG_GetHorizontalViewBob(const PlayerState* ps, float phase, float amount) {
  float c;
  if (ps->eyeHeightGoal == 11 || (ps->moveFlags & MOVEF_SPRINT)) c = 0.02f * amount;
  else if (ps->eyeHeightGoal == 40) c = 0.0075f * amount;
  else c = 0.007f * amount;
  c *= BobScale(ps);
  return std::sin(phase) * (c < 8.0f ? c : 8.0f);
}

float BG_GetVerticalViewBob(const PlayerState* ps, float phase, float amount) {
  float c;
  if (ps->eyeHeightGoal == 11) c = 0.005f * amount;
  else if (ps->eyeHeightGoal == 40) c = 0.0075f * amount;
  else if (ps->moveFlags & MOVEF_SPRINT) c = 0.014f * amount;
  else c = 0.007f * amount;
  c *= BobScale(ps);
  return (0.2f * std::sin(4.0f * phase + kPi / 2.0f) + std::sin(2.0f * phase)) * 0.75f * (c < 8.0f ? c : 8.0f);
}

void BG_ComputeWeaponViewOffset(const WeaponViewOffsetInput* in, float* out) {
  const PlayerState* ps = in->ps;
  out[0] = out[1] = out[2] = 0.0f;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerAltMode(ps);
  const float ads = ps->adsFraction;
  const bool scoped = BG_WeaponScoped(ps, w, alt) != 0;
  if (in->dipStartTime != 0) {
    float c = 1.0f - 0.5f * ads;
    if (scoped && ads > 0.0f) c *= 1.0f + 0.5f * ads;
    const float d = static_cast<float>(in->currentTime - in->dipStartTime);
    float e = -1.0f;
    if (d < 100.0f) {
      e = Ease(d / 100.0f) * c;
    } else {
      const float q = 1.0f - (d - 100.0f) / 400.0f;
      if (q > 0.0f) e = (1.0f - Ease(1.0f - q)) * c;
    }
    if (e >= 0.0f) {
      out[0] += in->dipPitch * e;
      out[2] += in->dipRoll * e;
    }
  }
  if (scoped && ads != 0.0f) {
    float hipAmp, adsAmp, hipSpeed, adsSpeed;
    BG_GetWeaponSwayValues(ps->perks, w, alt, &hipAmp, &adsAmp, &hipSpeed, &adsSpeed);
    float a;
    if (BG_WeaponUsesAds(w, alt)) {
      a = hipAmp + (adsAmp - hipAmp) * ads;
      float start, length;
      BG_GetWeaponAdsSwayRamp(w, alt, &start, &length);
      if (ads == 1.0f) {
        if (length != 0.0f) {
          float r = (static_cast<float>(in->currentTime - ps->adsFullTime) / 1000.0f - start) / length;
          r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
          a *= r;
        }
      } else {
        a = 0.0f;
      }
    } else {
      a = hipAmp != 0.0f ? hipAmp : kDefaultHipAmplitude;
    }
    float target = 1.0f;
    if (ps->entityFlags & kEflagProne) target = BG_GetWeaponProneSwayScale(w, alt);
    else if (ps->entityFlags & kEflagCrouched) target = BG_GetWeaponCrouchSwayScale(w, alt);
    float& stance = *in->stanceSwayScale;
    const float stepBy = 0.5f * in->frameTime;
    if (stance < target) stance = stance + stepBy < target ? stance + stepBy : target;
    else if (stance > target) stance = stance - stepBy > target ? stance - stepBy : target;
    const float g = a * stance * ads * ps->weaponSwayScale;
    const float t = static_cast<float>(ps->adsZeroTime);
    out[1] += std::sin(t * 0.0007f) * g * 0.01f;
    out[0] += std::sin(t * 0.001f) * g * 0.01f;
  }
  const float factor = BG_WeaponDefValue<float>(w, alt, wd::kAdsBobFactor);
  if (scoped) {
    const float p = Phase(ps) + kPi / 4.0f + 2.0f * kPi;
    const float b = in->speed * 0.16f;
    float f = -BG_GetVerticalViewBob(ps, p, b);
    float g = -BG_GetHorizontalViewBob(ps, p, b);
    float l = BG_GetHorizontalViewBob(ps, p - 0.47123894f, 1.5f * b);
    if (l > 0.0f) l = 0.0f;
    if (ads > 0.0f) {
      const float keep = 1.0f - (1.0f - factor) * ads;
      f *= keep;
      g *= keep;
      l *= keep;
    }
    out[0] += f * ads;
    out[1] += g * ads;
    out[2] += l * ads;
  }
  const float amount = BG_WeaponDefValue<float>(w, alt, wd::kAdsBobAmount);
  if (ads > 0.0f && !(ps->entityFlags & PS_EFLAG_TURRET_MODES) && amount > 0.0f) {
    const float k = amount * ads;
    const float p = Phase(ps);
    out[0] -= BG_GetVerticalViewBob(ps, p, in->speed) * k;
    out[1] -= BG_GetHorizontalViewBob(ps, p, in->speed) * k;
  }
}
