// The player's view vectors (turned by a view reference entity when the script names one),
// the eye position with bob and lean, and the weapon's sprint time limit.
#include <cmath>

#include "core/math.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_view.h"

namespace {

// The view reference entity's word among the link words.
constexpr int32_t kLinkViewReference = 4;

}  // namespace

// Each output may be null, and BG_GetPlayerEyePosition uses this to ask for the right vector
// alone.
void BG_GetPlayerViewVectors(const PlayerState* ps, float* forward, float* right, float* up) {
  float f[3], r[3], u[3];
  Math_AnglesToVectors(ps->viewAngles, f, r, u);
  const int32_t reference = ps->linkWords[kLinkViewReference];
  auto slot = g_entitySideCallbacks[PMOVE_SIDE_SERVER].entityTransform;
  EntityTransform t{};
  // If the entity, the callback or its result is absent, the plain view vectors stand. Zero
  // reference angles are skipped since they would turn nothing.
  if (reference != ENTITYNUM_NONE && slot && slot(-1, reference, &t) &&
      !(t.angles[0] == 0.0f && t.angles[1] == 0.0f && t.angles[2] == 0.0f)) {
    Axis3 view, ref, out;
    Math_AnglesToAxis(ps->viewAngles, view);
    Math_AnglesToAxis(t.angles, ref);
    Math_AxisMultiply(view, ref, out);
    Math_Vec3Copy(out[0], f);
    // The second axis row points left, so it is negated to give right.
    Math_Vec3Scale(out[1], -1.0f, r);
    Math_Vec3Copy(out[2], u);
  }
  if (forward) Math_Vec3Copy(f, forward);
  if (right) Math_Vec3Copy(r, right);
  if (up) Math_Vec3Copy(u, up);
}

// Builds the eye in a fixed order: height, bob, lean, then the lower bound, which has to be last
// to catch what the others did.
void BG_GetPlayerEyePosition(const PlayerState* ps, float* out, int32_t time) {
  Math_Vec3Set(out, ps->position[0], ps->position[1], ps->position[2] + ps->eyeHeight);
  if (!BG_UsesThirdPersonView(ps)) {
    // The step cycle maps 0 to 255 onto one full turn, starting at two pi.
    const float phase = static_cast<float>(ps->stepCycle) / 255.0f * 2.0f * MATH_PI + 2.0f * MATH_PI;
    const float speed = BG_GetPlayerSpeed(ps, time);
    out[2] += BG_GetVerticalViewBob(ps, phase, speed);
    float right[3];
    BG_GetPlayerViewVectors(ps, nullptr, right, nullptr);
    Math_Vec3MA(out, BG_GetHorizontalViewBob(ps, phase, speed), right, out);
  }
  const float l = ps->leanAmount;
  if (l != 0.0f) {
    // The shift grows fast at first and keeps the sign of the lean. A lean of 0.5 gives 0.75,
    // which is 12 degrees of roll and 15 units sideways.
    const float d = (2.0f - std::fabs(l)) * l;
    const float angles[3] = {0.0f, ps->viewAngles[1], d * 16.0f};
    float f[3], r[3], u[3];
    Math_AnglesToVectors(angles, f, r, u);
    Math_Vec3MA(out, d * 20.0f, r, out);
  }
  if (out[2] < ps->position[2] + 8.0f) out[2] = ps->position[2] + 8.0f;
}
