#pragma once
// Test support: a stand-in world for the walk tests, a flat floor at z 0 with walls, and an
// entity that stands in the way of sweeps that include the AI body contents.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "collision/cm_trace.h"

// A flat floor at z 0 and walls as horizontal rectangles of unlimited height.
struct Wall {
  float min[2], max[2];
};
inline std::vector<Wall>& Walls() {
  static std::vector<Wall> walls;
  return walls;
}
// An entity standing in the way of every sweep that includes the AI body contents.
inline int32_t& BodyInTheWay() {
  static int32_t n = -1;
  return n;
}

inline void FloorAndWalls(TraceResult* r, const float* start, const float* end, const Bounds* box, int32_t,
                          int32_t mask, int32_t) {
  *r = {};
  r->fraction = 1.0f;
  r->hitType = 0;
  if (BodyInTheWay() >= 0 && (mask & 0x2000000)) {
    r->fraction = 0.5f;
    r->normal[0] = -1.0f;
    r->hitType = TRACE_HITTYPE_ENTITY;
    r->hitId = static_cast<uint16_t>(BodyInTheWay());
    return;
  }
  const float b0 = start[2] + box->midPoint[2] - box->halfSize[2];
  const float b1 = end[2] + box->midPoint[2] - box->halfSize[2];
  if (b0 >= 0.0f && b1 < 0.0f) {
    r->fraction = b0 / (b0 - b1);
    r->normal[2] = 1.0f;
  }
  for (const Wall& w : Walls()) {
    const float lo[2] = {w.min[0] - box->halfSize[0], w.min[1] - box->halfSize[1]};
    const float hi[2] = {w.max[0] + box->halfSize[0], w.max[1] + box->halfSize[1]};
    float enter = 0.0f, leave = 1.0f;
    int32_t axis = -1;
    bool inside = true;
    for (int32_t k = 0; k < 2; ++k) {
      const float d = end[k] - start[k];
      if (start[k] <= lo[k] || start[k] >= hi[k]) inside = false;
      if (d == 0.0f) {
        if (start[k] <= lo[k] || start[k] >= hi[k]) enter = 2.0f;
        continue;
      }
      float t0 = (lo[k] - start[k]) / d, t1 = (hi[k] - start[k]) / d;
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > enter) enter = t0, axis = k;
      leave = std::min(leave, t1);
    }
    if (inside) {
      r->startSolid = 1;
      r->fraction = 0.0f;
      return;
    }
    if (enter <= leave && enter < r->fraction && axis >= 0) {
      r->fraction = enter;
      r->normal[0] = r->normal[1] = r->normal[2] = 0.0f;
      r->normal[axis] = end[axis] > start[axis] ? -1.0f : 1.0f;
    }
  }
}

