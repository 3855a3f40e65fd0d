// Client entity pose records, skinning marks, the collision filter and the sector tree.
#include "ui/client/cg_pose.h"

#include <cstring>

#include "ui/cg_entity_pose.h"

namespace {

EntityPose s_poses[CG_MAX_ENTITIES];
// The pose-only records of entity number 2048 and of every number above it.
EntityPose s_pose2048;
EntityPose s_poseAbove;
uint8_t s_collisionStates[CG_MAX_ENTITIES];
CgSectorTree s_sectors;
int32_t s_traceClient;

}  // namespace

EntityPose* CG_GetEntityPose(int32_t, int32_t entityNumber) {
  if (entityNumber == CG_MAX_ENTITIES) return &s_pose2048;
  if (entityNumber > CG_MAX_ENTITIES) return &s_poseAbove;
  // A negative number has no slot; it shares the record of the numbers beyond the table.
  if (entityNumber < 0) return &s_poseAbove;
  return &s_poses[entityNumber];
}

EntityPose* CG_GetActiveEntityPose(int32_t localClient, int32_t entityNumber, bool requireActive) {
  EntityPose* pose = CG_GetEntityPose(localClient, entityNumber);
  if (entityNumber < 0 || entityNumber >= CG_MAX_ENTITIES || !requireActive) return pose;
  return (pose->recordFlags & 1) ? pose : nullptr;
}

// The networked state's flags; its bit 1 toggles when the entity number is reused, which is
// what stops the effects bolted to the entity's former life.
uint32_t CG_GetEntityStateFlags(int32_t localClient, int32_t entity) {
  return CG_GetEntityPose(localClient, entity)->state.stateFlags;
}

void CG_SetEntitySlotEffect(int32_t localClient, int32_t entitySlot, int32_t value, FxEffect* effect) {
  // Only client entities own a slot; the pose-only records beyond them are shared.
  if (entitySlot < 0 || entitySlot >= CG_MAX_ENTITIES) return;
  EntityPose* pose = CG_GetEntityPose(localClient, entitySlot);
  pose->slotEffectValue = value;
  pose->slotEffect = effect;
}

void CG_GetPoseOrigin(const EntityPose* pose, float* out) { std::memcpy(out, pose->origin, sizeof(pose->origin)); }
void CG_GetPoseAngles(const EntityPose* pose, float* out) { std::memcpy(out, pose->angles, sizeof(pose->angles)); }

void CG_PoseMarkSkinned(EntityPose* pose) { pose->skinningState = CG_SKIN_DONE; }

uint8_t CG_PoseMarkSkinAttempted(EntityPose* pose) {
  uint8_t previous = pose->skinningState;
  if (previous == CG_SKIN_NOT_TRIED) pose->skinningState = CG_SKIN_TRIED;
  return previous;
}

bool CG_EntityTraceFilter(int32_t entityNumber) {
  if (entityNumber < 0 || entityNumber >= CG_MAX_ENTITIES) return true;
  return s_collisionStates[entityNumber] < 2;
}

uint8_t* CG_GetEntityCollisionStates() { return s_collisionStates; }

int32_t CG_GetTraceClient() { return s_traceClient; }

CgSectorTree* CG_GetSectorTree(int32_t) { return &s_sectors; }

CgEntityLink* CG_GetEntityLink(int32_t localClient, int32_t entityNumber) {
  if (entityNumber < 0 || entityNumber >= CG_MAX_ENTITIES) return nullptr;
  return &CG_GetSectorTree(localClient)->links[entityNumber];
}

CgSectorNode* CG_GetSectorNode(int32_t localClient, int32_t node) {
  if (node < 0 || node >= CG_SECTOR_NODES) return nullptr;
  return &CG_GetSectorTree(localClient)->nodes[node];
}

void CG_UnlinkEntity(int32_t localClient, int32_t entityNumber) {
  CgSectorTree* tree = CG_GetSectorTree(localClient);
  CgEntityLink* link = CG_GetEntityLink(localClient, entityNumber);
  if (!link || !link->sectorNode) return;
  int32_t node = link->sectorNode - 1;
  link->sectorNode = 0;
  if (node >= CG_SECTOR_NODES) return;
  CgSectorNode* n = &tree->nodes[node];
  const uint16_t self = static_cast<uint16_t>(entityNumber + 1);
  if (n->firstEntity == self) {
    n->firstEntity = link->nextEntity;
  } else {
    // Bounded by the table size so that a damaged chain cannot loop for ever.
    uint16_t at = n->firstEntity;
    for (int32_t guard = 0; at && guard < CG_MAX_ENTITIES; ++guard) {
      CgEntityLink& prior = tree->links[at - 1];
      if (prior.nextEntity == self) {
        prior.nextEntity = link->nextEntity;
        break;
      }
      at = prior.nextEntity;
    }
  }
  link->nextEntity = 0;
  // Return emptied leaves to the free list, moving up; the root (no parent) stays.
  while (!n->firstEntity && !n->children[0] && !n->children[1] && n->parent) {
    int32_t parent = n->parent;
    if (parent >= CG_SECTOR_NODES) break;
    CgSectorNode* p = &tree->nodes[parent];
    for (uint16_t& child : p->children)
      if (child == node) child = 0;
    n->parent = tree->freeHead;
    tree->freeHead = static_cast<uint16_t>(node);
    node = parent;
    n = p;
  }
}
