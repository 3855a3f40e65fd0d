// The agents' script methods that steer the animation-class driver (goals, modes, turn
// rate, states, special moves, path and traversal queries, node claims), the spawn, the
// attacker feed, the sight query and the max-agents function.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_ai.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_builtins.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/world/g_bullet.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_weapon_names.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"
#include "ui/match_rules.h"

namespace {

// Lets game scripts drive agents: the methods check the caller and its arguments, then store
// settings in AgentAIFields or start a state or special move that the driver plays on later
// updates. Self admits agents of either kind, while Driver also demands the animation-class
// driver, so methods that touch AgentAIFields go through Driver. Goals come as a position, a node
// or an entity, and setting one cancels the others. The damage method at the end applies a hit in
// a fixed order: knockback, immunity, hit event, absorption, health, then the death or pain
// handler.
constexpr int32_t kNoEntity = 2047;

// The calling agent, or null after a script error.
gentity* Self(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  if (!ent->agentRec) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

// The calling agent's driver state; bot-brain agents are refused (the two drivers share the
// place of these words).
AIState* Driver(uint32_t entityRef, gentity** out = nullptr) {
  gentity* ent = Self(entityRef);
  if (!ent) return nullptr;
  // The driver kind is tested before the state is fetched, so a bot-brain agent's words are never
  // read as AgentAIFields.
  AIState* ai = Agent_UsesAgentAI(G_EntityNumber(ent)) ? Agent_GetAIState(ent) : nullptr;
  if (!ai || !ai->agentAIMark) {
    Scr_RaiseError();
    return nullptr;
  }
  if (out) *out = ent;
  return ai;
}

bool ArgNode(int32_t i, pathnode** out) { return Bot_ScrArgPathNode(i, out); }
void ReturnNode(const pathnode* node) { Bot_ScrReturnPathNode(node); }

void ReturnWaypointNode(const AIPath& path, int32_t i) {
  // Out of range indices and waypoints without a node return no value to the script, and no error.
  if (i < 0 || i >= path.count) return;
  const int32_t n = path.waypoints[i].node;
  if (n >= 0 && n < PathNode_GetSpawnedCount()) ReturnNode(PathNode_FromIndex(n));
}

bool NeedArgs(int32_t n) {
  if (Scr_ArgCount() >= n) return true;
  Scr_RaiseError();
  return false;
}

}  // namespace

// Spawn: origin, angles, [class], [radius], [height], [owner].
void GScr_Method837B(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !NeedArgs(2)) return;
  float origin[3], angles[3];
  Scr_ArgVector(0, origin);
  Scr_ArgVector(1, angles);
  const char* animClass = Scr_ArgCount() > 2 ? Scr_ArgText(2) : nullptr;
  const float r = Scr_ArgCount() > 3 ? Scr_ArgFloat(3) : 15.0f;
  // The script gives the full height but h is half of it: 72 becomes 36, the same as the default.
  const float h = Scr_ArgCount() > 4 ? Scr_ArgFloat(4) * 0.5f : 36.0f;
  // A radius above half the height is refused: radius 20 with height 30 fails, because h is 15.
  if (r > h) return Scr_RaiseError();
  int32_t owner = kNoEntity;
  if (Scr_ArgCount() > 5 && Scr_ArgType(5) == SCR_OBJECT) {
    gentity* o = G_ScriptArgEntity(5);
    if (!o || !o->isLive) return Scr_RaiseError();
    owner = G_EntityNumber(o);
  }
  // Centre first, then half sizes. With the centre h above the origin, the box reaches from the
  // feet at 0 up to 2 * h.
  const float shape[6] = {0.0f, 0.0f, h, r, r, h};
  Agent_Spawn(ent, origin, angles, animClass, shape, owner);
}

// The attacker feed of bot-brain agents.
void GScr_Method837D(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !NeedArgs(1)) return;
  gentity* attacker = G_ScriptArgEntity(0);
  if (!attacker) return Scr_RaiseError();
  // Animation-class agents are skipped without an error, so scripts can feed both kinds alike.
  if (Agent_UsesAgentAI(G_EntityNumber(ent))) return;
  Bot_SetAttacker(Agent_GetAIState(ent), attacker);
}

// Whether the agent sees the entity's sentient (a test younger than 250 ms is reused).
void GScr_Method837F(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !NeedArgs(1)) return;
  gentity* other = G_ScriptArgEntity(0);
  if (!other || !other->sentientRec) return Scr_RaiseError();
  AIState* ai = Agent_GetAIState(ent);
  if (!ai) return Scr_RaiseError();
  Scr_ReturnInt(AI_CanSeeSentientCached(ai, other->sentientRec, 250) ? 1 : 0);
}

// Exact end: a vector sets it, anything else clears it.
void GScr_Method8380(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai) return;
  AgentAIFields& f = ai->agentAI;
  if (Scr_ArgCount() > 0 && Scr_ArgType(0) == SCR_VECTOR) {
    Scr_ArgVector(0, f.exactEndPos);
    f.exactEnd = 1;
  } else {
    f.exactEnd = 0;
  }
}

void GScr_Method8381(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(1)) return;
  AgentAIFields& f = ai->agentAI;
  float p[3];
  Scr_ArgVector(0, p);
  // Setting nearly the same point again (less than one unit away) changes nothing and so keeps an
  // exact end set earlier; a new goal clears it. A node or entity goal is always replaced.
  if (!EntHandle_Get(&f.goalEntity) && f.goalNode < 0 && Math_Vec3DistanceSq(p, f.goalPos) < 1.0f) return;
  Math_Vec3Copy(p, f.goalPos);
  f.goalNode = -1;
  EntHandle_Set(&f.goalEntity, nullptr);
  f.exactEnd = 0;
}

void GScr_Method8382(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai) return;
  float p[3];
  Agent_AIGetGoalPosition(ai, p);
  Scr_ReturnVector(p);
}

void GScr_Method8383(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  pathnode* node = nullptr;
  if (!ai || !ArgNode(0, &node)) return;
  AgentAIFields& f = ai->agentAI;
  // goalPos keeps its old value; a goalNode of 0 or more marks the node as the goal, which is why
  // the entity handle has to be emptied.
  f.goalNode = PathNode_GetIndex(node);
  EntHandle_Set(&f.goalEntity, nullptr);
  f.exactEnd = 0;
}

void GScr_Method8384(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(1)) return;
  gentity* target = G_ScriptArgEntity(0);
  if (!target) return Scr_RaiseError();
  AgentAIFields& f = ai->agentAI;
  EntHandle_Set(&f.goalEntity, target);
  // A node left here would compete with the entity, so it is reset to -1.
  f.goalNode = -1;
  f.exactEnd = 0;
}

void GScr_Method8385(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(1)) return;
  ai->agentAI.goalRadius = Scr_ArgFloat(0);
}

void GScr_Method8386(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(2)) return;
  const float xy = Scr_ArgFloat(0), z = Scr_ArgFloat(1);
  // Negative factors become 0, which stops root motion along that axis when RootDelta multiplies
  // by it.
  ai->agentAI.animScaleXY = xy > 0.0f ? xy : 0.0f;
  ai->agentAI.animScaleZ = z < 0.0f ? 0.0f : z;
}

void GScr_Method8387(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(1)) return;
  AgentAIFields& f = ai->agentAI;
  // Cleared before the mode is read, so each call drops earlier reference angles unless it passes
  // new ones.
  f.orientRefSet = 0;
  const char* mode = Scr_ArgText(0);
  if (std::strcmp(mode, "face motion") == 0) return Agent_AISetOrientMode(ai, AGENT_ORIENT_MOTION);
  if (std::strcmp(mode, "face enemy") == 0) return Agent_AISetOrientMode(ai, AGENT_ORIENT_ENEMY);
  int32_t m;
  if (std::strcmp(mode, "face angle abs") == 0) m = AGENT_ORIENT_ANGLE_ABS;
  else if (std::strcmp(mode, "face angle rel") == 0) m = AGENT_ORIENT_ANGLE_REL;
  else return Scr_RaiseError();
  if (!NeedArgs(2)) return;
  Scr_ArgVector(1, f.desiredAngles);
  // The optional third argument sets the frame for animation deltas, letting the agent face one
  // way while its root motion travels another.
  if (Scr_ArgCount() > 2) {
    Scr_ArgVector(2, f.orientRefAngles);
    f.orientRefSet = 1;
  }
  Agent_AISetOrientMode(ai, m);
}

void GScr_Method8388(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const char* mode = Scr_ArgText(0);
  // A jump cannot be cut short in the air. landed is set by Agent_AIComputeMove once the flight
  // time has passed, and it has meaning only in jump mode, so the mode is tested first.
  if (ai->agentAI.animMode == AGENT_ANIM_JUMP && !ai->agentAI.move.jump.landed) return Scr_RaiseError();
  int32_t m;
  if (std::strcmp(mode, "code_move") == 0) m = AGENT_ANIM_CODE_MOVE;
  else if (std::strcmp(mode, "code_move_slide") == 0) m = AGENT_ANIM_CODE_MOVE_SLIDE;
  else if (std::strcmp(mode, "anim deltas") == 0) m = AGENT_ANIM_DELTAS;
  else if (std::strcmp(mode, "anim angle delta") == 0) m = AGENT_ANIM_ANGLE_DELTA;
  else return Scr_RaiseError();
  Agent_AISetAnimMode(ai, m);
}

// The choice also decides whether the height of a displacement counts: with "gravity" the vertical
// part of a jump or scripted move does not lift the agent.
void GScr_Method8389(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const char* mode = Scr_ArgText(0);
  int32_t m;
  if (std::strcmp(mode, "gravity") == 0) m = AGENT_PHYS_GRAVITY;
  else if (std::strcmp(mode, "no_gravity") == 0) m = AGENT_PHYS_NO_GRAVITY;
  else if (std::strcmp(mode, "noclip") == 0) m = AGENT_PHYS_NOCLIP;
  else return Scr_RaiseError();
  Agent_AISetPhysicsMode(ai, m);
}

// Collision as a player or as an agent, without changing the driver.
void GScr_Method838A(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !NeedArgs(1)) return;
  const char* kind = Scr_ArgText(0);
  if (std::strcmp(kind, "player") == 0) {
    ent->world.contents = 0x2000000;
    ent->moveClipMask = 0x2814011;
  } else if (std::strcmp(kind, "agent") == 0) {
    ent->world.contents = 0x4000;
    ent->moveClipMask = 0x2820015;
  } else {
    Scr_RaiseError();
  }
}

void GScr_Method838B(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(1)) return;
  // In radians per update, measured as a quaternion angle, so the body turns twice as far: 0.1
  // allows about 11.5 degrees per update.
  ai->agentAI.turnRate = Scr_ArgFloat(0);
}

void GScr_Method838C(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (ai) Scr_ReturnFloat(ai->agentAI.turnRate);
}

void GScr_Method838D(uint32_t entityRef) {
  gentity* ent = nullptr;
  AIState* ai = Driver(entityRef, &ent);
  if (!ai || !NeedArgs(1)) return;
  gentity* target = G_ScriptArgEntity(0);
  if (!target) return Scr_RaiseError();
  // The enemy is set only when it differs from the present one; the melee state is entered either
  // way, even without a sentient.
  if (Sentient* s = ai->head.sentient)
    if (EntHandle_Get(&s->targetEnt) != target) Sentient_SetEnemy(s, target, false);
  Agent_AISetState(ent, AGENT_AI_MELEE);
}

void GScr_Method838E(uint32_t entityRef) {
  gentity* ent = nullptr;
  AIState* ai = Driver(entityRef, &ent);
  if (!ai || !NeedArgs(1)) return;
  Agent_AISetState(ent, Scr_ArgInt(0) != 0 ? AGENT_AI_SCRIPTED : AGENT_AI_IDLE);
}

void GScr_Method838F(uint32_t entityRef) {
  gentity* ent = nullptr;
  AIState* ai = Driver(entityRef, &ent);
  if (!ai || !NeedArgs(3)) return;
  float start[3], end[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  const float speed = Scr_ArgFloat(2);
  // A speed of zero or less would give an endless or backwards flight.
  if (!(speed > 0.0f) || !std::isfinite(speed)) return Scr_RaiseError();
  // The script receives the flight time in seconds: 300 units flat at speed 150 gives 2.0. A jump
  // with no flat distance gives 0.
  Scr_ReturnFloat(Agent_AIStartJump(ent, start, end, speed));
}

void GScr_Method8390(uint32_t entityRef) {
  gentity* ent = nullptr;
  AIState* ai = Driver(entityRef, &ent);
  if (!ai || !NeedArgs(3)) return;
  float start[3], end[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  Agent_AIStartScriptedMove(ent, start, end, Scr_ArgFloat(2));
}

void GScr_Method8391(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !NeedArgs(1)) return;
  const int32_t h = Scr_ArgInt(0);
  // Goal and current height are set together, so there is no difference left between them.
  ent->agentRec->ps.eyeHeightGoal = h;
  ent->agentRec->ps.eyeHeight = static_cast<float>(h);
}

void GScr_Method8392(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  pathnode* node = nullptr;
  if (ai && ArgNode(0, &node)) Agent_AIClaimNode(ai, node);
}

void GScr_Method8393(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  pathnode* node = nullptr;
  if (ai && ArgNode(0, &node)) Agent_AIReleaseNodeIfClaimed(ai, node);
}

void GScr_Method83AC(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (ai) Scr_ReturnVector(ai->head.path.lookDir);
}

void GScr_Method83AD(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  // Without a path the script gets no value, which lets it tell this case from a real position.
  if (!ai || !AIPath_HasPath(&ai->head.path)) return;
  float g[3];
  AIPath_GetGoalWorldPos(&ai->head.path, g);
  Scr_ReturnVector(g);
}

void GScr_Method83F4(uint32_t entityRef) {
  gentity* ent = nullptr;
  AIState* ai = Driver(entityRef, &ent);
  if (!ai || !NeedArgs(3)) return;
  const uint32_t anim = Scr_ArgAnim(0);
  float origin[3], angles[3];
  Scr_ArgVector(1, origin);
  Scr_ArgVector(2, angles);
  Agent_AIStartAnimAlign(ent, static_cast<uint16_t>(anim & 0xffffu), origin, angles);
}

void GScr_Method8198(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (ai && AIPath_HasTraversalAhead(&ai->head.path)) ReturnNode(AIPath_GetTraversalNode(&ai->head.path));
}

// Returns the node one index below the traversal's waypoint, the same waypoint that jump types
// face in Agent_AIComputeFacing.
void GScr_Method8199(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (ai && AIPath_HasTraversalAhead(&ai->head.path))
    ReturnWaypointNode(ai->head.path, ai->head.path.traversalIndex - 1);
}

void GScr_Method819A(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  // With traversalIndex at 1 there is no waypoint two indices lower, so nothing is returned.
  if (ai && AIPath_HasTraversalAhead(&ai->head.path) && ai->head.path.traversalIndex > 1)
    ReturnWaypointNode(ai->head.path, ai->head.path.traversalIndex - 2);
}

// Linked into world sectors by its animated model's radius from now on.
void GScr_Method8421(uint32_t entityRef) {
  gentity* ent = nullptr;
  if (!Driver(entityRef, &ent)) return;
  ent->world.serverFlags = static_cast<uint8_t>(ent->world.serverFlags | 0x08u);
  // Linked again at once, so the new flag does not wait for the agent's next move.
  SV_LinkWorldEntity(&ent->world);
}

void GScr_Method8428(uint32_t entityRef) {
  AIState* ai = Driver(entityRef);
  if (!ai || !NeedArgs(1)) return;
  ai->agentAI.jumpPairCost = Scr_ArgFloat(0);
}

void GScr_Function1EA() {
  const MatchRulesData* rules = MatchRules_GetCurrent();
  Scr_ReturnInt(rules ? rules->maxAgents : 0);
}

// ---- Damage ----

namespace {

constexpr int32_t kHitLocationHead = 2, kHitLocationShield = 19, kHitLocationArmor = 20, kHitLocationSoft = 21;
constexpr uint32_t kGameFlagNoKnockback = 0x8;
constexpr int32_t kDamageFlagNoKnockback = 0x4;
constexpr int32_t kModPistolBullet = 1, kModRifleBullet = 2, kModHeadShot = 9;

// Null comes back only for an entity reference that no longer resolves, and the caller then drops
// the hit. An undefined or non-entity argument stands for the world, entity 2046.
gentity* EntityOrWorld(int32_t i) {
  if (Scr_ArgType(i) == SCR_OBJECT && Scr_ArgObjectKind(i) == SCR_KIND_ENTITY) {
    if (gentity* e = G_EntityByNumberChecked(Scr_ArgEntityRef(i))) return e;
    return nullptr;
  }
  if (Scr_ArgType(i) != SCR_UNDEFINED && Scr_ArgType(i) != SCR_OBJECT) Scr_ArgObjectKind(i);  // its own error
  return &g_entities[2046];
}

}  // namespace

void GScr_Method837C(uint32_t entityRef) {
  gentity* e = Self(entityRef);
  if (!e || !NeedArgs(3)) return;
  Agent* a = e->agentRec;
  PlayerState* ps = &a->ps;
  int32_t damage = Scr_ArgInt(2);
  // Zero or negative damage ends here without an error, before knockback or any notify.
  if (damage <= 0) return;
  gentity* inflictor = EntityOrWorld(0);
  gentity* attacker = EntityOrWorld(1);
  if (!inflictor || !attacker) return;
  const int32_t dflags = Scr_ArgInt(3);
  const int32_t mod = G_MeansOfDeathFromScriptArg(4);
  const char* weaponName = Scr_ArgText(5);
  const uint32_t weapon = G_WeaponIndexFromName(weaponName);
  const bool alt = G_IsAltWeaponName(weaponName);
  // An index with a zero low byte means no weapon, which is accepted only when the script says
  // "none"; a misspelt name is an error.
  if ((weapon & 0xFF) == 0 && std::strcmp(weaponName, "none") != 0) return Scr_RaiseError();
  float point[3] = {0.0f, 0.0f, 0.0f}, direction[3] = {0.0f, 0.0f, 0.0f};
  if (Scr_ArgType(6) != SCR_UNDEFINED) Scr_ArgVector(6, point);
  bool hasDirection = false;
  if (Scr_ArgType(7) != SCR_UNDEFINED) {
    Scr_ArgVector(7, direction);
    const float len = Math_Vec3Length(direction);
    // A zero vector is divided by 1 and stays zero instead of turning into NaN.
    Math_Vec3Scale(direction, 1.0f / (len > 0.0f ? len : 1.0f), direction);
    hasDirection = true;
  }
  const int32_t hitLocation = G_HitLocationFromString(Scr_ArgStringId(8));
  if (hitLocation == kHitLocationShield) return;
  const int32_t timeOffset = Scr_ArgInt(9);
  const float ratio = Scr_ArgFloat(10);
  // Written as a negated range test so that a NaN ratio is refused as well.
  if (!(ratio >= 0.0f && ratio <= 1.0f) || ps->moveType == MOVE_DEAD) return Scr_RaiseError();

  // Comes before the immunity tests and before absorption, so an agent that takes no damage is
  // still pushed, and by the full amount.
  if (!(e->gameFlags & kGameFlagNoKnockback) && !(dflags & kDamageFlagNoKnockback))
    G_ApplyKnockback(e, damage, direction, ps);
  if (e->gameFlags & GFL_NO_DAMAGE) return;
  // The owner's number outlives the handle, which its owner's release clears.
  const gentity* owner = EntHandle_Get(&e->ownerHandle);
  // The stored owner is the entity number plus one, with 0 for none: 5 means entity 4.
  if (!owner && e->world.owner) owner = &g_entities[(e->world.owner - 1) % ENTITY_COUNT];
  if (owner && (owner->gameFlags & GFL_NO_DAMAGE)) return;

  gentity* hitEvent = nullptr;
  if ((weapon & 0xFF) != 0 && BG_GetWeaponType(weapon, alt) == WEAPTYPE_BULLET &&
      (mod == kModPistolBullet || mod == kModRifleBullet || mod == kModHeadShot) && hitLocation != kHitLocationArmor &&
      hitLocation != kHitLocationSoft) {
    hitEvent = G_SpawnEventEntity(point, BG_GetBulletHitEventForDamageKind(mod));
    hitEvent->entityState.weapon = weapon;
    hitEvent->entityState.weaponAlternate = alt ? 1 : 0;
    hitEvent->entityState.typeWords[BULLET_EVENT_WORD_PARAM] = Math_DirToNormalIndex(direction);
    hitEvent->entityState.typeWords[BULLET_EVENT_WORD_SHOOTER] = G_EntityNumber(attacker);
    hitEvent->entityState.typeWords[BULLET_EVENT_WORD_VICTIM] = G_EntityNumber(e);
    *BG_EntityWord(&hitEvent->entityState, ES_WORD_BODY_KIND) = BG_EntityWordValue(&e->entityState, ES_WORD_BODY_KIND);
    hitEvent->entityState.typeWords[BULLET_EVENT_WORD_FLAGS] = hitLocation == kHitLocationHead ? 0x41 : 0x40;
  }

  // Truncated towards zero, so the odd point goes to health: 35 damage at ratio 0.5 gives 17
  // absorbed and 18 to health.
  const int32_t absorbed = static_cast<int32_t>(static_cast<float>(damage) * ratio);
  a->absorbedDamage += absorbed;
  damage -= absorbed;
  a->healthDamage += damage;
  if (hasDirection) {
    Math_Vec3Copy(direction, a->damageDir);
    a->damageNoDir = 0;
  } else {
    a->damageNoDir = 1;
  }
  // 64-bit arithmetic: neither the floor nor the subtraction can wrap.
  if ((e->gameFlags & GFL_HEALTH_FLOOR) && static_cast<int64_t>(e->health) - damage <= 0)
    damage = e->health > 1 ? e->health - 1 : 0;
  BG_AccumulateHitValue(ps, static_cast<float>(damage));
  if (damage != 0) {
    e->health = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(e->health) - damage, INT32_MIN));
    G_ScriptPushEntityOrUndefined(attacker);
    Scr_ReturnInt(damage);
    // The 2 has to match the number of values pushed just above, the attacker and the amount.
    G_EntityNotify(e, G_ScrConstString("damage"), 2);
  }
  // A row number out of range falls back to row 0 instead of reading past the table.
  const EntityHandler& row = g_entityHandlers[e->handlerRow < ENT_HANDLER_COUNT ? e->handlerRow : 0];
  if (e->health <= 0) {
    // The event was spawned before the outcome was known, so the killing bit is added here.
    if (hitEvent) hitEvent->entityState.typeWords[BULLET_EVENT_WORD_FLAGS] |= 0x2;
    // Health from -999 to -1 is kept as it is; exactly 0, or anything lower such as -1400, becomes
    // DEATH_HEALTH_FLOOR.
    if (e->health < -999 || e->health > -1) e->health = DEATH_HEALTH_FLOOR;
    if (row.onDeath)
      row.onDeath(e, inflictor, attacker, damage, mod, weapon, alt, hasDirection ? direction : nullptr, hitLocation,
                  timeOffset);
    // The death handler may have released the entity, so the health word is written only if it is
    // still live.
    if (e->isLive) PS_SetWord(ps, PS_HEALTH_OFFSET, e->health);
  } else {
    // Also runs for a fully absorbed hit, with damage 0. Unlike the death handler, which gets
    // null, it receives a zero vector when no direction was given.
    if (row.onPain) row.onPain(e, attacker, damage, point, mod, direction, hitLocation, weapon, alt);
    PS_SetWord(ps, PS_HEALTH_OFFSET, e->health);
  }
}
