// The agents' frame: bot-brain agents think and move in the server frame exactly like bot
// clients, through the player movement; the game frame touches triggers and finishes each
// agent's frame.
#include "ai/bots/agent_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/agent_services.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_think.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "anim/dobj.h"
#include "collision/cm_world_sectors.h"
#include "core/dvar.h"
#include "core/math.h"
#include "core/strings.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_anim_playback.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_model.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_view.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_level.h"
#include "game/world/g_main.h"
#include "game/world/missiles/g_mover_riders.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_world.h"

namespace {

constexpr int32_t kPlayerSpeed = 190;
constexpr int32_t kStaleLimitMs = 1000;
constexpr int32_t kMaxMoveMs = 200;
constexpr int32_t kTouchContents = 0x405c0008;
// Holds the same three bits as kUseHeldButtons. Agent_ApplyUsercmd tests this one for release and
// strips the other from the previous buttons, so the two have to change together.
constexpr uint32_t kUseButtons = 0x400028u;
constexpr uint32_t kUseHeldButtons = 0x8u | 0x20u | 0x400000u;

// std::fmod keeps the sign of its input, hence the added 360: 190 becomes 10 and then -170, while
// -190 becomes -10, 350 and then 170. An input of 180 comes out as -180.
float Wrap180(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a - 180.0f;
}

float ShortToAngle(int32_t v) { return static_cast<float>(v & 0xffff) * (360.0f / 65536.0f); }

gentity* SlotEntity(int32_t slot) {
  const int32_t n = g_agentSlots[slot].entityNumber;
  return n == NoEntityNumber || n < 0 || n >= ENTITY_COUNT ? nullptr : &g_entities[n];
}

// The body's animation pass, as a player's: the weapons shown in its hands, then the legs and
// torso animations of its movement (an animation class animates its own body in the game
// frame's class pass).
void RunAnims(gentity* ent, const PlayerState* ps) {
  const int32_t n = G_EntityNumber(ent);
  ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  if (!ci || !BG_GetContext()) return;
  BG_SelectHandsWeaponModel(n, DObj_GetForEntityNum(n), &ent->entityState, ci, 0);
  if (ci->useAnimClass || !DObj_GetForEntityNum(n) || !BG_GetAnimScriptData()) return;
  ci->lowerAnim = BG_GetEntityLegsAnim(&ent->entityState);
  ci->upperAnim = BG_GetEntityTorsoAnim(&ent->entityState);
  float centre[3], half[3];
  // Zero means the agent stands on a mover. Only then are centre and moverEnt used; at other times
  // moverEnt can be NoEntityNumber and must not index g_entities.
  const bool onMover = G_PlayerGroundEntityBounds(ps, centre, half) == 0;
  BG_RunPlayerAnimState(n, &ent->entityState, ci, ent->world.origin, onMover ? centre : nullptr,
                        onMover ? g_entities[ps->moverEnt].world.angles : nullptr);
}

// Splits the agents between two drivers: Agent_RunFrame skips those that pass and
// Agent_RunAgentAIFrame takes just those. Both must use the same test, or an agent could run twice
// or not at all.
bool UsesAnimClass(int32_t n) {
  const ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  return ci && ci->useAnimClass == 1;
}

void Touch(gentity* ent, gentity* other) {
  if (Scr_IsRunning()) {
    G_ScriptPushEntity(other);
    G_EntityNotify(ent, G_ScrConstString("touch"), 1);
    G_ScriptPushEntity(ent);
    G_EntityNotify(other, G_ScrConstString("touch"), 1);
  }
  if (auto touch = g_entityHandlers[other->handlerRow % ENT_HANDLER_COUNT].onTouch) touch(other, ent, 0);
}

// The footstep AI event reaches the agent's enemies; team 3 and above make none.
void FootstepEvent(gentity* ent, const PlayerState* ps, int32_t event) {
  const Sentient* s = ent->sentientRec;
  if (!s) return;
  int32_t mask;
  // The mask has one bit per team: steps of team 1 go to bit 2 (value 4), those of team 2 to bit 1
  // (value 2). With aiTeamModeFFA at 1 the team is not looked at, so even team 3 broadcasts.
  if (aiTeamModeFFA == 1) mask = 0xf;
  else if (s->eTeam == 0) mask = 0xf;
  else if (s->eTeam == 1) mask = 4;
  else if (s->eTeam == 2) mask = 2;
  else return;
  int32_t kind = 2;
  // Tested before the sprint, so a sprint step taken while crouched is kind 3, not 4. Jumps and
  // landings stay at 2 unless one of these flags is set.
  if (event == EV_FOOTSTEP_WALK || (ps->moveFlags & MOVEF_CROUCH) || (ent->gameFlags & 0x80000u)) kind = 3;
  else if (event == EV_FOOTSTEP_SPRINT) kind = 4;
  float origin[3];
  Sentient_GetOrigin(s, origin);
  AIEvent_Broadcast(ent, kind, mask, origin);
}

}  // namespace

// Starts from the slot's last command, clears the buttons and lets the first matching branch fill
// in the rest. What a branch leaves alone carries over, because Agent_ApplyUsercmd stores the
// result in the slot for the next call.
void Agent_Think(int32_t slot, UserCmd* cmd) {
  AIState* ai = Agent_GetAIStateBySlot(slot);
  gentity* ent = SlotEntity(slot);
  *cmd = g_agentSlots[slot].cmd;
  cmd->buttonBits = 0;
  if (ai && ent) {
    Agent* a = ent->agentRec;
    Sentient* s = ent->sentientRec;
    const bool inactive = !s || s->eTeam == 0 || s->eTeam == 3 || Dvar_GetIntByName("sv_paused") != 0;
    if (inactive) {
      ai->brain.brainIdleTime = level.time;
    } else if (a->controlFlags & AGENT_SCRIPTED) {
      // Read from the slot, since cmd's own buttons were just cleared. Bits 0x8, 0x100 and 0x200
      // pass: a stored 0x309 comes out as 0x308.
      cmd->buttonBits = g_agentSlots[slot].cmd.buttonBits & 0x308u;
      ai->brain.brainIdleTime = level.time;
    } else if (ent->health <= 0) {
      Bot_KeepCurrentWeapon(cmd, &a->ps);
    } else if (!Sentient_GetNearestNode(s)) {
      Bot_UpdateStrafe(ai);
      Bot_ApplyStrafeMove(ai, cmd);
      Bot_KeepCurrentWeapon(cmd, &a->ps);
    } else {
      Bot_RunAgentThinkSteps(ai, cmd, (a->controlFlags & AGENT_USE_ENABLED) != 0);
    }
    // These are the two bits that Agent_MarkPushed sets. Clearing them here, whichever branch ran,
    // makes a push count for one think.
    ai->brain.brainFlags &= ~0x60u;
    if (ai->brain.brainFlags & 0x8u) Bot_StopPath(ai);
  }
  cmd->time = svs.time;
}

// Thinks for one agent and moves it at once, before the next agent thinks. The level thread set at
// the top is cleared at the bottom, so the loop must skip agents with continue and not return
// early.
void Agent_RunFrame() {
  G_PointThreadAtLevel();
  const int32_t count = Agent_MaxAgents();
  for (int32_t i = 0; i < count; ++i) {
    gentity* ent = SlotEntity(i);
    if (!ent || !Bot_IsActiveCombatant(ent) || UsesAnimClass(g_agentSlots[i].entityNumber)) continue;
    UserCmd cmd{};
    Agent_Think(i, &cmd);
    Bot_NextExpensiveAI(g_agentSlots[i].entityNumber);
    Agent_ApplyUsercmd(i, &cmd);
  }
  G_ClearThreadSlot();
}

void Agent_RunAgentAIFrame() {
  if (sv.runState != SS_GAME || !BG_AgentsEnabled()) return;
  const int32_t count = Agent_MaxAgents();
  for (int32_t i = 0; i < count; ++i) {
    gentity* ent = SlotEntity(i);
    if (ent && Bot_IsActiveCombatant(ent) && UsesAnimClass(g_agentSlots[i].entityNumber)) Agent_AIFrame(ent);
  }
}

void Agent_ApplyUsercmd(int32_t slot, UserCmd* cmd) {
  gentity* ent = &g_entities[AI_FIRST_AGENT_ENTITY + slot];
  Agent* a = &g_agents[slot];
  if (a->controlFlags & AGENT_USE_ENABLED) {
    a->previousButtons = a->heldButtons;
    // While useFlag is 0, a held use button is dropped from the previous buttons and counts as
    // newly pressed with each command: 0x8 held twice gives newButtons 0x8 both times. With
    // useFlag set, the second gives 0. Releasing the use buttons puts useFlag back to 0.
    if (a->useFlag == 0) a->previousButtons &= ~kUseHeldButtons;
    a->heldButtons = cmd->buttonBits;
    if (!(a->heldButtons & kUseButtons)) a->useFlag = 0;
    a->newButtons = a->heldButtons & ~a->previousButtons;
  }
  // Stored before the time is adjusted, so the slot keeps the command as built while the agent's
  // own cmd gets the adjusted time.
  g_agentSlots[slot].cmd = *cmd;
  if (level.time - cmd->time > kStaleLimitMs) cmd->time = level.time - kStaleLimitMs;
  a->prevCmd = a->cmd;
  a->cmd = *cmd;
  if (cmd->time > a->lastCmdTime || cmd->time > level.time) a->lastCmdTime = cmd->time;
  Agent_ClientThink(ent, cmd);
}

// Runs one player move and publishes the outcome. The order matters: move, weapon view, entity
// state, events, link, touches, each working on what the earlier steps left. Agent_Spawn also gets
// here, through RunDriver, for bot-brain agents.
void Agent_ClientThink(gentity* ent, UserCmd* cmd) {
  Agent* a = ent->agentRec;
  if (!a) return;
  PlayerState* ps = &a->ps;
  if (cmd->time > level.time) cmd->time = level.time;
  ps->runSpeed = kPlayerSpeed;
  if (level.time > PS_Word(ps, PS_SHOCK_START_OFFSET) + PS_Word(ps, PS_SHOCK_DURATION_OFFSET))
    ps->moveFlags &= ~static_cast<uint32_t>(MOVEF_SHOCKED);
  // Measured before the move, and used for the weapon view alone. A command older than the last
  // move gives 0, not a negative step.
  const int32_t msec = std::clamp(cmd->time - ps->lastCommandTime, 0, kMaxMoveMs);
  const int32_t oldSequence = ps->events.sequence;

  PlayerMoveContext pm{};
  pm.player = ps;
  pm.command = *cmd;
  pm.previousCommand = a->prevCmd;
  pm.box = ent->world.box;
  pm.contentMask = ps->moveType >= MOVE_DEAD ? PLAYER_DEAD_MASK : PLAYER_CLIP_MASK;
  pm.side = PMOVE_SIDE_SERVER;
  // The body's two pitches carry over from move to move in the entity's two angle words.
  int32_t* upper = BG_EntityWord(&ent->entityState, ES_WORD_AIM_OFFSET_A);
  int32_t* lower = BG_EntityWord(&ent->entityState, ES_WORD_AIM_OFFSET_B);
  // The words are integers holding float bits, so they are copied byte for byte; a cast would
  // convert the number instead.
  std::memcpy(&pm.proneUpperPitch, upper, sizeof(float));
  std::memcpy(&pm.proneLowerPitch, lower, sizeof(float));
  BG_PlayerMove(&pm);
  std::memcpy(upper, &pm.proneUpperPitch, sizeof(float));
  std::memcpy(lower, &pm.proneLowerPitch, sizeof(float));
  if (ClientAnimInfo* ci = BG_GetClientAnimInfo(G_EntityNumber(ent))) {
    ci->proneTorsoPitch = pm.proneUpperPitch;
    ci->proneWaistPitch = pm.proneLowerPitch;
  }

  Agent_UpdateWeaponView(ent, static_cast<float>(msec) * 0.001f);
  if (ps->events.sequence != oldSequence) ent->lastEventTime = level.time;
  G_UpdateEntityFromPlayerState(ps, ent, ps->lastCommandTime, true);
  if (ClientAnimInfo* ci = BG_GetClientAnimInfo(G_EntityNumber(ent))) std::memcpy(ci->viewAngles, ps->viewAngles, sizeof(ci->viewAngles));
  // The world origin holds the trajectory base while events, linking and touches run, and takes
  // the player state's position at the end. The copy has to follow the entity state update above.
  std::memcpy(ent->world.origin, ent->entityState.positionTrajectory.base, sizeof(ent->world.origin));
  ent->world.box = pm.box;
  Agent_ProcessEvents(ent, oldSequence);
  SV_LinkWorldEntity(&ent->world);
  G_TouchEntitiesFromMove(ent, &pm);
  std::memcpy(ent->world.origin, ps->position, sizeof(ent->world.origin));
  ent->world.angles[0] = 0.0f;
  ent->world.angles[1] = ps->viewAngles[1];
  ent->world.angles[2] = 0.0f;
}

// weaponView is the memory between frames: its values are loaded into the sway state, advanced and
// written back at the same offsets. A layout change has to be made in loads and stores alike.
void Agent_UpdateWeaponView(gentity* ent, float seconds) {
  Agent* a = ent->agentRec;
  const PlayerState* ps = &a->ps;
  float* w = a->weaponView;  // 0-5 sway, 6-11 view offset, 12-20 lags, last angles, sway scale
  const float speed = BG_GetPlayerSpeed(ps, level.time);
  // w[20] goes in by address, so the offset step can change it. The sway state therefore reads it
  // after that call.
  WeaponViewOffsetInput in{ps, a->lastFeedbackTime, level.time, a->pitchKick, a->rollKick, speed, seconds, &w[20]};
  float offset[3] = {};
  BG_ComputeWeaponViewOffset(&in, offset);

  WeaponViewSwayState sway{};
  sway.ps = ps;
  sway.speed = speed;
  sway.frameTime = seconds;
  sway.stanceSwayScale = w[20];
  sway.currentTime = level.time;
  sway.dipStartTime = a->lastFeedbackTime;
  sway.dipPitch = a->pitchKick;
  sway.dipRoll = a->rollKick;
  std::memcpy(sway.smoothedAngles, &w[0], 3 * sizeof(float));
  std::memcpy(sway.smoothedPosition, &w[3], 3 * sizeof(float));
  std::memcpy(sway.springAngles, &w[6], 3 * sizeof(float));
  std::memcpy(sway.springVelocity, &w[9], 3 * sizeof(float));
  std::memcpy(sway.angleLag, &w[12], 2 * sizeof(float));
  std::memcpy(sway.positionLag, &w[14], 2 * sizeof(float));
  std::memcpy(sway.lastViewAngles, &w[16], 3 * sizeof(float));
  sway.shockStartTime = PS_Word(ps, PS_SHOCK_START_OFFSET);
  sway.shockDuration = PS_Word(ps, PS_SHOCK_DURATION_OFFSET);
  sway.shockBoostLength = 3000;
  BG_UpdateWeaponViewSway(&sway, nullptr, nullptr, false);
  std::memcpy(&w[0], sway.smoothedAngles, 3 * sizeof(float));
  std::memcpy(&w[3], sway.smoothedPosition, 3 * sizeof(float));
  std::memcpy(&w[6], sway.springAngles, 3 * sizeof(float));
  std::memcpy(&w[9], sway.springVelocity, 3 * sizeof(float));
  std::memcpy(&w[12], sway.angleLag, 2 * sizeof(float));
  std::memcpy(&w[14], sway.positionLag, 2 * sizeof(float));
  std::memcpy(&w[16], sway.lastViewAngles, 3 * sizeof(float));
  w[20] = sway.stanceSwayScale;
  a->aimAngles[0] = ps->viewAngles[0] + offset[0];
  a->aimAngles[1] = ps->viewAngles[1] + offset[1];
}

// Replays the events added since oldSequence. The ring holds four, so older ones are already
// overwritten: going from 10 to 17 it handles 13 to 16, in slots 1, 2, 3 and 0.
void Agent_ProcessEvents(gentity* ent, int32_t oldSequence) {
  Agent* a = ent->agentRec;
  PlayerState* ps = &a->ps;
  const int32_t n = ps->events.sequence;
  int32_t k = std::max(oldSequence, n - 4);
  // A start far above n means the sequence wrapped at 256. With oldSequence 254 and n 2, k becomes
  // -2 and the loop runs from -2 to 1; k & 3 still picks slots 2, 3, 0 and 1.
  if (k > n + 64) k -= 256;
  for (; k < n; ++k) {
    const EventSlot& e = ps->events.events[k & 3];
    Agent_HandleEvent(ent, ps, e.event, e.parameter, a->lastCmdTime);
  }
}

void Agent_HandleEvent(gentity* ent, PlayerState* ps, int32_t event, int32_t parameter, int32_t time) {
  switch (event) {
    case EV_FOOTSTEP_SPRINT:
    case EV_FOOTSTEP_RUN:
    case EV_FOOTSTEP_WALK:
    case EV_JUMP:
      FootstepEvent(ent, ps, event);
      return;
    case EV_FOOTSTEP_PRONE:
      return;
    default:
      break;
  }
  if (event >= EV_LANDING_FIRST0 && event <= EV_LANDING_FIRST0 + 30) {
    FootstepEvent(ent, ps, event);
    return;
  }
  // Every other reaction is the one a client's move gets.
  G_ClientEvent(ent, ps, event, parameter, time);
}

// Sets angleOffsets to what must be added to the last command's angles to give the wanted view: a
// yaw of 90 over a command yaw of 45 stores 45. The agent's cmd must therefore be in place before
// the call.
void Agent_SetViewAngles(gentity* ent, const float* angles) {
  Agent* a = ent->agentRec;
  if (!a) return;
  PlayerState* ps = &a->ps;
  float v[3] = {angles[0], angles[1], angles[2]};
  // Prone, the view stays within 85 degrees of yaw and 45 of pitch from the body. With body yaw 0
  // and a wanted yaw of 120, dy is -120 and the yaw becomes 85.
  if ((ps->moveFlags & MOVEF_PRONE) && !(ps->entityFlags & PS_EFLAG_TURRET_MODES)) {
    const float dy = Wrap180(ps->proneBodyYaw - v[1]);
    if (dy > 85.0f) v[1] = Math_AngleWrap360(ps->proneBodyYaw - 85.0f);
    else if (dy < -85.0f) v[1] = Math_AngleWrap360(ps->proneBodyYaw + 85.0f);
    const float dp = Wrap180(ps->proneBodyPitch - v[0]);
    if (dp > 45.0f) v[0] = Wrap180(ps->proneBodyPitch - 45.0f);
    else if (dp < -45.0f) v[0] = Wrap180(ps->proneBodyPitch + 45.0f);
  }
  for (int32_t i = 0; i < 3; ++i) ps->angleOffsets[i] = Wrap180(v[i] - ShortToAngle(a->cmd.aimAngles[i]));
  std::memcpy(ent->world.angles, v, sizeof(v));
  std::memcpy(ps->viewAngles, v, sizeof(v));
}

// Works in two passes: a box query widened by 20 units collects candidates, then a cylinder at the
// player state's position decides which are touched.
void Agent_TouchTriggers(gentity* ent) {
  Agent* a = ent->agentRec;
  if (!a || !(a->controlFlags & AGENT_ACTIVE) || a->ps.moveType >= MOVE_GHOST) return;
  const PlayerState* ps = &a->ps;
  Bounds query = ent->world.box;
  for (int32_t i = 0; i < 3; ++i) {
    query.midPoint[i] += ent->world.origin[i];
    query.halfSize[i] += 20.0f;
  }
  // Being static, the list is shared by all calls, so a touch handler must not call back into this
  // function while the loop walks it.
  static uint16_t list[ENTITY_COUNT];
  const int32_t count = CM_FindEntitiesInBox(&query, list, ENTITY_COUNT, kTouchContents);
  Bounds touch{};
  const float m = std::max(ent->world.box.halfSize[0], ent->world.box.halfSize[1]);
  for (int32_t i = 0; i < 3; ++i) touch.midPoint[i] = ps->position[i] + ent->world.box.midPoint[i];
  // The cylinder takes the wider horizontal half size as its radius and is never lower than that:
  // half sizes 20, 20, 10 become 20, 20, 20, while 15, 15, 35 stay.
  touch.halfSize[0] = touch.halfSize[1] = m;
  touch.halfSize[2] = std::max(m, ent->world.box.halfSize[2]);
  for (int32_t i = 0; i < count; ++i) {
    gentity* other = &g_entities[list[i]];
    if (other == ent || !other->isLive || !g_entityHandlers[other->handlerRow % ENT_HANDLER_COUNT].onTouch) continue;
    if (!SV_CylinderTouchesEntity(&touch, &other->world)) continue;
    Touch(ent, other);
  }
}

bool Agent_UpdateModelInfo(gentity* ent) {
  Agent* a = ent->agentRec;
  const int32_t n = G_EntityNumber(ent);
  ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  bool changed = false;
  a->state.modelIndex = ent->model;
  a->state.weaponModeFlag = a->ps.weaponModeBits == 1 ? 1 : 0;
  std::memset(a->state.mantle, 0, sizeof(a->state.mantle));
  if (a->ps.moveFlags & MOVEF_MANTLE) {
    const int32_t* m = a->ps.mantleState;
    a->state.mantle[0] = m[0];
    for (int32_t i = 0; i < 3; ++i) {
      float f;
      // Words 1 to 3 hold float bits, so they are read as floats and truncated: 12.9 becomes 12
      // and -3.7 becomes -3.
      std::memcpy(&f, &m[1 + i], sizeof(f));
      a->state.mantle[1 + i] = static_cast<int32_t>(f);
    }
    for (int32_t i = 4; i < 12; ++i) a->state.mantle[i] = m[i];
  }
  a->state.endFrameWord = a->ps.word384;
  // The body's animated model is built from these names, so a new name rebuilds it.
  if (ci && Agent_StoreCharacterNames(ent, ci)) changed = true;
  for (int32_t i = 0; i < 6; ++i) {
    a->state.attachModels[i] = ent->attachModels[i];
    a->state.attachTags[i] = static_cast<int32_t>(ent->attachTags[i]);
  }
  if (!ci) return changed;
  // Bit 0 is the animation class mark that Agent_Spawn writes. A difference from the record means
  // the body changed kind and needs a new model.
  const int32_t usesClass = static_cast<int32_t>(static_cast<uint32_t>(*BG_EntityWord(&ent->entityState, ES_WORD_ANIMS)) & 1u);
  if (usesClass != ci->useAnimClass) {
    ci->useAnimClass = usesClass;
    ci->rebuildModel = 1;
    return true;
  }
  return changed;
}

void Agent_DamageFeedback(gentity* ent) {
  Agent* a = ent->agentRec;
  PlayerState* ps = &a->ps;
  if (ps->moveType >= MOVE_DEAD) return;
  if (level.time - a->lastFeedbackTime > 500) PS_SetWord(ps, PS_DAMAGE_COUNT_OFFSET, 0);
  if (a->maxHealth <= 0 || (a->healthDamage <= 0 && a->absorbedDamage <= 0)) return;
  // Absorbed damage counts only when no health was lost. The count is a percentage of maximum
  // health: 30 of 150 gives 20.
  const int32_t taken = a->healthDamage > 0 ? a->healthDamage : a->absorbedDamage;
  const int32_t count = std::min(taken * 100 / a->maxHealth, 127);
  int32_t blend = PS_Word(ps, PS_DAMAGE_BLEND_OFFSET);
  for (int32_t i = 0; i < 2; ++i) blend = std::min(blend + count, 255);
  PS_SetWord(ps, PS_DAMAGE_BLEND_OFFSET, blend);
  // A fifth of the count, but at least 5 before scaling: counts up to 25 kick by 5, and 60 kicks
  // by 12.
  const float kick = std::clamp(static_cast<float>(count) * 0.2f, 5.0f, 90.0f) * PS_Float(ps, PS_DAMAGE_KICK_SCALE_OFFSET);
  if (a->damageNoDir) {
    a->rollKick = -kick;
    a->pitchKick = 0.0f;
    ps->lastDamageYaw = 255;
    PS_SetWord(ps, PS_DAMAGE_PITCH_OFFSET, 255);
    a->damageNoDir = 0;
  } else {
    Axis3 axis;
    Math_AnglesToAxis(ps->viewAngles, axis);
    const float* d = a->damageDir;
    // The second axis points left, hence the minus sign. The sideways part feeds pitchKick and the
    // forward part rollKick, so damage straight along the view kicks the roll alone.
    const float right = -(axis[1][0] * d[0] + axis[1][1] * d[1] + axis[1][2] * d[2]);
    const float forward = axis[0][0] * d[0] + axis[0][1] * d[1] + axis[0][2] * d[2];
    a->pitchKick = -right * kick;
    a->rollKick = forward * kick;
    float dirAngles[3];
    Math_VecToAngles(d, dirAngles);
    PS_SetWord(ps, PS_DAMAGE_PITCH_OFFSET, static_cast<int32_t>(dirAngles[0] / 360.0f * 256.0f));
    ps->lastDamageYaw = static_cast<int32_t>(dirAngles[1] / 360.0f * 256.0f);
  }
  PS_SetWord(ps, PS_DAMAGE_EVENT_OFFSET, (PS_Word(ps, PS_DAMAGE_EVENT_OFFSET) + 1) & 0xff);
  PS_SetWord(ps, PS_DAMAGE_FLAGS_OFFSET, PS_Word(ps, PS_DAMAGE_FLAGS_OFFSET) & ~1);
  PS_SetWord(ps, PS_DAMAGE_COUNT_OFFSET, count);
  // Dated 20 ms back, so the 500 ms wait above ends 480 ms from now.
  a->lastFeedbackTime = level.time - 20;
  a->healthDamage = a->absorbedDamage = 0;
}

// An inactive agent is hidden, loses its contents and is linked again, and nothing more. For an
// active one the player state is completed first, and the entity state and animation record are
// then filled from it.
void Agent_EndFrame(gentity* ent) {
  Agent* a = ent->agentRec;
  if (!a) return;
  PlayerState* ps = &a->ps;
  const bool changed = Agent_UpdateModelInfo(ent);
  ent->handlerRow = ent->health > 0 ? ENT_HANDLER_AGENT : ENT_HANDLER_AGENT_NO_DIE;
  if (!(a->controlFlags & AGENT_ACTIVE)) {
    a->aimAngles[0] = a->aimAngles[1] = 0.0f;
    ent->world.serverFlags = static_cast<uint8_t>((ent->world.serverFlags & ~0x02u) | 0x01u);
    ent->damageable = 0;
    ent->world.contents = 0;
    ent->entityState.kind = ET_INVISIBLE;
    SV_LinkWorldEntity(&ent->world);
    return;
  }
  ent->damageable = 1;
  ent->world.contents = PLAYER_BODY_CONTENTS;
  ent->world.serverFlags = static_cast<uint8_t>((ent->world.serverFlags & ~0x01u) | 0x02u);
  SV_LinkWorldEntity(&ent->world);
  ps->moveType = MOVE_NORMAL;
  ps->gravityAccel = 800;
  if (ent->sentientRec) a->state.team = ent->sentientRec->eTeam;
  // The agent bit makes the entity state an agent's.
  ps->statusFlags = (ps->statusFlags | 0x800000u) & ~(0x800u | 0x8000u | 0x10000u);
  if (a->controlFlags & AGENT_USE_ENABLED) {
    G_PlayerUpdateUseTarget(ent);
  } else {
    PS_SetWord(ps, PS_HINT_TYPE_OFFSET, 0);
    PS_SetWord(ps, PS_HINT_STRING_OFFSET, 0);
  }
  PS_SetWord(ps, PS_HEALTH_OFFSET, ent->health);
  if (a->controlFlags & AGENT_SCRIPTED)
    ps->moveFlags |= MOVEF_FROZEN;
  else
    ps->moveFlags &= ~static_cast<uint32_t>(MOVEF_FROZEN);
  // Agents carry no radar of their own: they see what their team's radar shows.
  const int32_t team = a->state.team;
  const bool known = team >= 0 && team < 4;
  PS_SetWord(ps, PS_HAS_RADAR_OFFSET, known && level.teamHasRadar[team] != 0);
  PS_SetWord(ps, PS_RADAR_BLOCKED_OFFSET, known && level.teamRadarBlocked[team] != 0);
  PS_SetWord(ps, PS_RADAR_STRENGTH_OFFSET, known ? level.teamRadarStrength[team] : 0);
  PS_SetWord(ps, PS_RADAR_ENEMY_DIRECTION_OFFSET, 0);
  PS_SetWord(ps, PS_RADAR_MODE_OFFSET, 0);
  // Read before Agent_DamageFeedback adds the new damage, so a fresh hit reaches damageFlash at
  // the next end of frame.
  a->damageFlash = static_cast<float>(PS_Word(ps, PS_DAMAGE_BLEND_OFFSET)) / 255.0f;
  a->aimSpreadScale = ps->spreadScale / 255.0f;
  Agent_DamageFeedback(ent);
  G_UpdateEntityFromPlayerState(ps, ent, ps->lastCommandTime, true);
  if (ClientAnimInfo* ci = BG_GetClientAnimInfo(G_EntityNumber(ent))) G_UpdateClientAnimInfo(ps, ci);
  // The old model is freed only once the entity state and animation record are current. RunAnims
  // then tests for a DObj itself.
  if (changed) G_FreeEntityModel(ent);
  RunAnims(ent, ps);
}
