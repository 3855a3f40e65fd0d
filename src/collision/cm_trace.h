#pragma once
// The trace front end: the result every trace fills, the shapes and extents of traces and
// bounds tests, world and inline-model traces, sight traces, the visibility fraction, the hit
// accessors and the per-thread trace records.
#include <cstddef>
#include <cstdint>

#include "core/surface_types.h"

// Contents bits used by the collision code itself; the rest belong to the game.
constexpr int32_t CONTENTS_SOLID = 0x1;
constexpr int32_t CONTENTS_FOLIAGE = 0x2;
constexpr int32_t CONTENTS_ALL = -1;

// Surface flags: the surface type lies in bits SURF_TYPE_SHIFT.. (20-24); entity hits may
// carry 0x1000.
constexpr int32_t SURF_TYPE_MASK = 0x1F00000;
constexpr int32_t SURF_ENTITY_MARK = 0x1000;

// Entity numbers reported by CM_TraceHitEntityNum.
constexpr uint16_t ENTITYNUM_WORLD = 2046;
constexpr uint16_t ENTITYNUM_NONE = 2047;

// Moving shapes and touching contacts back off by this many units.
constexpr float CM_TRACE_BACKOFF = 0.125f;

// Centre and half-size. Given to a trace it is the moving shape relative to the trace's start
// and end; given to a bounds test it is a box in world space.
struct Bounds {
  float midPoint[3];
  float halfSize[3];
};
static_assert(sizeof(Bounds) == 24, "bounds are six floats");

enum TraceHitKind : uint32_t {
  TRACE_HITTYPE_NONE = 0,
  TRACE_HITTYPE_ENTITY = 1,      // hit id = entity number (2046 = world and static models)
  TRACE_HITTYPE_DYNENT_MODEL = 2,
  TRACE_HITTYPE_DYNENT_BRUSH = 3,
  TRACE_HITTYPE_GLASS = 4,       // hit id = glass word (glass index + 1)
};

struct TraceResult {
  float fraction;          // 1 = nothing hit
  float normal[3];
  int32_t surfaceFlags;    // surface type in bits 20-24
  int32_t contents;
  uint32_t hitType;        // TraceHitKind
  uint16_t hitId;
  uint16_t modelIndex;     // model hit traces only
  uint32_t boneName;       // ScrStringId, model hit traces only
  uint16_t partClass;      // model hit traces only
  uint8_t allSolid;
  uint8_t startSolid;
  uint8_t walkable;
  uint8_t positionTest;    // set by the caller: test the shape at its start only
  uint8_t modelAxesCapsule;  // set by the caller: capsule along a rotated model's own up axis
};
static_assert(offsetof(TraceResult, normal) == 4 && offsetof(TraceResult, surfaceFlags) == 16 &&
                  offsetof(TraceResult, contents) == 20 && offsetof(TraceResult, hitType) == 24 &&
                  offsetof(TraceResult, hitId) == 28 && offsetof(TraceResult, modelIndex) == 30 &&
                  offsetof(TraceResult, boneName) == 32 && offsetof(TraceResult, partClass) == 36 &&
                  offsetof(TraceResult, allSolid) == 38 && offsetof(TraceResult, startSolid) == 39 &&
                  offsetof(TraceResult, walkable) == 40 && offsetof(TraceResult, positionTest) == 41 &&
                  offsetof(TraceResult, modelAxesCapsule) == 42,
              "trace result field order");
static_assert(sizeof(TraceResult) == 44, "trace result size");

// All zero with fraction 1.
void CM_ResetTraceResult(TraceResult* result);

// Six four-lane vectors; the fourth lane is 0 in all but the inverse deltas.
struct alignas(16) TraceExtents {
  float midPoint[4];
  float halfDelta[4];
  float halfDeltaAbs[4];
  float invDeltaAbs[4];  // 1 / |end - start| per axis, 0 below 1e-6
  float start[4];
  float end[4];
};
static_assert(sizeof(TraceExtents) == 96, "trace extents are six vectors");

// Index of an inline model of the collision map; 0 is the world.
using ClipHandle = uint32_t;

// A slot holding a function (glass index) -> true while that glass piece blocks.
using TraceGlassFilterFn = bool (*)(int32_t glassIndex);
using TraceGlassFilter = const TraceGlassFilterFn*;
// The game's slot (forwards to G_GlassPieceIsSolid) and the trace jobs' (CG_EntityTraceFilter).
extern const TraceGlassFilterFn CM_GlassFilterGame;
extern const TraceGlassFilterFn CM_GlassFilterClient;

// One per thread slot Main, Backend, Worker0-7, Server; the thread's value number 3.
struct TraceThreadRecord {
  uint8_t* scratch;     // 48 bytes aligned to 128
  int32_t checkCount;   // incremented by every trace
  int32_t* partitionStamps;  // one per partition of the map
};
static_assert(sizeof(TraceThreadRecord) == 24, "trace thread record size");
constexpr int32_t CM_TRACE_THREAD_RECORD_COUNT = 11;

void CM_SetupTraceExtents(TraceExtents* extents);
// True when the segment from start to start + fraction * (end - start) certainly misses the box.
bool CM_TraceMissesBounds(const TraceExtents* extents, const Bounds* box, float fraction);
bool CM_TraceMissesSphere(const TraceExtents* extents, const float* centre, float radius, float fraction);
// Increments the calling thread's check counter and copies its record.
void CM_BeginTraceThreadRecord(TraceThreadRecord* out);

// flags, when given, is three bytes: [0] position test, [1] model-axes capsule, [2] skip the
// world (the reset result is returned).
void CM_TraceWorldBox(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                      int32_t contentMask, TraceGlassFilter glassFilter, const uint8_t* flags);
void CM_TraceInlineModelAt(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                           ClipHandle model, int32_t contentMask, const float* origin, const float* angles,
                           const uint8_t* flags);
void CM_ClipTraceToInlineModelAt(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                                 ClipHandle model, int32_t contentMask, const float* origin, const float* angles);

// 0 when nothing blocks; else brush index + 1 or brush count + tree node + 1 for the map's
// own brush set, -1 otherwise. A hint naming a brush is tested first.
int32_t CM_SightTrace(int32_t hint, const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                      int32_t contentMask, TraceGlassFilter glassFilter);
int32_t CM_SightTraceModelAt(int32_t hint, const float* start, const float* end, const Bounds* bounds,
                             ClipHandle model, int32_t contentMask, const float* origin, const float* angles);
// Visibility 0..1: 1 when clear, else how well a detour round the blocker sees.
float CM_SightFraction(const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                       int32_t contentMask, TraceGlassFilter glassFilter);

// Static models: a zero-size trace clipping an existing result; sight: 1 clear, 0 blocked.
void CM_TraceStaticModels(TraceResult* result, const float* start, const float* end, int32_t contentMask);
int32_t CM_SightStaticModels(const float* start, const float* end, int32_t contentMask);
// True when no brush or terrain of the world, or no static model, that the content mask takes
// in reaches into the box (bounds against bounds, a touch counts): a zero-size trace kept
// inside the box then hits nothing of them. False as well when the box spans more leaves than
// the test looks at.
bool CM_BoxClearOfWorld(const Bounds* box, int32_t contentMask);
bool CM_BoxClearOfStaticModels(const Bounds* box, int32_t contentMask);

// 2046 for hit kinds 2-4, the hit id for kind 1, 2047 otherwise.
uint16_t CM_TraceHitEntityNum(const TraceResult* result);
// The glass word for kind 4, else 0.
uint16_t CM_TraceHitGlassId(const TraceResult* result);

// Entity capsules (radius min(half.x, half.z)) against a trace capsule (radius half.x).
void CM_ClipTraceToBoxAt(TraceResult* result, const float* start, const float* end, const Bounds* traceBounds,
                         const Bounds* entityBounds, int32_t contents, const float* origin, const float* angles);
void CM_TraceBoxAt(TraceResult* result, const float* start, const float* end, const Bounds* traceBounds,
                   const Bounds* entityBounds, int32_t contents, const float* origin, const float* angles);
int32_t CM_SightBoxAt(const float* start, const float* end, const Bounds* traceBounds, const Bounds* entityBounds,
                      const float* origin, const float* angles);
void CM_PointToEntitySpace(const float* point, const float* origin, const float* angles, float* out);
int32_t CM_PointInEntityCapsule(const Bounds* entityBounds, int32_t contents, const float* point);

// Triggers (model numbers span the map's map_ents, then the add-on record) and contents.
int32_t CM_CapsuleTouchesTrigger(const Bounds* box, uint32_t triggerModel, const float* origin, const float* angles);
int32_t CM_SweepTouchesTrigger(const float* start, const float* end, const Bounds* traceBounds, uint32_t triggerModel,
                               int32_t contentMask, const float* origin, const float* angles);
int32_t CM_TriggerContentsAtPoint(uint32_t triggerModel, const float* point);
// Model 0 takes a world-space point; an inline model a point in its own space.
int32_t CM_PointContents(ClipHandle model, const float* point);

// The worker command of kinds "trace" and "trace_to_entity".
void CM_RunTraceJob(const void* cmd);
