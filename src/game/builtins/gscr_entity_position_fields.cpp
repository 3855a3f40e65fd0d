// The "origin" and "angles" entity fields written by scripts, and the nearest path node of a
// player or agent.
#include <cmath>

#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

// An error is raised and out is left unwritten when the value is not a vector, so a caller must
// not use out after false.
bool ReadVector(const ScrValue* value, float* out) {
  if (value->type != SCR_VECTOR) {
    Scr_RaiseError();
    return false;
  }
  for (int32_t i = 0; i < 3; ++i) out[i] = value->u.vectorValue[i];
  return true;
}

// Entities driven by an animation or owned by a scriptable keep the place those give them.
bool Movable(const gentity* ent, const Trajectory& trajectory) {
  if (trajectory.type == TRAJ_ANIMATED || G_ScriptableOwnsEntity(ent)) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

}  // namespace

// All checks run before anything is written: a value of the wrong type, a NaN or infinite
// coordinate, or an entity that may not be moved leaves the origin as it was.
void G_SetEntityOriginField(void* record, int32_t, const ScrValue* value) {
  auto* ent = static_cast<gentity*>(record);
  float v[3];
  if (!ReadVector(value, v)) return;
  for (float c : v) {
    if (!std::isfinite(c)) {
      Scr_RaiseError();
      return;
    }
  }
  if (!Movable(ent, ent->entityState.positionTrajectory)) return;
  G_SetEntityOrigin(ent, v);
  // The nearest node found for the old place no longer holds, so it is dropped before
  // GScr_PlayerGetNearestNode can ask for it again.
  if (ent->sentientRec) Sentient_InvalidateNearestNode(ent->sentientRec);
  // Only an entity that is already linked is linked again; setting a field does not bring an
  // unlinked one into the world.
  if (ent->world.linked) SV_LinkWorldEntity(&ent->world);
}

void G_SetEntityAnglesField(void* record, int32_t, const ScrValue* value) {
  auto* ent = static_cast<gentity*>(record);
  // The angle trajectory decides here, not the position trajectory, so one entity may refuse one
  // of the two fields and accept the other.
  if (!Movable(ent, ent->entityState.angleTrajectory)) return;
  float v[3];
  if (!ReadVector(value, v)) return;
  G_SetEntityAngles(ent, v);
  if (ent->world.linked) SV_LinkWorldEntity(&ent->world);
}

void GScr_PlayerGetNearestNode(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent || !G_EntityHasClientOrAgent(ent) || !ent->sentientRec) {
    Scr_RaiseError();
    return;
  }
  // When there is no node, the builtin returns no value and raises no error.
  if (const pathnode* node = Sentient_GetNearestNode(ent->sentientRec))
    Scr_ReturnEntityRef(PathNode_GetIndex(node), SCR_CLASS_PATHNODE);
}
