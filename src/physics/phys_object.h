#pragma once
// The physics object layer: the five worlds with their step state, the pools that bodies,
// geometries, info records and joints come from, physics objects and their operations, the
// world step, contact generation and the pooled joints.
#include <cstddef>
#include <cstdint>

#include "physics/collide/phys_contact.h"
#include "physics/collide/phys_geom.h"
#include "physics/dynamics/phys_joint.h"
#include "physics/dynamics/phys_world.h"

enum PhysWorldId : int32_t {
  PHYSICS_WORLD_DYNAMIC = 0,
  PHYSICS_WORLD_EFFECTS = 1,
  PHYSICS_WORLD_RAGDOLLS = 2,
  PHYSICS_WORLD_VEHICLES = 3,
  PHYSICS_WORLD_ENTITIES = 4,
};

// ---------------------------------------------------------------- records

struct PhysJitterRegion {
  float origin[3];
  float innerRadiusSq;
  float outerRadiusSq;
  float innerRadius;
  float outerRadius;
  float minJitter;
  float maxJitter;
};
static_assert(sizeof(PhysJitterRegion) == 36, "jitter region layout");

constexpr int32_t PHYS_MAX_JITTER_REGIONS = 5;

using PhysHookFn = void (*)();
using PhysImpactHookFn = void (*)(PhysBody* body, const float* point, const float* normal, float impulse,
                                  int32_t bothBodies, uint32_t surfaceFlags);
using PhysGlassContactHookFn = void (*)(const float* position, const float* normal);
using PhysContactPairHookFn = void (*)(PhysBody* body1, PhysBody* body2);

// Per-world step state; the archive writes the five records as one block, so the layout is fixed.
// timeBase, simTime and lerpFrac are read by other threads: go through the accessors below.
struct PhysWorldState {
  int32_t timeBase;
  int32_t simTime;
  float lerpFrac;
  uint8_t pad12[4];
  PhysHookFn preStepHook;
  PhysHookFn postJobHook;
  PhysImpactHookFn impactHook;
  PhysGlassContactHookFn glassContactHook;
  PhysContactPairHookFn contactPairHook;
  int32_t jitterRegionCount;
  PhysJitterRegion jitterRegions[PHYS_MAX_JITTER_REGIONS];
  float gravityDir[3];
  int32_t contentsMask;
  uint8_t useReferencePoint;
  uint8_t collideObjectPairs;
  uint8_t pad258[2];
  float contactSurfaceLayer;
  float frictionScale;
  float contactCfm;
  float contactErp;
  float contactCfmRagdoll;
  float contactErpRagdoll;
  float contactCfmVehicle;
  float contactErpVehicle;
  float contactCfmVehicleSoft;
  float contactErpVehicleSoft;
  uint32_t jitterSeed;
};
static_assert(sizeof(PhysWorldState) == 304, "world state size");
static_assert(offsetof(PhysWorldState, preStepHook) == 16 && offsetof(PhysWorldState, impactHook) == 32 &&
                  offsetof(PhysWorldState, contactPairHook) == 48 && offsetof(PhysWorldState, jitterRegionCount) == 56 &&
                  offsetof(PhysWorldState, jitterRegions) == 60 && offsetof(PhysWorldState, gravityDir) == 240 &&
                  offsetof(PhysWorldState, contentsMask) == 252 && offsetof(PhysWorldState, useReferencePoint) == 256 &&
                  offsetof(PhysWorldState, collideObjectPairs) == 257 &&
                  offsetof(PhysWorldState, contactSurfaceLayer) == 260 && offsetof(PhysWorldState, contactCfm) == 268 &&
                  offsetof(PhysWorldState, contactErpVehicleSoft) == 296 && offsetof(PhysWorldState, jitterSeed) == 300,
              "world state layout");

// solidState values.
constexpr int32_t PHYS_SOLID_UNKNOWN = 0;
constexpr int32_t PHYS_SOLID_STUCK = 1;
constexpr int32_t PHYS_SOLID_CLEAR = 2;
// presetType that keeps a client-world body's impacts unreported.
constexpr int32_t PHYS_PRESET_NO_IMPACTS = 0x80;

struct PhysObjectInfo {
  float originOffset[3];  // origin relative to the centre of mass, in body axes
  PhysBody* body;
  float prevPosition[3];
  float prevAxis[3][3];
  float sweepPoint[3];
  int32_t blockedSweeps;
  int32_t presetType;
  float friction;
  float bounce;
  int32_t solidState;
  float referencePoint[3];
  int32_t sweepFlags;  // bit 0: never swept; 2: overlapped without contacts
  int32_t ownerData;
  int32_t collisionGroup;  // read by the capsule-capsule collider
};
static_assert(sizeof(PhysObjectInfo) <= 128, "info record fits its pool slot");

// Creation input and save record of one body.
struct PhysBodyRecord {
  float position[3];
  float quaternion[4];  // w, x, y, z
  float linearVelocity[3];
  float angularVelocity[3];
  float originOffset[3];
  float sweepPoint[3];
  int32_t blockedSweeps;
  float mass;
  float friction;
  float bounce;
  int32_t solidState;
  int32_t presetType;
  uint8_t enabled;
  uint8_t hasSleepState;
  uint8_t pad102[2];
  float sleepCountdown;
  int32_t sleepSteps;
  float sleepLinear;   // squared
  float sleepAngular;  // squared
  float sleepTime;
};
static_assert(sizeof(PhysBodyRecord) == 124, "body record size");
static_assert(offsetof(PhysBodyRecord, quaternion) == 12 && offsetof(PhysBodyRecord, originOffset) == 52 &&
                  offsetof(PhysBodyRecord, blockedSweeps) == 76 && offsetof(PhysBodyRecord, presetType) == 96 &&
                  offsetof(PhysBodyRecord, enabled) == 100 && offsetof(PhysBodyRecord, sleepCountdown) == 104 &&
                  offsetof(PhysBodyRecord, sleepTime) == 120,
              "body record layout");

struct PhysObjectParams {
  const char* name;
  int32_t presetType;
  float mass;
  float bounce;
  float friction;
};

enum PhysGeomKind : int32_t {
  GEOM_KIND_NONE = 0,
  GEOM_KIND_BOX = 1,
  GEOM_KIND_INLINE_MODEL = 2,
  GEOM_KIND_COLLMAP = 4,
  GEOM_KIND_CYLINDER = 5,
  GEOM_KIND_CAPSULE = 6,
  GEOM_KIND_GLASS_SHARD = 7,
};

struct PhysGeomParams {
  int32_t kind;
  int32_t useTransform;
  float axis[3][3];
  union {
    float boxSize[3];
    struct {
      uint16_t index;
      float inertiaDiag[3];
      float inertiaProducts[3];
    } inlineModel;
    struct {
      const void* collmap;
      float inertiaDiag[3];
      float inertiaProducts[3];
    } collmap;
    struct {
      int32_t axis;  // 1 x, 2 y, 3 z
      float radius;
      float halfHeight;
    } shape;
    struct {
      const void* outlineOwner;
      int32_t pieceIndex;
      float thickness;
      uint8_t extra[8];
      const float* inertiaPerMass;  // xx, yy, zz, xy of a unit-mass piece; null: a unit sphere
    } glass;
  };
};

// A surface of contact joints.
struct PhysSurfaceParams {
  int32_t mode;
  float friction;
  float friction2;
  float bounce;
  float bounceVelocity;
  float softErp;
  float softCfm;
};
constexpr int32_t PHYS_SURFACE_MODE = 0x301C;

// The room for one pair's contacts.
constexpr int32_t PHYS_MAX_PAIR_CONTACTS = 128;
struct PhysContactSet {
  PhysContact contacts[PHYS_MAX_PAIR_CONTACTS];
  int32_t count;
};
struct PhysContactBuffer {
  PhysContact* contacts;
  int32_t capacity;
  int32_t stride;
};

// What the collision callbacks get for the step being taken.
struct PhysStepData {
  int32_t world;
  float seconds;
};

// Pool sizes.
constexpr int32_t PHYS_SHARED_BODIES = 504;
constexpr int32_t PHYS_SHARED_GEOMS = 2016;
constexpr int32_t PHYS_VEHICLE_BODIES = 8;
constexpr int32_t PHYS_VEHICLE_GEOMS = 8;
constexpr int32_t PHYS_BODY_SLOT_SIZE = 384;
constexpr int32_t PHYS_INFO_SLOT_SIZE = 128;
constexpr int32_t PHYS_HINGE_POOL = 192;
constexpr int32_t PHYS_BALL_POOL = 160;
constexpr int32_t PHYS_AMOTOR_POOL = 160;

// ---------------------------------------------------------------- worlds and objects

PhysWorldState* Phys_GetWorldState(int32_t world);
PhysWorld* Phys_GetWorld(int32_t world);
// Step length of a world in milliseconds.
int32_t Phys_GetWorldStepMs(int32_t world);
void Phys_SetWorldStepMs(int32_t world, int32_t ms);
// The timing words other threads read (acquire) and the step writes (release).
int32_t Phys_LoadTimeBase(const PhysWorldState* state);
int32_t Phys_LoadSimTime(const PhysWorldState* state);
float Phys_LoadLerpFrac(const PhysWorldState* state);
void Phys_StoreTimeBase(PhysWorldState* state, int32_t value);
void Phys_StoreSimTime(PhysWorldState* state, int32_t value);
void Phys_StoreLerpFrac(PhysWorldState* state, float value);

PhysObjectInfo* Phys_GetObjectInfo(const PhysBody* body);

PhysBody* Phys_CreateObject(int32_t world, const float* origin, const float* quatXyzw, const float* velocity,
                            const PhysObjectParams* params);
PhysBody* Phys_CreateObjectWithAxis(int32_t world, const float* origin, const float (*axis)[3], const float* velocity,
                                    const PhysObjectParams* params);
// The caller holds the physics lock.
PhysBody* Phys_CreateBodyFromRecord(int32_t world, const PhysBodyRecord* record);
void Phys_DestroyObject(int32_t world, PhysBody* body);

void Phys_AddObjectGeom(int32_t world, PhysBody* body, float mass, const PhysGeomParams* params,
                        const float* centreOfMass, bool keepPosition);
void Phys_AddBoxGeom(int32_t world, PhysBody* body, const float* centre, const float* halfSize, bool keepPosition);
void Phys_AddBrushModelGeom(int32_t world, PhysBody* body, uint16_t inlineModel, const float* centre,
                            const float* inertiaDiag, const float* inertiaProducts, bool keepPosition);
void Phys_AddCapsuleGeom(int32_t world, PhysBody* body, int32_t axisIndex, float radius, float halfHeight,
                         const float* centre, bool keepPosition);
void Phys_AddCylinderGeom(int32_t world, PhysBody* body, int32_t axisIndex, float radius, float halfHeight,
                          const float* centre, bool keepPosition);
void Phys_AddCylinderGeomFromBounds(int32_t world, PhysBody* body, const float* centre, const float* halfSize,
                                    bool keepPosition);

// outlines: the shattered-glass outline tables (GlassPieceOutlines); vertexMask: the outline
// points the plate keeps, point k at bit 31 - k (0 adds nothing); inertiaPerMass: xx, yy, zz, xy
// of the plate at unit mass, or null for a unit sphere's.
void Phys_AddGlassShardGeom(int32_t world, PhysBody* body, const void* outlines, int32_t pieceIndex, float thickness,
                            uint32_t vertexMask, const float* inertiaPerMass, bool keepPosition);
struct PhysCollmap;
struct PhysInertiaRecord;
void Phys_AddCollmapGeom(int32_t world, PhysBody* body, const PhysCollmap* collmap, float heightScale,
                         bool keepPosition);
// Replaces the body's geometry by the level model's collision map, or a box of its bounds.
void Phys_SetObjectModelGeom(int32_t modelIndex, int32_t world, PhysBody* body, float heightScale, bool keepPosition);
// A collision map's centre of mass and inertia; all zero for none.
void Phys_GetCollmapInertia(const PhysCollmap* collmap, PhysInertiaRecord* out);
// The bounds of the collision map's first part: its brush's bounds, or the primitive's centre
// and sizes; zero for an empty list. halfSize may be null.
void Phys_GetCollmapBounds(const PhysCollmap* collmap, float* midPoint, float* halfSize);
struct DObj;
struct XModel;
// The root model's collision-map centre of mass, else the midpoint of its bounds.
void Phys_GetDObjPhysCenter(const DObj* obj, float* out);
// The root model's collision-map bounds, else its bounds. halfSize may be null.
void Phys_GetDObjPhysBounds(const DObj* obj, float* midPoint, float* halfSize);
// Adds the model's collision map (height scale 1), else a box of its bounds, else a 100-unit
// box about the origin when a half-size is not positive.
void Phys_SetDObjGeom(int32_t world, PhysBody* body, const DObj* obj, bool keepPosition);
void Phys_SetXModelGeom(int32_t world, PhysBody* body, const XModel* model, bool keepPosition);
// Capsules of one non-zero group, or of group -1, do not collide with each other.
void Phys_SetObjectCollisionGroup(PhysBody* body, int32_t group);

void* Phys_AllocGeom(int32_t world);
void Phys_FreeGeom(void* geom);
void Phys_FreeBodyStorage(PhysBody* body);
// Free slots of the pools, for the limits the callers see.
int32_t Phys_FreeBodySlots(int32_t world);
int32_t Phys_FreeGeomSlots(int32_t world);

void Phys_InitServerWorlds();
void Phys_ShutdownServerWorlds(bool keep);
bool Phys_ServerWorldsReady();
void Phys_FlushJobs();

// ---------------------------------------------------------------- settings

void Phys_RegisterDvars();
void Phys_UnregisterCommands();

// ---------------------------------------------------------------- contacts

void Phys_CollidePair(void* stepData, PhysGeom* geom1, PhysGeom* geom2);
float Phys_GetContactCfm(int32_t world, float x, const PhysBody* body1, const PhysBody* body2);
float Phys_GetContactErp(int32_t world, float seconds, const PhysBody* body1, const PhysBody* body2);
void Phys_DropEdgeSupportContacts(const PhysBody* body, PhysGeom* geom, PhysContactSet* set);
void Phys_ReduceContacts(int32_t world, const PhysContactSet* set, PhysContactSet* out);
void Phys_MarkPinchedBodies(PhysBody* body1, PhysBody* body2, const PhysContactSet* set);
void Phys_RemoveOpposedContacts(const float* referencePoint, PhysContactSet* set);
void Phys_CreateContactJoints(const PhysContactSet* set, PhysBody* body1, PhysBody* body2,
                              const PhysSurfaceParams* surface, int32_t world);
void Phys_ApplyJitterToContact(int32_t world, PhysContact* contact, PhysBody* body1, PhysBody* body2, bool soft);
float Math_PerpendicularBasis(const float* normal, float* first, float* second);
// The world class's collider: one geometry against the map.
int32_t Phys_CollideGeomWithWorld(PhysGeom* worldGeom, PhysGeom* geom, int32_t flags, PhysContact* contacts,
                                  int32_t stride);
// The capsule-capsule collider: at most one contact, its normal from capsule 2 towards 1.
int32_t Phys_CollideCapsules(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride);

// ---------------------------------------------------------------- the step

void Phys_RunWorldFrame(int32_t world, float seconds);
void Phys_RunWorldJob(const void* job);
void Phys_ResetWorldTime(int32_t world, int32_t time);
void Phys_PrepareWorldStep(int32_t world, float seconds, PhysStepData* out);
void Phys_FinishJobStep(int32_t world);
void Phys_ReportImpacts(int32_t world);
int32_t Phys_ApplyDrag(int32_t world, PhysBody* body, float seconds);
void Phys_ConstrainObject(int32_t world, PhysBody* body);
void Phys_SweepObject(int32_t world, PhysBody* body);
void Phys_GetGeomSweepBox(PhysGeom* geom, float* centreOffset, float* halfSize);
void Phys_ResetSweepPoint(PhysBody* body, const float* position, const float (*axis)[3]);
float Phys_GetPairImpactSpeed(const PhysBody* body1, const PhysBody* body2, const float* point, const float* normal);
float Phys_GetEffectiveInvMass(const PhysBody* body, const float* point, const float* direction);

// The job of worker command kind 0.
struct PhysJob {
  uint32_t word;
  int32_t world;
  int32_t targetTime;
};

// ---------------------------------------------------------------- object operations

void Phys_GetObjectPosition(const PhysBody* body, float* out);
void Phys_GetObjectAxis(const PhysBody* body, float (*axis)[3]);
void Phys_GetObjectOriginAndAxis(const PhysBody* body, float* origin, float (*axis)[3]);
void Phys_ObjectOriginFromAxis(const PhysBody* body, const float (*axis)[3], const float* position, float* origin);
void Phys_OriginToBodyPosition(const PhysBody* body, const float* origin, float* out);
float Phys_GetInterpolatedTransform(int32_t world, const PhysBody* body, float* origin, float* quatXyzw);
void Phys_GetObjectLinearVelocity(const PhysBody* body, float* out);
void Phys_GetObjectAngularVelocity(const PhysBody* body, float* out);
bool Phys_IsObjectDisabled(const PhysBody* body);
uint32_t Phys_GetObjectIndex(const PhysBody* body);
PhysBody* Phys_GetObjectByIndex(int32_t world, uint32_t index);

void Phys_SetObjectTransform(PhysBody* body, const float* origin, const float (*axis)[3]);
void Phys_SetObjectLinearVelocity(PhysBody* body, const float* v);
void Phys_SetObjectAngularVelocity(PhysBody* body, const float* w);
void Phys_SetObjectAngularVelocityFromAngles(PhysBody* body, const float* angleRates);
void Phys_SetObjectCenterOfMass(PhysBody* body, const float* offset, bool keepPosition);
// centre (3), inertia diagonal (3), inertia products (3).
struct PhysInertiaRecord {
  float centre[3];
  float diag[3];
  float products[3];
};
void Phys_SetObjectMassFromInertia(PhysBody* body, const PhysInertiaRecord* inertia, float heightScale,
                                   bool keepPosition);
void Phys_SetObjectFastSleep(PhysBody* body);
void Phys_ClearAutoSleep(PhysBody* body);
void Phys_SetObjectBreaksGlass(PhysBody* body);
void Phys_SetObjectMaxLinearSpeed(PhysBody* body, float speed);
void Phys_SetObjectMaxAngularSpeed(PhysBody* body, float speed);
void Phys_SetObjectReferencePoint(PhysBody* body, const float* point);
void Phys_SetObjectFriction(PhysBody* body, float friction);
void Phys_SetObjectOwnerData(PhysBody* body, int32_t word);

void Phys_AddForceAtPos(PhysBody* body, const float* position, const float* force);
void Phys_AddRelTorque(PhysBody* body, const float* torque);
void Phys_ApplyImpulse(int32_t world, PhysBody* body, const float* position, const float* impulse);
void Phys_ApplyBulletImpact(int32_t world, PhysBody* body, const float* hitPoint, const float* direction,
                            float targetSpeed, float scale);

void Phys_AddJitterRegion(int32_t world, const float* origin, float innerRadius, float outerRadius, float minJitter,
                          float maxJitter);
void Phys_SetImpactHook(int32_t world, PhysImpactHookFn hook);
void Phys_SetContactPairHook(int32_t world, PhysContactPairHookFn hook);
void Phys_SetWorldContentsMask(int32_t world, int32_t mask);
int32_t Phys_GetWorldContentsMask(int32_t world);


// ---------------------------------------------------------------- pooled joints

PhysJoint* Phys_CreateBallJoint(int32_t world, PhysBody* body1, PhysBody* body2, const float* anchor);
PhysJoint* Phys_CreateHingeJoint(int32_t world, PhysBody* body1, PhysBody* body2, const float* anchor,
                                 const float* axis, float velocity, float maxForce, float lowStop, float highStop);
// axes: axis 0, three unused floats, axis 2.
PhysJoint* Phys_CreateAngularMotorJoint(int32_t world, PhysBody* body1, PhysBody* body2, const float (*axes)[3],
                                        const float* velocities, const float* maxForces, const float* lowStops,
                                        const float* highStops);
PhysJoint* Phys_CreateJointKind5(int32_t world, PhysBody* body, void* storage);
PhysJoint* Phys_CreateJointKind6(int32_t world, PhysBody* body, void* storage);
void Phys_DestroyJoint(PhysJoint* joint);
void Phys_SetHingeParams(int32_t world, PhysJoint* joint, float velocity, float maxForce, float lowStop,
                         float highStop);
void Phys_SetAngularMotorParams(int32_t world, PhysJoint* joint, const float* velocities, const float* maxForces,
                                const float* lowStops, const float* highStops);
float Phys_PullJointTogether(PhysJoint* joint);
// Free slots of the ball, hinge and angular-motor pools.
int32_t Phys_FreeJointSlots(int32_t kind);
void Phys_InitJointPools();
