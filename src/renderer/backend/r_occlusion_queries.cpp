/*
 * Hands out entries of a fixed table to owners that keep the entry's index and use it to move the
 * query, read its visibility and free it. The table is set up once, before the first allocation.
 * Set-up, allocation, freeing and the release of device objects hold one critical section; moving
 * a query and reading its visibility do not. One slot number can also be set aside and freed
 * later.
 */
#include "renderer/backend/r_occlusion_queries.h"

#include <algorithm>
#include <cstring>

#include "core/threads.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_scene.h"

namespace {
OcclusionQuery s_slots[R_OCCLUSION_SLOTS];
bool s_initialised;
int32_t s_kept = -1;

struct TableLock {
  TableLock() { Sys_EnterCritSect(R_OCCLUSION_CRIT_SECT); }
  ~TableLock() { Sys_LeaveCritSect(R_OCCLUSION_CRIT_SECT); }
};
}  // namespace

// Out-of-range slots, R_OCCLUSION_NONE among them, give null, so the functions built on this
// ignore a failed allocation's result.
OcclusionQuery* R_GetOcclusionQuery(uint16_t slot) { return slot < R_OCCLUSION_SLOTS ? &s_slots[slot] : nullptr; }

void R_InitOcclusionQueries() {
  if (s_initialised) return;
  s_initialised = true;
  TableLock lock;
  std::memset(s_slots, 0, sizeof s_slots);
  for (OcclusionQuery& q : s_slots) q.owner = -1;
}

// Takes the lowest free slot. The device query objects are not touched, so a reused slot keeps
// those it already has.
uint16_t R_AllocOcclusionQuery(int32_t owner, const float* origin, uint8_t kind, float radius) {
  {
    TableLock lock;
    for (uint16_t i = 0; i < R_OCCLUSION_SLOTS; ++i) {
      OcclusionQuery& q = s_slots[i];
      if (q.inUse) continue;
      q.inUse = 1;
      q.byte1 = 0;
      q.kind = kind;
      q.hasOrigin = origin ? 1 : 0;
      if (origin) std::memcpy(q.origin, origin, sizeof q.origin);
      q.radius = radius;
      q.visibility = 0.0f;
      q.owner = owner;
      q.queryWord = 0;
      q.issueValue = 0.0f;
      q.issueIndex = -1;
      return i;
    }
  }
  // Reached after the inner block has left the critical section, so the warning runs outside the
  // lock.
  R_SceneLimitWarning(R_WARN_OCCLUSION_QUERIES, R_OCCLUSION_SLOTS);
  return R_OCCLUSION_NONE;
}

void R_SetOcclusionQueryOrigin(uint16_t slot, const float* origin) {
  OcclusionQuery* q = R_GetOcclusionQuery(slot);
  if (!q) return;
  std::memcpy(q->origin, origin, sizeof q->origin);
  q->hasOrigin = 1;
}

float R_GetOcclusionVisibility(uint16_t slot) {
  const OcclusionQuery* q = R_GetOcclusionQuery(slot);
  return q ? q->visibility : 0.0f;
}

void R_FreeOcclusionQuery(uint16_t slot) {
  TableLock lock;
  if (OcclusionQuery* q = R_GetOcclusionQuery(slot)) q->inUse = 0;
}

void R_ReleaseOcclusionQueries() {
  TableLock lock;
  for (OcclusionQuery& q : s_slots)
    for (DeviceObject*& object : q.queries) R_ReleaseDeviceObjectSlot(&object);
}

void R_SetKeptOcclusionQuery(int32_t slot) { s_kept = slot; }

void R_ReleaseKeptOcclusionQuery() {
  if (s_kept < 0) return;
  R_FreeOcclusionQuery(static_cast<uint16_t>(s_kept));
  // Forgetting the slot stops a second call from freeing it after someone else has allocated it.
  s_kept = -1;
}

// Fade times are for the whole 0 to 1 range: from 0.2 towards 1 with a fade-in of 500, a step of
// 100 gives 0.4. The clamp stops at the target, and a time of zero or less jumps there without
// dividing.
float R_StepVisibilityFade(float current, float target, float fadeIn, float fadeOut, float elapsed) {
  if (current < target) return fadeIn <= 0.0f ? target : std::min(target, current + elapsed / fadeIn);
  if (current > target) return fadeOut <= 0.0f ? target : std::max(target, current - elapsed / fadeOut);
  return current;
}

void R_ForgetOcclusionQueriesForTest() { s_initialised = false; }
