// Bot script builtins: goals, flags, stances, difficulty, personality, path style, path and
// goal queries, node picks and the match's bot settings.
#include "ai/bots/bot_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_grenade.h"
#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_node_pick.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_vocab.h"
#include "ai/bots/bot_weapons.h"
#include "ai/bots/bot_zone_stats.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/players/p_game_client.h"
#include "ai/bots/agent.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity.h"
#include "server/sv_game_services.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

constexpr int32_t kNoticeAttacked = 18;
constexpr uint32_t kHasLookYaw = 0x4;
constexpr uint32_t kStopPathAtThinkEnd = 0x8;
constexpr uint32_t kGoalFlag100000 = 0x100000;

// The calling bot's state, or null after a script error.
AIState* Bot(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  // Having a client or agent record is not enough: the entity must be a bot, because the callers
  // use the brain part of the state directly.
  AIState* ai = (ent->gameClient || ent->agentRec) && Bot_IsBotEntity(ent) ? Bot_GetAIState(ent) : nullptr;
  if (!ai) {
    Scr_RaiseError();
    return nullptr;
  }
  return ai;
}

bool NeedArgs(int32_t n) {
  if (Scr_ArgCount() >= n) return true;
  Scr_RaiseError();
  return false;
}

// An optional argument counts as given if it is present and not undefined, so a script can skip
// one in the middle by passing undefined.
bool Defined(int32_t i) { return i < Scr_ArgCount() && Scr_ArgType(i) != SCR_UNDEFINED; }

bool ArgNode(int32_t i, pathnode** out) { return Bot_ScrArgPathNode(i, out); }
void ReturnNode(const pathnode* node) { Bot_ScrReturnPathNode(node); }

// Priority 0 is the mark of "no goal"; Bot_ClearGoal sets it.
bool HasGoal(const AIState* ai) { return ai->brain.goal.priority != 0; }

// The goal position is stored in the space of its parent node, when it has one, and must be
// converted before use. Check HasGoal first: Bot_ClearGoal zeroes the position but leaves
// parentNode as it was.
void GoalWorldPos(const AIState* ai, float* out) {
  const BotGoal& g = ai->brain.goal;
  Math_Vec3Copy(g.position, out);
  if (g.parentNode) PathNode_LocalToWorld(g.parentNode, out);
}

void RequestNewPath(AIState* ai) { ai->head.path.flags |= AIPATH_REPATH_REQUESTED; }

void StampGoal(AIState* ai, const pathnode* node) { Bot_StampNodeVisit(ai, node); }

// The bot entity's own movement mask, with the default for an entity that has none.
int32_t ClipMask(const AIState* ai) {
  const gentity* e = ai->head.entity;
  return e && e->moveClipMask ? static_cast<int32_t>(e->moveClipMask) : PATH_DEFAULT_CLIP_MASK;
}

// Also takes back kStopPathAtThinkEnd. Bot_ClearGoal may have raised it while a goal was being
// replaced, and the path must not be stopped when a new goal follows at once.
void SetLookYaw(AIState* ai, const float* lookYaw) {
  BotBrain& b = ai->brain;
  if (lookYaw) {
    b.brainFlags = (b.brainFlags | kHasLookYaw) & ~kStopPathAtThinkEnd;
    b.goal.lookYaw = *lookYaw;
  } else {
    b.brainFlags &= ~(kHasLookYaw | kStopPathAtThinkEnd);
  }
}

// Priority, then the optional look yaw and objective radius, from argument i on.
bool GoalOptions(int32_t i, int32_t* priority, float* yaw, bool* hasYaw, float* objectiveRadius) {
  // Arguments before i belong to the caller, so the priority needs i + 1 arguments in all. The two
  // options behind it may be absent.
  if (!NeedArgs(i + 1)) return false;
  *priority = Bot_GoalPriorityFromName(Scr_ArgText(i));
  if (*priority == 0) {
    Scr_RaiseError();
    return false;
  }
  *hasYaw = Defined(i + 1);
  // yaw is written only when given, so the callers set it to 0 first and pass a null pointer on
  // when hasYaw is false.
  if (*hasYaw) *yaw = Scr_ArgFloat(i + 1);
  *objectiveRadius = -1.0f;
  if (Defined(i + 2)) {
    *objectiveRadius = Scr_ArgFloat(i + 2);
    // An objective radius belongs to objective goals only, and must be positive.
    if (*priority != 4 || !(*objectiveRadius > 0.0f)) {
      Scr_RaiseError();
      return false;
    }
  }
  return true;
}

// Limits the script's top count to the candidates and raises it to at least 1. With 10 candidates,
// 3.7 gives 3, 25 gives 10 and 0 gives 1.
int32_t PickTopN(int32_t candidates, int32_t countArg) {
  const int32_t t = std::min(candidates, static_cast<int32_t>(Scr_ArgFloat(countArg)));
  return t <= 0 ? std::min(candidates, 1) : t;
}

}  // namespace

// Records who attacked the bot and makes it notice the attacker. Entities numbered 2046 or higher,
// not live or without a sentient are ignored.
void Bot_SetAttacker(AIState* ai, gentity* e) {
  if (!ai || !e || !ai->head.sentient) return;
  const int32_t n = G_EntityNumber(e);
  if (n >= 2046 || !e->isLive || !e->sentientRec) return;
  EntHandle_Set(&ai->head.sentient->lastAttacker, e);
  // Stamped as a sighting, so Bot_EnemySightingRecent holds for three seconds even if the bot has
  // not seen the attacker.
  ai->head.sentientInfo[Sentient_GetIndex(e->sentientRec)].lastSightingTime = level.time;
  AI_NoticeSentient(ai, e->sentientRec, kNoticeAttacked);
}

// Stores the script's target and makes it the enemy at once. Method8348 undoes this.
void Bot_SetScriptTarget(AIState* ai, gentity* e) {
  Sentient* s = ai->head.sentient;
  if (!s || !e) return;
  EntHandle_Set(&s->scriptTargetEnt, e);
  // Remembers whether the target's model has a tag_eye bone; a negative bone index means it has
  // none.
  s->scriptTargetHasTagEye = SV_DObjGetBoneIndex(&e->world, G_ScrConstString("tag_eye")) >= 0 ? 1 : 0;
  s->entityTargetThread = 1.0f;
  Sentient_SetEnemy(s, e, true);
}

// Resets the goal and its progress. The goal setters call it before writing a new goal, so its
// notify also fires on replacement.
void Bot_ClearGoal(AIState* ai) {
  BotBrain& b = ai->brain;
  if (HasGoal(ai)) {
    if (ai->head.entity) Bot_Notify(ai->head.entity, "script_goal_changed");
    // The current path leads to the goal being removed, so it is to stop at the end of the think
    // unless a new goal takes the flag back through SetLookYaw. This has to be asked while the
    // goal is still in place.
    if (Bot_PathReachesGoal(ai)) b.brainFlags |= kStopPathAtThinkEnd;
  }
  if (Sentient* s = ai->head.sentient)
    if (b.goal.node && s->claimedNode == b.goal.node) Sentient_ReleaseClaimedNode(s);
  Math_Vec3Set(b.goal.position, 0.0f, 0.0f, 0.0f);
  b.goal.radius = 0.0f;
  b.brainFlags &= ~(kHasLookYaw | kGoalFlag100000);
  b.goal.priority = 0;
  b.goal.node = nullptr;
  b.timeAtGoal = 0;
  b.pathProgress = 0;
  b.goalArrivalTime = 0;
  // The next goal is announced on its own arrival.
  b.goalNotifyTime = 0;
}

// Returns 1 when the goal was set and 0 when it was refused or already the same. An equal priority
// replaces the old goal: with 4 held, a request of 2 is refused and another 4 goes through.
int32_t Bot_SetGoalPosition(AIState* ai, const float* position, float radius, int32_t priority, const float* lookYaw,
                            float objectiveRadius) {
  BotBrain& b = ai->brain;
  float current[3] = {0.0f, 0.0f, 0.0f};
  if (HasGoal(ai)) GoalWorldPos(ai, current);
  if (priority < b.goal.priority) return 0;
  const bool hadYaw = (b.brainFlags & kHasLookYaw) != 0;
  const bool sameYaw = (!lookYaw && !hadYaw) || (lookYaw && hadYaw && *lookYaw == b.goal.lookYaw);
  // A repeat of the same goal keeps the bot's progress and sends no notify. The limit is a squared
  // distance, so 0.01 means within 0.1 units. Priority and objective radius are not compared, so a
  // repeat does not change them.
  if (HasGoal(ai) && Math_Vec3DistanceSq(position, current) <= 0.01f && radius == b.goal.radius && sameYaw) return 0;
  Bot_ClearGoal(ai);
  float p[3];
  Math_Vec3Copy(position, p);
  // The point is dropped to the ground first, so the nearest-node search starts from where the bot
  // would stand.
  AI_DropPointToGround(p, nullptr);
  pathnode* anchor = PathNode_FindNearest(p, ClipMask(ai), nullptr);
  if (anchor) {
    StampGoal(ai, anchor);
    // From here p is in the anchor node's space. Without an anchor it stays in world space, and
    // the null parentNode tells GoalWorldPos so.
    PathNode_WorldToLocal(anchor, p);
  }
  Math_Vec3Copy(p, b.goal.position);
  b.goal.radius = radius;
  b.goal.priority = static_cast<uint8_t>(priority);
  b.goal.node = nullptr;
  b.goal.parentNode = anchor;
  b.goal.objectiveRadius = objectiveRadius;
  SetLookYaw(ai, lookYaw);
  return 1;
}

// Returns 1 on a change. Asking again for the node already held can change the look yaw and
// nothing else: priority and objective radius stay as they were.
int32_t Bot_SetGoalNode(AIState* ai, pathnode* node, int32_t priority, const float* lookYaw, float objectiveRadius) {
  BotBrain& b = ai->brain;
  if (priority < b.goal.priority || !node || PathNode_GetIndex(node) < 0) return 0;
  if (node != b.goal.node) {
    // Clearing comes before claiming: Bot_ClearGoal releases the claim on the old goal's node,
    // then the new node is claimed.
    Bot_ClearGoal(ai);
    Bot_ClaimNode(ai, node);
    float p[3];
    PathNode_GetOrigin(node, p);
    PathNode_WorldToLocal(node, p);
    Math_Vec3Copy(p, b.goal.position);
    b.goal.radius = 0.0f;
    b.goal.priority = static_cast<uint8_t>(priority);
    b.goal.node = b.goal.parentNode = node;
    b.goal.objectiveRadius = objectiveRadius;
    StampGoal(ai, node);
  } else {
    const bool hadYaw = (b.brainFlags & kHasLookYaw) != 0;
    const bool same = (!lookYaw && !hadYaw) || (lookYaw && hadYaw && *lookYaw == b.goal.lookYaw);
    if (same) return 0;
  }
  SetLookYaw(ai, lookYaw);
  return 1;
}

// Indexes outside the flag list are ignored. A change that affects routing also asks for a new
// path.
void Bot_SetFlag(AIState* ai, int32_t index, int32_t value) {
  BotBrain& b = ai->brain;
  if (index < 0 || index >= BOT_FLAG_COUNT) return;
  const uint32_t bit = Bot_FlagBit(index);
  // "separation" 0 switches separation off.
  const bool on = index == BOT_FLAG_SEPARATION_OFF ? value == 0 : value != 0;
  const uint32_t before = b.botFlags;
  b.botFlags = on ? (b.botFlags | bit) : (b.botFlags & ~bit);
  if (index == BOT_FLAG_HIDE_INDOORS && value) RequestNewPath(ai);
  // The XOR finds a real change of the monster-clip bit, so setting it to the value it already has
  // does not cause a new path.
  if ((before ^ b.botFlags) & Bot_FlagBit(BOT_FLAG_PATH_MONSTER_CLIP)) RequestNewPath(ai);
}

// Personality also picks the default path style: 0 and 1 take style 5 or 6 at random, 2 takes 3
// and the rest take 1. Setting 0 or 1 again rolls again.
void Bot_SetPersonality(AIState* ai, int32_t p) {
  ai->profile.personality = p;
  if (p == 0 || p == 1)
    ai->brain.pathStyle = (G_Random() & 1) ? 5 : 6;
  else if (p == 2)
    ai->brain.pathStyle = 3;
  else
    ai->brain.pathStyle = 1;
}

void Bot_SetDifficulty(AIState* ai, int32_t d) {
  BotProfile& prof = ai->profile;
  // Compared before the new value is stored, so the player card is reset on a real change of
  // difficulty only.
  if (d != prof.difficulty) prof.playerCard[0] = prof.playerCard[1] = 0;
  prof.difficulty = d;
  Bot_LoadDifficulty(ai, d);
}

// ---- Methods ----

void GScr_Method8341(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(2)) return;
  const int32_t index = Bot_FlagFromName(Scr_ArgText(0));
  // An unknown name shows up as an index past the last flag, and the script gets an error;
  // Bot_SetFlag alone would ignore it silently.
  if (index >= 17) return Scr_RaiseError();
  Bot_SetFlag(ai, index, Scr_ArgInt(1));
}

void GScr_Method8342(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const char* s = Scr_ArgText(0);
  uint8_t mask;
  if (std::strcmp(s, "stand") == 0) mask = 1;
  else if (std::strcmp(s, "crouch") == 0) mask = 2;
  else if (std::strcmp(s, "prone") == 0) mask = 4;
  else if (std::strcmp(s, "none") == 0) mask = 7;
  else return Scr_RaiseError();
  // The value is a bit mask of allowed stances: 1, 2 and 4 permit one each, and "none" gives 7,
  // all three, which means no restriction.
  ai->brain.stanceOverride = mask;
}

void GScr_Method8343(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(2)) return;
  BotBrain& b = ai->brain;
  b.scriptMoveYaw = Scr_ArgFloat(0);
  // The script gives seconds and level.time counts milliseconds: a duration of 1.5 ends the move
  // 1500 after now.
  b.scriptMoveUntil = level.time + static_cast<int32_t>(Scr_ArgFloat(1) * 1000.0f);
  b.scriptMoveScale = Defined(2) ? Scr_ArgFloat(2) : 1.0f;
  b.scriptMoveSwitch1 = Defined(3) ? Scr_ArgInt(3) : 0;
  b.scriptMoveSwitch2 = Defined(4) ? Scr_ArgInt(4) : 0;
}

void GScr_Method8344(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(3)) return;
  float position[3];
  Scr_ArgVector(0, position);
  const float radius = Scr_ArgFloat(1);
  if (radius < 0.0f) return Scr_RaiseError();
  int32_t priority;
  float yaw = 0.0f, objective;
  bool hasYaw;
  // Priority starts at argument 2, behind position and radius, so look yaw is argument 3 and
  // objective radius argument 4.
  if (!GoalOptions(2, &priority, &yaw, &hasYaw, &objective)) return;
  Scr_ReturnInt(Bot_SetGoalPosition(ai, position, radius, priority, hasYaw ? &yaw : nullptr, objective));
}

void GScr_Method8345(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  pathnode* node = nullptr;
  if (!ai || !ArgNode(0, &node)) return;
  int32_t priority;
  float yaw = 0.0f, objective;
  bool hasYaw;
  // The node takes one argument where a position goal takes two, so the options start one earlier
  // than in Method8344.
  if (!GoalOptions(1, &priority, &yaw, &hasYaw, &objective)) return;
  Scr_ReturnInt(Bot_SetGoalNode(ai, node, priority, hasYaw ? &yaw : nullptr, objective));
}

void GScr_Method8346(uint32_t entityRef) {
  if (AIState* ai = Bot(entityRef)) Bot_ClearGoal(ai);
}

void GScr_Method8347(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  gentity* e = G_ScriptArgEntity(0);
  if (!e || !ai->head.sentient) return Scr_RaiseError();
  Bot_SetScriptTarget(ai, e);
}

void GScr_Method8348(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  Sentient* s = ai ? ai->head.sentient : nullptr;
  if (!s) return;
  gentity* target = EntHandle_Get(&s->scriptTargetEnt);
  // The enemy is cleared only while it is still the script's target; an enemy the bot picked since
  // then stays. This has to run before the handle below is emptied.
  if (target && EntHandle_Get(&s->targetEnt) == target) Sentient_SetEnemy(s, nullptr, true);
  EntHandle_Set(&s->scriptTargetEnt, nullptr);
  s->scriptTargetHasTagEye = 0;
  s->entityTargetThread = 0.0f;
}

void GScr_Method8349(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  Bot_SetAttacker(ai, G_ScriptArgEntity(0));
}

void GScr_Method834A(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  // After a clear the stored position is zero and the parent node is stale, so asking without a
  // goal is an error rather than a vector.
  if (!HasGoal(ai)) return Scr_RaiseError();
  float p[3];
  GoalWorldPos(ai, p);
  Scr_ReturnVector(p);
}

void GScr_Method834B(uint32_t entityRef) {
  if (AIState* ai = Bot(entityRef)) Scr_ReturnFloat(ai->brain.goal.radius);
}

void GScr_Method834C(uint32_t entityRef) {
  if (AIState* ai = Bot(entityRef)) Scr_ReturnFloat(ai->brain.goal.lookYaw);
}

void GScr_Method834D(uint32_t entityRef) {
  if (AIState* ai = Bot(entityRef)) Scr_ReturnText(Bot_GoalPriorityName(ai->brain.goal.priority));
}

void GScr_Method834F(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  float size[3] = {0.0f, 0.0f, 0.0f};
  Bot_GetMapSize(ai, size);
  Scr_ReturnVector(size);
}

void GScr_Method8350(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  pathnode* node = nullptr;
  if (!ai || !ArgNode(0, &node)) return;
  const Sentient* owner = Sentient_FromHandle(&node->owner);
  // Free to this bot: unowned or owned by the bot itself, and with its freeTime already past. A
  // freeTime equal to the current time still counts as taken.
  const bool free = (!owner || owner == ai->head.sentient) && node->freeTime < level.time;
  Scr_ReturnInt(free ? 1 : 0);
}

void GScr_Method8351(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  const int32_t n = SV_BotFindNodeRandom(ai, nullptr, nullptr);
  // A negative index means no node was found, and then the script gets no return value.
  if (n >= 0) ReturnNode(PathNode_FromIndex(n));
}

void GScr_Method8354(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(3)) return;
  // The buffer is static and shared by all bots that call this, so its contents mean nothing
  // beyond the first n entries of the current call.
  static BotScoredNode entries[BOT_PICK_MAX_CANDIDATES];
  const int32_t n = Bot_ReadNodeArray(entries, 0);
  if (n <= 0) return;
  // The pick is made among the best topN candidates. The empty list has already returned, so topN
  // is at least 1.
  const int32_t topN = PickTopN(n, 1);
  BotNodePickRequest r;
  if (!Bot_ParseNodePickRequest(ai, 2, &r)) return;
  int32_t picked = -1;
  if (Bot_PickFromScoredNodes(ai, entries, n, topN, &r, 1, &picked) == 1) ReturnNode(PathNode_FromIndex(picked));
}

void GScr_Method8355(uint32_t entityRef) {
  if (AIState* ai = Bot(entityRef)) Scr_ReturnInt(HasGoal(ai) ? 1 : 0);
}

void GScr_Method8356(uint32_t entityRef) {
  if (AIState* ai = Bot(entityRef)) Scr_ReturnText(Bot_PersonalityName(ai->profile.personality));
}

void GScr_Method8359(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const int32_t p = Bot_PersonalityFromName(Scr_ArgText(0));
  // Valid personalities are 0 to 3; anything from 4 up is a name the vocabulary does not know.
  if (p >= 4) return Scr_RaiseError();
  Bot_SetPersonality(ai, p);
}

void GScr_Method835A(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const int32_t d = Bot_DifficultyFromName(Scr_ArgText(0));
  if (d >= 5) return Scr_RaiseError();
  Bot_SetDifficulty(ai, d);
}

void GScr_Method835B(uint32_t entityRef) {
  if (AIState* ai = Bot(entityRef)) Scr_ReturnText(Bot_DifficultyName(ai->profile.difficulty));
}

void GScr_Method8360(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  const AIPath& p = ai->head.path;
  Scr_ReturnNewArray();
  // Walks from the last waypoint slot down to the first. Waypoints without a valid node are left
  // out, so the array can be shorter than the path.
  for (int32_t i = p.count - 1; i >= 0; --i) {
    const int32_t n = p.waypoints[i].node;
    if (n < 0 || n >= PathNode_GetSpawnedCount()) continue;
    ReturnNode(PathNode_FromIndex(n));
    Scr_AppendToReturnedArray();
  }
}

void GScr_Method8361(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(4)) return;
  static BotScoredNode entries[BOT_PICK_MAX_CANDIDATES];
  static int32_t picked[BOT_PICK_MAX_CANDIDATES];
  const int32_t n = Bot_ReadNodeArray(entries, 0);
  if (n <= 0) return;
  const int32_t topN = PickTopN(n, 1);
  const int32_t wanted = Scr_ArgInt(2);
  // The script may not ask for more nodes than the top group holds: with 10 candidates and a top
  // count of 3, asking for 4 is an error.
  if (wanted <= 0 || wanted > topN) return Scr_RaiseError();
  BotNodePickRequest r;
  if (!Bot_ParseNodePickRequest(ai, 3, &r)) return;
  const int32_t k = Bot_PickFromScoredNodes(ai, entries, n, topN, &r, wanted, picked);
  Scr_ReturnNewArray();
  // k may be smaller than the number wanted, so the script must use the size of the array it gets.
  // It is empty when nothing was picked.
  for (int32_t i = 0; i < k; ++i) {
    ReturnNode(PathNode_FromIndex(picked[i]));
    Scr_AppendToReturnedArray();
  }
}

void GScr_Method8363(uint32_t entityRef) {
  if (AIState* ai = Bot(entityRef)) Scr_ReturnFloat(ai->head.viewConeCos);
}

void GScr_Method8364(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const float scale = Scr_ArgFloat(0);
  // Zero is allowed and makes the bot deaf to hearing notices in Bot_ShouldIgnoreNotice, which
  // divides by the scale only after that test.
  if (scale < 0.0f) return Scr_RaiseError();
  ai->brain.awarenessScale = scale;
}

void GScr_Method8365(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  if (!HasGoal(ai)) return Scr_RaiseError();
  Scr_ReturnInt(Bot_PathReachesGoal(ai) ? 1 : 0);
}

void GScr_Method8366(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  if (!HasGoal(ai)) return Scr_RaiseError();
  // A goal set by position has a null node, so this returns no value for it even though the bot
  // has a goal.
  ReturnNode(ai->brain.goal.node);
}

void GScr_Method8369(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  // Called without an argument, style 0 is stored as the override. A new path is requested only if
  // the override changes, which is why it is compared before being stored.
  int32_t style = 0;
  if (Defined(0)) {
    style = Bot_PathStyleFromName(Scr_ArgText(0));
    if (style >= 10) return Scr_RaiseError();
  }
  if (style != ai->brain.pathStyleOverride) RequestNewPath(ai);
  ai->brain.pathStyleOverride = style;
}

void GScr_Method836A(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(2)) return;
  const BotDifficultyParamRow* row = Bot_FindDifficultyParam(Scr_ArgText(0));
  if (!row) return Scr_RaiseError();
  const float v = Scr_ArgFloat(1);
  BotDifficultyParams& p = ai->profile.params;
  // Parameters come in two sorts: flags share one word and are addressed by mask, the others are
  // floats addressed by position. Any nonzero value switches a flag on.
  if (row->kind == BOT_PARAM_FLAG)
    p.flags = v != 0.0f ? (p.flags | row->mask) : (p.flags & ~row->mask);
  else if (row->position >= 0 && row->position < BOT_DIFFICULTY_FLOAT_COUNT)
    p.values[row->position] = v;
}

// The counterpart of Method836A. Flags read as 1 or 0, so a script handles both sorts as floats,
// and a row without a valid position reads as 0.
void GScr_Method836B(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const BotDifficultyParamRow* row = Bot_FindDifficultyParam(Scr_ArgText(0));
  if (!row) return Scr_RaiseError();
  const BotDifficultyParams& p = ai->profile.params;
  if (row->kind == BOT_PARAM_FLAG)
    Scr_ReturnFloat((p.flags & row->mask) ? 1.0f : 0.0f);
  else
    Scr_ReturnFloat(row->position >= 0 && row->position < BOT_DIFFICULTY_FLOAT_COUNT ? p.values[row->position] : 0.0f);
}

void GScr_Method836C(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  const AIPath& p = ai->head.path;
  if (!AIPath_HasPath(&p)) return Scr_ReturnFloat(-1.0f);
  float sum = 0.0f;
  // The last waypoint's segment is left out, as are waypoints without a node: with 4 waypoints,
  // slots 0 to 2 are added. A path of one waypoint gives 0, which stays distinct from the -1 for
  // no path.
  for (int32_t i = 0; i <= p.count - 2; ++i)
    if (p.waypoints[i].node >= 0) sum += p.waypoints[i].segLen;
  Scr_ReturnFloat(sum);
}

void GScr_Method836E(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const int32_t button = Bot_ButtonFromName(Scr_ArgText(0));
  if (button >= 7) return Scr_RaiseError();
  // Seconds become milliseconds, so 0.25 gives 250. The -1 marks a duration that was not given.
  const int32_t ms = Defined(1) ? static_cast<int32_t>(Scr_ArgFloat(1) * 1000.0f) : -1;
  // Use and ADS must come with a duration that is not negative. For the other buttons a missing or
  // negative one becomes 0.
  if ((button == BOT_BUTTON_USE || button == BOT_BUTTON_ADS) && ms < 0) return Scr_RaiseError();
  Bot_PressButton(ai, button, ms < 0 ? 0 : ms);
}

void GScr_Method836F(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const int32_t button = Bot_ButtonFromName(Scr_ArgText(0));
  if (button >= 7) return Scr_RaiseError();
  Bot_ReleaseButton(ai, button);
}

void GScr_Method8370(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(2)) return;
  static BotScoredNode entries[BOT_PICK_MAX_CANDIDATES];
  static int32_t ranked[BOT_PICK_MAX_CANDIDATES];
  const int32_t n = Bot_ReadNodeArray(entries, 0);
  if (n <= 0) return;
  BotNodePickRequest r;
  if (!Bot_ParseNodePickRequest(ai, 1, &r)) return;
  const int32_t k = Bot_RankScoredNodes(ai, entries, n, &r, ranked);
  Scr_ReturnNewArray();
  for (int32_t i = 0; i < k; ++i) {
    // The score at i is taken as that of ranked[i], so the loop relies on both arrays being in the
    // same order. The list ends at the first score that is not positive.
    if (entries[i].score <= 0) break;
    ReturnNode(PathNode_FromIndex(ranked[i]));
    Scr_AppendToReturnedArray();
  }
}

// ---- Functions ----

// The zone's script value; its index is checked like the other zone functions'.
void GScr_Function1E2() {
  if (PathNode_GetZoneCount() <= 0 || !NeedArgs(2)) return Scr_RaiseError();
  const int32_t zone = Scr_ArgInt(0);
  if (zone < 0 || zone >= PathNode_GetZoneCount()) return Scr_RaiseError();
  const int32_t team = G_TeamFromScriptString(Scr_ArgStringId(1));
  Bot_SetZoneValue(zone, static_cast<uint16_t>(team));
}

void GScr_Function1E4() {
  int32_t flags = 0;
  // The names are combined into one mask, so a script can pass several. No arguments give 0.
  for (int32_t i = 0; i < Scr_ArgCount(); ++i) flags |= Bot_MemoryFlagFromName(Scr_ArgText(i));
  Scr_ReturnInt(flags);
}

void GScr_Function1E6() {
  if (PathNode_GetZoneCount() <= 0 || !NeedArgs(1)) return Scr_RaiseError();
  const int32_t zone = Scr_ArgInt(0);
  if (zone < 0 || zone >= PathNode_GetZoneCount()) return Scr_RaiseError();
  Scr_ReturnFloat(Bot_GetZoneIndoorShare(zone));
}

void GScr_Function1E8() {
  gentity* e = nullptr;
  // Tests the argument's type before reading it, so a value that is not an entity gives 0 instead
  // of a script error.
  if (Scr_ArgCount() > 0 && Scr_ArgType(0) == SCR_OBJECT && Scr_ArgObjectKind(0) == SCR_KIND_ENTITY)
    e = G_ScriptArgEntityOrNull(0);
  // Only client slots, numbers below 18, can count; a bot running as an agent gives 0.
  Scr_ReturnInt(e && G_EntityNumber(e) < 18 && Bot_IsBotEntity(e) ? 1 : 0);
}

// The match's bot difficulty name for a team position; values outside the list read as "default".
void GScr_Function24C() {
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  const int32_t position = Scr_ArgInt(0);
  if (position != 0 && position != 1) return Scr_RaiseError();
  // The two positions can differ in private matches alone; elsewhere both read the setting of
  // position 0.
  Scr_ReturnText(Bot_DifficultyName(BG_GetBotsDifficulty(BG_IsPrivateMatch() ? position : 0)));
}

// ---- Look-at, knowledge, memory and map queries ----

namespace {

constexpr int32_t kNoticeScriptKnown = 19;
constexpr float kSteepestLookUp = 0.939693f;  // 70 degrees above the horizon

// An end time just before now makes the request expired, and priority 0 lets a request of any
// priority replace it.
void ClearLookRequest(BotBrain& b) {
  b.lookUntil = level.time - 1;
  b.lookPriority = 0;
  Math_Vec3Set(b.lookPoint, 0.0f, 0.0f, 0.0f);
}

}  // namespace

void GScr_Method835D(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  BotBrain& b = ai->brain;
  // No argument, or undefined, cancels the look request. A point without a duration is an error.
  if (Scr_ArgCount() == 0 || Scr_ArgType(0) == SCR_UNDEFINED) return ClearLookRequest(b);
  if (Scr_ArgCount() == 1) return Scr_RaiseError();
  float point[3];
  Scr_ArgVector(0, point);
  const float seconds = Scr_ArgFloat(1);
  int32_t priority = 2;  // "script_search"
  if (Defined(2)) {
    priority = Bot_GoalTypeFromName(Scr_ArgText(2));
    if (priority != 2 && priority != 4 && priority != 6) return Scr_RaiseError();
  }
  float eye[3], dir[3];
  // The direction is measured from the eyes, or from the entity's origin when the bot has no
  // sentient.
  if (ai->head.sentient)
    Sentient_GetEyePosition(ai->head.sentient, eye);
  else
    Math_Vec3Copy(ai->head.entity->world.origin, eye);
  Math_Vec3Sub(point, eye, dir);
  // After normalizing, dir[2] is the sine of the elevation. A point 100 away and 300 up gives
  // 0.949 and is refused, while 100 away and 200 up gives 0.894 and passes. Steep looks down are
  // not limited.
  if (Math_Vec3Normalize(dir) > 0.0f && dir[2] > kSteepestLookUp) return Scr_RaiseError();
  // A lower priority cannot replace a request that is still running; it is dropped without an
  // error. An equal or higher one replaces it, and so does any once the time is up.
  if (priority < b.lookPriority && level.time < b.lookUntil) return;
  b.lookPriority = priority;
  b.lookUntil = level.time + static_cast<int32_t>(seconds * 1000.0f);
  Math_Vec3Copy(point, b.lookPoint);
  if (priority >= 3) b.traversalFlags &= ~1u;
}

void GScr_Method835C(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  float point[3];
  const float* p = nullptr;
  // Without an argument p stays null and is passed on as such. An argument that is not a vector is
  // an error.
  if (Scr_ArgCount() > 0) {
    if (Scr_ArgType(0) != SCR_VECTOR) return Scr_RaiseError();
    Scr_ArgVector(0, point);
    p = point;
  }
  float nearest[3] = {0.0f, 0.0f, 0.0f}, normal[3];
  Bot_DistanceToMapEdge(ai, p, nearest, normal);
  Scr_ReturnVector(nearest);
}

// A script tells the bot where an entity is, unless the bot noticed it within the last second.
void GScr_Method8367(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(2)) return;
  gentity* e = G_ScriptArgEntity(0);
  if (!e) return Scr_RaiseError();
  float position[3];
  Scr_ArgVector(1, position);
  if (e->health <= 0 || !e->sentientRec) return;
  SentientInfo& info = ai->head.sentientInfo[Sentient_GetIndex(e->sentientRec)];
  // A recent notice of the bot's own is better than the script's word, so it is kept. The time is
  // stamped only after this test, which also limits repeated script calls to one update per
  // second.
  if (level.time - info.lastNoticeTime <= 1000) return;
  info.lastNoticeTime = level.time;
  AI_SentientInfoSetLastKnownPos(&info, e->sentientRec, position);
  // The search uses the mask of the entity being reported, not the bot's, because the node should
  // be one that entity can stand at.
  const int32_t mask = e->moveClipMask ? static_cast<int32_t>(e->moveClipMask) : PATH_DEFAULT_CLIP_MASK;
  info.nearestNodeAtNotice = PathNode_FindNearest(position, mask, nullptr);
  info.noticeKind = kNoticeScriptKnown;
  // Sent last, after the record holds the new position, node and kind.
  AI_NotifySentientEvent(ai, e, position, kNoticeScriptKnown, level.time);
}

void GScr_Method8352(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  const int32_t kind = Bot_MemoryEventFromName(Scr_ArgText(0));
  if (kind >= 5) return Scr_RaiseError();
  const int32_t weapon = Defined(1) ? static_cast<int32_t>(G_WeaponIndexFromName(Scr_ArgText(1))) : 0;
  float p1[3] = {0.0f, 0.0f, 0.0f}, p2[3] = {0.0f, 0.0f, 0.0f};
  if (Defined(2)) Scr_ArgVector(2, p1);
  if (Defined(3)) Scr_ArgVector(3, p2);
  // The zero vector stands for a position that was not given, so an event exactly at the map
  // origin is refused too.
  const auto zero = [](const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; };
  // "known_enemy" needs its first position; every other event both.
  if (zero(p1) || (kind != 2 && zero(p2))) return Scr_RaiseError();
  // -1 records that the event has no entity. If argument 4 is given, it must be a real entity.
  int32_t entity = -1;
  if (Defined(4)) {
    gentity* e = G_ScriptArgEntity(4);
    if (!e) return Scr_RaiseError();
    entity = G_EntityNumber(e);
  }
  Bot_AddMemoryEvent(ai, kind, weapon, p1, p2, entity);
}

void GScr_Function1E0() { Scr_ReturnInt(BG_GetBotsConnectType()); }

void GScr_Function1E1() {
  if (PathNode_GetZoneCount() <= 0 || !NeedArgs(3)) return Scr_RaiseError();
  const int32_t zone = Scr_ArgInt(0);
  if (zone < 0 || zone >= PathNode_GetZoneCount()) return Scr_RaiseError();
  const int32_t team = G_TeamFromScriptString(Scr_ArgStringId(1));
  if (team <= 0) return Scr_RaiseError();
  const int32_t kind = Bot_NodeDangerFromName(Scr_ArgText(2));
  if (kind >= 5) return Scr_RaiseError();
  // Counters are kept for two sides: team 1 reads side 0, and team 2 and any higher number read
  // side 1.
  Scr_ReturnInt(Bot_GetZoneCounter(zone, std::min(team - 1, 1), kind));
}

void GScr_Function1E3() {
  if (PathNode_GetZoneCount() <= 0 || !NeedArgs(3)) return Scr_RaiseError();
  const int32_t zone = Scr_ArgInt(0);
  if (zone < 0 || zone >= PathNode_GetZoneCount()) return Scr_RaiseError();
  const int32_t team = G_TeamFromScriptString(Scr_ArgStringId(1));
  if (team <= 0) return Scr_RaiseError();
  const int32_t hops = Scr_ArgInt(2);
  BotZoneCondition conditions[BOT_ZONE_CONDITION_MAX];
  int32_t count = 0;
  // From here on the arguments are a list of conditions, each a kind name, optionally a comparison
  // name, and after a comparison optionally an integer. i moves only past what was recognized, so
  // an optional part that is absent leaves the argument for the next condition.
  int32_t i = 3;
  while (i < Scr_ArgCount()) {
    if (count >= BOT_ZONE_CONDITION_MAX) return Scr_RaiseError();
    BotZoneCondition& c = conditions[count++];
    c.kind = Bot_NodeDangerFromName(Scr_ArgText(i++));
    if (c.kind >= 5) return Scr_RaiseError();
    // A condition with just a kind name keeps comparison 2 and value 0.
    c.comparison = 2;
    c.value = 0;
    if (i < Scr_ArgCount() && Scr_ArgType(i) == SCR_STRING && Bot_ComparisonFromName(Scr_ArgText(i)) < 2) {
      c.comparison = Bot_ComparisonFromName(Scr_ArgText(i++));
      if (i < Scr_ArgCount() && Scr_ArgType(i) == SCR_INTEGER) c.value = Scr_ArgInt(i++);
    } else if (i < Scr_ArgCount() && Scr_ArgType(i) == SCR_STRING && Bot_NodeDangerFromName(Scr_ArgText(i)) >= 5) {
      return Scr_RaiseError();
    }
  }
  const int32_t found = Bot_FindZone(zone, std::min(team - 1, 1), hops, conditions, count);
  // Without a matching zone nothing is returned, because every number from 0 up could be a real
  // zone.
  if (found != BOT_NO_ZONE) Scr_ReturnInt(found);
}

void GScr_Function1EC() {
  if (!NeedArgs(2)) return;
  float point[3], out[3];
  Scr_ArgVector(0, point);
  const float radius = Scr_ArgFloat(1);
  int32_t mask = 0x2814011, entity = 2047;
  if (Defined(2)) {
    gentity* e = G_ScriptArgEntity(2);
    if (!e) return Scr_RaiseError();
    // An entity without a movement mask keeps the default one, but its number still replaces the
    // default entity.
    if (e->moveClipMask) mask = static_cast<int32_t>(e->moveClipMask);
    entity = G_EntityNumber(e);
  }
  if (Bot_FindReachablePointNear(point, radius, mask, out, entity)) Scr_ReturnVector(out);
}

// Outside private matches the answer is 9 for both positions. In one, position 1 of game type 0
// reads 0 unless bot_AutoConnectDefault is nonzero and position 0 is set to 9: with position 0 at
// 4, position 1 gives 0 whatever its own setting is.
int32_t Bot_GetTeamBotSetting(int32_t position) {
  if (!BG_IsPrivateMatch()) return 9;
  const int32_t r = BG_GetBotsTeamSetting(position);
  if (aiGameTypeIndex == 0 && position == 1) {
    const bool autoOff = Dvar_GetIntByName("bot_AutoConnectDefault") == 0;
    if (autoOff || BG_GetBotsTeamSetting(0) != 9) return 0;
  }
  return r;
}

void GScr_Function24A() {
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  const int32_t position = Scr_ArgInt(0);
  if (position != 0 && position != 1) return Scr_RaiseError();
  Scr_ReturnInt(Bot_GetTeamBotSetting(position));
}

// ---- Grenade targets, perception and knowledge transfer ----

namespace {

// Reached through the entity, because the player state lies in a different place for a client and
// an agent. Null when the entity has neither.
const PlayerState* BotPs(const AIState* ai) {
  const gentity* e = ai->head.entity;
  if (!e) return nullptr;
  if (e->gameClient) return &e->gameClient->playerState;
  if (e->agentRec) return &e->agentRec->ps;
  return nullptr;
}

}  // namespace

// Gives the bot a point to throw a grenade at, with an optional grenade kind; kind 0 is stored
// when none is named.
void GScr_Method8357(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  BotBrain& b = ai->brain;
  float target[3];
  Scr_ArgVector(0, target);
  b.grenadeBits = (b.grenadeBits & ~0x8u) | 0x4u;
  Math_Vec3Copy(target, b.scriptGrenadeTarget);
  b.scriptGrenadeSetTime = level.time;
  b.scriptGrenadeKind = 0;
  if (Defined(1)) {
    const int32_t kind = Bot_GrenadeKindFromName(Scr_ArgText(1));
    if (kind >= 3) return Scr_RaiseError();
    b.scriptGrenadeKind = kind;
  }
  int32_t offhandClass = 0;
  uint32_t weapon = 0;
  const PlayerState* ps = BotPs(ai);
  // The target is kept only if a grenade is found for the bot. Otherwise it is removed in the same
  // call, so no request waits for a grenade the bot may pick up later.
  if (!ps || !Bot_FindGrenade(ai, ps, &offhandClass, &weapon)) Bot_ClearScriptGrenadeTarget(ai);
}

void GScr_Method835E(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai || !NeedArgs(1)) return;
  float point[3], out[3];
  Scr_ArgVector(0, point);
  const pathnode* node = PathNode_FindNearest(point, ClipMask(ai), nullptr);
  // Returns the visible node's origin, not the script's point. A point with no node near it, or
  // whose node and neighbours are all out of sight, gives no value.
  if (node && Bot_CanSeePointArea(ai, point, node, out)) Scr_ReturnVector(out);
}

void GScr_Method835F(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  if (Scr_ArgCount() == 0) return Scr_ReturnInt(0);
  gentity* e = G_ScriptArgEntity(0);
  if (!e) return Scr_RaiseError();
  // For a sentient the answer comes from memory and includes the reaction time, so a target that
  // has just appeared still gives 0. Other entities go through the general sight check.
  if (e->sentientRec) return Scr_ReturnInt(Bot_CanSeeSentient(ai, e->sentientRec) ? 1 : 0);
  Scr_ReturnInt(AI_CanSeeEntityDefault(ai, e) ? 1 : 0);
}

void GScr_Method8403(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  float points[9][3];
  const int32_t n = Bot_CollectSearchPoints(ai, Defined(0) && Scr_ArgInt(0) != 0, points, 9);
  // With no points the script gets no value at all, not an empty array.
  if (n <= 0) return;
  Scr_ReturnNewArray();
  for (int32_t i = 0; i < n; ++i) {
    Scr_ReturnVector(points[i]);
    Scr_AppendToReturnedArray();
  }
}

void GScr_Method83CF(uint32_t entityRef) {
  AIState* ai = Bot(entityRef);
  if (!ai) return;
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  const int32_t kind = Bot_GrenadeKindFromName(Scr_ArgText(0));
  if (kind >= 3) return Scr_RaiseError();
  // Kind 0 names neither the lethal nor the tactical class, so there is nothing to look up and no
  // value is returned.
  if (kind == 0) return;
  const PlayerState* ps = BotPs(ai);
  if (!ps) return;
  int32_t offhandClass = 0;
  uint32_t weapon = 0;
  const bool found = kind == 1 ? Bot_FindLethalThrowable(ai, ps, &offhandClass, &weapon)
                               : Bot_FindTacticalThrowable(ai, ps, &offhandClass, &weapon);
  if (!found || weapon == 0) return;
  char name[1024];
  Scr_ReturnText(BG_GetWeaponFullName(weapon, false, name, sizeof(name)));
}

// The old entity's place in every AI's knowledge passes to the new one.
void Bot_TransferKnowledge(gentity* newEnt, gentity* oldEnt) {
  if (!newEnt || !oldEnt || !newEnt->sentientRec || !oldEnt->sentientRec) return;
  const int32_t ni = Sentient_GetIndex(newEnt->sentientRec), oi = Sentient_GetIndex(oldEnt->sentientRec);
  const int32_t oldNumber = G_EntityNumber(oldEnt), newNumber = G_EntityNumber(newEnt);
  // Visits active AIs of teams 1 and 2, not bots alone. The bot-only records are handled
  // separately below.
  for (Sentient& s : g_sentients) {
    if (!s.inUse || !s.ai || !s.ent || (s.eTeam != 1 && s.eTeam != 2) || !Bot_IsActiveCombatant(s.ent)) continue;
    AIState* ai = s.ai;
    ai->head.sentientInfo[ni] = ai->head.sentientInfo[oi];
    if (EntHandle_Get(&s.targetEnt) == oldEnt) Sentient_SetEnemy(&s, newEnt, false);
    // Only a bot whose agentAIMark is 0 keeps these brain and profile fields; for other AIs they
    // must not be touched.
    if (Bot_IsBotEntity(s.ent) && ai->agentAIMark == 0) {
      ai->brain.botSentientInfo[ni] = ai->brain.botSentientInfo[oi];
      // Memory events name entities by number, so those about the old entity are rewritten to
      // point at the new one.
      for (BotMemoryEvent& e : ai->profile.memoryEvents)
        if (e.entity == oldNumber) e.entity = static_cast<int16_t>(newNumber);
    }
    // Forgetting comes last, because the copies above still read the old entity's record and the
    // target test compares with it.
    Sentient_ForgetSentient(&s, oldEnt->sentientRec);
  }
}

void GScr_Function1E7() {
  if (!NeedArgs(2)) return;
  gentity* n = G_ScriptArgEntity(0);
  gentity* o = G_ScriptArgEntity(1);
  if (!n || !o) return Scr_RaiseError();
  Bot_TransferKnowledge(n, o);
}

// ---- Memory walks over one bot or the bots of some teams ----

namespace {

// The bots the trailing arguments name: one entity's bot, or every active bot of the teams.
int32_t GatherBots(int32_t first, AIState** out) {
  int32_t n = 0;
  // An object argument means a single bot; anything else is read as a list of teams from this
  // position on. out must have room for AI_SLOT_COUNT entries. After a script error the result is
  // -1, not 0.
  if (first < Scr_ArgCount() && Scr_ArgType(first) == SCR_OBJECT) {
    gentity* e = G_ScriptArgEntity(first);
    AIState* ai = e ? Bot_GetAIState(e) : nullptr;
    if (!ai) {
      Scr_RaiseError();
      return -1;
    }
    out[n++] = ai;
    return n;
  }
  const int32_t mask = GScr_ArgTeamMask(first);
  for (int32_t i = 0; i < AI_SLOT_COUNT; ++i) {
    gentity* e = &g_entities[i];
    if (!e->isLive || !e->sentientRec || !Bot_IsBotEntity(e) || !Bot_IsActiveCombatant(e)) continue;
    // The team mask is applied after the bot and activity tests, which also make sure that there
    // is a sentient to read the team from.
    if (!(mask & (1 << e->sentientRec->eTeam))) continue;
    if (AIState* ai = Bot_GetAIState(e)) out[n++] = ai;
  }
  return n;
}

}  // namespace

void GScr_Function1DF() {
  if (!NeedArgs(6)) return;
  const int32_t newest = Scr_ArgInt(0), oldest = Scr_ArgInt(1), selector = Scr_ArgInt(2);
  const int32_t kind = Bot_MemoryEventFromName(Scr_ArgText(3));
  if (kind >= 5) return Scr_RaiseError();
  const uint8_t excluded = static_cast<uint8_t>(Scr_ArgInt(4));
  AIState* bots[AI_SLOT_COUNT];
  const int32_t count = GatherBots(5, bots);
  if (count < 0) return;
  // Sized for every slot's bot with a full memory, so the positions of all the gathered bots fit
  // in one call.
  static float points[AI_SLOT_COUNT * BOT_MEMORY_EVENT_COUNT][3];
  int32_t found = 0;
  // found is passed by address and carried from bot to bot, so each bot's positions are added
  // behind the previous ones in the one array.
  for (int32_t k = 0; k < count; ++k)
    Bot_CollectMemoryPositions(bots[k], newest, oldest, 1u << kind, selector, points, 0,
                               AI_SLOT_COUNT * BOT_MEMORY_EVENT_COUNT, &found, excluded);
  Scr_ReturnNewArray();
  for (int32_t i = 0; i < found; ++i) {
    Scr_ReturnVector(points[i]);
    Scr_AppendToReturnedArray();
  }
}

void GScr_Function1E5() {
  if (!NeedArgs(8)) return;
  const int32_t newest = Scr_ArgInt(0), oldest = Scr_ArgInt(1), selector = Scr_ArgInt(2);
  float point[3];
  Scr_ArgVector(3, point);
  const float radius = Scr_ArgFloat(4);
  const int32_t kind = Bot_MemoryEventFromName(Scr_ArgText(5));
  if (kind >= 5) return Scr_RaiseError();
  const uint8_t flags = static_cast<uint8_t>(Scr_ArgInt(6));
  AIState* bots[AI_SLOT_COUNT];
  const int32_t count = GatherBots(7, bots);
  // The kind becomes a one-bit mask, so one event kind is flagged per call. A count of -1 from a
  // failed gathering skips the loop.
  for (int32_t k = 0; k < count; ++k)
    Bot_FlagMemoryEvents(bots[k], newest, oldest, 1u << kind, selector, point, radius, flags);
}

// 1 outside the squad modes (the bots may use their own player cards and names there).
void GScr_Method836D(uint32_t entityRef) {
  if (Bot(entityRef)) Scr_ReturnInt(Bot_IsOutsideSquadModes() ? 1 : 0);
}

// Raises the script error itself, so callers just return on false. out is written only after the
// argument has proved to be a path node reference.
bool Bot_ScrArgPathNode(int32_t i, pathnode** out) {
  const ScrValue* v = i < Scr_ArgCount() ? Scr_ArgValue(i) : nullptr;
  if (!v || v->type != SCR_OBJECT || Scr_GetObjectKind(v->u.objectValue) != SCR_KIND_ENTITY) {
    Scr_RaiseError();
    return false;
  }
  const uint32_t ref = Scr_ObjectToEntityRef(v->u.objectValue);
  // An entity reference holds the class in its upper 16 bits and the index in the lower 16:
  // 0x0003002A is class 3, index 42. The class must be tested too, or entity 42 would pass as node
  // 42.
  const int32_t index = static_cast<int32_t>(ref & 0xffffu);
  if ((ref >> 16) != SCR_CLASS_PATHNODE || index >= PathNode_GetSpawnedCount()) {
    Scr_RaiseError();
    return false;
  }
  *out = PathNode_FromIndex(index);
  return *out != nullptr;
}

void Bot_ScrReturnPathNode(const pathnode* node) {
  // A null node returns no value, which lets callers pass on the result of a search without
  // testing it.
  if (node) Scr_ReturnEntityRef(PathNode_GetIndex(node), SCR_CLASS_PATHNODE);
}
