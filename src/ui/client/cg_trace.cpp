// Client traces: the world first, then the client entities linked into the sector tree.
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "collision/cm_map.h"
#include "fx/dynent_trace.h"
#include "game/shared/player_state.h"
#include "ui/cg_trace_services.h"
#include "ui/client/cg_pose.h"

namespace {

// Traces a box or a ray through the world and then through the client entities, with one
// TraceResult carrying the nearest hit from stage to stage. The entity stage descends a tree of
// axis-aligned planes from node 1, visiting the side nearer the start first so that a hit there
// can end the walk early. Each stage only needs to beat the fraction already stored, which is why
// the world trace has to fill the result first. The remaining functions build on this for camera
// placement, bone positions and link queries.
constexpr int32_t kContentsPlayer = 0x2000000;

// The collision calls take the address of this pointer, so it has to be an object that outlives
// them, not a temporary.
const TraceGlassFilterFn s_clientFilter = &CG_EntityTraceFilter;

// Interpolating all four values together keeps the fraction in step with the position whenever a
// segment is split.
struct WalkPoint {
  float v[4];  // x, y, z and the trace fraction there
};

WalkPoint Lerp(const WalkPoint& a, const WalkPoint& b, float f) {
  WalkPoint out;
  for (int i = 0; i < 4; ++i) out.v[i] = a.v[i] + (b.v[i] - a.v[i]) * f;
  return out;
}

// Brush models report the contents of their model; other entities count as player contents for
// players and agents and as plain solid otherwise.
int32_t ContentsOf(const EntityPose* pose) {
  if (pose->solid == CG_SOLID_BRUSH_MODEL) return CM_GetInlineModelContents(pose->modelIndex);
  int32_t type = pose->state.kind;
  return type == CG_ET_PLAYER || type == CG_ET_AGENT ? kContentsPlayer : CONTENTS_SOLID;
}

// Acts only if the clip has shortened the trace, so an earlier and nearer hit keeps its identity.
// The model, bone and part fields are zeroed because they may still describe that earlier hit.
void NoteEntityHit(TraceResult* result, const EntityPose* pose, float before) {
  if (!(result->fraction < before)) return;
  result->hitType = TRACE_HITTYPE_ENTITY;
  result->hitId = static_cast<uint16_t>(pose->state.entityNum);
  result->modelIndex = 0;
  result->boneName = 0;
  result->partClass = 0;
  if (pose->state.stateFlags & 0x1000000u) result->surfaceFlags |= SURF_ENTITY_MARK;
}

// Clips against one entity; returns true when it was clipped and hit.
bool ClipToEntity(const TraceExtents& extents, const float* start, const float* end, const Bounds& traceBox,
                  const float* grow, int32_t mask, int32_t entityNumber, TraceResult* result) {
  const EntityPose* pose = CG_GetEntityPose(CG_GetTraceClient(), entityNumber);
  if (pose->solid == 0) return false;
  const bool brush = pose->solid == CG_SOLID_BRUSH_MODEL;
  if (brush && (pose->state.stateFlags & 1u)) return false;
  Bounds bounds;
  Bounds cube;
  int32_t contents = 0;
  // Gives the exact box for clipping and a cube around the origin for quick rejection. The
  // contents are tested first, as that is the cheapest way to drop an entity.
  CG_GetEntityTraceBounds(pose, &bounds, &cube, &contents);
  if (!(contents & mask)) return false;
  // A box trace enlarges the cube by its own half size plus 1, which lets the moving box be tested
  // as a line. Rays pass null and leave the cube as it is.
  if (grow)
    for (int i = 0; i < 3; ++i) cube.halfSize[i] += grow[i];
  if (CM_TraceMissesBounds(&extents, &cube, result->fraction)) return false;
  const float before = result->fraction;
  if (brush) {
    CM_ClipTraceToInlineModelAt(result, start, end, &traceBox, pose->modelIndex, mask, pose->origin, pose->angles);
  } else {
    const float zero[3] = {0, 0, 0};
    // Boxes are clipped with zero angles and stay aligned to the axes however the entity is
    // turned; brush models use the real angles.
    CM_ClipTraceToBoxAt(result, start, end, &traceBox, &bounds, contents, pose->origin, zero);
  }
  NoteEntityHit(result, pose, before);
  return result->fraction < before;
}

bool Stopped(const TraceResult* result) { return result->allSolid || result->fraction == 0.0f; }

// The walk points only decide which nodes are visited. Clipping uses the full start and end from
// the query, so each fraction refers to the whole trace and can be compared across nodes.
void ClipBoxToSectors(const BoxTraceQuery* clip, int32_t node, WalkPoint p1, const WalkPoint& p2,
                      TraceResult* result) {
  const int32_t localClient = CG_GetTraceClient();
  const float grow[3] = {clip->bounds.halfSize[0] + 1, clip->bounds.halfSize[1] + 1, clip->bounds.halfSize[2] + 1};
  while (node != 0) {
    const CgSectorNode* n = CG_GetSectorNode(localClient, node);
    if (!n) return;
    uint16_t at = n->firstEntity;
    // Links store the entity number plus one, leaving 0 to mark the end of the list. The guard
    // bounds the loop should the links ever form a cycle.
    for (int32_t guard = 0; at && guard < CG_MAX_ENTITIES; ++guard) {
      const int32_t entity = at - 1;
      at = CG_GetEntityLink(localClient, entity)->nextEntity;
      if (entity == clip->skip1) continue;
      ClipToEntity(clip->extents, clip->extents.start, clip->extents.end, clip->bounds, grow, clip->contentMask,
                   entity, result);
      if (Stopped(result)) return;
    }
    const int32_t axis = n->axis < 3 ? n->axis : 0;
    float t1 = p1.v[axis] - n->dist;
    const float t2 = p2.v[axis] - n->dist;
    const float e = clip->walkHalf[axis];
    // If both ends are at least the box's reach above the plane, the lower child cannot be
    // touched. The next test is the mirror case.
    if ((t1 < t2 ? t1 : t2) >= e) {
      node = n->children[0];
      continue;
    }
    if (-e >= (t1 > t2 ? t1 : t2)) {
      node = n->children[1];
      continue;
    }
    // Something nearer than the start of this segment has already been hit, so nothing further
    // along can improve the result.
    if (p1.v[3] >= result->fraction) return;
    const float delta = t2 - t1;
    int32_t side;
    float f1;
    float f2;
    // Movement parallel to the plane, within reach of it, has no crossing point. The near part
    // becomes the whole segment and the far part starts at 0, so both children are searched in
    // full.
    if (delta == 0.0f) {
      side = 0;
      f1 = 1.0f;
      f2 = 0.0f;
    } else {
      // Moving up the axis means starting on the low side, so child 1 is the near one. Negating t1
      // turns it into the distance still to go to the plane, which lets both directions share the
      // formulas below.
      if (delta >= 0.0f) {
        side = 1;
        t1 = -t1;
      } else {
        side = 0;
      }
      const float length = std::fabs(delta);
      // The two parts overlap by the box's reach on either side of the plane. From 100 to -100
      // with a reach of 20, the near part ends at 0.6 and the far part begins at 0.4.
      f1 = (t1 + e) / length;
      // One clamp per value is enough: the two rejection tests above ensure that f1 is above 0 and
      // f2 is below 1.
      if (f1 > 1.0f) f1 = 1.0f;
      f2 = (t1 - e) / length;
    }
    const WalkPoint mid = Lerp(p1, p2, f1);
    // Recursion handles the near side and the loop carries on with the far side, so the stack
    // grows only with near branches.
    ClipBoxToSectors(clip, n->children[side], p1, mid, result);
    if (result->fraction == 0.0f) return;
    if (f2 < 0.0f) f2 = 0.0f;
    p1 = Lerp(p1, p2, f2);
    node = n->children[1 - side];
  }
}

struct RayClip {
  TraceExtents extents;
  int32_t passEntity;
  int32_t contentMask;
};

// Same walk as for boxes, but a line has no width, so the segment is cut exactly at the plane
// without overlap.
void ClipRayToSectors(const RayClip* clip, int32_t node, WalkPoint p1, const WalkPoint& p2, TraceResult* result) {
  const int32_t localClient = CG_GetTraceClient();
  const Bounds ray{{0, 0, 0}, {0, 0, 0}};
  while (node != 0) {
    const CgSectorNode* n = CG_GetSectorNode(localClient, node);
    if (!n) return;
    uint16_t at = n->firstEntity;
    for (int32_t guard = 0; at && guard < CG_MAX_ENTITIES; ++guard) {
      const int32_t entity = at - 1;
      at = CG_GetEntityLink(localClient, entity)->nextEntity;
      if (entity == clip->passEntity) continue;
      if (ClipToEntity(clip->extents, clip->extents.start, clip->extents.end, ray, nullptr, clip->contentMask, entity,
                       result))
        result->contents = ContentsOf(CG_GetEntityPose(localClient, entity));
      if (result->fraction == 0.0f) return;
    }
    const int32_t axis = n->axis < 3 ? n->axis : 0;
    const float t1 = p1.v[axis] - n->dist;
    const float t2 = p2.v[axis] - n->dist;
    // A product of zero or more means that the ray does not cross the plane. Past this test the
    // signs differ strictly, so the division below cannot be by zero.
    if (t1 * t2 >= 0.0f) {
      node = n->children[(t1 < t2 ? t1 : t2) >= 0.0f ? 0 : 1];
      continue;
    }
    if (p1.v[3] >= result->fraction) return;
    // From 30 above the plane to 10 below it, the crossing lies at 30 / 40 = 0.75.
    const float c = t1 / (t1 - t2);
    const WalkPoint mid = Lerp(p1, p2, c);
    const int32_t side = t2 >= 0.0f ? 1 : 0;
    ClipRayToSectors(clip, n->children[side], p1, mid, result);
    if (result->fraction == 0.0f) return;
    p1 = mid;
    node = n->children[1 - side];
  }
}

WalkPoint Point(const float* p, float fraction) { return WalkPoint{{p[0], p[1], p[2], fraction}}; }

}  // namespace

// Writes the local box to bounds and returns the radius of a sphere around the origin that
// contains it. The cube and contents pointers may be null; bounds may not.
float CG_GetEntityTraceBounds(const EntityPose* pose, Bounds* bounds, Bounds* cube, int32_t* contents) {
  *bounds = Bounds{};
  const uint32_t solid = pose->solid;
  if (solid == 0) {
    if (contents) *contents = 0;
  } else if (solid == CG_SOLID_BRUSH_MODEL) {
    CM_GetInlineModelBounds(pose->modelIndex, bounds);
  } else {
    // For anything but a brush model, the solid value packs the box into its three lowest bytes:
    // half width, lower extent and upper extent.
    const float x = static_cast<float>(solid & 0xFF);
    const float zd = static_cast<float>((solid >> 8) & 0xFF);
    const float zu = static_cast<float>((solid >> 16) & 0xFF);
    const int32_t type = pose->state.kind;
    if (type == CG_ET_HELICOPTER || type == CG_ET_VEHICLE) {
      // The second byte is biased by 128 to allow negative offsets: 168 puts the centre 40 above
      // the origin. The box is a cube with the first byte as its half size.
      bounds->midPoint[2] = zd - 128.0f;
      bounds->halfSize[0] = bounds->halfSize[1] = bounds->halfSize[2] = x;
    } else {
      // The packed extents carry offsets that are removed here. Bytes 16, 2 and 105 give a half
      // width of 15 and a height from 0 to 72, so centre and half height are both 36.
      const float lower = 1.0f - (zd - 1.0f);
      const float upper = zu - 32.0f - 1.0f;
      bounds->midPoint[2] = (lower + upper) * 0.5f;
      bounds->halfSize[0] = bounds->halfSize[1] = x - 1.0f;
      bounds->halfSize[2] = (upper - lower) * 0.5f;
    }
  }
  if (solid != 0 && contents) *contents = ContentsOf(pose);
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // Takes the farthest reach on each axis, so the cube covers the box at any rotation. For the
    // 15 by 15 by 72 reaches of the example above, the radius is about 75.
    const float reach = std::fabs(bounds->midPoint[i]) + bounds->halfSize[i];
    sum += reach * reach;
  }
  const float r = std::sqrt(sum);
  if (cube) {
    for (int i = 0; i < 3; ++i) {
      cube->midPoint[i] = pose->origin[i];
      cube->halfSize[i] = r;
    }
  }
  return r;
}

void CG_Trace(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int32_t passEntity,
              int32_t contentMask) {
  CG_TraceWithFlags(result, start, end, bounds, passEntity, contentMask, nullptr);
}

void CG_TraceWithFlags(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                       int32_t passEntity, int32_t contentMask, const uint8_t* options) {
  CM_TraceWorldBox(result, start, end, bounds, contentMask, &s_clientFilter, options);
  // A trace stopped at its very start cannot be shortened further, so the entity stage is skipped.
  if (result->fraction == 0.0f) return;
  if (bounds->halfSize[0] + bounds->halfSize[1] + bounds->halfSize[2] != 0.0f) {
    BoxTraceQuery clip{};
    // The box centre is folded into the start and end points, and clip.bounds keeps a zero
    // midpoint so that the offset is not applied twice.
    for (int i = 0; i < 3; ++i) {
      clip.bounds.halfSize[i] = bounds->halfSize[i];
      clip.walkHalf[i] = bounds->halfSize[i] + 1.0f;
      clip.extents.start[i] = start[i] + bounds->midPoint[i];
      clip.extents.end[i] = end[i] + bounds->midPoint[i];
    }
    // Must follow the loop, since it works from the start and end stored there.
    CM_SetupTraceExtents(&clip.extents);
    clip.skip1 = passEntity;
    clip.skip2 = -1;
    clip.contentMask = contentMask;
    ClipBoxToSectors(&clip, 1, Point(clip.extents.start, 0.0f), Point(clip.extents.end, result->fraction), result);
    DynEnt_TraceAgainstAll(&clip, result);
  } else {
    RayClip clip{};
    for (int i = 0; i < 3; ++i) {
      clip.extents.start[i] = start[i];
      clip.extents.end[i] = end[i];
    }
    CM_SetupTraceExtents(&clip.extents);
    clip.passEntity = passEntity;
    clip.contentMask = contentMask;
    ClipRayToSectors(&clip, 1, Point(start, 0.0f), Point(end, result->fraction), result);
  }
}

// Runs the world stage alone: no sector walk follows, so entities linked into the tree are not
// clipped here.
void CG_TraceWithEntityFilter(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                              int32_t contentMask, const uint8_t* options) {
  CM_TraceWorldBox(result, start, end, bounds, contentMask, &s_clientFilter, options);
}

int32_t CG_SightTrace(int32_t hint, const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                      int32_t contentMask) {
  return CM_SightTrace(hint, start, end, bounds, model, contentMask, &s_clientFilter);
}

// The entity half of a box trace on its own. The query must have its extents, half sizes and
// walkHalf filled in, and the result must already hold the fraction reached so far.
void CG_ClipTraceJobToEntities(const BoxTraceQuery* clip, TraceResult* result) {
  ClipBoxToSectors(clip, 1, Point(clip->extents.start, 0.0f), Point(clip->extents.end, result->fraction), result);
}

// Returns 1 when out has been written and 0 when it was left untouched. Bone name 0 stands for the
// entity's origin, in which case the offset is not applied.
int32_t CG_GetTraceJobBonePosition(uint32_t localClient, uint32_t stamp, const float* offset, int32_t entityNumber,
                                   uint32_t boneName, float* out) {
  const EntityPose* pose = CG_GetEntityPose(static_cast<int32_t>(localClient), entityNumber);
  if (pose->skinningState == CG_SKIN_NOT_TRIED) return 0;
  if (boneName == 0) {
    std::memcpy(out, pose->origin, sizeof(pose->origin));
    return 1;
  }
  if (entityNumber < 0 || entityNumber >= CG_MAX_ENTITIES) return 0;
  DObj* obj = DObj_GetForClientEntity(entityNumber);
  if (!obj) return 0;
  int32_t found = 0;
  // Past this point there must be no early return, because the unlock at the end is the only one.
  DObj_LockSkeleton(obj);
  uint8_t bone = 254;
  if (DObj_HasSkeletonFor(obj, static_cast<int32_t>(stamp)) &&
      DObj_FindBoneByName(obj, static_cast<ScrStringId>(boneName), &bone) && DObj_IsBoneCalculated(obj, bone)) {
    const DObjBoneMatrix* matrices = DObj_GetSkeletonMatrices(obj);
    if (matrices) {
      // The offset is added per component and is not turned by the bone's rotation.
      for (int i = 0; i < 3; ++i) out[i] = matrices[bone].trans[i] + offset[i];
      found = 1;
    }
  }
  DObj_UnlockSkeleton(obj);
  return found;
}

bool CG_IsEntityLinked(int32_t localClient, int32_t entityNumber) {
  const CgEntityLink* link = CG_GetEntityLink(localClient, entityNumber);
  return link && link->sectorNode != 0;
}

void CG_UnlinkClientEntity(int32_t localClient, int32_t entityNumber) { CG_UnlinkEntity(localClient, entityNumber); }

// Traces a box of half size 4 towards the wanted position and, if blocked, tries once more with a
// raised target.
void CG_TraceCameraPosition(const PlayerState* ps, const float* start, const float* end, int32_t contentMask,
                            float raise, float* out) {
  // The entity ridden, else the turret in use: the camera must not hit what carries it.
  const int32_t pass = ps->vehicleEnt != ENTITYNUM_NONE ? ps->vehicleEnt : ps->turretEnt;
  const Bounds box{{0, 0, 0}, {4, 4, 4}};
  TraceResult r;
  CG_Trace(&r, start, end, &box, pass, contentMask);
  // With the start inside something solid the fractions are of no use, so the camera goes straight
  // above the start.
  if (r.startSolid) {
    out[0] = start[0];
    out[1] = start[1];
    out[2] = start[2] + raise;
    return;
  }
  if (r.fraction == 1.0f) {
    std::memcpy(out, end, 3 * sizeof(float));
    return;
  }
  // Slide up the remaining distance so the camera does not sit on the floor of a slope.
  const float f = r.fraction;
  float target[3];
  for (int i = 0; i < 3; ++i) target[i] = start[i] + (end[i] - start[i]) * f;
  // The lift grows with the distance lost: blocked at 0.75, the target rises by 0.25 * 32 = 8
  // units.
  target[2] += (1.0f - f) * 32.0f;
  // The raised target may itself be obstructed, so the path is traced again from the start and the
  // camera stops where that trace does. It reuses r, which is why the first fraction was copied.
  CG_Trace(&r, start, target, &box, pass, contentMask);
  for (int i = 0; i < 3; ++i) out[i] = start[i] + (target[i] - start[i]) * r.fraction;
}
