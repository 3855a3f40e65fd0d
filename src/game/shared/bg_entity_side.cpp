// Thin wrappers over the entity side callbacks, the character neck position and the view roll
// of linked players.
#include "game/shared/bg_entity_side.h"

#include <cstring>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_melee.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_melee_calls.h"
#include "game/world/g_script_constants.h"

namespace {

constexpr uint32_t kControlRemote = 0x4;
constexpr uint32_t kEntityFlagsOwnView = 0x203800;

// The server has no local client and passes -1; the client side passes 0.
int32_t LocalClient(int32_t side) { return side == PMOVE_SIDE_SERVER ? -1 : 0; }

// Checks side before it indexes the table, so an unknown side gives null and the wrappers report
// failure.
const EntitySideCallbacks* Row(int32_t side) {
  return (side == PMOVE_SIDE_CLIENT || side == PMOVE_SIDE_SERVER) ? &g_entitySideCallbacks[side] : nullptr;
}

}  // namespace

// False covers an unknown side, an unset callback and a failed lookup alike; in the first two
// cases out is left untouched.
bool BG_GetEntityOrigin(int32_t side, int32_t entity, float* out) {
  const EntitySideCallbacks* row = Row(side);
  return row && row->entityOrigin && row->entityOrigin(LocalClient(side), entity, out);
}

bool BG_GetEntityVelocity(int32_t side, int32_t entity, float* out) {
  const EntitySideCallbacks* row = Row(side);
  return row && row->entityVelocity && row->entityVelocity(LocalClient(side), entity, out);
}

const EntityState* BG_GetEntityStateForSide(int32_t side, int32_t entity) {
  const EntitySideCallbacks* row = Row(side);
  if (!row || !row->entityRecord) return nullptr;
  return static_cast<const EntityState*>(row->entityRecord(LocalClient(side), entity));
}

// Works for players, agents and their corpses only. The upper spine bone stands in when the model
// has no neck tag to give.
bool BG_GetCharacterNeckPosition(int32_t side, int32_t entity, float* out) {
  const EntityState* es = BG_GetEntityStateForSide(side, entity);
  if (!es) return false;
  if (es->kind != ET_PLAYER && es->kind != ET_PLAYER_CORPSE && es->kind != ET_AGENT && es->kind != ET_AGENT_CORPSE)
    return false;
  // Not null here, because the entity state above was found through the same row.
  const EntitySideCallbacks* row = Row(side);
  if (!row->tagPosition) return false;
  if (row->tagPosition(LocalClient(side), entity, g_scriptConstants[SCR_CONST_J_NECK], out)) return true;
  return row->tagPosition(LocalClient(side), entity, g_scriptConstants[SCR_CONST_J_SPINE4], out);
}

// The transpose of a rotation is its inverse, so the product is the turn from reference to angles.
// Only angles[2] is written. With a zero reference, a roll of 30 becomes -30.
void BG_SetRelativeRoll(const float* reference, float* angles) {
  Axis3 a, r, rT, relative;
  Math_AnglesToAxis(angles, a);
  Math_AnglesToAxis(reference, r);
  Math_AxisTranspose(r, rT);
  Math_AxisMultiply(a, rT, relative);
  float result[3];
  Math_AxisToAngles(relative, result);
  angles[2] = -result[2];
}

void BG_AdjustViewRoll(const PlayerState* ps, float* angles) {
  const bool carried = ps->moveType == MOVE_LINKED || ps->moveType == MOVE_DEAD_LINKED ||
                       (ps->controlFlags & kControlRemote) != 0;
  // One bit of kEntityFlagsOwnView is enough to keep the angles as they are.
  if (!carried || (ps->entityFlags & kEntityFlagsOwnView)) return;
  // The first three link words hold the reference angles.
  float reference[3];
  std::memcpy(reference, ps->linkWords, sizeof reference);
  BG_SetRelativeRoll(reference, angles);
}
