// Placeholders for bots and agents, which are not built yet.
#include "ai/bots/bot_path_data.h"

// not built yet: no bot path data.
void Bot_AllocPathData() {}
// not built yet
void Bot_FreePathData() {}
// not built yet: bots keep no per-node map data.
void Bot_InitMapNodeData() {}
// not built yet: no enclosed-node bits to recompute.
void Bot_MarkEnclosedNodesStale() {}


#include "ai/bots/agent_services.h"

// not built yet: agents have no AI state, so none is known to be driven by the bot brain.
bool Agent_IsBotBrainAgentNum(int32_t) { return false; }
// not built yet: agents keep no movement record.
void Agent_MarkBumped(gentity*, bool, bool) {}
// not built yet: bots keep no movement record.
void Bot_MarkBumped(int32_t, bool, bool) {}

#include "game/world/g_script_field_services.h"

// not built yet: the agent field table is not built, so no agent field is registered.
void Agent_RegisterFields() {}
// not built yet: no agent record exists, so its fields read undefined.
void Agent_ReadField(Agent*, int32_t, ScrValue* out) { *out = Scr_MakeUndefined(); }
// not built yet
void Agent_WriteField(Agent*, int32_t, const ScrValue*) {}
// not built yet: agents have no AI state, so every multiplier is 1.
void Agent_GetPathCostScales(int32_t, float* out4) {
  for (int32_t i = 0; i < 4; ++i) out4[i] = 1.0f;
}


#include "game/world/g_module_services.h"

// not built yet: agents do not think.
void Agent_RunThink(gentity*) {}
// not built yet
void Agent_RunEndFrame(gentity*) {}
// not built yet: no bot or agent state to set up or release at a level's start and end.
void Bot_InitLevel() {}
// not built yet
void Agent_InitSlots() {}
// not built yet
void Bot_LevelShutdown() {}
// not built yet
void Agent_LevelShutdown() {}
// not built yet: agents keep no animation data.
void Agent_FreeAnimData() {}
// not built yet: no AI perceives deaths.
void AI_OnActorDeath(gentity*, gentity*, int32_t) {}
// not built yet: agent slots keep no death step.
void Agent_OnDeath(gentity*) {}
// not built yet: bots keep no death step.
void Bot_OnDeath(gentity*) {}

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_think.h"

// not built yet (B02, perception steps): no step changes the command.
void Bot_ThinkSense(AIState*) {}
// not built yet (B02)
void Bot_ThinkSeeSentients(AIState*) {}
// not built yet (B02)
void Bot_ThinkAimError(AIState*, UserCmd*) {}
// not built yet (B02)
void Bot_ThinkEnemy(AIState*) {}
// not built yet (B02)
void Bot_ThinkEnemyDistance(AIState*) {}
// not built yet (B02)
void Bot_ThinkVisibleEnemyList(AIState*) {}
// not built yet (B02, enemy awareness): nothing is revealed.
bool Bot_IsTargetRevealed(const AIState*, const gentity*) { return false; }
// not built yet (B03, aim and look)
void Bot_ThinkAim(AIState*) {}
// not built yet (B03, weapon handling)
void Bot_ThinkShieldNeed(AIState*) {}
// not built yet (B03)
void Bot_ThinkWeaponSwitch(AIState*, UserCmd*) {}
// not built yet (B03, fire, reload and buttons)
void Bot_ThinkWeaponRange(AIState*, UserCmd*) {}
// not built yet (B03)
void Bot_ThinkFire(AIState*, UserCmd*) {}
// not built yet (B03)
void Bot_ThinkReload(AIState*, UserCmd*) {}
// not built yet (B03)
void Bot_ThinkAdsButton(AIState*, UserCmd*) {}
// not built yet (B03)
void Bot_ThinkScriptButtons(AIState*, UserCmd*) {}
// not built yet (B03)
void Bot_ThinkSightToggle(AIState*, UserCmd*) {}
// not built yet (B03, view helpers): no bot uses a mounted weapon.
bool Bot_IsOnZoomTurret(const AIState*) { return false; }
// not built yet (B03, fire decisions): the attack button alone counts.
bool Bot_IsFiring(const AIState* ai, const UserCmd* cmd) {
  const UserCmd* prev = ai->brain.cmd;
  return (cmd->buttonBits & 1u) || (prev && (prev->buttonBits & 1u));
}
// not built yet (B04, movement): the bot stands still.
void Bot_ThinkMovement(AIState*, UserCmd*) {}
// not built yet (B04)
void Bot_UpdateStrafe(AIState*) {}
// not built yet (B04)
void Bot_ApplyStrafeMove(AIState*, UserCmd*) {}
// not built yet (B04, map node data)
void Bot_TrackSentientMove(AIState*) {}
// not built yet (B04)
void Bot_BuildEnclosedNodeBits() {}
// not built yet (B04, zone statistics)
void Bot_UpdateZoneStats() {}
// not built yet: the player rules have no melee-target routine, so no target is chosen.
void Bot_ThinkMeleeTarget(AIState*, UserCmd*) {}

#include "ai/bots/bot_memory.h"
#include "game/world/g_level.h"

// not built yet (B04, map node data): sentients keep no move marks, so nobody counts as camping.
int32_t Bot_GetSentientMoveMarkTime(const Sentient*) { return level.time; }
// not built yet (B02, enemy awareness): the forward sweep notices nobody.
void Bot_NoticeSentientsNear(AIState*, const float*, float, int32_t) {}
