#pragma once
// View shakes: four slots per local client, each scaled by its age and its distance from the
// client's view.
#include <cstdint>

constexpr int32_t CG_VIEW_SHAKE_SLOTS = 4;

struct ViewShake {
  int32_t startTime;
  float strength;
  float duration;  // milliseconds
  float radius;    // 0 or less: no falloff
  float position[3];
  float currentScale;
  float currentStrength;
};
static_assert(sizeof(ViewShake) == 36, "view shake record");

// What a shake's scale depends on: the client's time and view position.
struct ViewShakeClient {
  int32_t time;
  float viewOrigin[3];
};

void CG_AddViewShake(int32_t localClient, float strength, int32_t durationMs, const float* position, float radius);
bool CG_GetViewShakeScale(const ViewShakeClient* client, ViewShake* shake);
void CG_StoreViewShake(int32_t localClient, const ViewShake* shake);
const ViewShake* CG_GetViewShakes(int32_t localClient);  // the four slots; null for another client
// The client state the shakes read; nothing on the server advances it.
ViewShakeClient* CG_GetViewShakeClient(int32_t localClient);
