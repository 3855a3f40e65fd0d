// The weapon's offset from the view: the angle offset and the sway update.
#include "game/shared/weapons/bg_weapon_view.h"

#include <cmath>

#include "core/dvar.h"
#include "core/math.h"
#include "game/shared/bg_perks.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kick.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_mode_values.h"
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
// The spring integrates at most this long per step (seconds).
constexpr float kSpringStep = 0.005f;
// This is 0.15 pi, or 27 degrees of phase, by which the roll bob trails the yaw bob.
constexpr float kRollBobShift = 0.47123894f;

// Rises fast and flattens toward 1: 0.5 gives 0.75 and 1 gives 1. The sign is kept, so a lean to
// either side works, but the input must stay within -1 to 1, since the curve turns back beyond
// that.
float Ease(float x) { return (2.0f - std::fabs(x)) * x; }

// `groupAt` and `defAt` are byte offsets of the same value in two different layouts and must be
// passed as a pair. The attachments' sway scale multiplies the result wherever it came from, the
// ramp start and length included.
float SwayValue(uint32_t w, bool alt, size_t groupAt, size_t defAt) {
  const WeaponOverrideList list = BG_OverrideListFor(w, alt);
  const float v = BG_OverrideFirst<float>(list, ad::kSwayGroup, groupAt, BG_WeaponDefValue<float>(w, alt, wd::kSway + defAt));
  return v * BG_OverrideScale(list, ad::kSwayScale);
}

float BobScale(const PlayerState* ps) {
  return BG_PlayerHasPerkBit(ps, kPerkLightweight) ? BG_PerkDvarValue(g_perkDvars.lightWeightViewBobScale) : 1.0f;
}

// Maps a step cycle of 0 to 255 onto one full turn. The extra 2 pi is a whole turn and leaves the
// sines unchanged.
float Phase(const PlayerState* ps) { return static_cast<float>(ps->stepCycle) / 255.0f * 2.0f * kPi + 2.0f * kPi; }

float Min8(float c) { return c < 8.0f ? c : 8.0f; }

// The amplitude of the aimed sway: for weapons that use sights, lerped from hip to aimed and
// ramped in once the sights have been fully up for the ramp start; none while they move. The
// ramp runs on the command clock that stamped the full-aim time, whatever the level time is.
float AdsSwayAmplitude(const PlayerState* ps, uint32_t w, bool alt) {
  float hipAmp, adsAmp, hipSpeed, adsSpeed;
  BG_GetWeaponSwayValues(ps->perks, w, alt, &hipAmp, &adsAmp, &hipSpeed, &adsSpeed);
  // Without sights there is no aimed value to blend toward, and a hip amplitude of 0 is replaced
  // by the default.
  if (!BG_WeaponUsesAds(w, alt)) return hipAmp != 0.0f ? hipAmp : kDefaultHipAmplitude;
  const float ads = ps->adsFraction;
  float a = hipAmp + (adsAmp - hipAmp) * ads;
  // The ramp needs a fraction of exactly 1; anything strictly between 0 and 1 gives no sway, and 0
  // gives the plain hip amplitude.
  if (ads == 1.0f) {
    float start, length;
    BG_GetWeaponAdsSwayRamp(w, alt, &start, &length);
    // A length of 0 means no ramp and would otherwise divide by zero. With a start of 0.5 s and a
    // length of 2 s, sights that have been up for 1500 ms give (1.5 - 0.5) / 2, half the
    // amplitude.
    if (length != 0.0f) {
      float r = (static_cast<float>(ps->lastCommandTime - ps->adsFullTime) / 1000.0f - start) / length;
      r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
      a *= r;
    }
  } else if (ads != 0.0f) {
    a = 0.0f;
  }
  return a;
}

// Moves the stance sway scale toward the stance's by half the frame time, never past it.
void StepStanceSwayScale(const PlayerState* ps, uint32_t w, bool alt, float frameTime, float* scale) {
  float target = 1.0f;
  // Prone is tested first, so it wins if both flags are set.
  if (ps->entityFlags & kEflagProne) target = BG_GetWeaponProneSwayScale(w, alt);
  else if (ps->entityFlags & kEflagCrouched) target = BG_GetWeaponCrouchSwayScale(w, alt);
  float& stance = *scale;
  // With the frame time in seconds this is 0.5 per second, so going from 1.0 to 0.5 takes one
  // second.
  const float stepBy = 0.5f * frameTime;
  if (stance < target) stance = stance + stepBy < target ? stance + stepBy : target;
  else if (stance > target) stance = stance - stepBy > target ? stance - stepBy : target;
}

// The rise of an impact dip over `rise` ms and its fall over `fall` ms; false once it is over.
bool DipShape(float elapsed, float rise, float fall, float scale, float* e) {
  // With a rise of 100, a fall of 400 and a scale of 1, 50 ms gives 0.75, 100 ms the peak of 1,
  // 300 ms 0.25, and 500 ms ends the dip. `e` is not written when the result is false, so callers
  // read it only after true.
  if (elapsed < rise) {
    *e = Ease(elapsed / rise) * scale;
    return true;
  }
  const float q = 1.0f - (elapsed - rise) / fall;
  if (q <= 0.0f) return false;
  *e = (1.0f - Ease(1.0f - q)) * scale;
  return true;
}

}  // namespace

float BG_GetWeaponCrouchSwayScale(uint32_t w, bool alt) { return SwayValue(w, alt, kGroupCrouch, kDefCrouch); }
float BG_GetWeaponProneSwayScale(uint32_t w, bool alt) { return SwayValue(w, alt, kGroupProne, kDefProne); }
void BG_GetWeaponAdsSwayRamp(uint32_t w, bool alt, float* start, float* length) {
  *start = SwayValue(w, alt, kGroupRampStart, kDefRampStart);
  *length = SwayValue(w, alt, kGroupRampLength, kDefRampLength);
}

// Sprinting shares the strongest factor with an eye height goal of 11. The cap of 8 applies after
// the perk scale, so without the perk a sprinting amount of 500 gives 10 and is held to 8.
float BG_GetHorizontalViewBob(const PlayerState* ps, float phase, float amount) {
  float c;
  if (ps->eyeHeightGoal == 11 || (ps->moveFlags & MOVEF_SPRINT)) c = 0.02f * amount;
  else if (ps->eyeHeightGoal == 40) c = 0.0075f * amount;
  else c = 0.007f * amount;
  c *= BobScale(ps);
  return std::sin(phase) * Min8(c);
}

// The eye height goals are tested before sprinting here, so a sprint does not raise the bob at 11
// or 40. The main wave runs twice per step cycle, once for each half, and a smaller one at double
// that rate sharpens its shape.
float BG_GetVerticalViewBob(const PlayerState* ps, float phase, float amount) {
  float c;
  if (ps->eyeHeightGoal == 11) c = 0.005f * amount;
  else if (ps->eyeHeightGoal == 40) c = 0.0075f * amount;
  else if (ps->moveFlags & MOVEF_SPRINT) c = 0.014f * amount;
  else c = 0.007f * amount;
  c *= BobScale(ps);
  return (0.2f * std::sin(4.0f * phase + kPi / 2.0f) + std::sin(2.0f * phase)) * 0.75f * Min8(c);
}

// Each layer adds to `out` (pitch, yaw, roll), which is why it is cleared first. The input is
// const, yet the stance sway scale behind its pointer is stepped here, so the caller must keep
// that value from one command to the next.
void BG_ComputeWeaponViewOffset(const WeaponViewOffsetInput* in, float* out) {
  const PlayerState* ps = in->ps;
  out[0] = out[1] = out[2] = 0.0f;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerAltMode(ps);
  const float ads = ps->adsFraction;
  const bool scoped = BG_WeaponScoped(ps, w, alt) != 0;
  if (in->dipStartTime != 0) {
    // Aiming halves the dip, but a scoped weapon gets part of it back: fully aimed, the factor is
    // 0.5 without a scope and 0.5 * 1.5 = 0.75 with one.
    float c = 1.0f - 0.5f * ads;
    if (scoped && ads > 0.0f) c *= 1.0f + 0.5f * ads;
    float e;
    if (DipShape(static_cast<float>(in->currentTime - in->dipStartTime), 100.0f, 400.0f, c, &e)) {
      out[0] += in->dipPitch * e;
      out[2] += in->dipRoll * e;
    }
  }
  if (scoped && ads != 0.0f) {
    const float a = AdsSwayAmplitude(ps, w, alt);
    StepStanceSwayScale(ps, w, alt, in->frameTime, in->stanceSwayScale);
    const float g = a * *in->stanceSwayScale * ads * ps->weaponSwayScale;
    const float t = static_cast<float>(ps->adsZeroTime);
    // Yaw and pitch use different rates, so the sway wanders instead of tracing one straight line.
    out[1] += std::sin(t * 0.0007f) * g * 0.01f;
    out[0] += std::sin(t * 0.001f) * g * 0.01f;
  }
  const float factor = BG_WeaponDefValue<float>(w, alt, wd::kAdsBobFactor);
  if (scoped) {
    const float p = Phase(ps) + kPi / 4.0f + 2.0f * kPi;
    const float b = in->speed * 0.16f;
    float f = -BG_GetVerticalViewBob(ps, p, b);
    float g = -BG_GetHorizontalViewBob(ps, p, b);
    float l = BG_GetHorizontalViewBob(ps, p - kRollBobShift, 1.5f * b);
    // The roll bob tips the weapon to one side only.
    if (l > 0.0f) l = 0.0f;
    if (ads > 0.0f) {
      // Blends from 1 at the hip to the weapon's own factor when aimed: a factor of 0.3 at half
      // aim keeps 0.65.
      const float keep = 1.0f - (1.0f - factor) * ads;
      f *= keep;
      g *= keep;
      l *= keep;
    }
    // The scoped bob fades in with the sights here while AngleOutput fades its own out by 1 - ads,
    // so one replaces the other. Change both weights together. The aimed sway is split the same
    // way.
    out[0] += f * ads;
    out[1] += g * ads;
    out[2] += l * ads;
  }
  // An attachment's aim mode may bob the weapon more or less than the weapon's own.
  const float amount = BG_GetWeaponAdsBobScale(ps, w, alt);
  if (ads > 0.0f && !(ps->entityFlags & PS_EFLAG_TURRET_MODES) && amount > 0.0f) {
    const float k = amount * ads;
    const float p = Phase(ps);
    out[0] -= BG_GetVerticalViewBob(ps, p, in->speed) * k;
    out[1] -= BG_GetHorizontalViewBob(ps, p, in->speed) * k;
  }
  // The aim mode's view offset grows with the sights.
  out[0] += BG_GetWeaponAdsViewOffsetScale(ps, w, alt) * ads;
}

namespace {

float DefFloat(uint32_t w, bool alt, size_t at) { return BG_WeaponDefValue<float>(w, alt, at); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

bool Blocked(int32_t state) { return state == WS_BLOCKED || state == WS_BLOCKED_ALT; }

// Step 1: the stance and movement offsets the weapon is smoothed toward.
void UpdateStanceOffsets(WeaponViewSwayState* s, uint32_t w, bool alt, bool usesAds) {
  const PlayerState* ps = s->ps;
  const float ads = ps->adsFraction;
  const bool prone = (ps->entityFlags & kEflagProne) != 0;
  const bool crouched = (ps->entityFlags & kEflagCrouched) != 0;
  // A slide moves with the crouched set.
  int32_t set = 0;
  // The slide is tested first, so it uses set 1 even if the prone flag is set. The stance offset
  // further down goes by the flags alone.
  if (ps->moveFlags & MOVEF_SLIDE) set = 1;
  else if (prone) set = 2;
  else if (crouched) set = 1;
  const size_t at = wd::kMoveSets + static_cast<size_t>(set) * wd::kMoveSetSize;
  const float threshold = DefFloat(w, alt, at + wd::kMoveThreshold);
  const WeaponHandState& right = ps->weaponHands[0];
  const bool blocked = Blocked(right.state);
  float P[3] = {0.0f, 0.0f, 0.0f}, R[3] = {0.0f, 0.0f, 0.0f};
  // The stance offset is dropped entirely for a blocked weapon while its owner crawls faster than
  // the threshold.
  if ((crouched || prone) && !(s->speed > threshold && blocked && prone)) {
    float f = 1.0f;
    if (blocked) {
      const float length = DefFloat(w, alt, wd::kBlockedOffsetLength);
      // The offset holds up to a tenth of the length and is gone by three tenths: with a length of
      // 1000, a timer of 200 gives 1 - 0.1 / 0.2 = 0.5. A length of 0 keeps the full offset and
      // avoids the division.
      const float r = length > 0.0f ? static_cast<float>(right.stateTimer) / length : 0.0f;
      if (r >= 0.3f) f = 0.0f;
      else if (r >= 0.1f) f = 1.0f - (r - 0.1f) / 0.2f;
    }
    const size_t stance = wd::kStanceOffsets + (prone ? wd::kStanceOffsetSize : 0);
    for (int32_t i = 0; i < 3; ++i) P[i] += DefFloat(w, alt, stance + 4 * i) * f;
    if (usesAds) R[0] += DefFloat(w, alt, stance + 12) * ads;
  }
  const float run = static_cast<float>(ps->runSpeed);
  // Requiring the run speed to exceed the threshold keeps the divisor below positive. Reloading in
  // either hand stops the movement offset, while being blocked is judged by the first hand.
  if (s->speed > threshold && run > threshold && !(ps->moveFlags & MOVEF_LADDER) &&
      ps->weaponHands[0].state != WS_RELOAD && ps->weaponHands[1].state != WS_RELOAD && !blocked) {
    // The share of the movement offset: a threshold of 50, a run speed of 250 and a speed of 150
    // give 0.5. Faster than running still counts as 1.
    float a = (s->speed - threshold) / (run - threshold);
    if (a > 1.0f) a = 1.0f;
    for (int32_t i = 0; i < 3; ++i) {
      P[i] += a * DefFloat(w, alt, at + wd::kMovePosition + 4 * i);
      // The angles fade out with the sights while the positions do not; PositionOutput fades those
      // later.
      R[i] += a * (1.0f - ads) * DefFloat(w, alt, at + wd::kMoveAngles + 4 * i);
    }
    float forward[3];
    BG_GetPlayerViewVectors(ps, forward, nullptr, nullptr);
    // Weights the forward offsets by how far the movement follows the view; moving backward makes
    // it negative and reverses them.
    const float v = s->speed > 0.0f ? Math_Vec3Dot(ps->velocity, forward) * a / s->speed : 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
      P[i] += v * DefFloat(w, alt, at + wd::kMoveForwardPosition + 4 * i);
      R[i] += v * (1.0f - ads) * DefFloat(w, alt, at + wd::kMoveForwardAngles + 4 * i);
    }
  }
  const size_t rates = wd::kSwayRates + (prone ? 8 : 0);
  // Each update closes this share of the gap, so a rate of 8 at 0.05 s closes 40 percent. The cap
  // at 1 stops a long frame from overshooting the target. The first rate is for position, the
  // second for angles.
  float s1 = s->frameTime * DefFloat(w, alt, rates);
  float s2 = s->frameTime * DefFloat(w, alt, rates + 4);
  if (s1 > 1.0f) s1 = 1.0f;
  if (s2 > 1.0f) s2 = 1.0f;
  for (int32_t i = 0; i < 3; ++i) {
    s->smoothedPosition[i] += (P[i] - s->smoothedPosition[i]) * s1;
    s->smoothedAngles[i] += (R[i] - s->smoothedAngles[i]) * s2;
  }
}

// Step 2: the weapon lags behind view turns, more so while shocked.
void UpdateLag(WeaponViewSwayState* s, uint32_t w, bool alt, bool usesAds, bool scoped) {
  const PlayerState* ps = s->ps;
  const float ads = ps->adsFraction;
  if (usesAds && scoped && ads > 0.0f) return;
  const float c = DefFloat(w, alt, wd::kLagLimits + (BG_PlayerHasPerkBit(ps, PERKBIT_BULLETACCURACY) ? 4 : 0));
  float p[5];  // rate, then the gains of angle pitch, angle yaw, position side, position up
  for (int32_t i = 0; i < 5; ++i) {
    const float hip = DefFloat(w, alt, wd::kLagSets + 4 * i);
    p[i] = usesAds ? Lerp(hip, DefFloat(w, alt, wd::kLagSets + wd::kLagSetSize + 4 * i), ads) : hip;
  }
  const int32_t m = s->shockStartTime + s->shockDuration - s->currentTime;
  if (m > 0) {
    // The shock boost eases out over its last `shockBoostLength` ms. With a factor of 3 and half
    // that length left, u is 0.5, the curve gives 0.5 and k is 2. The loop starts at 1 because
    // p[0] is the decay rate, not a gain.
    float u = s->shockBoostLength > 0 ? static_cast<float>(m) / static_cast<float>(s->shockBoostLength) : 1.0f;
    if (u > 1.0f) u = 1.0f;
    const float k = (3.0f - 2.0f * u) * u * u * (DefFloat(w, alt, wd::kShockLagFactor) - 1.0f) + 1.0f;
    for (int32_t i = 1; i < 5; ++i) p[i] *= k;
  }
  // Turns the change since the last update into degrees per sixtieth of a second, so the lag does
  // not depend on the frame rate: 3 degrees in 0.05 s count as 1. The frame time must be above 0,
  // which BG_UpdateWeaponViewSway checks.
  const float per = s->frameTime * 60.0f;
  float turn[2];
  for (int32_t i = 0; i < 2; ++i) {
    float d = Math_AngleDiff180(ps->viewAngles[i], s->lastViewAngles[i]) / per;
    if (d > c) d = c;
    if (d < -c) d = -c;
    turn[i] = d;
  }
  const float x = turn[0], y = turn[1], e = p[0], t = s->frameTime;
  // Yaw turns push the weapon sideways and pitch turns push it up or down. Once the view stops
  // turning the targets are 0, so the lag settles back.
  s->positionLag[0] = Math_DecayToward(y * p[3], s->positionLag[0], e, t);
  s->positionLag[1] = Math_DecayToward(x * p[4], s->positionLag[1], e, t);
  s->angleLag[0] = Math_AngleDecayToward(x * p[1], s->angleLag[0], e, t);
  s->angleLag[1] = Math_AngleDecayToward(y * p[2], s->angleLag[1], e, t);
  for (int32_t i = 0; i < 3; ++i) s->lastViewAngles[i] = ps->viewAngles[i];
}

struct SpringParams {
  float accel, maxSpeed, damping, friction;
};

// One spring step; true when the spring is at rest.
bool SpringStep(float* position, float* velocity, float dt, float limit, const SpringParams& k) {
  float& x = *position;
  float& v = *velocity;
  // Snapping to zero ends the motion; without it the constant pull would keep flipping the spring
  // around its center.
  if (std::fabs(x) < 0.25f && std::fabs(v) < 1.0f) {
    x = v = 0.0f;
    return true;
  }
  // The position moves with the old velocity before the forces change it. Hitting the limit
  // removes only the outward speed, so the spring can come back at once.
  x += dt * v;
  if (x > limit) {
    x = limit;
    if (v > 0.0f) v = 0.0f;
  } else if (x < -limit) {
    x = -limit;
    if (v < 0.0f) v = 0.0f;
  }
  // The pull has the same strength at any distance. From x = 2 at rest, with an acceleration of
  // 400, damping 10, friction 100 and a step of 0.005, v goes to -2, then -1.9, then -1.4.
  if (x > 0.0f) v -= k.accel * dt;
  else if (x < 0.0f) v += k.accel * dt;
  v -= v * k.damping * dt;
  if (v > 0.0f) {
    // Friction may stop the motion but must not reverse it, hence the clamp at 0.
    v -= k.friction * dt;
    if (v < 0.0f) v = 0.0f;
  } else if (v < 0.0f) {
    v += k.friction * dt;
    if (v > 0.0f) v = 0.0f;
  }
  if (v > k.maxSpeed) v = k.maxSpeed;
  if (v < -k.maxSpeed) v = -k.maxSpeed;
  return false;
}

// Step 3: the pitch and yaw springs, in steps of at most 5 ms.
void UpdateSpring(WeaponViewSwayState* s, uint32_t w, bool alt) {
  float v[8];  // hip accel, max speed, damping, friction; then the aimed four
  BG_GetWeaponSpringValues(w, alt, v);
  const float ads = s->ps->adsFraction;
  const SpringParams k{Lerp(v[0], v[4], ads), Lerp(v[1], v[5], ads), Lerp(v[2], v[6], ads), Lerp(v[3], v[7], ads)};
  const float pitchLimit = DefFloat(w, alt, wd::kSpringLimits), yawLimit = DefFloat(w, alt, wd::kSpringLimits + 4);
  float left = s->frameTime;
  // Small steps keep the spring's behavior close to the same at different frame rates; a 16 ms
  // frame runs as 5, 5, 5 and 1.
  while (left > 0.0f) {
    const float dt = left < kSpringStep ? left : kSpringStep;
    // Both results are stored before the test so both springs get stepped; joining the calls with
    // && would skip yaw while pitch still moves.
    const bool pitchRests = SpringStep(&s->springAngles[0], &s->springVelocity[0], dt, pitchLimit, k);
    const bool yawRests = SpringStep(&s->springAngles[1], &s->springVelocity[1], dt, yawLimit, k);
    if (pitchRests && yawRests) break;
    left -= dt;
  }
}

// The yaw and roll bob of the sway state for an amount.
float StateYawBobScale(const PlayerState* ps, float amount) {
  const float ads = ps->adsFraction;
  if (ps->eyeHeightGoal == 11) return 0.02f * amount;
  if (ps->eyeHeightGoal == 40) return (1.0f - ads) * 0.045f * amount;
  if (ps->moveFlags & MOVEF_SPRINT) return 0.02f * amount;
  return (1.0f - ads) * 0.055f * amount;
}

// Step 4: the bob angles of the step cycle.
void UpdateBobAngles(WeaponViewSwayState* s, uint32_t w, bool alt) {
  const PlayerState* ps = s->ps;
  const float ads = ps->adsFraction;
  const float b = s->speed * 0.16f;
  const float p = Phase(ps) + kPi / 4.0f + 2.0f * kPi;
  float c;
  if (ps->eyeHeightGoal == 11) c = 0.005f * b;
  else if ((ps->moveFlags & MOVEF_SPRINT) && ps->eyeHeightGoal != 40) c = 0.014f * b;
  else c = (1.0f - ads) * 0.025f * b;
  float* bob = s->bobAngles;
  bob[0] = -((0.2f * std::sin(4.0f * p + kPi / 2.0f) + std::sin(2.0f * p)) * 0.75f * Min8(c));
  bob[1] = -(std::sin(p) * Min8(StateYawBobScale(ps, b)));
  // The roll uses one and a half times the amount, trails the yaw and is then kept at or below 0.
  bob[2] = std::sin(p - kRollBobShift) * Min8(StateYawBobScale(ps, 1.5f * b));
  if (bob[2] > 0.0f) bob[2] = 0.0f;
  if (ads > 0.0f) {
    const float keep = 1.0f - (1.0f - DefFloat(w, alt, wd::kAdsBobFactor)) * ads;
    for (int32_t i = 0; i < 3; ++i) bob[i] *= keep;
  }
}

void AngleOutput(const WeaponViewSwayState* s, uint32_t w, bool alt, bool scoped, float* out) {
  const PlayerState* ps = s->ps;
  const float ads = ps->adsFraction;
  // The stance and movement offsets fade twice as fast as the sights rise, so they are gone at
  // half aim.
  const float keep = 1.0f - 2.0f * ads;
  for (int32_t i = 0; i < 3; ++i) out[i] = keep > 0.0f ? keep * s->smoothedAngles[i] : 0.0f;
  // Wraps the difference into the half-turn range, so a lag across the angle seam does not swing
  // the weapon around.
  out[0] = Math_AngleDiff180(out[0] - s->angleLag[0], 0.0f);
  out[1] = Math_AngleDiff180(out[1] - s->angleLag[1], 0.0f);
  if (ps->leanAmount != 0.0f) out[2] -= Ease(ps->leanAmount) * 2.0f;
  const float bobScale = scoped ? 1.0f - ads : 1.0f;
  for (int32_t i = 0; i < 3; ++i) out[i] += s->springAngles[i] + s->bobAngles[i] * bobScale;
  // The sway of every weapon; a sway scale above 1 counts half.
  float scale = ps->weaponSwayScale;
  // A scale of 3 becomes 2, while scales of 1 or less pass unchanged.
  if (scale > 1.0f) scale = (scale - 1.0f) * 0.5f + 1.0f;
  float g = AdsSwayAmplitude(ps, w, alt) * s->stanceSwayScale * scale;
  if (scoped) g *= 1.0f - ads;
  const float t = static_cast<float>(ps->adsZeroTime);
  out[2] += std::sin(t * 0.0005f) * g * 0.01f;
  out[1] += std::sin(t * 0.0007f) * g * 0.01f;
  out[0] += std::sin(t * 0.001f) * g * 0.01f;
  if (s->dipStartTime != 0) {
    // Aiming shortens the dip as well as shrinking it: at full aim it rises in 50 ms and falls in
    // 200 at half size, or at 0.5 * 0.25 = 0.125 with a scope.
    const float c = 0.5f * ads + 0.5f;
    const float c2 = scoped && ads > 0.0f ? c * (1.0f - 0.75f * ads) : c;
    float e;
    if (DipShape(static_cast<float>(s->currentTime - s->dipStartTime), c * 100.0f, c * 400.0f, c2, &e)) {
      out[0] += s->dipPitch * e * 0.5f;
      out[1] -= s->dipRoll * e;
      out[2] += s->dipRoll * e * 0.5f;
    }
  }
}

void PositionOutput(const WeaponViewSwayState* s, float* out) {
  const PlayerState* ps = s->ps;
  const float ads = ps->adsFraction;
  const float keep = 1.0f - 2.0f * ads;
  for (int32_t i = 0; i < 3; ++i) out[i] = keep > 0.0f ? keep * s->smoothedPosition[i] : 0.0f;
  out[1] -= s->positionLag[0];
  out[2] += s->positionLag[1];
  // Leaning shifts the weapon up to 1.6 units along a right axis that is rolled with the lean,
  // fading to nothing at full aim.
  if (ps->leanAmount != 0.0f && ads < 1.0f) {
    const float e = Ease(ps->leanAmount);
    const float angles[3] = {0.0f, 0.0f, -2.0f * e};
    float forward[3], right[3], up[3];
    Math_AnglesToVectors(angles, forward, right, up);
    Math_Vec3MA(out, (1.0f - ads) * e * 1.6f, right, out);
  }
  Axis3 axis;
  // The rotation comes last so that the bob swings the whole offset, lag and lean included.
  Math_AnglesToAxis(s->bobAngles, axis);
  Math_AxisLocalToWorld(out, axis, out);
}

}  // namespace

// The update steps must run before the outputs, which read the stepped state: AngleOutput uses the
// new springs, bob and stance scale, and PositionOutput the new bob angles.
void BG_UpdateWeaponViewSway(WeaponViewSwayState* s, float* anglesOut, float* positionOut, bool bob) {
  const PlayerState* ps = s->ps;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerAltMode(ps);
  const bool usesAds = BG_WeaponUsesAds(w, alt) != 0;
  const bool scoped = BG_WeaponScoped(ps, w, alt) != 0;
  UpdateStanceOffsets(s, w, alt, usesAds);
  // A frame time of 0 would divide by zero in UpdateLag, so the lag and the stored view angles
  // then stay as they were.
  if (s->frameTime > 0.0f) UpdateLag(s, w, alt, usesAds, scoped);
  if (usesAds) UpdateSpring(s, w, alt);
  if (bob) UpdateBobAngles(s, w, alt);
  else s->bobAngles[0] = s->bobAngles[1] = s->bobAngles[2] = 0.0f;
  // The state's stance sway scale follows the stance whichever outputs are asked for.
  StepStanceSwayScale(ps, w, alt, s->frameTime, &s->stanceSwayScale);
  if (anglesOut) AngleOutput(s, w, alt, scoped, anglesOut);
  if (positionOut) PositionOutput(s, positionOut);
}
