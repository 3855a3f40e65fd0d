// View and gun kick of a shot, the gun kick's recovery and the sway spring values.
#include "game/shared/weapons/bg_weapon_kick.h"

#include <cmath>

#include "core/dvar.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_random.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_sights.h"

namespace {

// Places in a definition kick set (words).
enum SetWord { kSFactor, kSPercent, kSViewPitchMin, kSViewPitchMax, kSViewYawMin, kSViewYawMax, kSViewStrength,
               kSSpringAccel, kSSpringMaxSpeed, kSSpringDamping, kSSpringFriction, kSGunPitchMin, kSGunPitchMax,
               kSGunYawMin, kSGunYawMax, kSGunStrength };
// View kick group: the hip run of 11 words, then the aimed run.
constexpr int32_t kViewGroupAds = 11;
enum ViewGroupWord { kVFactor, kVPercent, kVPitchMin, kVPitchMax, kVYawMin, kVYawMax, kVStrength, kVSpringAccel,
                     kVSpringMaxSpeed, kVSpringDamping, kVSpringFriction };
// Gun kick group: hip pitch min, max, yaw min, max, strength, recovery; then the aimed six.
constexpr int32_t kGunGroupAds = 6;
constexpr int32_t kGunRecovery = 5;
constexpr float kNoWeaponRecovery = 2400.0f;
constexpr float kMaxGunKick = 10.0f;

struct KickRange {
  float pitchMin, pitchMax, yawMin, yawMax, strength;
};

// Places are searched in list order and the first attachment that has the group wins; null when
// none has it, which sends the callers back to the definition's own kick set.
const uint8_t* FirstGroup(const WeaponOverrideList& list, size_t groupAt) {
  for (const AttachmentDef* a : list.places) {
    if (!a) continue;
    if (const uint8_t* g = BG_RecordPointer<const uint8_t>(a, groupAt)) return g;
  }
  return nullptr;
}

// The hip and aimed sets share one layout of 4-byte words, so only the base changes: word 7 lies
// 28 bytes into either set.
float SetValue(uint32_t w, bool alt, bool aimed, int32_t word) {
  return BG_WeaponDefValue<float>(w, alt, (aimed ? wd::kAdsKickSet : wd::kHipKickSet) + 4 * word);
}

// An attachment's group replaces the definition's range as a whole, so a zero in it counts as a
// real zero and is not filled in from the definition. The scale applies to both sources, strength
// included.
KickRange ViewRange(uint32_t w, bool alt, bool aimed) {
  const WeaponOverrideList list = BG_OverrideListFor(w, alt);
  const float scale = BG_OverrideScale(list, ad::kViewKickScale);
  KickRange r;
  if (const uint8_t* g = FirstGroup(list, ad::kViewKickGroup)) {
    const int32_t base = aimed ? kViewGroupAds : 0;
    auto at = [&](int32_t word) { return BG_RecordValue<float>(g, 4 * (base + word)); };
    r = {at(kVPitchMin), at(kVPitchMax), at(kVYawMin), at(kVYawMax), at(kVStrength)};
  } else {
    r = {SetValue(w, alt, aimed, kSViewPitchMin), SetValue(w, alt, aimed, kSViewPitchMax),
         SetValue(w, alt, aimed, kSViewYawMin), SetValue(w, alt, aimed, kSViewYawMax),
         SetValue(w, alt, aimed, kSViewStrength)};
  }
  r = {r.pitchMin * scale, r.pitchMax * scale, r.yawMin * scale, r.yawMax * scale, r.strength * scale};
  return r;
}

KickRange GunRange(uint32_t w, bool alt, bool aimed) {
  const WeaponOverrideList list = BG_OverrideListFor(w, alt);
  const float scale = BG_OverrideScale(list, ad::kGunKickScale);
  KickRange r;
  if (const uint8_t* g = FirstGroup(list, ad::kGunKickGroup)) {
    const int32_t base = aimed ? kGunGroupAds : 0;
    auto at = [&](int32_t word) { return BG_RecordValue<float>(g, 4 * (base + word)); };
    r = {at(0), at(1), at(2), at(3), at(4)};
  } else {
    r = {SetValue(w, alt, aimed, kSGunPitchMin), SetValue(w, alt, aimed, kSGunPitchMax),
         SetValue(w, alt, aimed, kSGunYawMin), SetValue(w, alt, aimed, kSGunYawMax),
         SetValue(w, alt, aimed, kSGunStrength)};
  }
  r = {r.pitchMin * scale, r.pitchMax * scale, r.yawMin * scale, r.yawMax * scale, r.strength * scale};
  return r;
}

// A number is drawn even when lo equals hi, so the count of draws from the seed does not depend on
// the weapon's ranges.
float Between(float lo, float hi, uint32_t* seed) { return lo + (hi - lo) * BG_RandomFloat(seed); }

// Scaled by k; a kick shorter than the minimum strength (but not zero) is lengthened to it.
void Kick(const KickRange& r, float k, bool secondBarrel, uint32_t* seed, float* pitch, float* yaw) {
  // Pitch is drawn before yaw. Code that must get the same kick from the same seed has to keep
  // this order.
  float p = Between(r.pitchMin, r.pitchMax, seed);
  float y = Between(r.yawMin, r.yawMax, seed);
  p *= k;
  // Only pitch grows, and before the length is measured; the minimum below is not raised with it.
  if (secondBarrel) p *= 5.0f;
  y *= k;
  const float len2 = p * p + y * y;
  const float minLen = r.strength * k;
  // With k 1, a kick of pitch 0.3 and yaw 0.4 has length 0.5; a strength of 1 doubles it to 0.6
  // and 0.8, keeping its direction. The lower bound also keeps a zero length out of the division.
  if (len2 > 1e-6f && len2 < minLen * minLen) {
    const float s = minLen / std::sqrt(len2);
    p *= s;
    y *= s;
  }
  *pitch = p;
  *yaw = y;
}

float Percent(uint32_t w, bool alt, bool aimed) {
  const WeaponOverrideList list = BG_OverrideListFor(w, alt);
  const float def = SetValue(w, alt, aimed, kSPercent);
  // The aimed run follows the 11 hip words, so the aimed percentage is word 12, at byte 48 of the
  // group. The definition's value serves as the fallback.
  const float v = BG_OverrideFirst<float>(list, ad::kViewKickGroup, 4 * ((aimed ? kViewGroupAds : 0) + kVPercent), def);
  return v * BG_OverrideScale(list, ad::kViewKickScale);
}

float Recovery(uint32_t w, bool alt, bool aimed) {
  const WeaponOverrideList list = BG_OverrideListFor(w, alt);
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(w, alt);
  // Unlike the other kick values, the fallback recovery lies in the complete definition and not in
  // the kick sets; without one it is 0.
  const float def = cd ? BG_RecordValue<float>(cd, aimed ? wcd::kAdsGunKickRecovery : wcd::kHipGunKickRecovery) : 0.0f;
  const float v = BG_OverrideFirst<float>(list, ad::kGunKickGroup, 4 * ((aimed ? kGunGroupAds : 0) + kGunRecovery), def);
  return v * BG_OverrideScale(list, ad::kGunKickRecoveryScale);
}

}  // namespace

float BG_GetWeaponAdsKickPercent(uint32_t w, bool alt) { return Percent(w, alt, true); }
float BG_GetWeaponHipKickPercent(uint32_t w, bool alt) { return Percent(w, alt, false); }
float BG_GetGunKickRecoveryAds(uint32_t w, bool alt) { return Recovery(w, alt, true); }
float BG_GetGunKickRecoveryHip(uint32_t w, bool alt) { return Recovery(w, alt, false); }

void BG_GetWeaponSpringValues(uint32_t w, bool alt, float out[8]) {
  const WeaponOverrideList list = BG_OverrideListFor(w, alt);
  const float scale = BG_OverrideScale(list, ad::kViewKickScale);
  const uint8_t* g = FirstGroup(list, ad::kViewKickGroup);
  for (int32_t i = 0; i < 8; ++i) {
    const bool aimed = i >= 4;
    const int32_t word = i % 4;
    // Both enums must keep accel, max speed, damping and friction adjacent and in this order, as
    // the loop steps through them by number. For i = 6 the group word is 11 + 7 + 2 = 20, the
    // aimed damping.
    const float v = g ? BG_RecordValue<float>(g, 4 * ((aimed ? kViewGroupAds : 0) + kVSpringAccel + word))
                      : SetValue(w, alt, aimed, kSSpringAccel + word);
    out[i] = v * scale;
  }
}

// Adds to viewDelta but overwrites gunAngles. The gun kick is drawn first and the view kick
// continues from the same seed, so swapping the two calls would change both results.
void BG_ApplyWeaponKick(const PlayerState* ps, float* viewDelta, float* gunAngles, uint32_t* seed, int32_t hand) {
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerAltMode(ps) && BG_WeaponHasAltToggle(w);
  // The gun uses its aimed range only when fully aimed, while the view below does so from the
  // first trace of aiming: at a fraction of 0.5 the gun kicks as from the hip and the view as
  // aimed.
  const bool aimed = ps->adsFraction == 1.0f;
  float k = 1.0f;
  // While the hand's kick timer is below 1 the kick keeps its full size. Otherwise a percentage of
  // 80 gives k = 0.8, and a player state percentage of 50 then brings it to 0.4.
  if (ps->weaponHands[hand].kickTimer >= 1) k = (aimed ? BG_GetWeaponAdsKickPercent(w, alt) : BG_GetWeaponHipKickPercent(w, alt)) * 0.01f;
  if (ps->weaponModeBits & WMB_KICK_PERCENT)
    k = k * static_cast<float>(BG_PlayerStateWord(ps, PS_KICK_PERCENT_OFFSET)) / 100.0f;
  const bool second = (ps->weaponModeBits & WMB_SECOND_BARREL) != 0;
  float pitch, yaw;
  Kick(GunRange(w, alt, aimed), k, second, seed, &pitch, &yaw);
  gunAngles[0] = -pitch;
  gunAngles[1] = yaw;
  // The roll follows from the yaw and needs no draw of its own: pitch 2 and yaw 1 give angles of
  // -2, 1 and -0.5.
  gunAngles[2] = -0.5f * yaw;
  Kick(ViewRange(w, alt, ps->adsFraction > 0.0f), k, second, seed, &pitch, &yaw);
  viewDelta[0] += pitch;
  viewDelta[1] += yaw;
}

void BG_UpdateGunKickRecovery(const PlayerState* ps, int32_t msec, float* velocity, float* angles) {
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerAltMode(ps);
  float accel = kNoWeaponRecovery;
  if (BG_PackedWeaponIndex(w) != 0)
    accel = ps->adsFraction > 0.5f ? BG_GetGunKickRecoveryAds(w, alt) : BG_GetGunKickRecoveryHip(w, alt);
  if (BG_WeaponScoped(ps, w, alt) && ps->adsFraction > 0.0f && BG_PlayerHasPerkBit(ps, PERKBIT_FASTSNIPE))
    accel *= BG_PerkDvarValue(g_perkDvars.fastSnipeScale);
  for (int32_t axis = 0; axis < 3; ++axis) {
    float& vel = velocity[axis];
    float& ang = angles[axis];
    // Time is cut into slices of at most 5 ms, the last taking the remainder (12 ms runs as 5, 5
    // and 2), which keeps the result less dependent on frame length.
    for (int32_t left = msec; left > 0; left -= 5) {
      const float dt = static_cast<float>(left < 5 ? left : 5) * 0.001f;
      if (vel == 0.0f && ang == 0.0f) break;
      // The pull points toward zero. It is skipped when the gun is at rest position but already
      // moving, since a zero angle gives no side to pull from.
      if (!(vel != 0.0f && ang == 0.0f)) vel += (ang > 0.0f ? -1.0f : 1.0f) * accel * dt;
      float step = vel * dt;
      if (ang * step < 0.0f) step *= 0.06f;  // back toward rest, slowly
      const float next = ang + step;
      // A sign change means the slice went past rest. The axis stops there instead of swinging to
      // the other side, and the check at the top of the next slice ends its loop.
      if (next * ang < 0.0f) {
        ang = 0.0f;
        vel = 0.0f;
        continue;
      }
      ang = next;
      if (next != 0.0f && std::fabs(next) > kMaxGunKick) {
        // Dropping the velocity at the limit lets the pull start bringing the gun back in the next
        // slice, without first having to use up the outward speed.
        ang = next > 0.0f ? kMaxGunKick : -kMaxGunKick;
        vel = 0.0f;
      } else if (next == 0.0f) {
        vel = 0.0f;
      }
    }
  }
}
