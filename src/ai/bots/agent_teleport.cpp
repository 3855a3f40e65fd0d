/*
 * Places an agent at the given origin, raised by one unit, and carries the position from its
 * player state into the entity's other copies.
 */
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/bot_script_calls.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/world/g_entity.h"

void Agent_Teleport(gentity* ent, const float* origin, bool toggleTeleport) {
  Agent* agent = ent->agentRec;
  if (!agent) return;
  PlayerState* ps = &agent->ps;
  ps->position[0] = origin[0];
  ps->position[1] = origin[1];
  ps->position[2] = origin[2] + 1.0f;
  // Flipped, not set, so each toggled teleport changes the bit.
  if (toggleTeleport) ps->entityFlags ^= EF_TELEPORT;
  BG_PlayerStateToEntityState(ps, &ent->entityState, true);
  std::memcpy(ent->world.origin, ps->position, sizeof(ps->position));
}
