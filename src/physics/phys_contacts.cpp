// Contact generation: a colliding pair's contacts are pruned, reduced and turned into contact
// joints with the surface of the two objects; jitter regions jolt what rests in them.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/math.h"
#include "database/assets/models.h"
#include "game/shared/bg_random.h"
#include "physics/collide/phys_space.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"
#include "renderer/backend/r_services.h"

namespace {

// Handles one pair of geoms at a time: Phys_CollidePair gathers raw contacts, builds the surface
// from both objects' settings, thins the contacts and passes them to Phys_CreateContactJoints.
// Thinning first drops part of the footing of a thin plate balanced on its edge, then clusters
// five or more contacts by normal. A body squeezed between opposing contacts is marked stuck in
// its object info, and joint creation then filters a private copy of the set.
// Phys_ApplyJitterToContact is not called on this path and draws on the regions and seed in the
// world state.
constexpr int32_t kJointLimitWarning = 73;

void CopyContact(PhysContact* dst, const PhysContact* src) { std::memcpy(dst, src, sizeof(*dst)); }

void MeanNormal(const PhysContactSet* set, const int32_t* labels, int32_t cluster, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  for (int32_t k = 0; k < set->count; ++k) {
    if (labels[k] != cluster) continue;
    for (int32_t i = 0; i < 3; ++i) out[i] += set->contacts[k].normal[i];
  }
  Math_Vec3Normalize(out);
}

// Appends the chosen contacts of one cluster, skipping repeats within the cluster.
void SelectClusterContacts(const PhysContactSet* set, int32_t* labels, int32_t cluster, PhysContactSet* out) {
  float mean[3];
  MeanNormal(set, labels, cluster, mean);
  float t1[3], t2[3];
  Math_PerpendicularBasis(mean, t1, t2);
  int32_t pick[5] = {-1, -1, -1, -1, -1};  // min t1, min t2, max t1, max t2, deepest
  float lo1 = 0.0f, lo2 = 0.0f, hi1 = 0.0f, hi2 = 0.0f, deepest = 0.0f;
  for (int32_t k = 0; k < set->count; ++k) {
    if (labels[k] != cluster) continue;
    const PhysContact& c = set->contacts[k];
    for (int32_t j = k + 1; j < set->count; ++j) {
      if (labels[j] != cluster) continue;
      const float* q = set->contacts[j].position;
      const float d[3] = {q[0] - c.position[0], q[1] - c.position[1], q[2] - c.position[2]};
      // The limit is a squared distance, so contacts closer than 0.1 units merge and the earlier
      // one stays. With contacts at 0, 0.08 and 0.16 on a line, the first removes the second, and
      // the third survives because it is compared only with the first.
      if (Phys_Dot3(d, d) < 0.010000001f) labels[j] = -1;
    }
    const float p1 = Phys_Dot3(c.position, t1);
    const float p2 = Phys_Dot3(c.position, t2);
    if (pick[0] < 0) {
      for (int32_t i = 0; i < 5; ++i) pick[i] = k;
      lo1 = hi1 = p1;
      lo2 = hi2 = p2;
      deepest = c.depth;
      continue;
    }
    if (p1 < lo1) lo1 = p1, pick[0] = k;
    if (p2 < lo2) lo2 = p2, pick[1] = k;
    if (p1 > hi1) hi1 = p1, pick[2] = k;
    if (p2 > hi2) hi2 = p2, pick[3] = k;
    if (c.depth > deepest) deepest = c.depth, pick[4] = k;
  }
  if (pick[0] < 0) return;
  for (int32_t i = 0; i < 5; ++i) {
    bool seen = false;
    for (int32_t j = 0; j < i; ++j) seen = seen || pick[j] == pick[i];
    if (!seen && out->count < PHYS_MAX_PAIR_CONTACTS) CopyContact(&out->contacts[out->count++], &set->contacts[pick[i]]);
  }
}

PhysGeom* GeomOfBody(PhysGeom* g1, PhysGeom* g2, const PhysBody* body) { return g1->body == body ? g1 : g2; }

}  // namespace

// The helper axis switches at |z| = 0.5 to stay clear of the normal: for a unit normal the first
// cross product is at least 0.5 long and can be normalised. For the normal (0, 0, 1) the helper is
// the y axis and the results lie along x and y.
float Math_PerpendicularBasis(const float* normal, float* first, float* second) {
  const float up[3] = {0.0f, 1.0f, 0.0f};
  const float fwd[3] = {0.0f, 0.0f, 1.0f};
  const float* u = std::fabs(normal[2]) >= 0.5f ? up : fwd;
  Phys_Cross3(first, normal, u);
  Math_Vec3Normalize(first);
  Phys_Cross3(second, normal, first);
  return Math_Vec3Normalize(second);
}

// Phys_CollidePair passes an inverse mass as x, so the value grows for light bodies. In the
// vehicle world one soft body is enough to select the soft setting; either body may be null.
float Phys_GetContactCfm(int32_t world, float x, const PhysBody* body1, const PhysBody* body2) {
  const PhysWorldState* s = Phys_GetWorldState(world);
  float cfm = s->contactCfm;
  if (world == PHYSICS_WORLD_RAGDOLLS) {
    cfm = s->contactCfmRagdoll;
  } else if (world == PHYSICS_WORLD_VEHICLES) {
    const bool soft = (body1 && Phys_BodyHasSoftContacts(body1)) || (body2 && Phys_BodyHasSoftContacts(body2));
    cfm = soft ? s->contactCfmVehicleSoft : s->contactCfmVehicle;
  }
  return cfm * x;
}

// Only the vehicle value depends on the step length: seconds * 20 is 1 at 0.05 s, so the setting
// applies unchanged there, and a 0.025 s step halves it.
float Phys_GetContactErp(int32_t world, float seconds, const PhysBody* body1, const PhysBody* body2) {
  const PhysWorldState* s = Phys_GetWorldState(world);
  if (world == PHYSICS_WORLD_RAGDOLLS) return s->contactErpRagdoll;
  if (world == PHYSICS_WORLD_VEHICLES) {
    const bool soft = (body1 && Phys_BodyHasSoftContacts(body1)) || (body2 && Phys_BodyHasSoftContacts(body2));
    return (soft ? s->contactErpVehicleSoft : s->contactErpVehicle) * seconds * 20.0f;
  }
  return s->contactErp;
}

// A plate leaning less than its balance angle would stay standing on its edge. This removes the
// upward contacts under the side it leans to, so that it is no longer held there. The body must
// not be null; fewer than three contacts leave the set unchanged.
void Phys_DropEdgeSupportContacts(const PhysBody* body, PhysGeom* geom, PhysContactSet* set) {
  if (!geom || (geom->type != PHYS_GEOM_BOX && geom->type != PHYS_GEOM_COLLMAP) || set->count < 3) return;
  float ext[3];
  float axes[3][3];
  if (geom->type == PHYS_GEOM_BOX) {
    const float* lengths = Phys_BoxGetLengths(geom);
    for (int32_t k = 0; k < 3; ++k) {
      ext[k] = 0.5f * lengths[k];
      Phys_RotationColumn(axes[k], body->rotation, k);
    }
  } else {
    const auto* d = static_cast<const PhysCollmapGeomData*>(Phys_GeomClassData(geom));
    const auto* collmap = static_cast<const PhysCollmap*>(d->shapeList);
    if (!collmap || !collmap->count || !collmap->parts) return;
    Axis3 geomAxes;
    for (int32_t k = 0; k < 3; ++k) Phys_RotationColumn(geomAxes[k], geom->rotation, k);
    const PhysCollmapPart& part = collmap->parts[0];
    if (collmap->count == 1 && !part.geometry && part.shapeType == 1) {
      // One box: its own half sides along its own axes, turned with the geometry.
      for (int32_t k = 0; k < 3; ++k) ext[k] = part.sizes[k];
      Math_AxisMultiply(part.orientation, geomAxes, axes);
    } else {
      float mid[3];
      Phys_GetCollmapBounds(collmap, mid, ext);
      std::memcpy(axes, geomAxes, sizeof(axes));
    }
  }
  if (ext[0] <= 0.0f || ext[1] <= 0.0f || ext[2] <= 0.0f) return;

  // e is the thinnest axis and i the more vertical of the other two, so f is thickness over
  // standing height. Half sides 1, 4 and 10 with the third axis upright give e = 0, i = 2 and f =
  // 0.1.
  const int32_t e = std::fmin(ext[0], ext[1]) > ext[2] ? 2 : (ext[0] > ext[1] ? 1 : 0);
  const int32_t a0 = e == 0 ? 1 : 0;
  const int32_t a1 = e == 2 ? 1 : 2;
  const int32_t i = std::fabs(axes[a1][2]) > std::fabs(axes[a0][2]) ? a1 : a0;
  const float f = ext[e] / ext[i];
  if (f > 1.0f / 3.0f) return;

  float a[3] = {axes[e][0], axes[e][1], axes[e][2]};
  // Once a points up, the plate's top leans against a's horizontal direction, so the low end of
  // the projections on a is the side it leans to.
  if (a[2] < 0.0f) {
    for (float& v : a) v = -v;
  }
  const float g = a[2];
  const float f2 = f * f;
  // g is the sine of the lean and f the tangent of the balance angle, so the right side is that
  // angle's squared sine. For f = 0.1 the limit is g of about 0.0995, or 5.7 degrees.
  if (g * g > f2 / (f2 + 1.0f)) return;

  const float minZ = 1.0f / (f2 + 1.0f);
  int32_t collected = 0;
  bool above = false;
  float lo = 0.0f, hi = 0.0f;
  const float bodyAlong = body->position[0] * a[0] + body->position[1] * a[1];
  for (int32_t k = 0; k < set->count; ++k) {
    const PhysContact& c = set->contacts[k];
    if (c.normal[2] <= minZ) continue;
    const float p = Phys_Dot3(c.position, a);
    if (collected == 0) lo = hi = p;
    lo = std::fmin(lo, p);
    hi = std::fmax(hi, p);
    ++collected;
    if (bodyAlong + 1.0f > c.position[0] * a[0] + c.position[1] * a[1]) above = true;
  }
  if (collected < 3 || !above) return;
  const float mid = 0.5f * (lo + hi);
  int32_t kept = 0;
  // Compacts in place and keeps the order. Contacts that do not face up stay, and so does the
  // upward one at hi, so the set does not become empty; when lo equals hi nothing is dropped.
  for (int32_t k = 0; k < set->count; ++k) {
    const PhysContact& c = set->contacts[k];
    if (c.normal[2] > minZ && Phys_Dot3(c.position, a) < mid) continue;
    if (kept != k) CopyContact(&set->contacts[kept], &c);
    ++kept;
  }
  set->count = kept;
}

// Groups contacts by normal with a three-way k-means and keeps up to five per group. out must be a
// different set, since its count is cleared before the input is read, and labels limits the input
// to PHYS_MAX_PAIR_CONTACTS.
void Phys_ReduceContacts(int32_t world, const PhysContactSet* set, PhysContactSet* out) {
  (void)world;
  out->count = 0;
  const int32_t n = set->count;
  if (n <= 0) return;
  int32_t labels[PHYS_MAX_PAIR_CONTACTS];
  for (int32_t k = 0; k < n; ++k) labels[k] = -1;

  const int32_t k0 = 104729 % n;
  labels[k0] = 0;
  const float* n0 = set->contacts[k0].normal;
  // The second seed is the normal least like the first, and the third is the one least like both.
  // With identical normals both fall on contact 0, where label 2 overwrites label 1 and cluster 1
  // starts empty.
  int32_t k1 = 0;
  float best = Phys_Dot3(set->contacts[0].normal, n0);
  for (int32_t k = 1; k < n; ++k) {
    const float d = Phys_Dot3(set->contacts[k].normal, n0);
    if (d < best) best = d, k1 = k;
  }
  labels[k1] = 1;
  const float* n1 = set->contacts[k1].normal;
  int32_t k2 = 0;
  for (int32_t k = 0; k < n; ++k) {
    const float* nk = set->contacts[k].normal;
    const float d = std::fmax(Phys_Dot3(nk, n0), Phys_Dot3(nk, n1));
    if (k == 0 || d < best) best = d, k2 = k;
  }
  labels[k2] = 2;

  float means[3][3];
  // Five rounds of reassignment; the sixth pass only refreshes the means, so the merge test below
  // sees directions that match the final labels.
  for (int32_t pass = 1;; ++pass) {
    for (int32_t c = 0; c < 3; ++c) MeanNormal(set, labels, c, means[c]);
    if (pass == 6) break;
    for (int32_t k = 0; k < n; ++k) {
      const float* nk = set->contacts[k].normal;
      int32_t label = 0;
      float top = Phys_Dot3(nk, means[0]);
      for (int32_t c = 1; c < 3; ++c) {
        const float d = Phys_Dot3(nk, means[c]);
        if (d > top) top = d, label = c;
      }
      labels[k] = label;
    }
  }
  const int32_t pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pr : pairs) {
    // Means within about 2.6 degrees count as one surface. They are not refreshed after a merge:
    // if 1 went into 0 and 2 matches 1 but not 0, the contacts of 2 take the emptied label 1.
    if (Phys_Dot3(means[pr[0]], means[pr[1]]) <= 0.999f) continue;
    for (int32_t k = 0; k < n; ++k) {
      if (labels[k] == pr[1]) labels[k] = pr[0];
    }
  }
  for (int32_t c = 0; c < 3; ++c) SelectClusterContacts(set, labels, c, out);
}

// A dot product below -0.99 means normals within about 8 degrees of opposite. One such pair
// settles it for both bodies, so the search ends there.
void Phys_MarkPinchedBodies(PhysBody* body1, PhysBody* body2, const PhysContactSet* set) {
  for (int32_t i = 0; i < set->count; ++i) {
    for (int32_t j = i + 1; j < set->count; ++j) {
      if (Phys_Dot3(set->contacts[i].normal, set->contacts[j].normal) >= -0.99f) continue;
      for (PhysBody* b : {body1, body2}) {
        if (b && Phys_GetObjectInfo(b)) Phys_GetObjectInfo(b)->solidState = PHYS_SOLID_STUCK;
      }
      return;
    }
  }
}

// Keeps the opposing contact that faces the reference point. With ci at height 10, its normal up
// and the reference at height 4, the difference is 4 - 10 = -6: the point is behind ci's plane,
// contact j takes slot i, and later contacts are compared with the new normal.
void Phys_RemoveOpposedContacts(const float* referencePoint, PhysContactSet* set) {
  for (int32_t i = 0; i + 1 < set->count; ++i) {
    for (int32_t j = i + 1; j < set->count; ++j) {
      PhysContact& ci = set->contacts[i];
      if (Phys_Dot3(ci.normal, set->contacts[j].normal) >= -0.99f) continue;
      if (Phys_Dot3(ci.normal, referencePoint) - Phys_Dot3(ci.normal, ci.position) < 0.0f) {
        CopyContact(&ci, &set->contacts[j]);
      }
      // The last contact takes j's place and is not tested against i in this pass.
      --set->count;
      if (j != set->count) CopyContact(&set->contacts[j], &set->contacts[set->count]);
    }
  }
}

void Phys_CreateContactJoints(const PhysContactSet* set, PhysBody* body1, PhysBody* body2,
                              const PhysSurfaceParams* surface, int32_t world) {
  // Must come before the states are read below, so that a body pinched by this very set is already
  // treated as stuck.
  Phys_MarkPinchedBodies(body1, body2, set);
  PhysContactSet local;
  const PhysContactSet* contacts = set;
  PhysWorld* w = Phys_GetWorld(world);
  const PhysWorldState* s = Phys_GetWorldState(world);
  PhysBody* bodies[2] = {body1, body2};
  bool stuck[2] = {false, false};
  float ref[2][3] = {};
  for (int32_t b = 0; b < 2; ++b) {
    PhysObjectInfo* info = bodies[b] ? Phys_GetObjectInfo(bodies[b]) : nullptr;
    if (!info) continue;
    stuck[b] = info->solidState == PHYS_SOLID_STUCK;
    const float* r = s->useReferencePoint ? info->referencePoint : bodies[b]->position;
    for (int32_t i = 0; i < 3; ++i) ref[b][i] = r[i];
  }
  if (stuck[0] || stuck[1]) {
    std::memcpy(local.contacts, set->contacts, sizeof(PhysContact) * static_cast<size_t>(set->count));
    local.count = set->count;
    Phys_RemoveOpposedContacts(stuck[0] ? ref[0] : ref[1], &local);
    contacts = &local;
  }
  PhysContactSurface js = {};
  js.mode = static_cast<uint32_t>(surface->mode);
  js.mu = surface->friction;
  js.mu2 = surface->friction2;
  js.bounce = surface->bounce;
  js.bounceVelocity = surface->bounceVelocity;
  js.softErp = surface->softErp;
  js.softCfm = surface->softCfm;
  PhysContactJointGroup* group = &g_physContactGroups[world];
  // With islands off, a contact between two bodies becomes two joints, each tying one body to the
  // static side. No joint then links the bodies, but the contact uses two joints of the limit.
  const bool split = phys_noIslands->current.enabled && body1 && body2;
  for (int32_t k = 0; k < contacts->count; ++k) {
    const PhysContact* c = &contacts->contacts[k];
    bool skip = false;
    for (int32_t b = 0; b < 2 && !skip; ++b) {
      if (!stuck[b]) continue;
      float v[3];
      Phys_BodyGetPointVelocity(bodies[b], c->position, v);
      Math_Vec3Normalize(v);
      // The velocity was normalised, so 0.01 is a cosine and not a speed: the contact is left out
      // once the stuck body's point moves more than about 0.6 degrees to the normal's side of the
      // contact plane.
      skip = Phys_Dot3(v, c->normal) > 0.01f;
    }
    if (skip) continue;
    // Each joint is made while there is room; the first one that cannot be drops the rest.
    auto add = [&](PhysBody* a, PhysBody* b) {
      PhysContactJoint* joint = Phys_ContactGroupAdd(w, group, &js, c);
      if (!joint) {
        R_ReportLimitWarning(kJointLimitWarning, world, w->jointCount, PHYS_MAX_JOINTS,
                             static_cast<int32_t>(group->count), static_cast<int32_t>(group->capacity));
        return false;
      }
      Phys_JointAttach(joint, a, b);
      return true;
    };
    if (split) {
      if (!add(body1, nullptr) || !add(nullptr, body2)) return;
    } else if (!add(body1, body2)) {
      return;
    }
  }
}

void Phys_CollidePair(void* stepData, PhysGeom* geom1, PhysGeom* geom2) {
  const auto* data = static_cast<const PhysStepData*>(stepData);
  const int32_t world = data->world;
  PhysBody* b1 = geom1->body;
  PhysBody* b2 = geom2->body;
  if (b1 && !Phys_BodyIsEnabled(b1)) return;
  // Bodies held together by another kind of joint do not collide. Contact joints are excluded from
  // the test, or an existing contact would block new ones.
  if (b1 && b2 && Phys_BodiesConnectedExcluding(b1, b2, PHYS_JOINT_CONTACT)) return;

  PhysContactSet first;
  first.count = Phys_CollideGeoms(geom1, geom2, (world << 16) | PHYS_MAX_PAIR_CONTACTS, first.contacts,
                                  static_cast<int32_t>(sizeof(PhysContact)));
  PhysBody* single = (b1 != nullptr) != (b2 != nullptr) ? (b1 ? b1 : b2) : nullptr;
  if (first.count <= 0) {
    if (single && Phys_GetObjectInfo(single)) Phys_GetObjectInfo(single)->sweepFlags = 2;
    return;
  }

  const PhysWorldState* s = Phys_GetWorldState(world);
  PhysSurfaceParams surface;
  surface.mode = PHYS_SURFACE_MODE;
  // Bounce takes the smallest value, capped at 1, while friction adds up: bounces 0.3 and 0.6 with
  // frictions 0.5 and 0.4 give 0.3 and 0.9, the latter then scaled by the world.
  surface.bounce = 1.0f;
  surface.friction = 0.0f;
  for (PhysBody* b : {b1, b2}) {
    const PhysObjectInfo* info = b ? Phys_GetObjectInfo(b) : nullptr;
    if (!info) continue;
    surface.bounce = std::fmin(surface.bounce, info->bounce);
    surface.friction += info->friction;
  }
  surface.friction *= s->frictionScale;
  surface.friction2 = 0.0f;
  surface.bounceVelocity = 0.1f;
  surface.softErp = Phys_GetContactErp(world, data->seconds, b1, b2);
  float m;
  if (b1 && b2) m = std::fmax(b1->invMass, b2->invMass);
  else if (b1) m = b1->invMass;
  else m = b2 ? std::fmax(1.0f, b2->invMass) : 1.0f;
  surface.softCfm = Phys_GetContactCfm(world, m, b1, b2);
  if (b1) Phys_BodySetTouched(b1, 1);
  if (b2) Phys_BodySetTouched(b2, 1);

  if (single) Phys_DropEdgeSupportContacts(single, GeomOfBody(geom1, geom2, single), &first);
  const PhysContactSet* use = &first;
  PhysContactSet reduced;
  if (first.count >= 5) {
    Phys_ReduceContacts(world, &first, &reduced);
    use = &reduced;
  }
  Phys_CreateContactJoints(use, b1, b2, &surface, world);
  if (s->contactPairHook) s->contactPairHook(b1, b2);
}

void Phys_ApplyJitterToContact(int32_t world, PhysContact* contact, PhysBody* body1, PhysBody* body2, bool soft) {
  if (contact->normal[2] < 0.7f) return;
  PhysBody* b = body1 ? body1 : body2;
  if (!b) return;
  PhysWorldState* s = Phys_GetWorldState(world);
  const float maxMass = phys_jitterMaxMass->current.value;
  PhysMass mass;
  Phys_BodyGetMass(b, &mass);
  const float r = std::fmin(maxMass, mass.mass) / maxMass;
  // At half the maximum mass e is 1 - 0.125 = 0.875; from the maximum upward it is 0, so heavy
  // bodies are not jolted.
  const float e = 1.0f - r * r * r;
  const int32_t count = s->jitterRegionCount < PHYS_MAX_JITTER_REGIONS ? s->jitterRegionCount : PHYS_MAX_JITTER_REGIONS;
  for (int32_t i = 0; i < count; ++i) {
    const PhysJitterRegion& region = s->jitterRegions[i];
    const float dx = contact->position[0] - region.origin[0];
    const float dy = contact->position[1] - region.origin[1];
    const float d2 = dx * dx + dy * dy;
    if (d2 >= region.outerRadiusSq) continue;
    const float d = std::sqrt(d2);
    // Distance is horizontal only, so height plays no part. Radii 100 and 200 with a distance of
    // 150 give half strength.
    const float h = d <= region.innerRadius ? 1.0f
                                            : (region.outerRadius - d) / (region.outerRadius - region.innerRadius);
    const float q = BG_RandomFloat(&s->jitterSeed);
    const float o = (region.minJitter + (region.maxJitter - region.minJitter) * q) * h;
    if (soft) {
      contact->depth += o * e;
      continue;
    }
    const float up[3] = {0.0f, 0.0f, 1.0f};
    // sqrt(2 * o * gravity) is the speed that lifts a body by o: gravity 800 and o = 4 give 80.
    // Dividing by the effective inverse mass turns it into an impulse.
    const float magnitude =
        std::sqrt(o * 2.0f * std::fabs(phys_gravity->current.value)) * e / Phys_GetEffectiveInvMass(b, contact->position, up);
    const float impulse[3] = {0.0f, 0.0f, magnitude};
    Phys_ApplyImpulse(world, b, contact->position, impulse);
  }
}
