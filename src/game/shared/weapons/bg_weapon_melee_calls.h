#pragma once
// What melee asks of the melee charge movement and the entity side callbacks, and the small
// melee helpers beside it.
#include <cstdint>

#include "game/shared/entity_state.h"
#include "game/shared/user_cmd.h"

struct PlayerMoveContext;
struct PlayerMoveLocals;
struct PlayerState;

// The target and parameter a predicted melee found (target 2047 and parameter 0: none).
struct MeleeChargeResult {
  int32_t target;
  int32_t param;
};

// Melee charge movement.
bool BG_GetChargeTarget(const PlayerMoveContext* pm, float* origin, float* velocity);
void BG_ClearMeleeCharge(PlayerState* ps);

// The entity record (its entity state first) of an entity on the given side, or none.
const EntityState* BG_GetEntityStateForSide(int32_t side, int32_t entity);
bool BG_GetEntityOrigin(int32_t side, int32_t entity, float* out);
bool BG_GetEntityVelocity(int32_t side, int32_t entity, float* out);

void BG_StartMelee(PlayerMoveContext* pm, int32_t msec, PlayerState* ps, uint32_t* seed);
bool BG_CanLunge(PlayerMoveContext* pm);
bool BG_LungeAnimAvailable(PlayerMoveContext* pm);
void BG_SetMeleeHitAnim(PlayerMoveContext* pm, int32_t hand);
void BG_CopyMeleeChargeToCmd(const MeleeChargeResult* result, UserCmd* cmd);
