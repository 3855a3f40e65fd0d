// Client animated models of entities: created, kept or replaced for a kind and model, freed
// with their script-owned anim trees; the turret anim set and the entities' bone lookups.
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "fx/fx_entity_effects.h"
#include "fx/fx_system.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "physics/phys_object.h"
#include "ui/client/cg_pose.h"

namespace {

// The two kinds equal CG_ET_TURRET and CG_ET_HELICOPTER; they are the ones that give a new model
// an anim set, and a model of another kind is created without a tree.
constexpr int32_t kKindTurret = 11;
constexpr int32_t kKindHelicopter = 12;
constexpr int32_t kTurretAnimSetHeader = 2008;
// Where a fresh model's entity was last seen: far outside any map.
constexpr float kUnknownPosition = 131072.0f;

// Kind and model describe the live model and are cleared when it is freed. The turret record
// beside them is left alone then, so its set can serve the next model that has the same weapon.
CgEntityModelCache s_modelCache[CG_MAX_ENTITIES];
float s_lastKnown[CG_MAX_ENTITIES][3];
XAnimSet* s_helicopterAnimSet;

bool ValidEntity(int32_t n) { return n >= 0 && n < CG_MAX_ENTITIES; }

bool HasPhysicsObject(const EntityPose* pose) { return pose->physicsObject != 0 && pose->physicsObject != ~0ull; }

// The animation name at a position of the weapon's animation list, or null.
const char* WeaponAnimName(int32_t weapon, int32_t position) {
  const WeaponCompleteDef* def = BG_GetWeaponCompleteDef(static_cast<uint32_t>(weapon), false);
  if (!def) return nullptr;
  const char* const* names;
  // The list pointer is read from a byte offset inside the definition, hence the copy. A missing
  // definition, list or entry and an empty name all come back as null, which the caller replaces
  // by "void".
  std::memcpy(&names, reinterpret_cast<const uint8_t*>(def) + wcd::kAnimNames, sizeof(names));
  if (!names || !names[position] || !names[position][0]) return nullptr;
  return names[position];
}

}  // namespace

CgEntityModelCache* CG_GetEntityModelCache(int32_t, int32_t entityNumber) {
  return ValidEntity(entityNumber) ? &s_modelCache[entityNumber] : nullptr;
}

float* CG_GetEntityLastKnownPosition(int32_t, int32_t entityNumber) {
  return ValidEntity(entityNumber) ? s_lastKnown[entityNumber] : nullptr;
}

XAnimSet** CG_GetHelicopterAnimSet() { return &s_helicopterAnimSet; }

XAnimSet* CG_GetTurretAnimSet(int32_t weapon, CgTurretAnimSet* record) {
  auto* set = reinterpret_cast<XAnimSet*>(record->set);
  // A zeroed record has built nothing yet, whatever weapon value it holds.
  if (record->weapon == weapon && set->count == kTurretAnimSetHeader) return set;
  set->count = kTurretAnimSetHeader;
  XAnim_SetBlendNode(set, 0, "root", 1, 2, 0);
  // Entry 1 takes list position 1 and entry 2 takes position 3. Both hang from the blend node in
  // entry 0, which is why their parent is 0.
  const int32_t positions[2] = {1, 3};
  for (int32_t entry = 1; entry <= 2; ++entry) {
    const char* name = WeaponAnimName(weapon, positions[entry - 1]);
    XAnim_SetPrimitive(set, entry, name ? name : "void");
    set->entries[entry].parent = 0;
  }
  record->weapon = weapon;
  return set;
}

// Keeps the model if kind and model match the cache, otherwise tears it down and builds a new one.
// A null model never matches, so passing null removes what the entity has and returns null. The
// created flag is set only on the path that builds.
DObj* CG_UpdateEntityDObj(int32_t localClient, int32_t entityNumber, int32_t kind, XModel* model, bool* created) {
  if (created) *created = false;
  if (!ValidEntity(entityNumber)) return nullptr;
  EntityPose* pose = CG_GetEntityPose(localClient, entityNumber);
  CgEntityModelCache& cache = s_modelCache[entityNumber];
  if (DObj* existing = DObj_GetForClientEntity(entityNumber)) {
    if (model && cache.kind == kind && cache.model == model) return existing;
    if (HasPhysicsObject(pose)) {
      const int32_t linked = pose->state.entityNum;
      // Node numbers are stored plus one, so a nonzero value means the entity is in the tree and
      // has to be unlinked before its physics object goes.
      if (CG_GetEntityLink(localClient, linked) && CG_GetEntityLink(localClient, linked)->sectorNode)
        CG_UnlinkEntity(localClient, linked);
      Phys_DestroyObject(1, reinterpret_cast<PhysBody*>(static_cast<uintptr_t>(pose->physicsObject)));
      // Zero means none, so a later update does not destroy the same object again.
      pose->physicsObject = 0;
    }
    FX_KillEntityEffects(localClient, entityNumber);
    CG_FreeEntityDObj(localClient, entityNumber);
  }
  if (!model) return nullptr;

  XAnimSet* set = nullptr;
  if (kind == kKindTurret) set = CG_GetTurretAnimSet(pose->turretWeapon, &cache.turret);
  else if (kind == kKindHelicopter) set = s_helicopterAnimSet;
  // The pose keeps the tree as well as the model, because CG_FreeEntityDObj frees it through the
  // pose.
  XAnimTree* tree = set ? XAnimTree_CreateScriptOwned(set) : nullptr;
  pose->animTree = tree;

  const DObjModelEntry entry{model, 0, 1};
  DObj* obj = DObj_CreateForClientEntity(&entry, 1, tree, entityNumber);
  cache.kind = kind;
  cache.model = model;
  if (float* last = CG_GetEntityLastKnownPosition(localClient, pose->state.entityNum))
    last[0] = last[1] = last[2] = kUnknownPosition;
  // Without the client game's helicopter anim set there is no tree to blend.
  if (kind == kKindHelicopter && tree) DObj_SetAnimGoalWeight(obj, 1, 1.0f, 0.2f, 1.5f, 0, 0, true);
  if (created) *created = true;
  return obj;
}

void CG_FreeEntityDObj(int32_t localClient, int32_t entityNumber) {
  if (!ValidEntity(entityNumber)) return;
  EntityPose* pose = CG_GetEntityPose(localClient, entityNumber);
  if (pose->state.kind == CG_ET_SCRIPTMOVER && ValidEntity(pose->state.entityNum)) {
    // A script mover's model may carry a tree its script gave it; that tree is freed here
    // unless it is the one the pose owns.
    if (DObj* mover = DObj_GetForClientEntity(pose->state.entityNum)) {
      // The tree is remembered and detached first, so the mover's model no longer points at it
      // when it is freed. A tree equal to the owner's animTree is left to the block at the end,
      // which would otherwise free it a second time.
      XAnimTree* tree = mover->tree;
      DObj_SetAnimTree(mover, nullptr);
      const EntityPose* owner = CG_GetEntityPose(localClient, pose->state.entityNum);
      if (tree && tree != owner->animTree && owner->poseType == CG_ET_SCRIPTMOVER) {
        if (XAnimTree_IsDouble(tree)) XAnimTree_FreeDouble(tree);
        else XAnimTree_FreeSingle(tree);
      }
    }
  }
  // The model goes before the pose's tree, so no live model is left using a freed tree.
  DObj_FreeForClientEntity(entityNumber);
  s_modelCache[entityNumber].kind = 0;
  s_modelCache[entityNumber].model = nullptr;
  if (pose->animTree) {
    XAnimTree_FreeScriptOwned(static_cast<XAnimTree*>(pose->animTree));
    pose->animTree = nullptr;
  }
}

bool CG_FindEntityBone(int32_t, int32_t entityNumber, uint32_t boneName, uint8_t* bone) {
  if (!ValidEntity(entityNumber)) return false;
  const DObj* obj = DObj_GetForClientEntity(entityNumber);
  return obj && DObj_FindBoneByName(obj, static_cast<ScrStringId>(boneName), bone);
}

bool CG_GetEntityBoneOrientation(int32_t localClient, int32_t entityNumber, uint32_t boneName, FxOrientation* out) {
  uint8_t bone = BONE_INDEX_UNSET;
  // The name lookup covers a bad entity number, a missing model and an unknown bone; in those
  // cases out is not written.
  if (!CG_FindEntityBone(localClient, entityNumber, boneName, &bone)) return false;
  return FX_GetBoneFrame(localClient, entityNumber, bone, out);
}
