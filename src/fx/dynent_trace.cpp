// Traces against brush-shaped dynamic props, and the radius gather and push of explosions.
#include "fx/dynent_trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/cm_map.h"
#include "collision/cm_trace.h"
#include "collision/cm_world_sectors.h"
#include "core/math.h"
#include "core/threads.h"
#include "fx/dynent.h"
#include "physics/phys_object.h"
#include "physics/phys_preset.h"

namespace {

// Walks the prop trees for traces and for explosions. A trace descends the tree of list 1, cutting
// its segment in two where it straddles a split, and each hit shortens the shared result so that
// later parts can be skipped. The radius gather collects active props by their origins and trims
// them to the nearest few. DynEnt_RadiusPush runs that gather for each list, turns distance into
// force and damage, and sends the force to a hinge record or to a physics object.
constexpr int32_t kGatherMask = 0x802013;
constexpr int32_t kKeepLight = 5;
constexpr int32_t kKeep = 20;
constexpr int32_t kPushDamageKind = 16;

struct Segment {
  float p[4];  // x, y, z and the fraction reached there
};

// Interpolates the fourth component along with the position, so a cut segment still knows its
// fraction at both ends.
Segment Lerp(const Segment& a, const Segment& b, float t) {
  Segment r;
  for (int32_t i = 0; i < 4; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  return r;
}

// The brush-shaped props' records, read once per trace.
struct TraceLists {
  const DynEntDef* defs;
  const DynEntPose* poses;
  uint32_t count;
};

void ClipTrace(const DynEntTraceRequest* request, const TraceLists& lists, uint32_t index, TraceResult* result) {
  if (index >= lists.count) return;
  const DynEntDef* def = &lists.defs[index];
  const DynEntPose* pose = &lists.poses[index];
  if (!(def->contents & static_cast<uint32_t>(request->contentMask))) return;
  if (!DynEnt_GetTypeInfo(def->type)->blocksTraces) return;
  float d[3], toCentre[3];
  Math_Vec3Sub(request->end, request->start, d);
  Math_Vec3Sub(pose->origin, request->start, toCentre);
  float lengthSq = Math_Vec3LengthSq(d);
  // A trace that goes nowhere has d = 0; dividing by 1 then gives u = 0, which tests the start
  // point instead of producing a NaN.
  if (!(lengthSq > 0.0f)) lengthSq = 1.0f;
  float u = Math_Vec3Dot(toCentre, d) / lengthSq;
  // The upper limit is the fraction already reached, so a prop lying beyond an earlier hit is
  // measured from that hit and not from the segment's far end.
  u = u < 0.0f ? 0.0f : (u > result->fraction ? result->fraction : u);
  float closest[3];
  Math_Vec3MA(request->start, u, d, closest);
  if (Math_Vec3DistanceSq(closest, pose->origin) >= pose->radius * pose->radius) return;
  const float before = result->fraction;
  Axis3 axis;
  Math_QuatToAxis(pose->quat, axis);
  float angles[3];
  Math_AxisToAngles(axis, angles);
  const Bounds box = {{0, 0, 0}, {request->halfSize[0], request->halfSize[1], request->halfSize[2]}};
  CM_ClipTraceToInlineModelAt(result, request->start, request->end, &box, def->brushModel, request->contentMask,
                              pose->origin, angles);
  // The hit is claimed only if this prop shortened the trace; otherwise the type and id of the
  // earlier hit must stay.
  if (result->fraction < before) {
    result->hitType = TRACE_HITTYPE_DYNENT_BRUSH;
    result->hitId = static_cast<uint16_t>(index);
  }
}

// Recurses into the near side and loops on into the far side, so the result is already shortened
// by near props when the far ones are tried. Node 0 means no child.
void TraceTree(const DynEntTraceRequest* request, const TraceLists& lists, uint16_t n, Segment s, Segment e,
               TraceResult* result) {
  const DynEntTree* tree = DynEnt_GetTree(1);
  while (n && n < tree->nodeCount) {
    const DynEntTreeNode* node = &tree->nodes[n];
    // This drops the whole subtree, so a node's contents must include the bits of everything
    // beneath it.
    if (!(node->contents & static_cast<uint32_t>(request->contentMask))) return;
    // Links are the prop index plus one, which leaves 0 free to end the chain: link 1 is prop 0.
    for (uint16_t link = node->firstEntry; link; link = tree->entries[link - 1u].next) {
      ClipTrace(request, lists, link - 1u, result);
      if (result->fraction == 0.0f) return;
    }
    if (node->axis > 2) return;
    const uint16_t a = node->axis;
    const float d = request->halfSize[a];
    const float t1 = s.p[a] - node->split;
    const float t2 = e.p[a] - node->split;
    // The split plane is widened by the box's half size on this axis; a segment wholly outside
    // that band needs only one child.
    if (std::fmin(t1, t2) >= d) {
      n = node->upper;
      continue;
    }
    if (std::fmax(t1, t2) <= -d) {
      n = node->lower;
      continue;
    }
    // This piece begins no nearer than the hit found so far, so nothing in it can shorten the
    // trace.
    if (s.p[3] >= result->fraction) return;
    const float delta = t2 - t1;
    uint16_t near, far;
    float f1, f2;
    if (delta == 0.0f) {
      // The segment runs parallel to the plane inside the band, so both children get it whole: the
      // near piece ends at 1 and the far one starts at 0.
      near = node->upper, far = node->lower, f1 = 1.0f, f2 = 0.0f;
    } else {
      const bool rising = delta >= 0.0f;
      near = rising ? node->lower : node->upper;
      far = rising ? node->upper : node->lower;
      // q is the signed distance from the start to the plane, measured in the direction of travel.
      const float q = rising ? -t1 : t1;
      const float span = std::fabs(delta);
      // The pieces overlap by the box's size so that a prop near the plane is not missed. With
      // split 100, a path from 60 to 140 and d = 10, f1 is 50 / 80 = 0.625 and f2 is 30 / 80 =
      // 0.375: near covers 60 to 110, far 90 to 140.
      f1 = std::fmin((q + d) / span, 1.0f);
      f2 = (q - d) / span;
    }
    TraceTree(request, lists, near, s, Lerp(s, e, f1), result);
    if (result->fraction == 0.0f) return;
    // Must come after the recursion, which needs the old start. f2 can fall below 0 when the start
    // is already inside the band.
    s = Lerp(s, e, std::fmax(f2, 0.0f));
    n = far;
  }
}

// Shared by all levels of one gather; setting full ends the loops of the callers as well.
struct GatherState {
  int32_t list;
  const float* centre;
  float radius;
  float radiusSq;
  bool twoD;
  uint16_t* out;
  int32_t count;
  bool full;
};

void GatherNode(GatherState* g, uint16_t n) {
  DynEntTree* tree = DynEnt_GetTree(g->list);
  while (n && n < tree->nodeCount && !g->full) {
    const DynEntTreeNode* node = &tree->nodes[n];
    if (!(node->contents & kGatherMask)) return;
    for (uint16_t link = node->firstEntry; link; link = tree->entries[link - 1u].next) {
      const uint32_t index = link - 1u;
      const DynEntClient* client = DynEnt_GetClient(g->list, index);
      const DynEntPose* pose = DynEnt_GetPose(g->list, index);
      if (!client || !(client->flags & DYNENT_ACTIVE) || !(client->contents & kGatherMask)) continue;
      const float dx = pose->origin[0] - g->centre[0], dy = pose->origin[1] - g->centre[1];
      const float dz = g->twoD ? 0.0f : pose->origin[2] - g->centre[2];
      if (!(dx * dx + dy * dy + dz * dz < g->radiusSq)) continue;
      // Exactly DYNENT_GATHER_LIMIT props still fit; the next match sets full and is dropped.
      if (g->count >= DYNENT_GATHER_LIMIT) {
        g->full = true;
        return;
      }
      g->out[g->count++] = static_cast<uint16_t>(index);
    }
    // A flat gather ignores height, so a split on z rules out neither child.
    if (node->axis == 2 && g->twoD) {
      GatherNode(g, node->upper);
      n = node->lower;
      continue;
    }
    const float delta = node->split - g->centre[node->axis > 2 ? 2 : node->axis];
    // With split 100, centre 40 and radius 50 the difference is 60, so the sphere lies wholly
    // below the plane and the upper child is skipped.
    if (delta >= g->radius) {
      n = node->lower;
    } else if (delta <= -g->radius) {
      n = node->upper;
    } else {
      GatherNode(g, node->upper);
      n = node->lower;
    }
  }
}

float Distance(const float* a, const float* b, bool twoD) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = twoD ? 0.0f : a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Away from the origin and a little upwards.
void RadialDirection(const float* origin, const float* at, bool twoD, float* out) {
  Math_Vec3Sub(at, origin, out);
  if (twoD) out[2] = 0.0f;
  Math_Vec3Normalize(out);
  // Added to a unit vector, so a level direction (1, 0, 0) ends up near (0.89, 0, 0.45). A flat
  // push gets this lift too.
  out[2] += 0.5f;
  Math_Vec3Normalize(out);
}

float RandomUnit() { return static_cast<float>(Com_Rand()) / static_cast<float>(COM_RAND_MAX) * 2.0f - 1.0f; }

}  // namespace

void DynEnt_TraceRequest(const DynEntTraceRequest* request, TraceResult* result) {
  // Every entry would be refused by its type before any geometry is read: the walk is pure
  // pointer chasing through the entry lists, costlier than the world trace itself.
  if (result->fraction == 0.0f || !DynEnt_AnyTypeBlocksTraces() || !DynEnt_TreeReady(1)) return;
  Segment s = {{request->start[0], request->start[1], request->start[2], 0.0f}};
  Segment e = {{request->end[0], request->end[1], request->end[2], result->fraction}};
  // ClipTrace indexes from these pointers to entry 0, so the records of list 1 must be contiguous.
  const TraceLists lists = {DynEnt_GetDef(1, 0), DynEnt_GetPose(1, 0), DynEnt_Count(1)};
  TraceTree(request, lists, 1, s, e, result);
}

void DynEnt_TraceAgainstAll(const void* query, TraceResult* result) {
  if (!query || result->fraction == 0.0f || !DynEnt_AnyTypeBlocksTraces() || !DynEnt_TreeReady(1)) return;
  const RayTraceQuery* ray = static_cast<const RayTraceQuery*>(query);
  // Zeroing leaves halfSize at 0, which makes this the trace of a point.
  DynEntTraceRequest request = {};
  std::memcpy(request.start, ray->extents.start, sizeof(request.start));
  std::memcpy(request.end, ray->extents.end, sizeof(request.end));
  request.contentMask = ray->contentMask;
  DynEnt_TraceRequest(&request, result);
}

// out needs room for DYNENT_GATHER_LIMIT indices even though few are returned, because every match
// is written there before the trimming.
int32_t DynEnt_GatherInRadius(int32_t list, const float* centre, float radius, uint16_t* out, bool twoD, bool light) {
  if (!DynEnt_TreeReady(list) || list < 0 || list >= DYNENT_LIST_COUNT) return 0;
  GatherState g = {list, centre, radius, radius * radius, twoD, out, 0, false};
  GatherNode(&g, 1);
  const int32_t keep = light ? kKeepLight : kKeep;
  // Few enough matches are returned in tree order; the result is sorted by distance only after a
  // trim.
  if (g.count <= keep) return g.count;
  struct Near {
    float distanceSq;
    uint16_t index;
  };
  static thread_local Near sorted[DYNENT_GATHER_LIMIT];
  for (int32_t i = 0; i < g.count; ++i) {
    const float* p = DynEnt_GetPose(list, out[i])->origin;
    const float dx = p[0] - centre[0], dy = p[1] - centre[1], dz = twoD ? 0.0f : p[2] - centre[2];
    sorted[i] = {dx * dx + dy * dy + dz * dz, out[i]};
  }
  // Orders just the first keep entries. The early return above guarantees that there are more than
  // that to choose from.
  std::partial_sort(sorted, sorted + keep, sorted + g.count,
                    [](const Near& a, const Near& b) { return a.distanceSq < b.distanceSq; });
  for (int32_t i = 0; i < keep; ++i) out[i] = sorted[i].index;
  return keep;
}

void DynEnt_RadiusPush(int32_t localClient, int32_t source, bool twoD, const float* origin, float innerRadius,
                       float outerRadius, const float* direction, float scale, int32_t maxDamage, int32_t minDamage,
                       bool light) {
  if (localClient != 0 || outerRadius == 0.0f) return;
  const float jitter = light ? 1.0f : 3.0f;
  // The gather tests origins, while the distance below is taken to the prop's bounding sphere. The
  // margin brings in props of radius up to 64 whose origin lies outside but whose sphere reaches
  // in.
  const float gatherRadius = outerRadius + 64.0f;
  // Negative, to match distance - outerRadius in the falloff: inner 100 and outer 300 give -0.005,
  // so distance 200 yields -100 * -0.005 = 0.5.
  const float k = outerRadius * outerRadius > innerRadius * innerRadius ? 1.0f / (innerRadius - outerRadius) : 0.0f;
  const float strength = light ? 3500.0f : 12500.0f;
  const float minForce = light ? 5.0f : 40.0f;
  // A zero vector counts as no direction, and the push then runs outwards from the origin.
  const bool given = direction && (direction[0] != 0.0f || direction[1] != 0.0f || direction[2] != 0.0f);
  static thread_local uint16_t ids[DYNENT_GATHER_LIMIT];
  for (int32_t list = 0; list < DYNENT_LIST_COUNT; ++list) {
    const int32_t n = DynEnt_GatherInRadius(list, origin, gatherRadius, ids, twoD, light);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t index = ids[i];
      const DynEntDef* def = DynEnt_GetDef(list, index);
      DynEntPose* pose = DynEnt_GetPose(list, index);
      DynEntClient* client = DynEnt_GetClient(list, index);
      const float distance = std::fmax(Distance(origin, pose->origin, twoD) - pose->radius, 0.0f);
      if (distance >= outerRadius) continue;
      const float falloff = distance <= innerRadius ? 1.0f : std::fmax((distance - outerRadius) * k, 0.0f);
      float point[3];
      Math_Vec3Copy(pose->origin, point);
      float dir[3] = {0.0f, 0.0f, 0.0f};
      const DynEntTypeInfo* info = DynEnt_GetTypeInfo(def->type);
      if (info->physicsDriven) {
        PhysPresetValues values;
        Phys_GetPresetValues(def->physPreset, &values);
        const float force = falloff * scale * values.explosiveForceScale * strength;
        bool push = true;
        if (given) {
          Math_Vec3Copy(direction, dir);
        } else {
          RadialDirection(origin, pose->origin, twoD, dir);
          // The minimum force applies to outward pushes only; along a given direction any positive
          // force is enough. A prop not pushed can still take damage below.
          push = force >= minForce;
        }
        if (push && force > 0.0f) {
          float impulse[3];
          Math_Vec3Scale(dir, force, impulse);
          if (def->type == DYNENT_TYPE_HINGE) {
            if (!client->hinge) {
              DynEnt_StartHinge(def, pose, client);
            } else {
              // Moves point from the prop's origin to the swinging mass point, which is both the
              // lever arm of the impulse and the place reported with the damage.
              DynEnt_GetHingeMassPoint(client->hinge, point);
              float scaled[3];
              Math_Vec3Scale(impulse, 60.0f, scaled);
              DynEnt_AddHingeImpulse(client->hinge, point, scaled);
            }
          } else {
            // The physics object is made on the first push that needs it and kept on the client
            // record; the check that follows covers a failed creation.
            if (!client->physObject) client->physObject = DynEnt_CreatePhysObject(def, pose);
            if (client->physObject) {
              // Held across both calls so that the impulse is applied at a position that still
              // belongs to the object.
              Sys_EnterCritSect(CRITSECT_PHYSICS);
              Phys_GetObjectPosition(client->physObject, point);
              // Shifts each coordinate by up to 1 unit (light) or 3, so the impulse usually acts
              // off the object's position and can make it spin.
              for (float& c : point) c += RandomUnit() * jitter;
              Phys_ApplyImpulse(PHYSICS_WORLD_DYNAMIC, client->physObject, point, impulse);
              Sys_LeaveCritSect(CRITSECT_PHYSICS);
            }
          }
        }
      } else if (info->damageable) {
        if (given)
          Math_Vec3Copy(direction, dir);
        else
          RadialDirection(origin, pose->origin, twoD, dir);
      }
      if (info->damageable) {
        // Runs from maxDamage at full falloff down to minDamage: 100 and 20 at falloff 0.5 give 40
        // + 20 = 60. The cast drops the fraction.
        const int32_t damage = static_cast<int32_t>(static_cast<float>(maxDamage - minDamage) * falloff) + minDamage;
        if (damage != 0) DynEnt_Damage(localClient, index, source, list, point, dir, damage, kPushDamageKind);
      }
    }
  }
}
