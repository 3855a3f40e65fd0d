#pragma once
// Client entity poses: one record per entity slot and two pose-only records for the numbers
// from 2048 on, the per-frame skinning marks, the client entity collision filter and the
// client entity sector tree that client traces walk.
#include <cstdint>

#include "game/shared/entity_state.h"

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

struct EntityPose {
  uint8_t poseType;      // EntityType
  uint8_t skinningState;
  uint8_t physicsDriven;
  int32_t physicsHandles[2];
  uint64_t physicsObject;  // 0 and all-ones mean none
  float origin[3];
  float angles[3];
  uint8_t controllerData[48];  // by pose type
  // The client's copy of the networked state; the collision fields beside it.
  EntityState state;
  uint32_t solid;       // 0 not solid, 0xFFFFFF brush model, else a packed box
  uint32_t modelIndex;  // inline model of a brush model
  int32_t turretWeapon;
  int32_t vehicleModel;
  uint8_t recordFlags;  // bit 0: active in the client's snapshot
  void* animTree;
};

EntityPose* CG_GetEntityPose(int32_t localClient, int32_t entityNumber);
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
