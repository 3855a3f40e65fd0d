// A bullet's step past the surface it hit.
#include "game/shared/weapons/bg_bullet.h"

#include "collision/cm_trace.h"

bool BG_BulletAdvancePastSurface(BulletRecord* b, const TraceResult* t, float depth) {
  // The trace result carries no position: the hit lies at the trace's fraction.
  float hit[3];
  for (int32_t i = 0; i < 3; ++i) hit[i] = b->start[i] + (b->end[i] - b->start[i]) * t->fraction;
  b->passNum = CM_TraceHitEntityNum(t);
  float step = 0.0f;
  bool advanced = true;
  if (b->passNum == ENTITYNUM_WORLD && depth > 0.0f) {
    const float c = -(b->dir[0] * t->normal[0] + b->dir[1] * t->normal[1] + b->dir[2] * t->normal[2]);
    if (c < 0.125f) {
      step = depth * 8.0f;
      advanced = false;
    } else {
      step = depth / c;
    }
  }
  for (int32_t i = 0; i < 3; ++i) b->start[i] = hit[i] + b->dir[i] * step;
  return advanced;
}
