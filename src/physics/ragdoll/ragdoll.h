#pragma once
// Ragdolls: a client entity's animated skeleton turned into jointed bodies in the ragdoll world,
// simulated until they settle, with the bodies' poses fed back into the skeleton.
#include <cstdint>

#include "script/scr_string.h"

struct DObj;
struct DObjBoneMatrix;
struct EntityPose;
struct PhysBody;
struct PhysJoint;

constexpr int32_t RAGDOLL_MAX_BONES = 17;
constexpr int32_t RAGDOLL_MAX_FOLLOWERS = 8;
constexpr int32_t RAGDOLL_MAX_JOINT_DEFS = 17;
constexpr int32_t RAGDOLL_MAX_JOINTS = 16;
constexpr int32_t RAGDOLL_MAX_RAGDOLLS = 40;
constexpr int32_t RAGDOLL_MAX_DEFS = 3;
constexpr int32_t RAGDOLL_POSE_ENTRIES = 26;

enum RagdollShape : int32_t { RAGDOLL_SHAPE_BOX = 1, RAGDOLL_SHAPE_CYLINDER = 5, RAGDOLL_SHAPE_CAPSULE = 6 };
enum RagdollJointKind : int32_t { RAGDOLL_JOINT_HINGE = 1, RAGDOLL_JOINT_BALL = 2 };

enum RagdollState : int32_t {
  RAGDOLL_FREE = 0,
  RAGDOLL_BINDING = 1,
  RAGDOLL_CAPTURING = 2,
  RAGDOLL_BUILDING = 3,
  RAGDOLL_SIMULATING = 4,
  RAGDOLL_FROZEN = 5,
  RAGDOLL_WAITING = 6,
};

struct RagdollBoneDef {
  ScrStringId boneName;
  ScrStringId endBoneName;  // 0: none
  float radius;
  uint8_t flip;
  float mass;
  float friction;
  int32_t parentIndex;  // -1 for the root
  int32_t shape;        // RagdollShape; others: no shape
  float lengthExtension;
};

struct RagdollFollowerDef {
  ScrStringId boneName;
  int32_t ragdollBone;
  int32_t blendFrames;
};

struct RagdollJointDef {
  uint8_t bone;
  int32_t kind;
  int32_t axisCount;
  float axes[3][3];
  float minAngles[3];
  float maxAngles[3];
  float friction[3];
};

struct RagdollDef {
  int32_t unused;
  int32_t boneCount;
  RagdollBoneDef bones[RAGDOLL_MAX_BONES];
  int32_t followerCount;
  RagdollFollowerDef followers[RAGDOLL_MAX_FOLLOWERS];
  int32_t jointCount;
  RagdollJointDef joints[RAGDOLL_MAX_JOINT_DEFS];
  int32_t impulseBone[4];
};

struct RagdollPoseEntry {
  float position[3];
  float quat[4];  // x, y, z, w
};
struct RagdollPose {
  RagdollPoseEntry entries[RAGDOLL_POSE_ENTRIES];
};

struct RagdollBone {
  int32_t parentIndex;
  uint8_t skeletonBone;
  uint8_t endSkeletonBone;
  PhysBody* body;
  float length;
};
struct RagdollFollower {
  int32_t ragdollBone;
  uint8_t skeletonBone;
};
struct RagdollJointSlot {
  PhysJoint* joint;
  PhysJoint* limit;
};

struct Ragdoll {
  int32_t handle;  // > 0 while used
  int32_t defIndex;
  int32_t entity;
  int32_t localClient;
  uint8_t kept;
  int32_t boneCount;
  int32_t followerCount;
  int32_t jointCount;
  RagdollJointSlot jointSlots[RAGDOLL_MAX_JOINTS];
  int32_t state;
  int32_t stateFrames;
  int32_t stateCounter;
  int32_t captureInterval;  // ms between the two captured poses
  float previousCentre[3];
  float centre[3];
  float centreDelta[3];
  int32_t poseSelector;
  RagdollPose poses[2];
  float followerRest[RAGDOLL_MAX_FOLLOWERS][7];
  RagdollBone bones[RAGDOLL_MAX_BONES];
  RagdollFollower followers[RAGDOLL_MAX_FOLLOWERS];
  int32_t impulseMode;
  float impulseDirection[3];
};

// The tunables; the server registers none, so callers (and tests) set them here.
struct RagdollSettings {
  float angularScale;
  int32_t relaxIterations;
  float settleSpeed;  // squared centre movement per frame below which it counts as still
  int32_t settleFrames;
  int32_t fadeFrames;
  int32_t maxSimulating;
  float frameMs;  // time one driver frame stands for
  float explosionUpBias[2];  // [0] normal, [1] the alternative settings
  float explosionScale[2];
};
RagdollSettings* Ragdoll_GetSettings();
RagdollDef* Ragdoll_GetDefTable();

// Where the skeleton comes from: the client pose code, or a test's stand-in.
struct RagdollSkeletonSource {
  EntityPose* (*getPose)(int32_t localClient, int32_t entity);
  DObj* (*getModel)(int32_t entity);
  bool (*findBone)(const DObj* model, ScrStringId name, uint8_t* bone);
  // The world-space bone matrices (positions relative to the origin offset), or null.
  DObjBoneMatrix* (*readSkeleton)(EntityPose* pose, DObj* model, const uint32_t* mask);
  const float* (*originOffset)(int32_t localClient);
  // The model's skeleton buffer the entity pose code is filling, or null.
  DObjBoneMatrix* (*skeletonBuffer)(const DObj* model);
  // A bone's pose in the model's base pose, in model space.
  void (*basePose)(const DObj* model, uint8_t bone, DObjBoneMatrix* out);
};
// Null restores the client pose code.
void Ragdoll_SetSkeletonSource(const RagdollSkeletonSource* source);

bool Ragdoll_SetState(Ragdoll* ragdoll, int32_t state);
Ragdoll* Ragdoll_Get(int32_t handle);
const RagdollDef* Ragdoll_GetDef(const Ragdoll* ragdoll);
// The entity's animated model and pose record, or null.
DObj* Ragdoll_GetDObj(const Ragdoll* ragdoll);
EntityPose* Ragdoll_GetEntityPose(const Ragdoll* ragdoll);
RagdollPose* Ragdoll_GetCurrentPose(Ragdoll* ragdoll);
RagdollPose* Ragdoll_GetPreviousPose(Ragdoll* ragdoll);
int32_t Ragdoll_CountSimulating();

// Takes a free slot for the entity and starts binding; 0 when none is free or the definition is bad.
int32_t Ragdoll_Start(int32_t defIndex, int32_t localClient, int32_t entity);
// Frees the ragdoll's bodies and joints and its slot.
void Ragdoll_Release(int32_t handle);
// One driver frame for every used ragdoll: the state's frame callback, then the counters.
void Ragdoll_Frame();
// Frees every ragdoll.
void Ragdoll_Shutdown();

void Ragdoll_ApplyToSkeleton(EntityPose* pose, DObj* model, const uint32_t* mask);
// Pushes the bodies of simulating and frozen ragdolls near the centre (frozen ones wake);
// direction may be zero or null for outward from the centre.
void Ragdoll_ApplyExplosion(int32_t localClient, bool flat, const float* centre, float innerRadius, float outerRadius,
                            const float* direction, float strength, bool alternative);
