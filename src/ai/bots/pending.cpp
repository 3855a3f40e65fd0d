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

// not built yet: no bot or agent state to set up or release at a level's start and end.
void Bot_InitLevel() {}
// not built yet
void Bot_LevelShutdown() {}
// not built yet: agents keep no animation data.
void Agent_FreeAnimData() {}
// not built yet: no AI perceives deaths.
void AI_OnActorDeath(gentity*, gentity*, int32_t) {}
// not built yet: bots keep no death step.
void Bot_OnDeath(gentity*) {}

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_think.h"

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
// not built yet (B04, movement): the bot stands still; only its view turns.
void Bot_ThinkMovement(AIState* ai, UserCmd* cmd) { Bot_UpdateView(ai, cmd); }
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

#include "ai/bots/bot_hooks.h"

// not built yet (B03, grenade reactions): bots do not react to grenade warnings.
void Bot_OnGrenadeDanger(AIState*, gentity*, const float*) {}

#include "ai/bots/agent_life.h"

// not built yet (B05, agent AI): the animation-class driver only marks the state as its own.
void Agent_InitAgentAI(AIState* ai, gentity*) { ai->agentAIMark = 1; }
// not built yet (B05)
void Agent_ReleaseAgentAI(AIState* ai, gentity*) { ai->agentAIMark = 0; }
// not built yet (B05): an animation-class agent stands where it is.
void Agent_AIFrame(gentity*) {}

#include "ai/bots/bot_map_marks.h"

// not built yet (B04, map node data): no node marks are kept.
void Bot_MarkNodesNearPoint(const float*, float, bool) {}

#include "ai/bots/bot_awareness.h"

// not built yet (shared weapon rules): weapon definitions carry no enemy-sense property.
bool Bot_WeaponSensesEnemies(const PlayerState*) { return false; }
// not built yet (shared rules): the player state keeps no target marks.
int32_t Bot_GetTargetMark(const PlayerState*, int32_t) { return 0; }
// not built yet (shared rules): the player state keeps no reveal mask.
uint32_t Bot_GetRevealMask(const PlayerState*) { return 0; }

#include "ai/bots/bot_view.h"

// not built yet (B03, weapon handling): no weapon reaches beyond melee.
float Bot_GetWeaponRange(const AIState*) { return 0.0f; }
// not built yet (B04, map node data): the map has no edge planes.
bool Bot_GetMapEdgePlanes(float (*)[3]) { return false; }

// not built yet (B04, goals): no bot camps.
bool Bot_IsCamping(const AIState*) { return false; }
// not built yet (B04, movement helpers): bots never want to slide.
bool Bot_WantsSlide(AIState*) { return false; }

#include "ai/bots/bot_script_calls.h"

// not built yet: bots keep no route or memory to reset.
void Bot_ResetAfterTeleport(gentity*) {}
// not built yet: bots choose no weapons, so none is wanted.
bool Bot_SetWantedWeapon(gentity*, uint32_t, bool) { return false; }
