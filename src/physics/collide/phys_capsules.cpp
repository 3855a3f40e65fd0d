// Capsule against capsule: the closest points of the two axis segments give one contact.
#include <cmath>

#include "core/math.h"
#include "physics/collide/phys_geom.h"
#include "physics/phys_object.h"

namespace {

int32_t CollisionGroup(const PhysBody* body) {
  const PhysObjectInfo* info = Phys_GetObjectInfo(body);
  return info ? info->collisionGroup : 0;
}

// The segment's ends: the centre moved by the half length both ways along the capsule's axis
// (the body's column of its axis index).
void Segment(PhysGeom* geom, const PhysShapeGeomData* d, float* start, float* end) {
  const int32_t column = d->axis >= 1 && d->axis <= 3 ? d->axis - 1 : 2;
  for (int32_t i = 0; i < 3; ++i) {
    const float a = geom->rotation[i * 4 + column] * d->halfLength;
    start[i] = geom->position[i] + a;
    end[i] = geom->position[i] - a;
  }
}

}  // namespace

int32_t Phys_CollideCapsules(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride) {
  if (!g1->body || !g2->body || (flags & PHYS_CONTACT_COUNT_MASK) < 1) return 0;
  const int32_t group1 = CollisionGroup(g1->body), group2 = CollisionGroup(g2->body);
  if ((group1 == group2 && group1 != 0) || group1 == -1 || group2 == -1) return 0;
  const auto* d1 = static_cast<const PhysShapeGeomData*>(Phys_GeomClassData(g1));
  const auto* d2 = static_cast<const PhysShapeGeomData*>(Phys_GeomClassData(g2));
  float a0[3], a1[3], b0[3], b1[3];
  Segment(g1, d1, a0, a1);
  Segment(g2, d2, b0, b1);
  float s, t;
  Math_SegmentSegmentClosestParams(a0, a1, b0, b1, &s, &t);
  float p1[3], p2[3], v[3];
  for (int32_t i = 0; i < 3; ++i) {
    p1[i] = a0[i] + (a1[i] - a0[i]) * s;
    p2[i] = b0[i] + (b1[i] - b0[i]) * t;
    v[i] = p1[i] - p2[i];
  }
  const float reach = d1->radius + d2->radius;
  const float distSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (distSq > reach * reach) return 0;
  // Crossing axes give no usable normal.
  if (distSq < 0.002f) return 0;
  const float dist = std::sqrt(distSq);
  PhysContact* c = Phys_ContactAt(contacts, 0, stride);
  for (int32_t i = 0; i < 3; ++i) {
    c->normal[i] = v[i] / dist;
    // Halfway between capsule 1's surface and capsule 2's surface on the line between the
    // closest points: where the two touch.
    c->position[i] = 0.5f * ((p1[i] - d1->radius * c->normal[i]) + (p2[i] + d2->radius * c->normal[i]));
  }
  c->depth = (reach - dist) * 0.5f;
  c->surfaceFlags = 0;
  return 1;
}
