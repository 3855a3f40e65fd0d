// The server world: linking the game's entities into the sectors and tracing through them.
#include "server/sv_world.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_trace.h"
#include "collision/cm_map.h"
#include "core/math.h"
#include "game/world/g_glass_filter.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"

namespace {

// The game's entity and client arrays, borrowed and not owned. Both sizes are in bytes, so the
// game's records may be larger than WorldEntity as long as they begin with its layout.
struct GameArrays {
  uint8_t* entities;
  int32_t count;
  int32_t stride;
  void* clients;
  int32_t clientSize;
};
GameArrays s_game;

constexpr uint32_t kFlagHitMark = 1u << 24;
constexpr int32_t kSurfaceEntityMark = 0x1000;

// Kept as an object because the collision calls take the address of the function pointer, not the
// function itself.
const TraceGlassFilterFn kGlassFilter = &G_GlassPieceIsSolid;

// The lower limit is 1, so a packed field is never zero.
int32_t ClampByte(int32_t v) { return v < 1 ? 1 : v > 255 ? 255 : v; }

bool IsRay(const Bounds* bounds) {
  return bounds->halfSize[0] + bounds->halfSize[1] + bounds->halfSize[2] == 0.0f;
}

// Names the entity as what the trace hit. Ray hits also take over the entity's contents, while box
// hits leave that field as the clip call set it.
void MarkHit(TraceResult* result, const WorldEntity* e, bool withContents) {
  result->hitType = 1;
  result->hitId = static_cast<uint16_t>(e->number);
  if (withContents) result->contents = e->contents;
  if (e->flags & kFlagHitMark) result->surfaceFlags |= kSurfaceEntityMark;
}

// Whether a box trace with these skip entities leaves e out: the first skip entity itself and
// what either of them owns. The second (the pass entity's owner) is hit, as by a ray.
bool SkippedBy(const WorldEntity* e, int32_t skip1, int32_t skip2) {
  // Without a first skip entity the second is ignored as well, which is where box traces differ
  // from SightSkips.
  if (skip1 == WORLD_NO_ENTITY) return false;
  // The owner is stored plus one, with 0 for none: a stored 6 means entity 5, and a stored 0
  // becomes -1, which the tests below must not take for an entity.
  int32_t owner = e->owner - 1;
  if (e->number == skip1) return true;
  return owner >= 0 && (owner == skip1 || (skip2 != WORLD_NO_ENTITY && owner == skip2));
}

// Sight walks leave out each skip entity that is set and what it owns, the second one even
// when the first is not set.
bool SightSkips(const WorldEntity* e, int32_t skip1, int32_t skip2) {
  // With skip1 unset and skip2 at 7, entity 7 and what it owns are left out here, whereas
  // SkippedBy would leave out nothing.
  const int32_t owner = e->owner - 1;
  for (int32_t skip : {skip1, skip2}) {
    if (skip != WORLD_NO_ENTITY && (e->number == skip || (owner >= 0 && owner == skip))) return true;
  }
  return false;
}

// Fills the two end points, moved by shift if there is one, and lets CM_SetupTraceExtents work out
// the rest from them, so the points must be set before that call.
void SetupExtents(TraceExtents* x, const float* start, const float* end, const float* shift) {
  std::memset(x, 0, sizeof(*x));
  for (int32_t i = 0; i < 3; ++i) {
    x->start[i] = start[i] + (shift ? shift[i] : 0.0f);
    x->end[i] = end[i] + (shift ? shift[i] : 0.0f);
  }
  CM_SetupTraceExtents(x);
}

const float kZero[3] = {0, 0, 0};
const Bounds kZeroBounds = {{0, 0, 0}, {0, 0, 0}};

// Both ways of tracing a model together: 0x02 for hit boxes and 0x04 for surfaces.
constexpr uint8_t kModelTraceFlags = 0x06;
constexpr uint8_t kModelHitBoxes = 0x02;
constexpr uint8_t kModelSurfaces = 0x04;
constexpr uint8_t kModelRadius = 0x08;

// The animated model that a ray test traces instead of the entity's box, or null.
DObj* TracedModel(const WorldEntity* e, int32_t modelMode, const void* partPriority) {
  if (!modelMode || !(e->serverFlags & kModelTraceFlags)) return nullptr;
  // Hit boxes can't be traced without part priorities, so such a call falls back to the entity's
  // ordinary shape.
  if ((e->serverFlags & kModelHitBoxes) && !partPriority) return nullptr;
  return DObj_GetForEntityNum(e->number);
}

// The box a model trace must reach: the model's radius cube, or a fixed box over the origin
// for hit boxes of a model without the radius flag.
Bounds ModelTestBox(const WorldEntity* e, const DObj* obj) {
  Bounds b;
  if ((e->serverFlags & (kModelSurfaces | kModelRadius)) != 0) {
    float r = DObj_GetRadius(obj);
    for (int32_t i = 0; i < 3; ++i) {
      b.midPoint[i] = e->origin[i];
      b.halfSize[i] = r;
    }
    return b;
  }
  // With the origin at height 100 the box is centred at 120 and spans 68 to 172, which is 32 below
  // the origin to 72 above it.
  b = Bounds{{e->origin[0], e->origin[1], e->origin[2] + 20.0f}, {64.0f, 64.0f, 52.0f}};
  return b;
}

// The model trace of a ray in the model's frame; the result's fraction is the limit. False
// when the model is not traced (no contents for a surface trace).
bool TraceModel(const WorldEntity* e, DObj* obj, const float* start, const float* end, int32_t contentMask,
                const void* partPriority, DObjTraceResult* out, Axis3 axis) {
  // Tested before any bones are computed, as that is the costly part.
  if ((e->serverFlags & kModelSurfaces) && !DObj_HasContents(obj, static_cast<uint32_t>(contentMask))) return false;
  Math_AnglesToAxisFast(e->angles, axis);
  Mat43 m;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t i = 0; i < 3; ++i) m[r][i] = axis[r][i];
  for (int32_t i = 0; i < 3; ++i) m[3][i] = e->origin[i];
  float localStart[3], localEnd[3];
  // The model's frame is only rotated and moved, not scaled, so a fraction along the local ray is
  // the same fraction along the world ray. The normal does need turning back, which is why the
  // caller receives axis.
  Math_Mat43WorldToLocal(start, m, localStart);
  Math_Mat43WorldToLocal(end, m, localEnd);
  uint32_t mask[8];
  if (e->serverFlags & kModelSurfaces) {
    DObj_GetContentsBoneMask(obj, contentMask, mask);
    // The order matters: the mask picks the bones that the trace will need, the server computes
    // those, and only then can the trace read their positions.
    SV_CalcEntityBones(e->number, obj, mask);
    DObj_TraceModels(obj, localStart, localEnd, contentMask, out);
  } else {
    DObj_GetHitBoxBoneMask(obj, mask);
    SV_CalcEntityBones(e->number, obj, mask);
    DObj_TraceHitBoxes(obj, localStart, localEnd, static_cast<const uint8_t*>(partPriority), out);
  }
  return true;
}

}  // namespace

// Must run before any entity lookup. The collision code gets the stride and the offsets of
// contents and linkedBox, so it reads these fields straight from the game's records; moving the
// array calls for registering it again.
void SV_RegisterGameArrays(void* entities, int32_t count, int32_t stride, void* clients, int32_t clientSize) {
  s_game = GameArrays{static_cast<uint8_t*>(entities), count, stride, clients, clientSize};
  CM_SetEntityRecords(entities, static_cast<uint32_t>(stride), offsetof(WorldEntity, contents),
                      offsetof(WorldEntity, linkedBox));
}

// Null before registration or for a number out of range. The widening to size_t comes before the
// multiplication, so a large index times stride does not overflow an int.
WorldEntity* SV_WorldEntity(int32_t number) {
  if (!s_game.entities || number < 0 || number >= s_game.count) return nullptr;
  return reinterpret_cast<WorldEntity*>(s_game.entities + static_cast<size_t>(number) * s_game.stride);
}

int32_t SV_WorldEntityCount() { return s_game.count; }

void* SV_GameClient(int32_t clientNum) {
  if (!s_game.clients || clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return nullptr;
  return static_cast<uint8_t*>(s_game.clients) + static_cast<size_t>(clientNum) * s_game.clientSize;
}

// Pulls angles within 0.001 of a whole number onto it. 89.9996 truncates to 89, the remainder
// 0.9996 raises that to 90, and the difference of 0.0004 lets it snap; 45.3 stays. Linking
// compares angles with exactly 0, so small drift would otherwise select the larger rotated bounds.
void SV_SnapAngles(float* angles) {
  for (int32_t i = 0; i < 3; ++i) {
    const float a = angles[i];
    // Values this large are whole already (NaN fails the test and stays).
    if (!(std::fabs(a) < 8388608.0f)) continue;
    // The nearest whole number by truncation, without a library call: every link snaps.
    const float t = static_cast<float>(static_cast<int32_t>(a));
    const float f = a - t;  // exact
    float whole = t;
    if (f > 0.5f) whole = t + 1.0f;
    else if (f < -0.5f) whole = t - 1.0f;
    whole = std::copysign(whole, a);  // as rounding does, -0.0004 snaps to -0
    if (std::fabs(a - whole) < 0.001f) angles[i] = whole;
  }
}

// Packs the box into three bytes, using only the x half size for the width. The first matching
// case wins, and 0 means that the entity has no packed box.
int32_t SV_PackEntityBox(const WorldEntity* e) {
  if (e->shape == WORLD_SHAPE_INLINE) return 0xFFFFFF;
  const float* c = e->box.midPoint;
  const float* h = e->box.halfSize;
  if (e->contents & 0x2004001) {
    // For half sizes 15, 15, 36 around a centre at height 36, low is 15, mid is 36 - 36 + 1 = 1
    // and high is 36 + 36 + 32 = 104, packed as 0x68010F.
    int32_t low = ClampByte(static_cast<int32_t>(h[0]));
    int32_t mid = ClampByte(static_cast<int32_t>(c[2] - h[2] + 1.0f));
    int32_t high = ClampByte(static_cast<int32_t>(h[2] + c[2] + 32.0f));
    return high << 16 | mid << 8 | low;
  }
  if (e->contents & 0x800000) {
    int32_t low = ClampByte(static_cast<int32_t>(h[0]));
    // The height is stored with 128 added so that negative centres fit: a centre at 0 gives 128,
    // and with a half width of 20 the result is 0x18014. The clamp limits centres to -127 to 127.
    int32_t mid = ClampByte(static_cast<int32_t>(c[2] + 128.0f));
    return 0x10000 | mid << 8 | low;
  }
  return 0;
}

// Recomputes all that depends on the entity's place and shape: packed box, snapped angles, world
// bounds and sectors. It must be called again after origin, angles, box, contents or model change,
// because the traces reject entities by these stored values.
void SV_LinkWorldEntity(WorldEntity* e) {
  e->packedBox = SV_PackEntityBox(e);
  SV_SnapAngles(e->angles);
  const float* c = e->box.midPoint;
  const float* h = e->box.halfSize;
  Bounds& lb = e->linkedBox;
  bool tilted = e->angles[0] != 0.0f || e->angles[2] != 0.0f;
  bool turned = e->angles[1] != 0.0f;
  // Box shapes ignore the angles, just as the clip calls pass zero angles for them, so their
  // bounds are exact.
  if (e->shape == WORLD_SHAPE_BOX || (!tilted && !turned)) {
    for (int32_t i = 0; i < 3; ++i) {
      lb.midPoint[i] = e->origin[i] + c[i];
      lb.halfSize[i] = h[i];
    }
  } else if (tilted) {
    // With pitch or roll any corner can end up anywhere on a sphere around the origin, so the
    // bounds are a cube of the farthest corner's distance. Centre (0, 0, 36) with half sizes 15,
    // 15, 36 gives sqrt(15² + 15² + 72²), about 75.1.
    float x = std::fabs(c[0]) + h[0], y = std::fabs(c[1]) + h[1], z = std::fabs(c[2]) + h[2];
    float r = std::sqrt(x * x + y * y + z * z);
    for (int32_t i = 0; i < 3; ++i) {
      lb.midPoint[i] = e->origin[i];
      lb.halfSize[i] = r;
    }
  } else {
    // Yaw alone leaves heights unchanged, so only x and y need the circle. Centre (10, 0) with
    // half sizes 20 and 15 gives sqrt(30² + 15²), about 33.5.
    float x = std::fabs(c[0]) + h[0], y = std::fabs(c[1]) + h[1];
    float r2 = std::sqrt(x * x + y * y);
    lb.midPoint[0] = e->origin[0];
    lb.midPoint[1] = e->origin[1];
    lb.midPoint[2] = e->origin[2] + c[2];
    lb.halfSize[0] = r2;
    lb.halfSize[1] = r2;
    lb.halfSize[2] = h[2];
  }
  // One unit of margin on every side, added before the sector spans are derived so that they
  // include it.
  for (float& v : lb.halfSize) v += 1.0f;
  e->linked = 1;
  SectorLink* link = CM_GetSectorLink(static_cast<uint32_t>(e->number));
  // An entity without contents counts as linked but sits in no sector, so walks through the
  // sectors do not find it.
  if (e->contents == 0) {
    CM_UnlinkEntityFromSectors(link);
    return;
  }
  // A plain box has no model to ask, and -1 has every bit set, so the early contents test on the
  // sector link never rejects it.
  int32_t modelContents = e->shape == WORLD_SHAPE_INLINE    ? CM_GetInlineModelContents(static_cast<uint32_t>(e->modelIndex))
                          : e->shape == WORLD_SHAPE_TRIGGER ? CM_GetTriggerModelContents(static_cast<uint32_t>(e->modelIndex))
                                                            : -1;
  float mins[2] = {lb.midPoint[0] - lb.halfSize[0], lb.midPoint[1] - lb.halfSize[1]};
  float maxs[2] = {lb.midPoint[0] + lb.halfSize[0], lb.midPoint[1] + lb.halfSize[1]};
  // An entity traced by its animated model is found by the sectors wherever the model reaches.
  const DObj* obj = (e->serverFlags & kModelTraceFlags) ? DObj_GetForEntityNum(e->number) : nullptr;
  // Only the sector span is replaced, not linkedBox. The reach is taken at link time, so a model
  // that is created or changes its radius later is found by its new reach only after the next
  // link.
  if (obj) {
    bool radius = !(e->serverFlags & kModelHitBoxes) || (e->serverFlags & kModelRadius);
    float r = radius ? DObj_GetRadius(obj) : 64.0f;
    for (int32_t i = 0; i < 2; ++i) {
      mins[i] = e->origin[i] - r;
      maxs[i] = e->origin[i] + r;
    }
  }
  CM_LinkEntityToSectors(link, mins, maxs, modelContents);
}

void SV_UnlinkWorldEntity(WorldEntity* e) {
  e->linked = 0;
  CM_UnlinkEntityFromSectors(CM_GetSectorLink(static_cast<uint32_t>(e->number)));
}

// Sets the usual rules for a trace made on behalf of an entity. If entity 40 is owned by 3, then
// 40 itself, what 3 owns and what 40 owns are passed through, while 3 can be hit. Without an owner
// passOwner is -1.
void SV_InitPassEntityFilter(PassEntityFilter* filter, int32_t passEntity) {
  filter->passEntity = passEntity;
  const WorldEntity* pass = passEntity != WORLD_NO_ENTITY ? SV_WorldEntity(passEntity) : nullptr;
  filter->passOwner = pass && pass->owner ? pass->owner - 1 : -1;
  filter->skipPassEntity = 1;
  filter->skipPassOwner = 0;
  filter->skipOwnedByPassOwner = 1;
  filter->skipOwnedByPassEntity = 1;
}

int32_t SV_PointContentsWithEntities(const float* point, int32_t passEntity, int32_t contentMask) {
  int32_t c = CM_PointContents(0, point);
  Bounds at{{point[0], point[1], point[2]}, {0, 0, 0}};
  // Shared by all calls, so this function must not run on two threads at once. At most 2048
  // entities are considered.
  static uint16_t list[2048];
  int32_t n = CM_FindEntitiesInBox(&at, list, 2048, contentMask);
  for (int32_t i = 0; i < n; ++i) {
    const WorldEntity* e = SV_WorldEntity(list[i]);
    // Only the pass entity itself is left out; what it owns or is owned by still counts.
    if (!e || e->number == passEntity) continue;
    float q[3];
    // Boxes and models are stored relative to the entity, so the point is brought into its frame
    // first.
    CM_PointToEntitySpace(point, e->origin, e->angles, q);
    if (e->shape == WORLD_SHAPE_TRIGGER) c |= CM_TriggerContentsAtPoint(static_cast<uint32_t>(e->modelIndex), q);
    else if (e->shape == WORLD_SHAPE_INLINE) c |= CM_PointContents(static_cast<ClipHandle>(e->modelIndex), q);
    else if (e->shape == WORLD_SHAPE_BOX) c |= CM_PointInEntityCapsule(&e->box, e->contents, q);
  }
  return c & contentMask;
}

// Shortens the box trace if this entity is hit sooner than anything before. The extents run
// through the box's centre, so growing the entity's bounds by the box's half sizes turns the early
// test into one for a ray. Trigger shapes pass that test but are never clipped.
void SV_ClipBoxToEntity(const BoxTraceQuery* query, int32_t entityNum, TraceResult* result) {
  const WorldEntity* e = SV_WorldEntity(entityNum);
  if (!e || !(e->contents & query->contentMask)) return;
  if (SkippedBy(e, query->skip1, query->skip2)) return;
  Bounds widened = e->linkedBox;
  for (int32_t i = 0; i < 3; ++i) widened.halfSize[i] += query->bounds.halfSize[i];
  if (CM_TraceMissesBounds(&query->extents, &widened, result->fraction)) return;
  float before = result->fraction;
  if (e->shape == WORLD_SHAPE_BOX) {
    CM_ClipTraceToBoxAt(result, query->extents.start, query->extents.end, &query->bounds, &e->box, e->contents,
                        e->origin, kZero);
  } else if (e->shape == WORLD_SHAPE_INLINE) {
    CM_ClipTraceToInlineModelAt(result, query->extents.start, query->extents.end, &query->bounds,
                                static_cast<ClipHandle>(e->modelIndex), query->contentMask, e->origin, e->angles);
  }
  // Only a strictly nearer hit counts, so of two entities at the same distance the first one
  // tested is kept.
  if (result->fraction < before) MarkHit(result, e, false);
}

// The ray counterpart of SV_ClipBoxToEntity, which can also trace an animated model. An entity
// with such a model is judged by the model alone: when the ray misses it, the entity's box is not
// tried.
void SV_ClipRayToEntity(const RayTraceQuery* query, const SectorLink* link, int32_t entityNum, TraceResult* result) {
  const WorldEntity* e = SV_WorldEntity(entityNum);
  if (!e || !(e->contents & query->contentMask)) return;
  const PassEntityFilter* f = query->filter;
  // The four skip flags have an effect only when a pass entity is set.
  if (f && f->passEntity != WORLD_NO_ENTITY) {
    int32_t owner = e->owner - 1;
    if (f->skipPassEntity && e->number == f->passEntity) return;
    if (f->skipPassOwner && e->number == f->passOwner) return;
    // The pass entity is itself owned by passOwner. Excepting it here leaves the decision about it
    // to skipPassEntity alone.
    if (f->skipOwnedByPassOwner && f->passOwner >= 0 && owner == f->passOwner && e->number != f->passEntity) return;
    if (f->skipOwnedByPassEntity && owner == f->passEntity) return;
  }
  if (DObj* obj = TracedModel(e, query->modelMode, query->partPriority)) {
    Bounds box = ModelTestBox(e, obj);
    if ((e->serverFlags & kModelSurfaces) && !DObj_HasContents(obj, static_cast<uint32_t>(query->contentMask))) return;
    if (CM_TraceMissesBounds(&query->extents, &box, result->fraction)) return;
    DObjTraceResult hit{};
    // The model trace starts from the nearest hit so far, so it can only report something closer.
    hit.fraction = result->fraction;
    Axis3 axis;
    if (!TraceModel(e, obj, query->extents.start, query->extents.end, query->contentMask, query->partPriority, &hit,
                    axis))
      return;
    if (hit.fraction >= result->fraction) return;
    result->fraction = hit.fraction;
    result->surfaceFlags = hit.surfaceFlags;
    result->partClass = hit.partClass;
    result->boneName = hit.boneName;
    result->modelIndex = hit.modelIndex;
    Math_AxisLocalToWorld(hit.normal, axis, result->normal);
    // A normal with z of 0.7 leans about 45.6 degrees from upright; steeper surfaces are not
    // walkable.
    result->walkable = result->normal[2] >= 0.7f ? 1 : 0;
    MarkHit(result, e, true);
    return;
  }
  // Cheap rejection by the contents noted at link time. It is passed over when the caller has no
  // link or sets ignoreModelContents.
  if (link && !(link->modelContents & query->contentMask) && !query->ignoreModelContents) return;
  if (CM_TraceMissesBounds(&query->extents, &e->linkedBox, result->fraction)) return;
  float before = result->fraction;
  if (e->shape == WORLD_SHAPE_BOX) {
    CM_ClipTraceToBoxAt(result, query->extents.start, query->extents.end, &kZeroBounds, &e->box, e->contents,
                        e->origin, kZero);
  } else if (e->shape == WORLD_SHAPE_INLINE) {
    CM_ClipTraceToInlineModelAt(result, query->extents.start, query->extents.end, &kZeroBounds,
                                static_cast<ClipHandle>(e->modelIndex), query->contentMask, e->origin, e->angles);
  }
  if (result->fraction < before) {
    // An animated model farther along the ray may have filled these fields earlier; without the
    // reset its bone would be reported for this entity.
    result->partClass = 0;
    result->boneName = 0;
    result->modelIndex = 0;
    MarkHit(result, e, true);
  }
}

// Tests the entity's real shape without any check of bounds, owners or animated models, which is
// left to the callers. Unlike the clip functions it also lets triggers block, and an unknown shape
// never does.
bool SV_EntitySightBlocked(const float* start, const float* end, const Bounds* bounds, int32_t contentMask,
                           const WorldEntity* e) {
  if (e->shape == WORLD_SHAPE_BOX)
    return (e->contents & contentMask) && CM_SightBoxAt(start, end, bounds, &e->box, e->origin, kZero) != 0;
  if (e->shape == WORLD_SHAPE_TRIGGER)
    return CM_SweepTouchesTrigger(start, end, bounds, static_cast<uint32_t>(e->modelIndex), contentMask, e->origin,
                                  e->angles) != 0;
  if (e->shape == WORLD_SHAPE_INLINE)
    return CM_SightTraceModelAt(0, start, end, bounds, static_cast<ClipHandle>(e->modelIndex), contentMask, e->origin,
                                e->angles) != 0;
  return false;
}

int32_t SV_SightBoxEntityTest(const BoxSightQuery* query, int32_t entityNum) {
  const WorldEntity* e = SV_WorldEntity(entityNum);
  if (!e || !(e->contents & query->contentMask) || SightSkips(e, query->skip1, query->skip2)) return 0;
  return SV_EntitySightBlocked(query->start, query->end, &query->bounds, query->contentMask, e) ? 1 : 0;
}

int32_t SV_SightRayEntityTest(const RaySightQuery* query, int32_t entityNum) {
  const WorldEntity* e = SV_WorldEntity(entityNum);
  if (!e || !(e->contents & query->contentMask) || SightSkips(e, query->skip1, query->skip2)) return 0;
  if (DObj* obj = TracedModel(e, query->modelMode, query->partPriority)) {
    if ((e->serverFlags & kModelSurfaces) && !DObj_HasContents(obj, static_cast<uint32_t>(query->contentMask))) return 0;
    Bounds box = (e->serverFlags & kModelSurfaces)
                     ? ModelTestBox(e, obj)
                     : Bounds{{e->origin[0], e->origin[1], e->origin[2] + 20.0f}, {64.0f, 64.0f, 52.0f}};
    TraceExtents extents;
    SetupExtents(&extents, query->start, query->end, nullptr);
    // Sight has no nearest hit to improve on, so the whole segment counts, and any model hit
    // before its end blocks.
    if (CM_TraceMissesBounds(&extents, &box, 1.0f)) return 0;
    DObjTraceResult hit{};
    hit.fraction = 1.0f;
    Axis3 axis;
    if (!TraceModel(e, obj, query->start, query->end, query->contentMask, query->partPriority, &hit, axis)) return 0;
    return hit.fraction < 1.0f ? 1 : 0;
  }
  return SV_EntitySightBlocked(query->start, query->end, &kZeroBounds, query->contentMask, e) ? 1 : 0;
}

// Traces the world first, so its hit limits how far the entities need testing, then follows the
// sectors with a ray or box query. Animated and static models are tested for rays only; modelMode,
// partPriority and staticModels have no effect on a box.
void SV_TraceWorldThenEntities(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                               const PassEntityFilter* filter, int32_t contentMask, int32_t modelMode,
                               const void* partPriority, bool staticModels, const uint8_t* worldFlags) {
  CM_TraceWorldBox(result, start, end, bounds, contentMask, &kGlassFilter, worldFlags);
  // Nothing can be nearer than a trace stopped at its start, so the entities are not searched.
  if (result->fraction == 0.0f) return;
  if (IsRay(bounds)) {
    if (staticModels) {
      CM_TraceStaticModels(result, start, end, contentMask);
      if (result->fraction == 0.0f) return;
    }
    RayTraceQuery q{};
    SetupExtents(&q.extents, start, end, nullptr);
    q.filter = filter;
    q.contentMask = contentMask;
    q.modelMode = modelMode;
    // Turns off the early contents test on the sector links, so each entity is judged by its own
    // contents and the actual clip.
    q.ignoreModelContents = 1;
    q.partPriority = partPriority;
    CM_TraceRayThroughSectors(&q, result);
    return;
  }
  BoxTraceQuery q{};
  for (int32_t i = 0; i < 3; ++i) {
    q.bounds.halfSize[i] = bounds->halfSize[i];
    q.walkHalf[i] = bounds->halfSize[i] + 1.0f;
  }
  // The box's centre offset goes into the path, which leaves the query's own bounds centred on
  // zero, as the widening in SV_ClipBoxToEntity expects.
  SetupExtents(&q.extents, start, end, bounds->midPoint);
  // Only the two entity numbers are taken from the filter. Its skip flags are not read for boxes,
  // which follow the fixed rule of SkippedBy.
  q.skip1 = filter ? filter->passEntity : WORLD_NO_ENTITY;
  q.skip2 = filter && filter->passOwner >= 0 ? filter->passOwner : WORLD_NO_ENTITY;
  q.contentMask = contentMask;
  CM_TraceBoxThroughSectors(&q, result);
}

namespace {

// Chooses the ray or box walk as SV_TraceWorldThenEntities does, but only asks whether something
// blocks; 0 means clear. A box ignores modelMode and partPriority.
int32_t SightWalk(const float* start, const float* end, const Bounds* bounds, int32_t skip1, int32_t skip2,
                  int32_t contentMask, int32_t modelMode, const void* partPriority) {
  if (!IsRay(bounds)) {
    BoxSightQuery q{};
    for (int32_t i = 0; i < 3; ++i) {
      q.bounds.halfSize[i] = bounds->halfSize[i];
      q.walkHalf[i] = bounds->halfSize[i] + 1.0f;
      q.start[i] = start[i] + bounds->midPoint[i];
      q.end[i] = end[i] + bounds->midPoint[i];
    }
    q.skip1 = skip1;
    q.skip2 = skip2;
    q.contentMask = contentMask;
    return CM_SightBoxThroughSectors(&q);
  }
  RaySightQuery q{};
  std::memcpy(q.start, start, sizeof(q.start));
  std::memcpy(q.end, end, sizeof(q.end));
  q.skip1 = skip1;
  q.skip2 = skip2;
  q.contentMask = contentMask;
  q.modelMode = modelMode;
  q.partPriority = partPriority;
  return CM_SightRayThroughSectors(&q);
}

}  // namespace

// The value in word goes in as the hint for the world test and comes back as this call's result,
// ready for the next one. 0 means clear; entities are walked only if the world did not block.
int32_t SV_TraceWorldAndEntities(int32_t* word, const float* start, const float* end, const Bounds* bounds,
                                 int32_t skip1, int32_t skip2, int32_t contentMask) {
  int32_t code = CM_SightTrace(*word, start, end, bounds, 0, contentMask, &kGlassFilter);
  if (code == 0) code = SightWalk(start, end, bounds, skip1, skip2, contentMask, 0, nullptr);
  *word = code;
  return code;
}

int32_t SV_TraceClearWithEntities(const float* start, const float* end, const Bounds* bounds, int32_t skip1,
                                  int32_t skip2, int32_t contentMask, int32_t modelMode, const void* partPriority,
                                  bool staticModels) {
  if (CM_SightTrace(0, start, end, bounds, 0, contentMask, &kGlassFilter) != 0) return 0;
  // The static model test answers the other way round from the two sight tests: here 0 means
  // blocked. The function itself returns 1 for a clear line.
  if (staticModels && CM_SightStaticModels(start, end, contentMask) == 0) return 0;
  return SightWalk(start, end, bounds, skip1, skip2, contentMask, modelMode, partPriority) == 0 ? 1 : 0;
}

// Tests a single entity, with no skip rules, and returns -1 if it blocks. The segment's bounds are
// compared with linkedBox on each axis first, so the entity must have been linked at its present
// place.
int32_t SV_EntityBlocksSegment(const float* start, const float* end, int32_t number, int32_t contentMask) {
  const WorldEntity* e = SV_WorldEntity(number);
  if (!e || !(e->contents & contentMask)) return 0;
  for (int32_t i = 0; i < 3; ++i) {
    float m = (start[i] + end[i]) * 0.5f;
    // From 0 to 100 the middle is 50 and the reach 50 + 1. An entity with half size 10 is still
    // tested with its centre at 111 and rejected at 112.
    if (std::fabs(e->linkedBox.midPoint[i] - m) > std::fabs(start[i] - m) + 1.0f + e->linkedBox.halfSize[i]) return 0;
  }
  return SV_EntitySightBlocked(start, end, &kZeroBounds, contentMask, e) ? -1 : 0;
}

int32_t SV_EntityBlocksBox(const float* start, const float* end, const Bounds* bounds, int32_t number,
                           int32_t contentMask) {
  const WorldEntity* e = SV_WorldEntity(number);
  if (!e || !(e->contents & contentMask)) return 0;
  for (int32_t i = 0; i < 3; ++i) {
    // The bounds cover the box along its whole path: from 0 to 100 with half size 16 they span -16
    // to 116, a middle of 50 and a reach of 66.
    float lo = std::fmin(start[i], end[i]) + bounds->midPoint[i] - bounds->halfSize[i];
    float hi = std::fmax(start[i], end[i]) + bounds->midPoint[i] + bounds->halfSize[i];
    float m = (lo + hi) * 0.5f;
    if (std::fabs(e->linkedBox.midPoint[i] - m) > (hi - lo) * 0.5f + 1.0f + e->linkedBox.halfSize[i]) return 0;
  }
  return SV_EntitySightBlocked(start, end, bounds, contentMask, e) ? -1 : 0;
}

// Tests one clip model with the glass filter and no entities. Handle 0 is the world, as in the
// sight tests above.
int32_t SV_SightTraceWorld(int32_t hint, const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                           int32_t contentMask) {
  return CM_SightTrace(hint, start, end, bounds, model, contentMask, &kGlassFilter);
}

float SV_SightFraction(const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                       int32_t contentMask) {
  return CM_SightFraction(start, end, bounds, model, contentMask, &kGlassFilter);
}

void SV_TraceWorldOnly(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                       int32_t contentMask, const uint8_t* worldFlags) {
  CM_TraceWorldBox(result, start, end, bounds, contentMask, &kGlassFilter, worldFlags);
}
