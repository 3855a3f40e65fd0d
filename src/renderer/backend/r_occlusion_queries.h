#pragma once
// Occlusion queries: effects that fade with how visible they are own a slot of a 32-entry
// table, tell it where they are and read back a visibility fraction.
#include <cstddef>
#include <cstdint>

#include "platform/render_device.h"

constexpr int32_t R_OCCLUSION_SLOTS = 32;
constexpr uint16_t R_OCCLUSION_NONE = 0xFFFF;
constexpr int32_t R_WARN_OCCLUSION_QUERIES = 68;
constexpr int32_t R_OCCLUSION_CRIT_SECT = 41;

struct OcclusionQuery {
  uint8_t inUse;
  uint8_t byte1;
  uint8_t kind;
  uint8_t hasOrigin;
  float origin[3];
  float radius;
  float visibility;  // 0..1
  int32_t owner;     // -1 when free
  uint32_t queryWord;
  DeviceObject* queries[4];
  float issueValue;
  int32_t issueIndex;  // -1
  uint8_t rest[16];
};
static_assert(sizeof(OcclusionQuery) == 88 && offsetof(OcclusionQuery, queries) == 32);

OcclusionQuery* R_GetOcclusionQuery(uint16_t slot);
void R_InitOcclusionQueries();
uint16_t R_AllocOcclusionQuery(int32_t owner, const float* origin, uint8_t kind, float radius);
void R_SetOcclusionQueryOrigin(uint16_t slot, const float* origin);
float R_GetOcclusionVisibility(uint16_t slot);
void R_FreeOcclusionQuery(uint16_t slot);
void R_ReleaseOcclusionQueries();
// The slot kept across a reset (-1: none) and its release.
void R_SetKeptOcclusionQuery(int32_t slot);
void R_ReleaseKeptOcclusionQuery();
float R_StepVisibilityFade(float current, float target, float fadeInMs, float fadeOutMs, float elapsedMs);
// Tests: the table is initialised again on the next call.
void R_ForgetOcclusionQueriesForTest();
