#pragma once
// The per-call state of the box-versus-triangle routine.
#include <cstdint>

#include "physics/collide/phys_contact.h"

// Clipped polygons stay within this many points.
constexpr int32_t PHYS_BOX_TRI_MAX_POINTS = 9;

struct PhysBoxTriangleState {
  float rotation[12];
  float position[3];
  float halfSizes[3];
  float bestNormal[3];
  float bestDepth;
  int32_t bestCode;
  float e0[3];
  float e1[3];
  float e2[3];
  float n[3];
  int32_t maxContacts;
  PhysContact* contacts;
  int32_t stride;
  const float* referencePoint;
  int32_t written;
};

// 1 when no axis separates the box from the triangle (the best axis is left in the state).
int32_t Phys_BoxTriangleTest(PhysBoxTriangleState* st, const float* t0, const float* t1, const float* t2);
void Phys_BoxTriangleClip(PhysBoxTriangleState* st, const float* t0, const float* t1, const float* t2);
