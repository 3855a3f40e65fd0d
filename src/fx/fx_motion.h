#pragma once
// Element motion: an element's place is derived from its definition, seed and age in the frame
// of its run mode; gravity, vector fields and world collision advance it in short steps whose
// result is folded back into its stored origin.
#include <cstdint>

#include "collision/cm_trace.h"
#include "fx/fx_system.h"

struct FxElemDef;

// Element definition flags read by the motion.
constexpr uint32_t FX_ELEM_SPAWN_IN_LOCAL_AXES = 0x2;
constexpr uint32_t FX_ELEM_SPAWN_OFFSET_MASK = 0x30;
constexpr uint32_t FX_ELEM_SPAWN_OFFSET_SPHERE = 0x10;
constexpr uint32_t FX_ELEM_RUN_MASK = 0x1c0;
constexpr uint32_t FX_ELEM_RUN_WORLD = 0x000;
constexpr uint32_t FX_ELEM_RUN_RELATIVE_TO_SPAWN = 0x040;
constexpr uint32_t FX_ELEM_RUN_RELATIVE_TO_EFFECT = 0x080;
constexpr uint32_t FX_ELEM_RUN_RELATIVE_TO_OFFSET = 0x0c0;
constexpr uint32_t FX_ELEM_RUN_RELATIVE_TO_CAMERA = 0x100;
constexpr uint32_t FX_ELEM_DIE_ON_IMPACT = 0x200;
constexpr uint32_t FX_ELEM_EMIT_ORIENT_BY_ELEM = 0x8000;
constexpr uint32_t FX_ELEM_USE_LIGHTING_PROBE = 0x10000;
constexpr uint32_t FX_ELEM_IMPACT_BY_SURFACE = 0x40000;
constexpr uint32_t FX_ELEM_USE_COLLISION = 0x200000;
constexpr uint32_t FX_ELEM_USE_VECTOR_FIELDS = 0x400000;
constexpr uint32_t FX_ELEM_HAS_VELOCITY_GRAPH_LOCAL = 0x1000000;
constexpr uint32_t FX_ELEM_HAS_VELOCITY_GRAPH_WORLD = 0x2000000;
constexpr uint32_t FX_ELEM_HAS_GRAVITY = 0x4000000;
constexpr uint32_t FX_ELEM_USE_MODEL_PHYSICS = 0x8000000;
constexpr uint32_t FX_ELEM_EMIT_AS_CHILD = 0x80000000u;

constexpr int32_t FX_COLLISION_SLICE_MSEC = 50;
constexpr int32_t FX_IMPACT_TABLE_ROWS = 6;
constexpr int32_t FX_SURFACE_TYPES_PER_ROW = 31;

// One element and one step of its update.
struct FxElemUpdate {
  uint32_t effectHandle;
  FxEffect* effect;
  int32_t defIndex;
  const FxElemDef* def;
  uint8_t restTime;
  FxOrientation orientation;
  uint32_t seed;
  uint32_t sequence;
  float lifespan;  // milliseconds
  int32_t msecBegin;
  int32_t deathTime;
  int32_t msecFrom;
  int32_t msecTo;
  float ageTo;
  float invLifespan;
  float* origin;  // the element's stored origin
  float* velocityCarry;
  float worldPos[3];
  uint8_t onGround;
  uint8_t emitsAlongPath;
};

// Frame helpers.
void FX_IdentityFrame(FxFrame* out);
void FX_FrameTransformPoint(const FxFrame* frame, const float* local, float* out);
void FX_OrientationToLocal(const FxOrientation* orientation, const float* world, float* out);
void FX_InvertFrame(const FxFrame* in, FxFrame* out);
// B applied after A.
void FX_ComposeFrames(const FxFrame* a, const FxFrame* b, FxFrame* out);

// The client-side world trace the elements collide with; tests swap it for their own map.
using FxTraceFn = void (*)(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                           int32_t contentMask);
void FX_Trace(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int32_t contentMask);
void FX_SetTraceForTest(FxTraceFn trace);

// 31 effects per impact-table row, by surface type. Without an installed table (tests install
// one) the surfacefx asset of this name in the loaded zones is used; without either, a surface
// impact spawns nothing.
constexpr const char* FX_SURFACE_IMPACT_TABLE_NAME = "surface_impacts";
void FX_SetSurfaceImpactTable(FxEffectDef* const* table);

void FX_RandomUnitVector(uint32_t seed, float* out);
void FX_GetElemOrientation(const FxElemDef* def, const FxEffect* effect, const FxFrame* frame, uint32_t seed,
                           FxOrientation* out, const FxCamera* camera);
void FX_GetSpawnOrigin(const FxFrame* frame, const FxElemDef* def, uint32_t seed, float* out);
void FX_AddSpawnOffset(const FxFrame* frame, const FxElemDef* def, uint32_t seed, float* point);

bool FX_MoveElem(FxSystem* system, FxElemUpdate* update);
bool FX_MoveElemWithCollision(FxSystem* system, FxElemUpdate* update);
bool FX_TraceElemStep(FxSystem* system, FxElemUpdate* update, int32_t msecFrom, int32_t msecTo, float* point);
void FX_MoveWithGravity(FxElemUpdate* update, int32_t msecFrom, int32_t msecTo);
void FX_IntegrateVelocityGraph(const FxElemUpdate* update, float ageFrom, float ageTo, float* localOrigin,
                               float* worldPos);
// World velocity in units per second at the age.
void FX_GetElemVelocity(const FxElemDef* def, uint32_t seed, float lifespan, float age,
                        const FxOrientation* orientation, const float* baseVelocity, float* out);
// start: where the step began (moved to the hit when the element bounces); point: the step's
// end, clipped to the hit. Returns the time reached.
int32_t FX_HandleElemImpact(FxSystem* system, FxElemUpdate* update, const TraceResult* trace, int32_t msecFrom,
                            int32_t msecTo, float* start, float* point);

void FX_SpawnImpactEffect(FxSystem* system, const FxElemUpdate* update, const FxEffectDef* impact, int32_t msec,
                          const float* normal);
void FX_SpawnSurfaceImpactEffect(FxSystem* system, const FxElemUpdate* update, const TraceResult* trace,
                                 int32_t msec);
int32_t FX_FindImpactTableRow(const char* effectName);
void FX_SpawnDeathEffect(FxSystem* system, const FxElemUpdate* update);
uint8_t FX_EmitEffectsAlongPath(FxSystem* system, const FxElemUpdate* update, uint8_t carry, const FxFrame* from,
                                const FxFrame* to);
void FX_UpdateElemEmission(FxSystem* system, FxElem* elem, uint32_t elemHandle, FxElemUpdate* update,
                           const float* previousOrigin, bool* alive);
void FX_GetRunOrientationQuat(const FxEffect* effect, const FxElemDef* def, const FxFrame* frame,
                              const FxOrientation* orientation, float* quat, const FxCamera* camera);

void FX_GetModelElemAngles(const FxElemDef* def, uint32_t seed, const FxOrientation* orientation, float age,
                           Axis3 out);
// The age a model element's rotation is drawn at: it eases out over 300 ms once it came to rest.
float FX_GetModelElemPoseAge(const FxElem* elem, float lifespan, float age);

struct PhysBody;
// The rigid body of a physics model element (kept in place of its stored origin), or null.
PhysBody* FX_GetElemPhysics(const FxElem* elem);
void FX_DestroyElemPhysics(FxElem* elem);
