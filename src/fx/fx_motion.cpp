// Element motion and collision. Positions come in closed form from the velocity graphs; only
// gravity, vector fields and collision step, and their result is folded into the stored origin.
#include "fx/fx_motion.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/error.h"
#include "core/math.h"
#include "database/asset_hash.h"
#include "database/assets/effects.h"
#include "fx/fx_random.h"
#include "fx/fx_runtime.h"
#include "fx/fx_vector_field.h"
#include "game/shared/movement/bg_move_rules.h"
#include "ui/cg_trace_services.h"
#include "anim/xmodel.h"
#include "database/assets/models.h"
#include "physics/phys_object.h"
#include "physics/phys_preset.h"
#include "ui/cg_entity_pose.h"

// core/surface_types.h repeats a constant of the trace header: only the name lookup is declared.
const char* Com_SurfaceTypeName(int32_t type);

namespace {

// Advances one element over a time span and starts the effects that its movement causes.
// FX_MoveElem computes the element's orientation, then leaves it to its physics body, moves it in
// traced slices, moves it with gravity and fields, or evaluates the velocity graphs alone. The
// results go into the update: worldPos in the world, origin relative to the orientation, and
// velocityCarry for speed the graphs don't supply. Motion draws its random values from the
// element's seed, so repeated calls for one element agree. Impact, death and emission read the
// position and orientation left in the update, so they come after the move that set them.
constexpr int32_t kVelSampleFloats = 24;
// These are float offsets into one 24-float sample. Each block of six is a base vector followed by
// its random amplitude.
constexpr int32_t kLocalVelocity = 0;
constexpr int32_t kLocalPosition = 6;
constexpr int32_t kWorldVelocity = 12;
constexpr int32_t kWorldPosition = 18;
// restTime holds this value while the element moves; lower values are the age at which it came to
// rest, in 255ths of its lifespan.
constexpr uint8_t kMoving = 255;
// A normal with z above 0.7 belongs to a surface tilted less than about 45.6 degrees, which counts
// as ground.
constexpr float kOnGroundNormalZ = 0.7f;

void DefaultTrace(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                  int32_t contentMask) {
  CG_TraceWithEntityFilter(result, start, end, bounds, contentMask, nullptr);
}

FxTraceFn s_trace = DefaultTrace;
FxEffectDef* const* s_surfaceImpactTable = nullptr;

// The position of a name in this list is its row number in the surface effect table, so the order
// has to match the table.
const char* const kImpactRows[FX_IMPACT_TABLE_ROWS] = {
    "shellejects/20mm_resting",   "shellejects/ammo_case_resting", "shellejects/pistol_resting",
    "shellejects/rifle_resting",  "shellejects/saw_link_resting",  "shellejects/shotgun_resting",
};

// The installed table, else the loaded zones' surface effect table. Looked up at each impact:
// a pointer kept across a zone change would outlive the zone.
FxEffectDef* const* SurfaceImpactTable() {
  if (s_surfaceImpactTable) return s_surfaceImpactTable;
  if (!DB_AssetExists(ASSET_TYPE_SURFACEFX, FX_SURFACE_IMPACT_TABLE_NAME)) return nullptr;
  const SurfaceFxTable* table = DB_FindAssetHeader(ASSET_TYPE_SURFACEFX, FX_SURFACE_IMPACT_TABLE_NAME, 0).surfaceFx;
  return table ? table->table : nullptr;
}

// Spawning and updating both have to take the mode from here. With the raw flags, a bolted
// element's origin could be stored relative to one frame and read back relative to another.
uint32_t RunMode(const FxElemDef* def, const FxEffect* effect) {
  uint32_t mode = def->flags & FX_ELEM_RUN_MASK;
  // Bolted to an entity without a bone: everything but the offset frame follows the effect.
  if ((effect->effectFlags & FX_EFFECT_BOLTED_TO_ENTITY) && mode != FX_ELEM_RUN_RELATIVE_TO_OFFSET)
    return FX_ELEM_RUN_RELATIVE_TO_EFFECT;
  return mode;
}

void FrameToOrientation(const FxFrame* frame, FxOrientation* out) {
  Math_Vec3Copy(frame->origin, out->origin);
  Math_QuatToAxis(frame->quat, out->axis);
}

// Undoes FX_OrientationToLocal as long as the axis rows are unit length and perpendicular.
void OrientationToWorld(const FxOrientation* orientation, const float* local, float* out) {
  float rotated[3];
  Math_AxisLocalToWorld(local, orientation->axis, rotated);
  Math_Vec3Add(orientation->origin, rotated, out);
}

// Component i of a sample's vector at the offset: base + amplitude * random entry i.
void SampleVector(const FxElemDef* def, int32_t k, int32_t offset, uint32_t seed, float* out) {
  const float* sample = reinterpret_cast<const float*>(def->velSamples) + k * kVelSampleFloats + offset;
  for (int32_t i = 0; i < 3; ++i) {
    float base, amplitude;
    std::memcpy(&base, sample + i, sizeof(float));
    std::memcpy(&amplitude, sample + 3 + i, sizeof(float));
    // The random entry depends on the seed and the component, not on the sample or block. An
    // element therefore keeps one place between base and amplitude over its whole life, and its
    // velocities and stored positions stay consistent.
    out[i] = base + amplitude * FX_RandomEntry(seed, FX_RAND_VELOCITY_GRAPH + i);
  }
}

// Displacement within interval k from fraction f0 to f1: the velocity ramps from sample k to k+1.
void IntervalDisplacement(const FxElemDef* def, int32_t k, int32_t velocityOffset, uint32_t seed, float f0, float f1,
                          float lifespan, float* out) {
  float v0[3], v1[3];
  SampleVector(def, k, velocityOffset, seed, v0);
  SampleVector(def, k + 1, velocityOffset, seed, v1);
  // These weights are the integral of a straight ramp between the two samples. A full interval
  // with a lifespan of 1000 gives both 500, so a ramp from 0 to 0.2 moves 100 units. The whole
  // lifespan is used, not the interval's share, so the samples are velocities already divided by
  // the interval count.
  float c = (f1 * f1 - f0 * f0) * lifespan * 0.5f;
  float w = (f1 - f0) * lifespan - c;
  for (int32_t i = 0; i < 3; ++i) out[i] = v0[i] * w + v1[i] * c;
}

// Cumulative position at the start of interval k plus the part covered up to fraction f.
void PositionInGraph(const FxElemDef* def, int32_t k, int32_t velocityOffset, int32_t positionOffset, uint32_t seed,
                     float f, float lifespan, float* out) {
  float cumulative[3], v0[3], v1[3];
  SampleVector(def, k, positionOffset, seed, cumulative);
  SampleVector(def, k, velocityOffset, seed, v0);
  SampleVector(def, k + 1, velocityOffset, seed, v1);
  // At f = 0.5 and a lifespan of 1000 the weights are 375 for the starting sample and 125 for the
  // next, together the 500 covered so far. Stored positions are per unit of lifespan and are
  // scaled by it too.
  float a = f * lifespan - f * f * lifespan * 0.5f;
  float b = f * f * lifespan * 0.5f;
  for (int32_t i = 0; i < 3; ++i) out[i] = cumulative[i] * lifespan + v0[i] * a + v1[i] * b;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float NormalisedAge(const FxElemUpdate* update, int32_t msec) {
  // Begun at 1000 with a lifespan of 1000, time 1500 gives 0.5. The clamp keeps times outside the
  // element's life at the ends of the graph.
  return Clamp01(static_cast<float>(msec - update->msecBegin) * update->invLifespan);
}

// The direction has to be unit length already, because it is copied as the first row unchanged.
void AxisFromDirection(const float* dir, Axis3 axis) {
  Math_Vec3Copy(dir, axis[0]);
  Math_PerpendicularVector(axis[0], axis[1]);
  Math_Vec3Cross(axis[0], axis[1], axis[2]);
}

void LerpFrame(const FxFrame* a, const FxFrame* b, float v, FxFrame* out) {
  for (int32_t i = 0; i < 4; ++i) out->quat[i] = a->quat[i] + (b->quat[i] - a->quat[i]) * v;
  for (int32_t i = 0; i < 3; ++i) out->origin[i] = a->origin[i] + (b->origin[i] - a->origin[i]) * v;
  // Blending the components shortens the quaternion: halfway between rotations 90 degrees apart
  // its length is about 0.92, so it has to be normalised before use as a rotation.
  Math_QuatNormalize(out->quat);
}

void IdentityQuat(float* q) { q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f; }

}  // namespace

void FX_IdentityFrame(FxFrame* out) {
  IdentityQuat(out->quat);
  Math_Vec3Set(out->origin, 0.0f, 0.0f, 0.0f);
}

void FX_FrameTransformPoint(const FxFrame* frame, const float* local, float* out) {
  float rotated[3];
  Math_QuatRotatePoint(frame->quat, local, rotated);
  Math_Vec3Add(rotated, frame->origin, out);
}

void FX_OrientationToLocal(const FxOrientation* orientation, const float* world, float* out) {
  float delta[3];
  Math_Vec3Sub(world, orientation->origin, delta);
  Math_AxisWorldToLocal(delta, orientation->axis, out);
}

void FX_InvertFrame(const FxFrame* in, FxFrame* out) {
  FxFrame r;
  // Negating the vector part inverts the rotation only for a unit quaternion. The result is built
  // in a local, so in and out may be the same frame.
  r.quat[0] = -in->quat[0], r.quat[1] = -in->quat[1], r.quat[2] = -in->quat[2], r.quat[3] = in->quat[3];
  float negated[3] = {-in->origin[0], -in->origin[1], -in->origin[2]};
  Math_QuatRotatePoint(r.quat, negated, r.origin);
  *out = r;
}

void FX_ComposeFrames(const FxFrame* a, const FxFrame* b, FxFrame* out) {
  FxFrame r;
  BG_QuatMultiply(a->quat, b->quat, r.quat);
  float rotated[3];
  // The origin of a is taken as a point in b's space, so swapping the two frames gives a different
  // result. The local result lets out be one of the inputs.
  Math_QuatRotatePoint(b->quat, a->origin, rotated);
  Math_Vec3Add(rotated, b->origin, r.origin);
  *out = r;
}

void FX_Trace(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int32_t contentMask) {
  s_trace(result, start, end, bounds, contentMask);
}

// Null puts the default trace back.
void FX_SetTraceForTest(FxTraceFn trace) { s_trace = trace ? trace : DefaultTrace; }

void FX_SetSurfaceImpactTable(FxEffectDef* const* table) { s_surfaceImpactTable = table; }

void FX_RandomUnitVector(uint32_t seed, float* out) {
  // An even spread of z together with an even spread of the angle covers the sphere evenly,
  // without crowding at the poles. An entry of 0.75 gives z = 0.5 and a ring radius of about 0.87.
  // The fmax keeps rounding from passing a negative number to the square root.
  float z = 2.0f * FX_RandomEntry(seed, FX_RAND_SPAWN_OFFSET_HEIGHT) - 1.0f;
  float a = 2.0f * MATH_PI * FX_RandomEntry(seed, FX_RAND_SPAWN_OFFSET_ANGLE);
  float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  out[0] = r * std::cos(a);
  out[1] = r * std::sin(a);
  out[2] = z;
}

void FX_GetSpawnOrigin(const FxFrame* frame, const FxElemDef* def, uint32_t seed, float* out) {
  float p[3];
  for (int32_t i = 0; i < 3; ++i) p[i] = FX_RandomFloatRange(def->spawnOrigin[i], seed, FX_RAND_SPAWN_ORIGIN + i);
  // Without this flag the offset is applied along the world axes, whatever way the frame is
  // turned.
  if (def->flags & FX_ELEM_SPAWN_IN_LOCAL_AXES) {
    Axis3 axis;
    Math_QuatToAxis(frame->quat, axis);
    Math_AxisLocalToWorld(p, axis, p);
  }
  Math_Vec3Add(frame->origin, p, out);
}

void FX_AddSpawnOffset(const FxFrame* frame, const FxElemDef* def, uint32_t seed, float* point) {
  const uint32_t shape = def->flags & FX_ELEM_SPAWN_OFFSET_MASK;
  if (!shape) return;
  const float radius = FX_RandomFloatRange(def->spawnOffsetRadius, seed, FX_RAND_SPAWN_OFFSET_RADIUS);
  // The sphere ignores the frame's rotation. Any other non-zero shape is a cylinder around the
  // frame's first axis.
  if (shape == FX_ELEM_SPAWN_OFFSET_SPHERE) {
    float dir[3];
    FX_RandomUnitVector(seed, dir);
    Math_Vec3MA(point, radius, dir, point);
    return;
  }
  Axis3 axis;
  Math_QuatToAxis(frame->quat, axis);
  const float a = 2.0f * MATH_PI * FX_RandomEntry(seed, FX_RAND_SPAWN_OFFSET_ANGLE);
  // With a radius of 10 and a random entry of 0.25 the angle is a quarter turn, so the point moves
  // 10 units along the third row and none along the second. The height is then added along the
  // first row.
  Math_Vec3MA(point, radius * std::cos(a), axis[1], point);
  Math_Vec3MA(point, radius * std::sin(a), axis[2], point);
  Math_Vec3MA(point, FX_RandomFloatRange(def->spawnOffsetHeight, seed, FX_RAND_SPAWN_OFFSET_HEIGHT), axis[0], point);
}

void FX_GetElemOrientation(const FxElemDef* def, const FxEffect* effect, const FxFrame* frame, uint32_t seed,
                           FxOrientation* out, const FxCamera* camera) {
  switch (RunMode(def, effect)) {
    case FX_ELEM_RUN_WORLD:
      Math_Vec3Set(out->origin, 0.0f, 0.0f, 0.0f);
      Math_AxisIdentity(out->axis);
      return;
    case FX_ELEM_RUN_RELATIVE_TO_SPAWN:
      FrameToOrientation(&effect->spawnFrame, out);
      return;
    case FX_ELEM_RUN_RELATIVE_TO_EFFECT:
      FrameToOrientation(frame, out);
      return;
    case FX_ELEM_RUN_RELATIVE_TO_OFFSET: {
      // A bolted effect uses the frame passed in, so the offset follows the entity; otherwise the
      // offset stays where the effect was spawned.
      const FxFrame* base = (effect->effectFlags & FX_EFFECT_BOLTED_TO_ENTITY) ? frame : &effect->spawnFrame;
      float spawn[3];
      FX_GetSpawnOrigin(base, def, seed, spawn);
      Math_Vec3Copy(spawn, out->origin);
      FX_AddSpawnOffset(base, def, seed, out->origin);
      float forward[3];
      Math_Vec3Sub(out->origin, spawn, forward);
      // With no offset there is no direction to normalise, so x stands in. The cross products
      // below then give the identity axes.
      if (Math_Vec3Normalize(forward) == 0.0f) Math_Vec3Set(forward, 1.0f, 0.0f, 0.0f);
      Math_Vec3Copy(forward, out->axis[0]);
      if ((def->flags & FX_ELEM_SPAWN_OFFSET_MASK) == FX_ELEM_SPAWN_OFFSET_SPHERE) {
        Math_PerpendicularVector(forward, out->axis[1]);
        Math_Vec3Cross(forward, out->axis[1], out->axis[2]);
        return;
      }
      float r[3] = {0.0f, 0.0f, 1.0f};
      // When forward is almost vertical, its cross product with z would nearly vanish and leave no
      // usable second row, so y is the reference instead.
      if (std::fabs(forward[2]) >= 0.999f) Math_Vec3Set(r, 0.0f, 1.0f, 0.0f);
      Math_Vec3Cross(r, forward, out->axis[1]);
      Math_Vec3Normalize(out->axis[1]);
      Math_Vec3Cross(forward, out->axis[1], out->axis[2]);
      return;
    }
    case FX_ELEM_RUN_RELATIVE_TO_CAMERA:
      Math_Vec3Copy(camera->origin, out->origin);
      Math_AxisCopy(camera->axis, out->axis);
      return;
    default:  // the unused run-mode values behave as world space
      Math_Vec3Set(out->origin, 0.0f, 0.0f, 0.0f);
      Math_AxisIdentity(out->axis);
      return;
  }
}

void FX_GetElemSpawnOrigin(const FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed,
                           float* out) {
  const uint32_t mode = RunMode(def, effect);
  // In this mode the orientation's origin already includes the spawn point and the offset. Storing
  // them in the element as well would apply them twice.
  if (mode == FX_ELEM_RUN_RELATIVE_TO_OFFSET) {
    Math_Vec3Set(out, 0.0f, 0.0f, 0.0f);
    return;
  }
  const FxFrame* base = mode == FX_ELEM_RUN_RELATIVE_TO_SPAWN ? &effect->spawnFrame : frame;
  float point[3];
  FX_GetSpawnOrigin(base, def, seed, point);
  FX_AddSpawnOffset(base, def, seed, point);
  if (mode == FX_ELEM_RUN_RELATIVE_TO_SPAWN || mode == FX_ELEM_RUN_RELATIVE_TO_EFFECT ||
      mode == FX_ELEM_RUN_RELATIVE_TO_CAMERA) {
    FxOrientation orientation;
    // The point was built in world space. Storing it relative to the same spawn or effect frame
    // lets the element follow that frame when its orientation is applied again.
    FrameToOrientation(base, &orientation);
    FX_OrientationToLocal(&orientation, point, out);
    return;
  }
  Math_Vec3Copy(point, out);
}

void FX_GetTrailElemFrame(const FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed,
                          float* origin, float* left, float* up) {
  FX_GetElemSpawnOrigin(effect, def, frame, seed, origin);
  Axis3 axis;
  Math_QuatToAxis(frame->quat, axis);
  Math_Vec3Copy(axis[1], left);
  Math_Vec3Copy(axis[2], up);
}

void FX_GetElemWorldOrigin(FxSystem* system, const FxEffect* effect, const FxElem* elem, float* out) {
  const FxElemDef* def = &effect->def->elemDefs[elem->defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK];
  if (def->elemType == FX_ELEM_TYPE_MODEL && (def->flags & FX_ELEM_USE_MODEL_PHYSICS)) {
    // A physics element keeps its body pointer in the bytes of origin, so they can't be read as
    // coordinates while a body exists.
    if (const PhysBody* body = FX_GetElemPhysics(elem)) {
      Phys_GetObjectPosition(body, out);
      return;
    }
  }
  const uint32_t seed = FX_ElemSeed(elem->sequence, effect->randomSeed, def->randomSeedOffset, elem->msecBegin);
  FxOrientation orientation;
  FX_GetElemOrientation(def, effect, &effect->frame, seed, &orientation, &system->camera);
  OrientationToWorld(&orientation, elem->origin, out);
}

void FX_IntegrateVelocityGraph(const FxElemUpdate* update, float ageFrom, float ageTo, float* localOrigin,
                               float* worldPos) {
  const FxElemDef* def = update->def;
  const int32_t n = def->velIntervalCount;
  const bool local = (def->flags & FX_ELEM_HAS_VELOCITY_GRAPH_LOCAL) && n > 0 && def->velSamples;
  const bool world = (def->flags & FX_ELEM_HAS_VELOCITY_GRAPH_WORLD) && n > 0 && def->velSamples;
  float localMove[3] = {0.0f, 0.0f, 0.0f};
  float worldMove[3] = {0.0f, 0.0f, 0.0f};
  if (local || world) {
    const float L = update->lifespan;
    const float nf = static_cast<float>(n);
    // With four intervals, ages 0.3 to 0.6 start in interval 1 at fraction 0.2 and end in interval
    // 2 at fraction 0.4. Taking ceil minus 1 puts an end that lies exactly on a boundary at
    // fraction 1 of the earlier interval, so the sample after the last interval is the furthest
    // one read.
    int32_t k0 = static_cast<int32_t>(std::floor(nf * ageFrom));
    int32_t k1 = static_cast<int32_t>(std::ceil(nf * ageTo)) - 1;
    if (k0 > n - 1) k0 = n - 1;
    if (k0 < 0) k0 = 0;
    if (k1 > n - 1) k1 = n - 1;
    // When both ages lie on the same boundary, k1 comes out one below k0. Raising it gives two
    // equal fractions and no movement.
    if (k1 < k0) k1 = k0;
    if (n == 1 || k0 == k1) {
      const float f0 = nf * ageFrom - static_cast<float>(k0);
      const float f1 = nf * ageTo - static_cast<float>(k0);
      if (local) IntervalDisplacement(def, k0, kLocalVelocity, update->seed, f0, f1, L, localMove);
      if (world) IntervalDisplacement(def, k0, kWorldVelocity, update->seed, f0, f1, L, worldMove);
    } else {
      const float f0 = nf * ageFrom - static_cast<float>(k0);
      const float f1 = nf * ageTo - static_cast<float>(k1);
      float from[3], to[3];
      if (local) {
        // Across several intervals the stored cumulative positions replace a sum: the move is the
        // graph's position at the end minus its position at the start.
        PositionInGraph(def, k0, kLocalVelocity, kLocalPosition, update->seed, f0, L, from);
        PositionInGraph(def, k1, kLocalVelocity, kLocalPosition, update->seed, f1, L, to);
        Math_Vec3Sub(to, from, localMove);
      }
      if (world) {
        PositionInGraph(def, k0, kWorldVelocity, kWorldPosition, update->seed, f0, L, from);
        PositionInGraph(def, k1, kWorldVelocity, kWorldPosition, update->seed, f1, L, to);
        Math_Vec3Sub(to, from, worldMove);
      }
    }
  }
  Math_Vec3Add(localOrigin, localMove, localOrigin);
  OrientationToWorld(&update->orientation, localOrigin, worldPos);
  // The world part is added after the rotation and is not written to localOrigin. A caller that
  // uses a world graph has to convert worldPos back or lose that movement on the next update.
  Math_Vec3Add(worldPos, worldMove, worldPos);
}

void FX_GetElemVelocity(const FxElemDef* def, uint32_t seed, float lifespan, float age,
                        const FxOrientation* orientation, const float* baseVelocity, float* out) {
  float worldPart[3] = {0.0f, 0.0f, 0.0f};
  float localPart[3] = {0.0f, 0.0f, 0.0f};
  const int32_t n = def->velIntervalCount;
  if (n > 0 && def->velSamples && lifespan > 0.0f) {
    const float nf = static_cast<float>(n);
    const float s = age / lifespan * nf;
    int32_t k = static_cast<int32_t>(std::floor(s));
    if (k < 0) k = 0;
    if (k > n - 1) k = n - 1;
    // The fraction is scaled by the interval count so that the two weights add up to n, which
    // undoes the division held in the samples. With n = 4 and age 300 of 1000, k is 1, f is 0.8
    // and the weights are 3.2 and 0.8.
    const float f = (s - static_cast<float>(k)) * nf;
    float v0[3], v1[3];
    if (def->flags & FX_ELEM_HAS_VELOCITY_GRAPH_WORLD) {
      SampleVector(def, k, kWorldVelocity, seed, v0);
      SampleVector(def, k + 1, kWorldVelocity, seed, v1);
      for (int32_t i = 0; i < 3; ++i) worldPart[i] = v0[i] * (nf - f) + v1[i] * f;
    }
    if (def->flags & FX_ELEM_HAS_VELOCITY_GRAPH_LOCAL) {
      SampleVector(def, k, kLocalVelocity, seed, v0);
      SampleVector(def, k + 1, kLocalVelocity, seed, v1);
      float v[3];
      for (int32_t i = 0; i < 3; ++i) v[i] = v0[i] * (nf - f) + v1[i] * f;
      Math_AxisLocalToWorld(v, orientation->axis, localPart);
    }
  }
  // The graphs are in units per millisecond and the base velocity in units per second, hence the
  // 1000.
  for (int32_t i = 0; i < 3; ++i) out[i] = baseVelocity[i] + 1000.0f * (worldPart[i] + localPart[i]);
}

void FX_MoveWithGravity(FxElemUpdate* update, int32_t msecFrom, int32_t msecTo) {
  const FxElemDef* def = update->def;
  float local[3];
  // The graph works on a copy, so update->origin stays at the start of the step. Only worldPos and
  // velocityCarry change here, and the caller decides when to store the new origin.
  Math_Vec3Copy(update->origin, local);
  float p[3];
  FX_IntegrateVelocityGraph(update, NormalisedAge(update, msecFrom), NormalisedAge(update, msecTo), local, p);
  const float dt = static_cast<float>(msecTo - msecFrom) * 0.001f;
  // A gravity of 1 is 800 units per second squared. Over 50 ms that takes 40 off the vertical
  // speed.
  const float g = FX_RandomFloatRange(def->gravity, update->seed, FX_RAND_GRAVITY) * 800.0f * dt;
  const FxEffect* effect = update->effect;
  const bool fields = (def->flags & FX_ELEM_USE_VECTOR_FIELDS) && effect && effect->vectorFieldCount > 0;
  const int32_t fieldCount = fields ? static_cast<int32_t>(effect->vectorFieldCount > 8 ? 8 : effect->vectorFieldCount) : 0;
  float* carry = update->velocityCarry;
  if (fields) {
    float carried[3] = {0.0f, 0.0f, 0.0f};
    // When the velocity fields yield a result, it replaces the carried velocity and is not added
    // to it.
    if (FX_SumVectorFields(p, carried, fieldCount, effect->vectorFields, FX_VECTOR_FIELD_VELOCITY))
      Math_Vec3Copy(carried, carry);
  }
  // The carried velocity is applied before gravity lowers it, and half of the step's change is
  // then taken off the height. For constant gravity this is exact: 40 over 0.05 s drops the
  // element by 1 unit.
  Math_Vec3MA(p, dt, carry, p);
  carry[2] -= g;
  if (fields) FX_SumVectorFields(p, carry, fieldCount, effect->vectorFields, FX_VECTOR_FIELD_FORCE);
  p[2] -= g * dt * 0.5f;
  Math_Vec3Copy(p, update->worldPos);
}

bool FX_MoveElem(FxSystem* system, FxElemUpdate* update) {
  const FxElemDef* def = update->def;
  // The orientation is refreshed before any of the moves, since each of them converts between
  // origin and worldPos through it.
  FX_GetElemOrientation(def, update->effect, &update->effect->frame, update->seed, &update->orientation,
                        &system->camera);
  // The body moves on its own, and its pointer sits in the origin, so none of the code below may
  // treat that origin as a position.
  if (def->elemType == FX_ELEM_TYPE_MODEL && (def->flags & FX_ELEM_USE_MODEL_PHYSICS)) return true;
  if (def->flags & FX_ELEM_USE_COLLISION) return FX_MoveElemWithCollision(system, update);
  if (def->flags & (FX_ELEM_USE_VECTOR_FIELDS | FX_ELEM_HAS_VELOCITY_GRAPH_WORLD | FX_ELEM_HAS_GRAVITY)) {
    FX_MoveWithGravity(update, update->msecFrom, update->msecTo);
    // These moves leave update->origin at its old value, so the new world position is folded back
    // into it. A local graph alone doesn't need this, because the call below advances the origin
    // directly.
    FX_OrientationToLocal(&update->orientation, update->worldPos, update->origin);
    return true;
  }
  FX_IntegrateVelocityGraph(update, NormalisedAge(update, update->msecFrom), NormalisedAge(update, update->msecTo),
                            update->origin, update->worldPos);
  return true;
}

bool FX_MoveElemWithCollision(FxSystem* system, FxElemUpdate* update) {
  float p[3];
  OrientationToWorld(&update->orientation, update->origin, p);
  // A resting element keeps its stored origin, but its world position is still worked out from the
  // current orientation, so it moves along with a moving frame.
  if (update->restTime != kMoving) {
    Math_Vec3Copy(p, update->worldPos);
    return true;
  }
  int32_t start = update->msecFrom;
  // Long updates are split so that a curved path is traced as short straight pieces. The strict
  // comparison leaves the last piece, up to one full slice, to the call after the loop. False from
  // a step means the element died on impact.
  for (; start + FX_COLLISION_SLICE_MSEC < update->msecTo; start += FX_COLLISION_SLICE_MSEC) {
    if (!FX_TraceElemStep(system, update, start, start + FX_COLLISION_SLICE_MSEC, p)) return false;
    if (update->restTime != kMoving) {
      Math_Vec3Copy(p, update->worldPos);
      return true;
    }
  }
  if (start < update->msecTo && !FX_TraceElemStep(system, update, start, update->msecTo, p)) return false;
  Math_Vec3Copy(p, update->worldPos);
  return true;
}

bool FX_TraceElemStep(FxSystem* system, FxElemUpdate* update, int32_t msecFrom, int32_t msecTo, float* point) {
  const FxElemDef* def = update->def;
  const int32_t mask = def->traceSelect ? 0xC11 : 0x811;
  Bounds bounds;
  for (int32_t i = 0; i < 3; ++i) {
    // Turns minimum and maximum corners into a centre and half size: -2 and 6 give 2 and 4.
    bounds.midPoint[i] = (def->collisionBounds[i] + def->collisionBounds[3 + i]) * 0.5f;
    bounds.halfSize[i] = (def->collisionBounds[3 + i] - def->collisionBounds[i]) * 0.5f;
  }
  float q[3];
  int32_t a = msecFrom;
  while (a < msecTo) {
    update->onGround = 0;
    // Each pass aims for the end of the step from the current time a. After a bounce the rest of
    // the time is moved and traced again from the hit point.
    FX_MoveWithGravity(update, a, msecTo);
    Math_Vec3Copy(update->worldPos, q);
    TraceResult trace;
    CM_ResetTraceResult(&trace);
    FX_Trace(&trace, point, q, &bounds, mask);
    // A trace that starts inside solid ends the loop as a clear one does: the element takes the
    // full move and no impact is handled.
    if (trace.startSolid || trace.allSolid || trace.fraction >= 1.0f) break;
    if (trace.normal[2] > kOnGroundNormalZ) update->onGround = 1;
    // The handler pulls q back to the hit point and returns the time from which to go on. For a
    // bounce it also moves point and update->origin there.
    a = FX_HandleElemImpact(system, update, &trace, a, msecTo, point, q);
    if (def->flags & FX_ELEM_DIE_ON_IMPACT) return false;
  }
  FX_OrientationToLocal(&update->orientation, q, update->origin);
  Math_Vec3Copy(q, point);
  return true;
}

int32_t FX_HandleElemImpact(FxSystem* system, FxElemUpdate* update, const TraceResult* trace, int32_t msecFrom,
                            int32_t msecTo, float* start, float* point) {
  const FxElemDef* def = update->def;
  const float c = trace->fraction;
  for (int32_t i = 0; i < 3; ++i) point[i] = start[i] + (point[i] - start[i]) * c;
  Math_Vec3Copy(point, update->worldPos);
  // From 1000 to 1050 with a fraction of 0.37 the hit falls at 1018, rounded down.
  int32_t t = msecFrom + static_cast<int32_t>(std::floor(static_cast<float>(msecTo - msecFrom) * c));
  const FxEffectDef* impact = def->effectOnImpact;
  // An element that dies on impact, or hits exactly at its death time, skips the bounce and goes
  // straight to its impact effect.
  if (!(def->flags & FX_ELEM_DIE_ON_IMPACT) && t != update->deathTime) {
    float* carry = update->velocityCarry;
    // The move already took off gravity for the whole step, so the part after the hit is given
    // back here. With gravity 1 and a hit 40 ms into a 100 ms step, 80 was taken and 48 returns,
    // leaving 32 for the 40 ms that passed. The factor 0.8 is 800 per second expressed per
    // millisecond.
    carry[2] += FX_RandomFloatRange(def->gravity, update->seed, FX_RAND_GRAVITY) * 0.8f *
                static_cast<float>(msecTo - t);
    float v[3];
    FX_GetElemVelocity(def, update->seed, update->lifespan, static_cast<float>(t - update->msecBegin),
                       &update->orientation, carry, v);
    const float k = FX_RandomFloatRange(def->reflectionFactor, update->seed, FX_RAND_REFLECTION_FACTOR);
    float w[3];
    Math_Vec3Scale(v, k, w);
    // Contacts at a speed of 1 unit per second or less start no effect, which keeps an element
    // settling on the ground from starting one at each touch.
    if (impact && Math_Vec3LengthSq(v) > 1.0f) FX_SpawnImpactEffect(system, update, impact, t, trace->normal);
    // A hit within the same millisecond would leave the time unchanged, so it is moved on by one
    // to keep the caller's loop advancing. Only such an immediate hit, slow and on ground, brings
    // the element to rest.
    if (t == msecFrom) {
      ++t;
      if (Math_Vec3LengthSq(w) <= 1.0f && trace->normal[2] > kOnGroundNormalZ) {
        // Age 500 of 1000 gives 127.25 and is stored as 128, which FX_GetModelElemPoseAge turns
        // back into about 502.
        float rest = std::ceil(static_cast<float>(t - update->msecBegin) * 255.0f / update->lifespan - 0.25f);
        // 255 means moving: a rest age at the very end of life still counts as resting.
        update->restTime = static_cast<uint8_t>(rest < 0.0f ? 0.0f : (rest > 254.0f ? 254.0f : rest));
        Math_Vec3Set(carry, 0.0f, 0.0f, 0.0f);
        // Returning the end time stops the caller's loop, which then stores the hit point as the
        // resting origin.
        return msecTo;
      }
    }
    const float d = 2.0f * Math_Vec3Dot(trace->normal, w);
    // The graphs keep supplying their share of the speed, so only the difference between the
    // reflected and the old velocity goes into the carry. Falling at 100 with a reflection factor
    // of 0.5 onto flat ground adds 150 upward, for a total of 50 up.
    for (int32_t i = 0; i < 3; ++i) carry[i] += (w[i] - d * trace->normal[i]) - v[i];
    FX_OrientationToLocal(&update->orientation, point, update->origin);
    Math_Vec3Copy(point, start);
    return t;
  }
  if (impact) {
    if (def->flags & FX_ELEM_IMPACT_BY_SURFACE) {
      FX_SpawnSurfaceImpactEffect(system, update, trace, t);
      return t;
    }
    FX_SpawnImpactEffect(system, update, impact, t, trace->normal);
  }
  return t;
}

// The effect is placed at update->worldPos, so the caller has to have put the hit point there
// first.
void FX_SpawnImpactEffect(FxSystem* system, const FxElemUpdate* update, const FxEffectDef* impact, int32_t msec,
                          const float* normal) {
  // Faces along the normal; the other two rows are the core's perpendicular pair, in its order.
  Axis3 axis;
  Math_Vec3Copy(normal, axis[0]);
  Math_PerpendicularPair(axis[0], axis[1], axis[2]);
  FX_QueueOneShotEffect(system, static_cast<int32_t>(update->effect->parent), impact, msec, update->worldPos, axis);
}

int32_t FX_FindImpactTableRow(const char* effectName) {
  if (!effectName) return -1;
  // Names match with or without the prefix and in any letter case: fx/shellejects/pistol_resting
  // gives row 2. A null name or one not in the list gives -1.
  if (strncasecmp(effectName, "fx/", 3) == 0) effectName += 3;
  if (strncasecmp(effectName, "vfx/", 4) == 0) effectName += 4;
  for (int32_t row = 0; row < FX_IMPACT_TABLE_ROWS; ++row)
    if (strcasecmp(effectName, kImpactRows[row]) == 0) return row;
  return -1;
}

void FX_SpawnSurfaceImpactEffect(FxSystem* system, const FxElemUpdate* update, const TraceResult* trace,
                                 int32_t msec) {
  const FxEffectDef* impact = update->def->effectOnImpact;
  // The surface type is bits 20 to 24 of the flags: 0x00700000 gives 7.
  const int32_t surface = (trace->surfaceFlags >> 20) & 0x1f;
  // The element's own impact effect serves only to choose the row here; the effect that plays
  // comes from the table.
  const int32_t row = FX_FindImpactTableRow(impact->name);
  if (row < 0) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "Surface effect type not found for impact effect %s with surface type %s\n",
                   impact->name ? impact->name : "", Com_SurfaceTypeName(surface));
    return;
  }
  FxEffectDef* const* table = SurfaceImpactTable();
  // A surface number past the end of a row would index into the next row, so it is turned away. No
  // table, or a null entry in it, means no effect.
  if (!table || surface >= FX_SURFACE_TYPES_PER_ROW) return;
  // A zone's table is placed at 4-byte alignment: its pointers are read bytewise.
  const FxEffectDef* chosen;
  std::memcpy(&chosen, reinterpret_cast<const uint8_t*>(table) + sizeof(chosen) * (row * FX_SURFACE_TYPES_PER_ROW + surface),
              sizeof(chosen));
  if (chosen) FX_SpawnImpactEffect(system, update, chosen, msec, trace->normal);
}

void FX_SpawnDeathEffect(FxSystem* system, const FxElemUpdate* update) {
  const FxEffectDef* death = update->def->effectOnDeath;
  if (!death) return;
  FxOrientation orientation;
  // Uses the previous frame and msecFrom, so the effect is placed and timed at the start of the
  // update, not at its end.
  FX_GetElemOrientation(update->def, update->effect, &update->effect->framePrev, update->seed, &orientation,
                        &system->camera);
  float position[3];
  OrientationToWorld(&orientation, update->origin, position);
  FX_QueueOneShotEffect(system, static_cast<int32_t>(update->effect->parent), death, update->msecFrom, position,
                        orientation.axis);
}

uint8_t FX_EmitEffectsAlongPath(FxSystem* system, const FxElemUpdate* update, uint8_t carry, const FxFrame* from,
                                const FxFrame* to) {
  const FxElemDef* def = update->def;
  float dir[3];
  Math_Vec3Sub(to->origin, from->origin, dir);
  const float len = Math_Vec3Length(dir);
  // No distance was covered, so the share of the spacing already built up is handed back
  // unchanged.
  if (len == 0.0f) return carry;
  const bool keepOrientation = def->flags & FX_ELEM_EMIT_ORIENT_BY_ELEM;
  Axis3 axis;
  if (!keepOrientation) {
    float forward[3];
    Math_Vec3Scale(dir, 1.0f / len, forward);
    AxisFromDirection(forward, axis);
  }
  const float d = FX_RandomFloatRange(def->emitDist, update->seed, FX_RAND_EMIT_DIST) + def->emitDistExtra;
  const float e = d + def->emitDistVariance;
  // Without a positive spacing the walk along the path would never end.
  if (!(e > 0.0f)) return carry;
  // The carry byte is the part of the largest spacing already travelled, in 256ths, so the walk
  // starts that far before the path. With a spacing of 10, no variance, carry 128 and a path of
  // 27, effects land at 5, 15 and 25. The remaining 2 is returned as 51.
  float x = -(static_cast<float>(carry) / 256.0f) * e;
  for (bool first = true;; first = false) {
    const float m = static_cast<float>(Com_Rand()) / 32768.0f;
    float l = x + m * def->emitDistVariance + d;
    if (l > len) break;
    // The first spacing may end before the path begins; it is then emitted at the start.
    if (l < 0.0f) l = 0.0f;
    // After the first effect each one has to lie further along than the last, or a zero or
    // negative spacing would repeat the same spot without end.
    if (!first && !(l > x)) break;
    const float v = l / len;
    FxFrame frame;
    LerpFrame(from, to, v, &frame);
    if (keepOrientation) Math_QuatToAxis(frame.quat, axis);
    // Each effect is timed by its place on the path: halfway through an update from 1000 to 1050
    // it starts at 1025.
    const int32_t msec =
        update->msecFrom + static_cast<int32_t>(std::floor(static_cast<float>(update->msecTo - update->msecFrom) * v));
    FX_QueueOneShotEffect(system, static_cast<int32_t>(update->effect->parent), def->effectEmitted, msec,
                          frame.origin, axis);
    x = l;
  }
  return static_cast<uint8_t>(static_cast<int32_t>(std::floor((len - x) * 256.0f / e + 0.5f)) & 0xff);
}

void FX_GetRunOrientationQuat(const FxEffect* effect, const FxElemDef* def, const FxFrame* frame,
                              const FxOrientation* orientation, float* quat, const FxCamera* camera) {
  // Bolted without a bone, every run mode, the offset frame too, turns with the given frame.
  if (effect->effectFlags & FX_EFFECT_BOLTED_TO_ENTITY) {
    std::memcpy(quat, frame->quat, sizeof(float) * 4);
    return;
  }
  switch (RunMode(def, effect)) {
    case FX_ELEM_RUN_RELATIVE_TO_CAMERA:
      Math_AxisToQuat(camera->axis, quat);
      return;
    case FX_ELEM_RUN_RELATIVE_TO_SPAWN:
      std::memcpy(quat, effect->spawnFrame.quat, sizeof(float) * 4);
      return;
    case FX_ELEM_RUN_RELATIVE_TO_EFFECT:
      std::memcpy(quat, frame->quat, sizeof(float) * 4);
      return;
    case FX_ELEM_RUN_RELATIVE_TO_OFFSET:
      Math_AxisToQuat(orientation->axis, quat);
      return;
    // World space has no rotation of its own.
    default:
      IdentityQuat(quat);
      return;
  }
}

void FX_UpdateElemEmission(FxSystem* system, FxElem* elem, uint32_t elemHandle, FxElemUpdate* update,
                           const float* previousOrigin, bool* alive) {
  const FxElemDef* def = update->def;
  if (!def->effectEmitted) return;
  FxEffect* effect = update->effect;
  FxOrientation before;
  // The old position is rebuilt from the previous frame and the previous origin, so movement of
  // the effect itself counts as path too. The new position is update->worldPos, which means the
  // element has to be moved before this call.
  FX_GetElemOrientation(def, effect, &effect->framePrev, update->seed, &before, &system->camera);
  float pBefore[3];
  OrientationToWorld(&before, previousOrigin, pBefore);
  const float* pNow = update->worldPos;
  if (def->flags & FX_ELEM_EMIT_AS_CHILD) {
    // The child's handle is looked up by the element's own handle, so a handle outside the element
    // pool counts as having no child.
    const uint16_t child = elemHandle < static_cast<uint32_t>(FX_ELEM_LIMIT) ? system->extra[elemHandle] : FX_HANDLE16_NONE;
    if (child == FX_HANDLE16_NONE) return;
    FxEffect* childEffect = FX_EffectFromHandle(system, child);
    if (!childEffect) return;
    float quat[4];
    if (def->flags & FX_ELEM_EMIT_ORIENT_BY_ELEM) {
      FX_GetRunOrientationQuat(effect, def, &effect->frame, &update->orientation, quat, &system->camera);
    } else {
      float dir[3];
      Math_Vec3Sub(pNow, pBefore, dir);
      // Tiny components are dropped so that rounding noise does not turn the child. If nothing is
      // left, the child faces straight up.
      for (float& c : dir)
        if (std::fabs(c) < 0.001f) c = 0.0f;
      if (Math_Vec3Normalize(dir) < 0.001f) Math_Vec3Set(dir, 0.0f, 0.0f, 1.0f);
      Axis3 axis;
      AxisFromDirection(dir, axis);
      Math_AxisToQuat(axis, quat);
    }
    childEffect->effectFlags |= FX_EFFECT_FRAME_SET_BY_PARENT;
    // The current frame is saved as the previous one before it is overwritten, so the child sees
    // its parent's movement as its own.
    childEffect->framePrev = childEffect->frame;
    std::memcpy(childEffect->frame.quat, quat, sizeof(quat));
    Math_Vec3Copy(pNow, childEffect->frame.origin);
    return;
  }
  // An element that stayed in place returns here, so its stored carry is kept and it emits
  // nothing.
  if (Math_Vec3DistanceSq(pBefore, pNow) == 0.0f) return;
  FxFrame from, to;
  FX_GetRunOrientationQuat(effect, def, &effect->framePrev, &before, from.quat, &system->camera);
  Math_Vec3Copy(pBefore, from.origin);
  FX_GetRunOrientationQuat(effect, def, &effect->frame, &update->orientation, to.quat, &system->camera);
  Math_Vec3Copy(pNow, to.origin);
  // The returned carry is kept on the element, so the spacing continues evenly across updates
  // instead of starting again with each one.
  elem->emitCarry = FX_EmitEffectsAlongPath(system, update, elem->emitCarry, &from, &to);
  if (update->msecTo == update->deathTime) *alive = false;
}

void FX_GetModelElemAngles(const FxElemDef* def, uint32_t seed, const FxOrientation* orientation, float age,
                           Axis3 out) {
  float angles[3];
  // The age is in milliseconds, so the angular velocity is per millisecond. The same seed gives
  // the same start angles and spin on each call, so the pose depends only on age and orientation.
  for (int32_t i = 0; i < 3; ++i)
    angles[i] = FX_RandomFloatRange(def->spawnAngles[i], seed, FX_RAND_SPAWN_ANGLES + i) +
                FX_RandomFloatRange(def->angularVelocity[i], seed, FX_RAND_ANGULAR_VELOCITY + i) * age;
  Axis3 axis;
  Math_AnglesToAxis(angles, axis);
  Math_AxisMultiply(axis, orientation->axis, out);
}

// After coming to rest, a model's tumble slows to a stop over 300 ms instead of freezing at once.
// At rest age 1000 and age 1100 the pose age is about 1083; from 1300 on it stays at 1150, which
// is where the curve arrives, so there is no jump.
float FX_GetModelElemPoseAge(const FxElem* elem, float lifespan, float age) {
  if (elem->restTime == kMoving) return age;
  const float rest = static_cast<float>(elem->restTime) * lifespan / 255.0f;
  if (age <= rest) return age;
  if (age - rest >= 300.0f) return rest + 150.0f;
  return age - (age - rest) * (age - rest) / 600.0f;
}

PhysBody* FX_GetElemPhysics(const FxElem* elem) {
  PhysBody* body;
  // The pointer is stored across the float coordinates, so it is copied bytewise. The result has
  // meaning only for elements whose model is driven by physics.
  std::memcpy(&body, elem->origin, sizeof(body));
  return body;
}

bool FX_CreateElemPhysics(FxSystem* system, FxEffect* effect, const FxElemDef* def, uint32_t elemHandle) {
  if (elemHandle >= static_cast<uint32_t>(FX_ELEM_LIMIT)) return false;
  FxElem* elem = &system->elems[elemHandle];
  // Elements that began before the time threshold get no body.
  if (elem->msecBegin < CG_GetPhysicsElemTimeThreshold()) return false;
  const uint32_t seed = FX_ElemSeed(elem->sequence, effect->randomSeed, def->randomSeedOffset, elem->msecBegin);
  FxOrientation orientation;
  FX_GetElemOrientation(def, effect, &effect->frame, seed, &orientation, &system->camera);
  float position[3];
  // The origin still holds coordinates here. They have to be read before the body's pointer takes
  // their place at the end.
  OrientationToWorld(&orientation, elem->origin, position);
  Axis3 axis;
  FX_GetModelElemAngles(def, seed, &orientation, 0.0f, axis);
  float quat[4];
  Math_AxisToQuat(axis, quat);
  float velocity[3];
  const float lifespan = static_cast<float>(FX_RandomIntRange(def->lifeSpanMsec, seed, FX_RAND_LIFE_SPAN));
  FX_GetElemVelocity(def, seed, lifespan, 0.0f, &orientation, elem->velocityCarry, velocity);
  float spin[3];
  for (int32_t i = 0; i < 3; ++i)
    spin[i] = 1000.0f * FX_RandomFloatRange(def->angularVelocity[i], seed, FX_RAND_ANGULAR_VELOCITY + i);
  if (def->visualCount == 0) return false;
  // With a single visual the field is the model itself; with more it points to an array of models,
  // picked by scaling a 16-bit random number to the count.
  const XModel* model =
      def->visualCount == 1
          ? reinterpret_cast<const XModel*>(def->visuals)
          : reinterpret_cast<const XModel* const*>(def->visuals)[(def->visualCount * FX_Random16(seed, FX_RAND_VISUAL)) >> 16];
  if (!model || !model->physPreset) return false;
  PhysPresetValues values;
  Phys_GetPresetValues(model->physPreset, &values);
  const PhysObjectParams params = {model->physPreset->name, 0, values.mass, values.bounce, values.friction};
  PhysBody* body = Phys_CreateObject(PHYSICS_WORLD_EFFECTS, position, quat, velocity, &params);
  // The refusals up to here all leave elem->origin untouched, so it still holds a position when
  // false is returned.
  if (!body) return false;
  // The model's collision map, else its bounds, else (no usable bounds) a 100-unit box.
  Phys_SetXModelGeom(PHYSICS_WORLD_EFFECTS, body, model, false);
  Phys_SetObjectAngularVelocityFromAngles(body, spin);
  // The body stands in for the stored origin from now on.
  std::memset(elem->origin, 0, sizeof(elem->origin));
  std::memcpy(elem->origin, &body, sizeof(body));
  return true;
}

void FX_DestroyElemPhysics(FxElem* elem) {
  if (PhysBody* body = FX_GetElemPhysics(elem)) Phys_DestroyObject(PHYSICS_WORLD_EFFECTS, body);
  // Clearing the pointer makes a second call do nothing and keeps FX_GetElemWorldOrigin from
  // asking a destroyed body for its position.
  std::memset(elem->origin, 0, sizeof(elem->origin));
}
