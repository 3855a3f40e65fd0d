// The five physics worlds, their pools and physics objects: creation, geometry and destruction.
#include "physics/phys_object.h"

#include <atomic>
#include <cstring>

#include "collision/cm_trace.h"
#include "core/math.h"
#include "core/cmd.h"
#include "core/freelist_pool.h"
#include "core/threads.h"
#include "core/worker.h"
#include "game/world/g_phys_hooks.h"
#include "physics/collide/phys_space.h"
#include "physics/phys_settings.h"
#include "physics/phys_services.h"
#include "physics/phys_worker_wait.h"

namespace {

// Owns the storage behind the physics worlds: shared pools of bodies, geoms and object infos, and
// a second set for the vehicle world. Phys_ResetStorage must run first; Phys_InitServerWorlds and
// Phys_ShutdownServerWorlds then set up and tear down the server worlds. An object is made as a
// body with a provisional sphere mass, and a geometry call later attaches a shape and replaces the
// inertia. The shared pools are guarded by CRITSECT_PHYSICS, while a freed slot finds its pool by
// address. Step lengths and clock values are exchanged between threads through atomics.
struct alignas(16) BodySlot {
  uint8_t bytes[PHYS_BODY_SLOT_SIZE];
};
// The compiler rounds the struct up to a multiple of 16, while the pool is given the bare constant
// as its slot size, so the two only line up if the constant is such a multiple.
struct alignas(16) GeomSlot {
  uint8_t bytes[PHYS_GEOM_SLOT_SIZE];
};
struct alignas(16) InfoSlot {
  uint8_t bytes[PHYS_INFO_SLOT_SIZE];
};

PhysWorldState s_states[PHYS_WORLD_COUNT];
int32_t s_stepMs[PHYS_WORLD_COUNT];
// The first three worlds step every 17 ms, the last two every 50 ms.
constexpr int32_t kInitialStepMs[PHYS_WORLD_COUNT] = {17, 17, 17, 50, 50};

BodySlot s_bodies[PHYS_SHARED_BODIES];
int16_t s_bodyLinks[PHYS_SHARED_BODIES];
GeomSlot s_geoms[PHYS_SHARED_GEOMS];
int16_t s_geomLinks[PHYS_SHARED_GEOMS];
// One info slot for each body slot, as every body made here carries an info.
InfoSlot s_infos[PHYS_SHARED_BODIES];
int16_t s_infoLinks[PHYS_SHARED_BODIES];
FreeListPool s_bodyPool;
FreeListPool s_geomPool;
FreeListPool s_infoPool;

BodySlot s_vehBodies[PHYS_VEHICLE_BODIES];
int16_t s_vehBodyLinks[PHYS_VEHICLE_BODIES];
GeomSlot s_vehGeoms[PHYS_VEHICLE_GEOMS];
int16_t s_vehGeomLinks[PHYS_VEHICLE_GEOMS];
InfoSlot s_vehInfos[PHYS_VEHICLE_BODIES];
int16_t s_vehInfoLinks[PHYS_VEHICLE_BODIES];
FreeListPool s_vehBodyPool;
FreeListPool s_vehGeomPool;
FreeListPool s_vehInfoPool;

// True from Phys_InitServerWorlds until shutdown or a storage reset; the teardown of world
// contents depends on it.
bool s_serverWorldsReady;

// World 4 reports impacts to no one.
void NoImpact(PhysBody*, const float*, const float*, float, int32_t, uint32_t) {}

// Hands a slot back to whichever pool holds its address: a slot can never reach a pool it
// did not come from, whatever world a caller names.
void FreeToOwner(void* slot, FreeListPool* shared, FreeListPool* vehicle) {
  auto* p = static_cast<uint8_t*>(slot);
  // Vehicle slots go back without the lock, shared ones under it. Phys_DestroyObject already holds
  // the section when it gets here, so the section must allow the same thread to enter twice.
  if (p >= vehicle->base && p < vehicle->base + vehicle->totalBytes) {
    Pool_Free(slot, vehicle);
    return;
  }
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  Pool_Free(slot, shared);
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
}

void InitVehiclePools() {
  Pool_Init(&s_vehBodyPool, s_vehBodyLinks, s_vehBodies, PHYS_BODY_SLOT_SIZE, PHYS_VEHICLE_BODIES);
  Pool_Init(&s_vehGeomPool, s_vehGeomLinks, s_vehGeoms, PHYS_GEOM_SLOT_SIZE, PHYS_VEHICLE_GEOMS);
  Pool_Init(&s_vehInfoPool, s_vehInfoLinks, s_vehInfos, PHYS_INFO_SLOT_SIZE, PHYS_VEHICLE_BODIES);
}

// Physics quaternions store w first and the math library wants it last: the identity (1, 0, 0, 0)
// becomes (0, 0, 0, 1).
void QuatToAxis(const float* qWxyz, float (*axis)[3]) {
  const float q[4] = {qWxyz[1], qWxyz[2], qWxyz[3], qWxyz[0]};
  Math_QuatToAxis(q, axis);
}

void DestroyBodyStorage(PhysBody* body) {
  // The info pointer is stored in the body, so it is fetched before the body is destroyed; the
  // body's own slot goes last.
  PhysObjectInfo* info = Phys_GetObjectInfo(body);
  Phys_BodyDestroy(body);
  if (info) FreeToOwner(info, &s_infoPool, &s_vehInfoPool);
  Phys_FreeBodyStorage(body);
}

}  // namespace

PhysWorldState* Phys_GetWorldState(int32_t world) { return &s_states[world]; }
PhysWorld* Phys_GetWorld(int32_t world) { return &g_physWorlds[world]; }
int32_t Phys_GetWorldStepMs(int32_t world) {
  // Acquire pairs with the release in Phys_SetWorldStepMs: a thread that sees the new step also
  // sees what was written before it.
  return std::atomic_ref<int32_t>(s_stepMs[world]).load(std::memory_order_acquire);
}
void Phys_SetWorldStepMs(int32_t world, int32_t ms) {
  std::atomic_ref<int32_t>(s_stepMs[world]).store(ms, std::memory_order_release);
}

int32_t Phys_LoadTimeBase(const PhysWorldState* state) {
  // std::atomic_ref needs a non-const object, hence the cast; the value is only loaded.
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(state->timeBase)).load(std::memory_order_acquire);
}
int32_t Phys_LoadSimTime(const PhysWorldState* state) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(state->simTime)).load(std::memory_order_acquire);
}
float Phys_LoadLerpFrac(const PhysWorldState* state) {
  return std::atomic_ref<float>(const_cast<float&>(state->lerpFrac)).load(std::memory_order_acquire);
}
// Time base, simulation time and lerp fraction are each atomic on their own. A reader that loads
// several of them can get values from two different updates.
void Phys_StoreTimeBase(PhysWorldState* state, int32_t value) {
  std::atomic_ref<int32_t>(state->timeBase).store(value, std::memory_order_release);
}
void Phys_StoreSimTime(PhysWorldState* state, int32_t value) {
  std::atomic_ref<int32_t>(state->simTime).store(value, std::memory_order_release);
}
void Phys_StoreLerpFrac(PhysWorldState* state, float value) {
  std::atomic_ref<float>(state->lerpFrac).store(value, std::memory_order_release);
}

// Valid for a non-null body. Callers test the result, since a body without an info has a null
// owner.
PhysObjectInfo* Phys_GetObjectInfo(const PhysBody* body) { return static_cast<PhysObjectInfo*>(body->owner); }

// Wipes worlds, states and pools together, so pointers to bodies, geoms or infos from before the
// call are no longer valid.
void Phys_ResetStorage() {
  std::memset(g_physWorlds, 0, sizeof(g_physWorlds));
  std::memset(s_states, 0, sizeof(s_states));
  for (int32_t w = 0; w < PHYS_WORLD_COUNT; ++w) {
    // Every world is usable from start-up; game start sets the server worlds up again.
    Phys_WorldInit(&g_physWorlds[w]);
    g_physWorlds[w].worldIndex = w;
    // The step takes a spin limit of zero as one radian per second and stops anything faster.
    Phys_WorldSetMaxAngularSpeed(&g_physWorlds[w], 15.0f);
    s_states[w].gravityDir[2] = -1.0f;
    s_stepMs[w] = kInitialStepMs[w];
    g_physContactGroups[w].count = 0;
    Phys_SpaceInit(Phys_GetSpace(w));
  }
  // The slots are cleared before the pools are built, so the wipe cannot erase anything Pool_Init
  // stores in them.
  std::memset(s_bodies, 0, sizeof(s_bodies));
  std::memset(s_geoms, 0, sizeof(s_geoms));
  std::memset(s_infos, 0, sizeof(s_infos));
  std::memset(s_vehBodies, 0, sizeof(s_vehBodies));
  std::memset(s_vehGeoms, 0, sizeof(s_vehGeoms));
  std::memset(s_vehInfos, 0, sizeof(s_vehInfos));
  Pool_Init(&s_bodyPool, s_bodyLinks, s_bodies, PHYS_BODY_SLOT_SIZE, PHYS_SHARED_BODIES);
  Pool_Init(&s_geomPool, s_geomLinks, s_geoms, PHYS_GEOM_SLOT_SIZE, PHYS_SHARED_GEOMS);
  Pool_Init(&s_infoPool, s_infoLinks, s_infos, PHYS_INFO_SLOT_SIZE, PHYS_SHARED_BODIES);
  InitVehiclePools();
  s_serverWorldsReady = false;
}

// Takes no lock itself: the caller must hold CRITSECT_PHYSICS, as Phys_CreateObject does. Returns
// null when a pool is empty, with nothing left allocated.
PhysBody* Phys_CreateBodyFromRecord(int32_t world, const PhysBodyRecord* record) {
  PhysWorld* w = &g_physWorlds[world];
  // The thresholds are set on the world before Phys_BodyInit receives it, and are read from the
  // settings again for each new body.
  Phys_WorldSetAutoDisableLinearThreshold(w, phys_autoDisableLinear->current.value);
  // The setting is in degrees per second: 10 becomes about 0.1745 radians per second.
  Phys_WorldSetAutoDisableAngularThreshold(w, phys_autoDisableAngular->current.value * 0.017453292f);
  Phys_WorldSetAutoDisableTime(w, phys_autoDisableTime->current.value);

  const bool vehicles = world == PHYSICS_WORLD_VEHICLES;
  void* slot = Pool_Alloc(vehicles ? &s_vehBodyPool : &s_bodyPool);
  if (!slot) return nullptr;
  void* infoSlot = Pool_Alloc(vehicles ? &s_vehInfoPool : &s_infoPool);
  if (!infoSlot) {
    // The info pools are as large as the body pools; this only guards a mismatch.
    FreeToOwner(slot, &s_bodyPool, &s_vehBodyPool);
    return nullptr;
  }
  auto* body = static_cast<PhysBody*>(slot);
  Phys_BodyInit(body, w);
  if (world == PHYSICS_WORLD_RAGDOLLS) Phys_BodySetFiniteRotationMode(body, 1);

  auto* info = static_cast<PhysObjectInfo*>(infoSlot);
  std::memset(info, 0, sizeof(*info));
  body->owner = info;

  const float* p = record->position;
  Phys_BodySetPosition(body, p[0], p[1], p[2]);
  Phys_BodySetLinearVelocity(body, record->linearVelocity[0], record->linearVelocity[1], record->linearVelocity[2]);
  Phys_BodySetAngularVelocity(body, record->angularVelocity[0], record->angularVelocity[1],
                              record->angularVelocity[2]);
  Phys_BodySetQuaternion(body, record->quaternion);
  for (int32_t i = 0; i < 3; ++i) info->originOffset[i] = record->originOffset[i];
  PhysMass mass;
  // A provisional unit sphere that carries the total mass. The geometry helpers read that mass
  // back through BodyMass and replace only how it is distributed.
  Phys_MassSetSphereTotal(&mass, record->mass, 1.0f);
  Phys_BodySetMass(body, &mass);

  info->body = body;
  for (int32_t i = 0; i < 3; ++i) {
    info->prevPosition[i] = p[i];
    info->sweepPoint[i] = record->sweepPoint[i];
  }
  QuatToAxis(record->quaternion, info->prevAxis);
  info->blockedSweeps = record->blockedSweeps;
  info->friction = record->friction;
  info->bounce = record->bounce;
  info->solidState = record->solidState;
  info->presetType = record->presetType;

  if (!record->enabled) Phys_BodyDisable(body);
  // Saved sleep values are written last, so none of the setup calls above can overwrite them.
  if (record->hasSleepState) {
    body->idleTimeLeft = record->sleepCountdown;
    body->idleStepsLeft = record->sleepSteps;
    body->autoDisable.linearThreshold = record->sleepLinear;
    body->autoDisable.angularThreshold = record->sleepAngular;
    body->autoDisable.idleTime = record->sleepTime;
  }
  return body;
}

// Takes the quaternion with w last and stores it with w first. What the record is not given stays
// zero, so the object starts without spin, origin offset or saved sleep state. The result is null
// when the pools are full.
PhysBody* Phys_CreateObject(int32_t world, const float* origin, const float* quatXyzw, const float* velocity,
                            const PhysObjectParams* params) {
  PhysBodyRecord record = {};
  for (int32_t i = 0; i < 3; ++i) {
    record.position[i] = origin[i];
    record.sweepPoint[i] = origin[i];
    record.linearVelocity[i] = velocity[i];
  }
  record.quaternion[0] = quatXyzw[3];
  record.quaternion[1] = quatXyzw[0];
  record.quaternion[2] = quatXyzw[1];
  record.quaternion[3] = quatXyzw[2];
  record.mass = params->mass;
  record.friction = params->friction;
  record.bounce = params->bounce;
  record.presetType = params->presetType;
  record.enabled = 1;
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  PhysBody* body = Phys_CreateBodyFromRecord(world, &record);
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
  return body;
}

PhysBody* Phys_CreateObjectWithAxis(int32_t world, const float* origin, const float (*axis)[3], const float* velocity,
                                    const PhysObjectParams* params) {
  float quat[4];
  Math_AxisToQuat(axis, quat);
  return Phys_CreateObject(world, origin, quat, velocity, params);
}

void Phys_DestroyObject(int32_t world, PhysBody* body) {
  (void)world;  // the pools are those of the body's own world
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  DestroyBodyStorage(body);
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
}

// Vehicle geoms are taken without the lock, so calls for that world must not run at the same time.
// Returns null when the pool is empty.
void* Phys_AllocGeom(int32_t world) {
  if (world == PHYSICS_WORLD_VEHICLES) return Pool_Alloc(&s_vehGeomPool);
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  void* slot = Pool_Alloc(&s_geomPool);
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
  return slot;
}

void Phys_FreeGeom(void* geom) { FreeToOwner(geom, &s_geomPool, &s_vehGeomPool); }

void* Phys_AllocGeomSlot(int32_t worldIndex) { return Phys_AllocGeom(worldIndex); }
// The world is ignored because the slot's address already decides which pool it returns to.
void Phys_FreeGeomSlot(void* slot, PhysWorld* world) {
  (void)world;
  Phys_FreeGeom(slot);
}

void Phys_FreeBodyStorage(PhysBody* body) { FreeToOwner(body, &s_bodyPool, &s_vehBodyPool); }

// The count is read without the lock, so it may be out of date if another thread allocates.
int32_t Phys_FreeBodySlots(int32_t world) {
  return world == PHYSICS_WORLD_VEHICLES ? PHYS_VEHICLE_BODIES - s_vehBodyPool.used : PHYS_SHARED_BODIES - s_bodyPool.used;
}
int32_t Phys_FreeGeomSlots(int32_t world) {
  return world == PHYSICS_WORLD_VEHICLES ? PHYS_VEHICLE_GEOMS - s_vehGeomPool.used : PHYS_SHARED_GEOMS - s_geomPool.used;
}

// ---------------------------------------------------------------- geometry

void Phys_AddObjectGeom(int32_t world, PhysBody* body, float mass, const PhysGeomParams* params,
                        const float* centreOfMass, bool keepPosition) {
  // The centre of mass is settled before the shape is created. After that each case fills m, and
  // the mass is applied at the end even when no geom could be made, so a full pool leaves a body
  // with the right mass but no shape.
  Phys_SetObjectCenterOfMass(body, centreOfMass, keepPosition);
  PhysSpace* space = Phys_GetSpace(world);
  PhysMass m;
  PhysGeom* geom = nullptr;
  switch (params->kind) {
    case GEOM_KIND_BOX: {
      const float* s = params->boxSize;
      Phys_MassSetBoxTotal(&m, mass, s[0], s[1], s[2]);
      if (void* slot = Phys_AllocGeom(world)) {
        Sys_EnterCritSect(CRITSECT_PHYSICS);
        geom = Phys_CreateBoxGeom(slot, space, body, s[0], s[1], s[2]);
        Sys_LeaveCritSect(CRITSECT_PHYSICS);
      }
      break;
    }
    case GEOM_KIND_INLINE_MODEL: {
      const auto& im = params->inlineModel;
      Phys_MassSetPresetInertia(&m, mass, im.inertiaDiag, im.inertiaProducts);
      geom = Phys_CreateBrushModelGeom(space, body, im.index, centreOfMass);
      break;
    }
    case GEOM_KIND_COLLMAP: {
      const auto& cm = params->collmap;
      Phys_MassSetPresetInertia(&m, mass, cm.inertiaDiag, cm.inertiaProducts);
      geom = Phys_CreateCollmapGeom(space, body, cm.collmap, centreOfMass);
      break;
    }
    case GEOM_KIND_CYLINDER:
    case GEOM_KIND_CAPSULE: {
      // Filled by position: halfHeight of the parameters lands in halfLength.
      const PhysShapeGeomData shape = {params->shape.axis, params->shape.radius, params->shape.halfHeight};
      if (params->kind == GEOM_KIND_CYLINDER) {
        Phys_MassSetCylinderTotal(&m, mass, shape.axis, shape.radius, shape.halfLength);
        geom = Phys_CreateCylinderGeom(space, body, &shape);
      } else {
        Phys_MassSetCapsuleTotal(&m, mass, shape.axis, shape.radius, shape.halfLength);
        geom = Phys_CreateCapsuleGeom(space, body, &shape);
      }
      break;
    }
    case GEOM_KIND_GLASS_SHARD: {
      if (const float* i = params->glass.inertiaPerMass) {
        // The four values are per unit of mass: three diagonal terms and one product. With mass 3
        // a term of 2 becomes 6. The other two products and the centre are zero.
        Phys_MassSetParameters(&m, mass, 0.0f, 0.0f, 0.0f, i[0] * mass, i[1] * mass, i[2] * mass, i[3] * mass, 0.0f,
                               0.0f);
      } else {
        Phys_MassSetSphereTotal(&m, mass, 1.0f);
      }
      // A shard outline needs at least one vertex; one without would be walked past its piece.
      // Without geometry the mass still changes.
      uint32_t vertexMask;
      std::memcpy(&vertexMask, params->glass.extra, sizeof(vertexMask));
      if (!vertexMask) break;
      PhysGlassGeomData glass = {};
      glass.glass = params->glass.outlineOwner;
      glass.pieceIndex = params->glass.pieceIndex;
      glass.thickness = params->glass.thickness;
      std::memcpy(glass.extra, params->glass.extra, sizeof(glass.extra));
      geom = Phys_CreateGlassGeom(space, body, &glass);
      break;
    }
    default:
      Phys_MassSetSphereTotal(&m, mass, 1.0f);
      break;
  }
  // The geom becomes the child of a transform that turns it by params->axis. If no slot is free
  // for the transform, the geom stays on the body without that rotation.
  if (geom && params->useTransform) {
    if (void* slot = Phys_AllocGeom(world)) {
      Sys_EnterCritSect(CRITSECT_PHYSICS);
      PhysGeomTransform* t = Phys_CreateTransformGeom(slot, space, body);
      Phys_TransformSetChild(t, geom);
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      Phys_TransformSetRelativePose(t, zero, params->axis);
      Sys_LeaveCritSect(CRITSECT_PHYSICS);
    }
  }
  Phys_BodySetMass(body, &m);
}

namespace {

float BodyMass(const PhysBody* body) {
  PhysMass m;
  Phys_BodyGetMass(body, &m);
  return m.mass;
}

// Clearing everything also leaves useTransform off, so the helpers below attach their geoms
// without a transform.
void InitParams(PhysGeomParams* p, int32_t kind) {
  std::memset(p, 0, sizeof(*p));
  p->kind = kind;
}

}  // namespace

void Phys_AddBoxGeom(int32_t world, PhysBody* body, const float* centre, const float* halfSize, bool keepPosition) {
  PhysGeomParams p;
  InitParams(&p, GEOM_KIND_BOX);
  // Callers give half sides, the box wants full ones: 50 becomes 100.
  for (int32_t i = 0; i < 3; ++i) p.boxSize[i] = 2.0f * halfSize[i];
  Phys_AddObjectGeom(world, body, BodyMass(body), &p, centre, keepPosition);
}

void Phys_AddBrushModelGeom(int32_t world, PhysBody* body, uint16_t inlineModel, const float* centre,
                            const float* inertiaDiag, const float* inertiaProducts, bool keepPosition) {
  PhysGeomParams p;
  InitParams(&p, GEOM_KIND_INLINE_MODEL);
  p.inlineModel.index = inlineModel;
  for (int32_t i = 0; i < 3; ++i) {
    p.inlineModel.inertiaDiag[i] = inertiaDiag[i];
    p.inlineModel.inertiaProducts[i] = inertiaProducts[i];
  }
  Phys_AddObjectGeom(world, body, BodyMass(body), &p, centre, keepPosition);
}

void Phys_AddCapsuleGeom(int32_t world, PhysBody* body, int32_t axisIndex, float radius, float halfHeight,
                         const float* centre, bool keepPosition) {
  PhysGeomParams p;
  InitParams(&p, GEOM_KIND_CAPSULE);
  // Axes are numbered from 0 by callers and from 1 in the shape, so z goes from 2 to 3.
  p.shape.axis = axisIndex + 1;
  p.shape.radius = radius;
  p.shape.halfHeight = halfHeight;
  Phys_AddObjectGeom(world, body, BodyMass(body), &p, centre, keepPosition);
}

void Phys_AddCylinderGeom(int32_t world, PhysBody* body, int32_t axisIndex, float radius, float halfHeight,
                          const float* centre, bool keepPosition) {
  PhysGeomParams p;
  InitParams(&p, GEOM_KIND_CYLINDER);
  p.shape.axis = axisIndex + 1;
  p.shape.radius = radius;
  p.shape.halfHeight = halfHeight;
  Phys_AddObjectGeom(world, body, BodyMass(body), &p, centre, keepPosition);
}

void Phys_AddCylinderGeomFromBounds(int32_t world, PhysBody* body, const float* centre, const float* halfSize,
                                    bool keepPosition) {
  // The cylinder stands along z with the wider horizontal half side as its radius: half sides 10,
  // 16 and 40 give radius 16 and half height 40.
  const float radius = halfSize[0] > halfSize[1] ? halfSize[0] : halfSize[1];
  Phys_AddCylinderGeom(world, body, 2, radius, halfSize[2], centre, keepPosition);
}

// The vertex mask is stored in the first bytes of extra, where Phys_AddObjectGeom reads it back. A
// mask of zero adds no geom, and a null inertiaPerMass falls back to a unit sphere.
void Phys_AddGlassShardGeom(int32_t world, PhysBody* body, const void* outlines, int32_t pieceIndex, float thickness,
                            uint32_t vertexMask, const float* inertiaPerMass, bool keepPosition) {
  PhysGeomParams p;
  InitParams(&p, GEOM_KIND_GLASS_SHARD);
  p.glass.outlineOwner = outlines;
  p.glass.pieceIndex = pieceIndex;
  p.glass.thickness = thickness;
  std::memcpy(p.glass.extra, &vertexMask, sizeof(vertexMask));
  p.glass.inertiaPerMass = inertiaPerMass;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  Phys_AddObjectGeom(world, body, BodyMass(body), &p, zero, keepPosition);
}

void Phys_AddCollmapGeom(int32_t world, PhysBody* body, const PhysCollmap* collmap, float heightScale,
                         bool keepPosition) {
  PhysInertiaRecord inertia;
  Phys_GetCollmapInertia(collmap, &inertia);
  PhysGeomParams p;
  InitParams(&p, GEOM_KIND_COLLMAP);
  p.collmap.collmap = collmap;
  for (int32_t i = 0; i < 3; ++i) {
    p.collmap.inertiaDiag[i] = inertia.diag[i];
    p.collmap.inertiaProducts[i] = inertia.products[i];
  }
  // Only the height of the centre is scaled: 20 with a scale of 0.5 gives 10.
  const float centre[3] = {inertia.centre[0], inertia.centre[1], inertia.centre[2] * heightScale};
  Phys_AddObjectGeom(world, body, BodyMass(body), &p, centre, keepPosition);
  // Has to follow Phys_AddObjectGeom, which ends by setting the body's mass itself.
  Phys_SetObjectMassFromInertia(body, &inertia, heightScale, keepPosition);
}

// Replaces whatever geometry the body had. The model's collision map is preferred, then a box from
// its bounds; bounds with a zero side do not count as usable.
void Phys_SetObjectModelGeom(int32_t modelIndex, int32_t world, PhysBody* body, float heightScale, bool keepPosition) {
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  Phys_BodyDestroyGeoms(body);
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
  if (const PhysCollmap* collmap = G_ModelPhysCollmap(modelIndex)) {
    Phys_AddCollmapGeom(world, body, collmap, heightScale, keepPosition);
    return;
  }
  Bounds bounds;
  const bool usable = G_GetModelBounds(modelIndex, &bounds) && bounds.halfSize[0] != 0.0f &&
                      bounds.halfSize[1] != 0.0f && bounds.halfSize[2] != 0.0f;
  if (!usable) {
    // No shape known: a 100-unit box about the origin.
    bounds = {{0.0f, 0.0f, 0.0f}, {50.0f, 50.0f, 50.0f}};
  }
  Phys_AddBoxGeom(world, body, bounds.midPoint, bounds.halfSize, keepPosition);
}

// ---------------------------------------------------------------- server worlds

void Phys_InitServerWorlds() {
  // The vehicle pools are rebuilt from scratch, so bodies and geoms of that world from an earlier
  // session must be gone by now. The shared pools are left alone because other worlds use them
  // too.
  InitVehiclePools();
  for (int32_t w = PHYSICS_WORLD_VEHICLES; w <= PHYSICS_WORLD_ENTITIES; ++w) {
    PhysWorldState* s = &s_states[w];
    // Clears the hooks, settings and jitter regions of the world as well, so they have to be set
    // after this call.
    std::memset(s, 0, sizeof(*s));
    PhysWorld* world = &g_physWorlds[w];
    Phys_WorldInit(world);
    world->worldIndex = w;
    Phys_StoreTimeBase(s, 0);
    Phys_StoreSimTime(s, 0);
    Phys_SpaceReinit(Phys_GetSpace(w));
    Phys_ContactGroupClear(&g_physContactGroups[w]);
    Phys_WorldSetAutoDisableFlag(world, 1);
    Phys_WorldSetAutoDisableSteps(world, 0);
    s->preStepHook = nullptr;
    s->gravityDir[0] = 0.0f;
    s->gravityDir[1] = 0.0f;
    s->gravityDir[2] = -1.0f;
    s->contentsMask = 0x280E491;
    s->collideObjectPairs = 0;
    // A fixed seed that differs per world: world 4 gets 0x89ABCDF3. Each world thus draws its own
    // repeatable jitter sequence.
    s->jitterSeed = 0x89ABCDEFu + static_cast<uint32_t>(w);
    Phys_WorldSetMaxAngularSpeed(world, 15.0f);
  }
  // Set after the loop, which gives both ends of the range the common mask.
  s_states[PHYSICS_WORLD_VEHICLES].contentsMask = 0x800211;
  s_states[PHYSICS_WORLD_ENTITIES].impactHook = NoImpact;
  s_states[PHYSICS_WORLD_ENTITIES].glassContactHook = G_GlassPhysContact;
  s_serverWorldsReady = true;
}

// With keep set the contents stay in place, yet the ready flag still drops. A later call without
// keep then destroys nothing until the worlds are initialised again.
void Phys_ShutdownServerWorlds(bool keep) {
  if (s_serverWorldsReady && !keep) {
    for (int32_t w = PHYSICS_WORLD_VEHICLES; w <= PHYSICS_WORLD_ENTITIES; ++w) {
      Sys_EnterCritSect(CRITSECT_PHYSICS);
      // Contact joints refer to bodies, so they go first, then the geoms and finally the bodies.
      // DestroyBodyStorage returns each body and its info to their pools and enters the section
      // again for shared slots.
      Phys_ContactGroupEmpty(&g_physContactGroups[w]);
      Phys_SpaceCleanGeoms(Phys_GetSpace(w));
      Phys_WorldDestroyContents(&g_physWorlds[w], DestroyBodyStorage);
      Sys_LeaveCritSect(CRITSECT_PHYSICS);
    }
  }
  s_serverWorldsReady = false;
}

bool Phys_ServerWorldsReady() { return s_serverWorldsReady; }

void Phys_FlushJobs() {
  // The main thread and other threads use different waits; both return to the caller once the wait
  // for kind 0 ends.
  if (Sys_OnMainThread()) Worker_WaitForKind(0);
  else Worker_WaitForKindNoFocus(0);
}

void Phys_WaitForWorkerJobs() { Phys_FlushJobs(); }

// Removes the console commands only; world contents are torn down by Phys_ShutdownServerWorlds.
void Phys_Shutdown() { Phys_UnregisterCommands(); }
