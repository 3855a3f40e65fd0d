// View shakes with age and distance falloff.
#include "ui/client/cg_view_shake.h"

#include <cmath>

namespace {

// Scales each new shake once by its age and distance, then puts it in one of client 0's four
// slots. CG_AddViewShake takes time and view position from the record that CG_GetViewShakeClient
// returns, so these must be current before a shake is added. Other client numbers are ignored or
// get null.
ViewShake s_shakes[1][CG_VIEW_SHAKE_SLOTS];
ViewShakeClient s_client[1];

bool Busy(const ViewShake& shake, int32_t now) {
  // A zeroed slot counts as free from time 0 on.
  return static_cast<float>(now) < static_cast<float>(shake.startTime) + shake.duration;
}

}  // namespace

bool CG_GetViewShakeScale(const ViewShakeClient* client, ViewShake* shake) {
  const float t = static_cast<float>(client->time - shake->startTime);
  // Also keeps a zero duration away from the division below, since t is then at least duration.
  if (t < 0.0f || t >= shake->duration) return false;
  float falloff = 1.0f;
  if (shake->radius > 0.0f) {
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float d = client->viewOrigin[i] - shake->position[i];
      d2 += d * d;
    }
    falloff = 1.0f - std::sqrt(d2) / shake->radius;
  }
  const float strength = (1.0f - t / shake->duration) * shake->strength;
  if (strength <= 0.0f) return false;
  shake->currentStrength = strength;
  // Past the radius falloff is negative, and dividing still ranks the stronger shake higher:
  // falloff -0.5 gives -1 at strength 0.5 but -0.5 at strength 1.
  shake->currentScale = falloff >= 0.0f ? falloff * strength : falloff / strength;
  return true;
}

void CG_StoreViewShake(int32_t localClient, const ViewShake* shake) {
  if (localClient != 0) return;
  ViewShake* slots = s_shakes[0];
  const int32_t now = s_client[0].time;
  for (int32_t i = 0; i < CG_VIEW_SHAKE_SLOTS; ++i) {
    if (!Busy(slots[i], now)) {
      slots[i] = *shake;
      return;
    }
  }
  // All busy: the weakest slot below the new shake gives way, looking from the last one.
  const float scale = shake->currentScale;
  for (int32_t candidate = CG_VIEW_SHAKE_SLOTS - 1; candidate >= 0; --candidate) {
    // Only lower slots need comparing, since the higher ones are already ruled out. Scales 3, 1,
    // 1, 5 against a new 2 replace slot 1; if no slot is below the new scale, the shake is
    // dropped.
    bool weakest = slots[candidate].currentScale < scale;
    for (int32_t other = 0; weakest && other < candidate; ++other)
      weakest = slots[candidate].currentScale < slots[other].currentScale;
    if (weakest) {
      slots[candidate] = *shake;
      return;
    }
  }
}

void CG_AddViewShake(int32_t localClient, float strength, int32_t durationMs, const float* position, float radius) {
  if (localClient != 0) return;
  ViewShake shake{};
  shake.startTime = s_client[0].time;
  shake.strength = strength;
  shake.duration = static_cast<float>(durationMs);
  shake.radius = radius;
  for (int i = 0; i < 3; ++i) shake.position[i] = position[i];
  CG_GetViewShakeScale(&s_client[0], &shake);
  CG_StoreViewShake(localClient, &shake);
}

const ViewShake* CG_GetViewShakes(int32_t localClient) { return localClient == 0 ? s_shakes[0] : nullptr; }
ViewShakeClient* CG_GetViewShakeClient(int32_t localClient) { return localClient == 0 ? &s_client[0] : nullptr; }
