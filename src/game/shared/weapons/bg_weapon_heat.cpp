// Heat and spin-up fractions of mounted weapons.
#include "game/shared/weapons/bg_weapon_heat.h"

#include "game/shared/weapons/bg_weapon_records.h"

namespace {

constexpr float kFromStored = 1.5259022e-05f;  // the float nearest 1/65535

// A missing definition reads as 0: once time has passed the start, a spin then completes at once,
// while heat keeps its stored value because its rate is 0.
float DefValue(const WeaponDef* def, size_t at) { return def ? BG_RecordValue<float>(def, at) : 0.0f; }

}  // namespace

float BG_WeaponSpinFraction(const WeaponDef* def, const TurretHeatState* state, int32_t time) {
  const float f = static_cast<float>(state->spinFraction) * kFromStored;
  if (time <= state->spinStartTime) return f;
  const float dt = static_cast<float>(time - state->spinStartTime) * 0.001f;
  if (state->spinRising) {
    const float up = DefValue(def, wd::kSpinUpTime);
    if (up <= 0.0f) return 1.0f;
    const float v = f + dt / up;
    return v < 1.0f ? v : 1.0f;
  }
  const float down = DefValue(def, wd::kSpinDownTime);
  if (down <= 0.0f) return 0.0f;
  const float v = f - dt / down;
  return v > 0.0f ? v : 0.0f;
}

float BG_WeaponHeatFraction(const WeaponDef* def, const TurretHeatState* state, int32_t time) {
  const float f = static_cast<float>(state->heatFraction) * kFromStored;
  if (time <= state->heatStartTime) return f;
  const float dt = static_cast<float>(time - state->heatStartTime) * 0.001f;
  if (state->heatRising) {
    const float v = f + dt * DefValue(def, wd::kHeatRate);
    return v < 1.0f ? v : 1.0f;
  }
  const float v = f - dt * DefValue(def, wd::kCoolRate);
  return v > 0.0f ? v : 0.0f;
}

uint16_t BG_StoreHeatFraction(float fraction) {
  // Written as a negation so that a NaN also stores 0; converting a NaN to an integer would be
  // undefined.
  if (!(fraction > 0.0f)) return 0;
  if (fraction >= 1.0f) return 65535;
  return static_cast<uint16_t>(fraction * 65535.0f);
}
