#pragma once
// Client entity poses: one record per entity slot and two pose-only records for the numbers
// from 2048 on, the per-frame skinning marks, the client entity collision filter and the
// client entity sector tree that client traces walk.
#include <cstdint>

#include "core/math.h"
#include "game/shared/entity_state.h"

struct DObj;
struct DObjBoneMatrix;
struct XAnimSet;
struct XModel;
struct FxEffect;

constexpr int32_t CG_MAX_ENTITIES = 2048;
constexpr int32_t CG_SECTOR_NODES = 1024;

enum CgEntityType : uint8_t {
  CG_ET_PLAYER = 1,
  CG_ET_SCRIPTMOVER = 6,
  CG_ET_TURRET = 11,
  CG_ET_HELICOPTER = 12,
  CG_ET_VEHICLE = 14,
  CG_ET_AGENT = 18,
};

enum CgSkinningState : uint8_t { CG_SKIN_NOT_TRIED = 0, CG_SKIN_TRIED = 1, CG_SKIN_DONE = 2 };

// The solid word that marks a brush model; others pack a box (x, zd, zu bytes).
constexpr uint32_t CG_SOLID_BRUSH_MODEL = 0xFFFFFF;

// Pose controllers by pose type, held in the pose's controller data.
struct CgBoneControlData {
  float boneAngles[4][3];
  float rootAngles[3];
  float rootTranslation[3];
};
enum CgBoneControlKind : uint8_t { CG_CONTROL_BONES = 1, CG_CONTROL_ROOT_PITCH = 2 };
// Players and agents; the server's player code builds the same record for its models.
struct CgBoneController {
  const CgBoneControlData* data;  // null: no controller
  uint8_t bones[4];
  uint8_t kind;  // CgBoneControlKind
};
struct CgTurretPose {
  union {
    const float* targetAngles;  // when anglesFromTarget is set
    float pitchYaw[2];
  } target;
  float barrelPitch;
  uint8_t anglesFromTarget;
  uint8_t aimByDirection;
  uint8_t pitchBones[2];
  uint8_t yawBone;  // 255 none
  uint8_t barrelBone;
  uint8_t spinBone;
  float spinRoll;
};
// Packed angles: degrees = value x 360 / 65536.
struct CgVehiclePose {
  float body3Roll;  // helicopters only
  float suspensionHeight;
  int16_t angles[5];
  union {
    struct {
      uint16_t fractions[6];
      uint8_t bones[6];
    } wheels;
    struct {
      uint16_t axis[3];
      int16_t angles[2];  // A5, A6
      uint8_t bones[12];
    } tracks;
  } layout;
  uint8_t layoutKind;  // 0 wheels, 1 tracks
  uint8_t bodyBones[3];
};

struct EntityPose {
  uint8_t poseType;      // EntityType
  uint8_t skinningState;
  uint8_t physicsDriven;
  int32_t physicsHandles[2];
  uint64_t physicsObject;  // 0 and all-ones mean none
  float origin[3];
  float angles[3];
  union {
    CgBoneController bones;  // players and agents
    CgTurretPose turret;
    CgVehiclePose vehicle;
    uint8_t bytes[48];
  } controller;
  // The client's copy of the networked state; the collision fields beside it.
  EntityState state;
  uint32_t solid;       // 0 not solid, 0xFFFFFF brush model, else a packed box
  uint32_t modelIndex;  // inline model of a brush model
  int32_t turretWeapon;
  int32_t vehicleModel;
  int32_t clientIndex;  // the player's entry in the client's player list
  uint32_t iconWord;    // bits 0-3 overhead icon, 4-5 the team it shows to
  uint8_t recordFlags;  // bit 0: active in the client's snapshot
  void* animTree;
  // The effect an effect request published for this entity, with the request's value.
  int32_t slotEffectValue;
  FxEffect* slotEffect;
};

EntityPose* CG_GetEntityPose(int32_t localClient, int32_t entityNumber);
// Below 2048 the pose's axis and origin; from 2048 on the local view's (zero here).
void CG_GetEntityAxisAndOrigin(int32_t localClient, int32_t entityNumber, Axis3 axis, float* origin);
// Bone positions are stored relative to this offset of the client's view (zero here).
float* CG_GetSkeletonOriginOffset(int32_t localClient);

// The client animated model of an entity, kept while kind and model stay the same.
DObj* CG_UpdateEntityDObj(int32_t localClient, int32_t entityNumber, int32_t kind, XModel* model, bool* created);
void CG_FreeEntityDObj(int32_t localClient, int32_t entityNumber);
bool CG_FindEntityBone(int32_t localClient, int32_t entityNumber, uint32_t boneName, uint8_t* bone);
struct FxOrientation;
// The world frame of the named bone as the effects give it; false without the model or bone.
bool CG_GetEntityBoneOrientation(int32_t localClient, int32_t entityNumber, uint32_t boneName, FxOrientation* out);
// The anim set the client game holds for helicopters; nothing fills it on the server.
XAnimSet** CG_GetHelicopterAnimSet();
// The per-entity model cache, with the turret anim set built for the entity's turret weapon.
struct CgTurretAnimSet {
  int32_t weapon;
  alignas(8) uint8_t set[8 + 3 * 16];  // an anim set of three entries
};
struct CgEntityModelCache {
  int32_t kind;
  XModel* model;
  CgTurretAnimSet turret;
};
CgEntityModelCache* CG_GetEntityModelCache(int32_t localClient, int32_t entityNumber);
XAnimSet* CG_GetTurretAnimSet(int32_t weapon, CgTurretAnimSet* record);
// Last known positions beside the poses, reset when an entity gets a new model.
float* CG_GetEntityLastKnownPosition(int32_t localClient, int32_t entityNumber);

// Skeletons and bones. CG_GetPoseSkeleton expects the caller to hold the model's skeleton lock.
DObjBoneMatrix* CG_GetPoseSkeleton(EntityPose* pose, DObj* model, const uint32_t* boneMask);
DObjBoneMatrix* CG_GetPoseSkeletonPartial(EntityPose* pose, DObj* model, const uint32_t* boneMask);
void CG_EnsurePoseBone(EntityPose* pose, DObj* model, uint32_t bone);
DObjBoneMatrix* CG_GetPoseBoneMatrix(EntityPose* pose, DObj* model, uint32_t boneName);
bool CG_GetPoseBonePosition(EntityPose* pose, DObj* model, uint32_t boneName, float* out);
int32_t CG_DObjGetBoneWorldMatrix(EntityPose* pose, DObj* model, int32_t bone, Axis3 axis, float* origin);
int32_t CG_GetEntityBonePosition(int32_t localClient, int32_t entityNumber, uint32_t boneName, float* out);
// The single-bone frame skeleton check: whether the bone is already calculated this frame.
int32_t CL_CheckSkeletonBone(DObj* model, uint32_t bone);

// Pose controllers: each claims the bones it sets before the entity placement composes with them.
void CG_ApplyPoseControllers(EntityPose* pose, DObj* model, const uint32_t* mask);
void CG_ApplyPoseBoneControls(const CgBoneController* controller, DObj* model, const uint32_t* mask);
void CG_ApplyRootPitch(const CgBoneController* controller, DObj* model, const uint32_t* mask);
void CG_ApplyTurretPose(const EntityPose* pose, DObj* model, const uint32_t* mask);
void CG_ApplyVehiclePose(const EntityPose* pose, DObj* model, const uint32_t* mask);
void CG_ApplyEntityPlacement(const EntityPose* pose, DObj* model, const uint32_t* capturedMask);
EntityPose* CG_GetActiveEntityPose(int32_t localClient, int32_t entityNumber, bool requireActive);
void CG_GetPoseOrigin(const EntityPose* pose, float* out);
void CG_GetPoseAngles(const EntityPose* pose, float* out);
void CG_PoseMarkSkinned(EntityPose* pose);
uint8_t CG_PoseMarkSkinAttempted(EntityPose* pose);

// The per-entity collision byte of client entity processing: below 2 the entity blocks.
bool CG_EntityTraceFilter(int32_t entityNumber);
uint8_t* CG_GetEntityCollisionStates();

// The sector tree: node and link numbers are stored plus one, 0 meaning none.
struct CgEntityLink {
  uint16_t sectorNode;  // node + 1
  uint16_t nextEntity;  // entity + 1
};
struct CgSectorNode {
  float dist;
  uint16_t axis;
  uint16_t parent;  // also the free-list link
  uint16_t children[2];
  uint16_t firstEntity;  // entity + 1
};
struct CgSectorTree {
  uint16_t freeHead;
  CgSectorNode nodes[CG_SECTOR_NODES];
  CgEntityLink links[CG_MAX_ENTITIES];
};
int32_t CG_GetTraceClient();
CgEntityLink* CG_GetEntityLink(int32_t localClient, int32_t entityNumber);
CgSectorNode* CG_GetSectorNode(int32_t localClient, int32_t node);
CgSectorTree* CG_GetSectorTree(int32_t localClient);
void CG_UnlinkEntity(int32_t localClient, int32_t entityNumber);
