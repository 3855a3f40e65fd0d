// AI state records: where they live, how they are found, brain set-up and reset, the
// expensive-work token and the archive blocks.
#include "ai/bots/ai_state.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ai/nav/ai_events.h"
#include "ai/bots/agent.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_script_calls.h"
#include "ai/bots/ai_state_services.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/error.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

// Indexed by client number; g_agentAI below is indexed by entity number minus
// AI_FIRST_AGENT_ENTITY.
AIState g_botClientAI[18];
AIState g_agentAI[AI_AGENT_STATE_COUNT];
// The entity slot that holds the expensive-work token; Bot_NextExpensiveAI moves it on.
int32_t expensiveAICursor;
// While this is set, a holder that passes its own number to Bot_NextExpensiveAI keeps the token.
bool fullPathSearchDone;

// Bot_InitBrain clears, and the archive copies, AI_BRAIN_BLOCK bytes. A head and brain larger than
// that would leave a tail that is neither reset nor saved.
static_assert(sizeof(AIStateHead) + sizeof(BotBrain) <= AI_BRAIN_BLOCK);

AIPath* AI_GetPath(AIState* ai) { return ai ? &ai->head.path : nullptr; }

// A record without an entity gives ENTITY_COUNT - 1, the number used here for "no entity". The
// record itself must not be null.
int32_t AI_EntityNumber(const AIState* ai) {
  return ai->head.entity ? static_cast<int32_t>(ai->head.entity - g_entities) : ENTITY_COUNT - 1;
}

AIState* Agent_GetAIStateBySlot(int32_t slot) {
  return slot >= 0 && slot < AI_AGENT_STATE_COUNT ? &g_agentAI[slot] : nullptr;
}

// Checks the client number alone, so a human client gets a record as well; Bot_GetAIState is the
// lookup that tests botKind.
AIState* Bot_GetClientAIState(const ServerClient* client) {
  const int32_t n = SV_ClientNum(client);
  return n >= 0 && n < 18 ? &g_botClientAI[n] : nullptr;
}

// A connected slot below 18 is decided by botKind alone and is not tried as an agent. Other
// entities need an agent record, and their slot is range-checked by Agent_GetAIStateBySlot, so the
// result can still be null.
AIState* Bot_GetAIState(const gentity* ent) {
  if (!ent) return nullptr;
  const int32_t n = static_cast<int32_t>(ent - g_entities);
  if (n >= 0 && n < svs.clientCount && n < 18) {
    if (svs.clients[n].botKind == CLIENT_BOT) return &g_botClientAI[n];
    return nullptr;
  }
  if (ent->agentRec) return Agent_GetAIStateBySlot(n - AI_FIRST_AGENT_ENTITY);
  return nullptr;
}


// Rebuilds the head and brain from nothing: drops the handles, zeroes the block, links the entity,
// command and sentient, then writes the defaults for which zero would be wrong. The entity must
// not be null, and it should have its client or agent record and its sentient by now, because the
// links are taken from them here.
void Bot_InitBrain(AIState* ai, gentity* ent) {
  ai->agentAIMark = 0;
  // The handles are emptied through their setters first, because the memset below would wipe them
  // without the handle code taking part.
  EntHandle_SetSentient(&ai->head.watchedSentient, -1);
  for (AIEntityWatch& w : ai->head.watches) EntHandle_Set(&w.ent, nullptr);
  std::memset(static_cast<void*>(ai), 0, AI_BRAIN_BLOCK);
  AIStateHead& h = ai->head;
  BotBrain& b = ai->brain;
  h.entity = ent;
  const int32_t n = static_cast<int32_t>(ent - g_entities);
  if (ent->gameClient) {
    b.ps = &ent->gameClient->playerState;
    // A client number outside the server's client list leaves the command pointer null.
    b.cmd = n >= 0 && n < svs.clientCount ? &svs.clients[n].lastCmd : nullptr;
  } else if (ent->agentRec) {
    b.ps = &ent->agentRec->ps;
    b.cmd = &ent->agentRec->cmd;
  }
  // Links both ways, so the AI is reachable from the sentient and the reverse. The enemy, nearest
  // node and script target live in the sentient, which the memset did not touch, so they are reset
  // separately.
  if (Sentient* s = ent->sentientRec) {
    h.sentient = s;
    s->ai = ai;
    Sentient_SetEnemy(s, nullptr, true);
    Sentient_InvalidateNearestNode(s);
    EntHandle_Set(&s->scriptTargetEnt, nullptr);
    s->scriptTargetHasTagEye = 0;
    s->entityTargetThread = 0.0f;
  }
  // Distances are kept squared so that they compare without a square root: 262144 is 512 squared,
  // 67108864 is 8192 squared, and the three close distances are 128, 64 and 200.
  h.farDistSq = 262144.0f;
  // Half the view angle, turned from degrees to radians. A 90 degree view gives cos(45) = 0.707,
  // and a direction is inside the cone when its dot product with the view direction is at least
  // that.
  const float cone = std::cos(0.5f * Bot_GetViewFov(ai) * 0.017453292f);
  h.viewConeCos = h.viewConeCosAlt = cone;
  h.maxSightDistSq = 67108864.0f;
  h.sightRetestMs = 100;
  h.ignoreCloseFoliage = 1;
  h.lookDistSq = 262144.0f;
  h.threatMemoryMs = 20000;
  h.closeDistSq[0] = 16384.0f;
  h.closeDistSq[1] = 4096.0f;
  h.closeDistSq[2] = 40000.0f;
  h.badPlaceAwareness = 0.75f;
  for (int32_t& w : b.stanceWords) w = 0x7fffffff;
  b.stanceOverride = 7;
  b.aimTarget = -1;
  b.threatValue = AI_TIME_NEVER;
  // Zero is a real entity number, so "none" has to be written out here as ENTITY_COUNT - 1 after
  // the memset. The node and target fields below use -1 for the same reason.
  for (int32_t i = 0; i < SENTIENT_COUNT; ++i) {
    h.sentientInfo[i].noticeKind = AI_NOTICE_NONE;
    h.sentientInfo[i].lastKnownGround = ENTITY_COUNT - 1;
    b.botSentientInfo[i].lastSeenTime = AI_TIME_NEVER;
  }
  b.awarenessScale = 1.0f;
  b.pathEnemyEntity = ENTITY_COUNT - 1;
  b.pathWords[0] = b.pathWords[1] = -1;
  b.evadeNode = b.aerialTargetNode = -1;
  b.melee.target = ENTITY_COUNT - 1;
  b.weaponWishTime = -1000;
  b.traversalStartNode = b.traversalEndNode = -1;
  b.scriptMoveScale = 1.0f;
}

// Does nothing without a path. The zone counts are taken back before AIPath_Clear, while the path
// they were counted for is still in the record.
void Bot_StopPath(AIState* ai) {
  if (!AIPath_HasPath(&ai->head.path)) return;
  Bot_CountPathZones(ai, -1);
  std::memset(ai->brain.pathNodeMarks, 0, sizeof(ai->brain.pathNodeMarks));
  AIPath_Clear(&ai->head.path);
}

namespace {
const char* const kEventNames[] = {"bulletwhizby", "projectile_impact", "gunshot", "gunshot_teammate",
                                   "explode",      "enemy",             "death",   "grenade danger"};
const int32_t kEventRows[] = {2, 3, 4, 21, 24, 27};
}  // namespace

// Listens under the entity number, so a record with no entity is skipped. Some events are added by
// name and others directly by their row.
void Bot_SubscribeEvents(AIState* ai) {
  if (!ai->head.entity) return;
  const int32_t n = AI_EntityNumber(ai);
  for (const char* name : kEventNames) AIEvent_AddListenerByName(n, name);
  for (int32_t row : kEventRows) AIEvent_AddListener(n, row);
}

void Bot_UnsubscribeEvents(AIState* ai) {
  if (ai->head.entity) AIEvent_RemoveEntity(AI_EntityNumber(ai));
}

// The path must be stopped first: Bot_InitBrain zeroes it along with the rest, and its zone counts
// would then stay raised. The claimed node is released last, through the sentient link that
// Bot_InitBrain has just renewed. The record must already have an entity.
void Bot_ResetBrain(AIState* ai) {
  Bot_StopPath(ai);
  Bot_InitBrain(ai, ai->head.entity);
  Bot_SubscribeEvents(ai);
  if (ai->head.sentient && ai->head.sentient->claimedNode) Sentient_ReleaseClaimedNode(ai->head.sentient);
}

namespace {

// Whether slot n may hold the expensive-work token.
bool IsTokenCandidate(int32_t n) {
  const gentity* ent = &g_entities[n];
  if (!ent->isLive || !ent->sentientRec) return false;
  bool botDriven = false;
  if (n < 18) {
    if (n >= svs.clientCount) return false;
    const ServerClient& c = svs.clients[n];
    const GameClient* g = ent->gameClient;
    // The client must be fully in play, and its player state must carry its own number; one that
    // holds another entity's number is passed over.
    if (c.state < CS_ACTIVE || !g || g->session.connectState != CON_CONNECTED ||
        g->session.sessionState != SESS_PLAYING ||
        g->playerState.entityNumber != n)
      return false;
    botDriven = c.botKind == CLIENT_BOT;
  } else {
    if (ent->agentRec && ent->entityState.kind != ET_AGENT) return false;
    const AIState* ai = Agent_GetAIStateBySlot(n - AI_FIRST_AGENT_ENTITY);
    // A zero mark means the agent runs the bot brain. Agents under the animation-class driver do
    // not take the token.
    botDriven = ent->agentRec && ai && ai->agentAIMark == 0;
  }
  if (ent->entityState.kind == ET_INVISIBLE) return false;
  const int32_t team = ent->sentientRec->eTeam;
  return (team == 1 || team == 2) && botDriven;
}

}  // namespace

// With n >= 0 the call is a holder giving up its turn: it is ignored unless n has the token and no
// full path search was done. The search then runs upwards and parks on the last slot instead of
// wrapping. A negative n forces a move and may wrap to 0. For example, with the token at 5, a call
// with 5 tries 6, 7 and so on up to the first candidate.
void Bot_NextExpensiveAI(int32_t n) {
  if (n >= 0 && (fullPathSearchDone || expensiveAICursor != n)) return;
  const int32_t start = expensiveAICursor;
  for (;;) {
    ++expensiveAICursor;
    if (expensiveAICursor >= AI_SLOT_COUNT) {
      if (n >= 0) {
        expensiveAICursor = AI_SLOT_COUNT - 1;
        return;
      }
      expensiveAICursor = 0;
    }
    // A full circle without a candidate ends where it began, which keeps the loop finite.
    if (expensiveAICursor == start) return;
    if (IsTokenCandidate(expensiveAICursor)) return;
  }
}

void AI_SetPathTeam(AIState* ai, int32_t team) { ai->head.path.team = team; }

// Archive blocks. The bytes keep the record's layout; references are written as index + 1
// (0 none) in the place of the pointer and read back checked against their ranges.
namespace {

// The field's offset in the live record is reused in the block, so both must share one layout. T
// sets how many bytes are cleared and written; a type narrower than 64 bits takes the low bytes,
// which come first on a little-endian machine.
template <class T>
void PutIndex(uint8_t* block, const void* field, const AIState* base, int64_t value) {
  const size_t off = static_cast<size_t>(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(base));
  std::memset(block + off, 0, sizeof(T));
  std::memcpy(block + off, &value, sizeof(T) < sizeof(value) ? sizeof(T) : sizeof(value));
}

// Index 0 is stored as 1, which leaves 0 free to mean no node.
int64_t NodeRef(const pathnode* node) { return node ? PathNode_GetIndex(node) + 1 : 0; }

int64_t ReadRef(const void* field) {
  int64_t v = 0;
  std::memcpy(&v, field, sizeof(void*));
  return v;
}

// A block that fails a check is a corrupted archive, as the archive's other refusals say;
// `what` names the check for the reader of the code.
[[noreturn]] void Malformed(const char* what) {
  Com_RaiseError(ERR_DROP, ERR_LITERAL "The save file has become corrupted.\n");
  throw std::runtime_error(what);  // a drop error does not return
}

// The upper bound is inclusive because the stored value is index + 1: with 100 spawned nodes, 1 to
// 100 are accepted and give indices 0 to 99.
pathnode* CheckedNode(const void* field) {
  const int64_t v = ReadRef(field);
  if (v == 0) return nullptr;
  if (v < 0 || v > PathNode_GetSpawnedCount()) Malformed("node index");
  return PathNode_FromIndex(static_cast<int32_t>(v - 1));
}

}  // namespace

// The size also tells the reader which layout the block has, so it must follow the same mark that
// Bot_WriteArchive branches on.
int32_t Bot_ArchiveBrainSize(const AIState* ai) {
  return static_cast<int32_t>(ai->agentAIMark != 0 ? AI_AGENT_AI_BLOCK : AI_BRAIN_BLOCK);
}

// Copies the raw bytes first, then overwrites the pointers and handles in the copy, since
// addresses mean nothing in a later run. The live record is unchanged. The brain buffer must hold
// Bot_ArchiveBrainSize bytes and the profile buffer AI_PROFILE_BLOCK.
void Bot_WriteArchive(const AIState* ai, uint8_t* brain, uint8_t* profile) {
  const size_t size = static_cast<size_t>(Bot_ArchiveBrainSize(ai));
  std::memcpy(brain, ai, size);
  const AIStateHead& h = ai->head;
  PutIndex<void*>(brain, &h.entity, ai, h.entity ? static_cast<int64_t>(h.entity - g_entities) + 1 : 0);
  PutIndex<void*>(brain, &h.sentient, ai, h.sentient ? Sentient_GetIndex(h.sentient) + 1 : 0);
  PutIndex<void*>(brain, &h.reference, ai, 0);
  for (const SentientInfo& info : h.sentientInfo)
    PutIndex<void*>(brain, &info.nearestNodeAtNotice, ai, NodeRef(info.nearestNodeAtNotice));
  PutIndex<SentientHandle>(brain, &h.watchedSentient, ai, EntHandle_GetSentientIndex(&h.watchedSentient) + 1);
  for (const AIEntityWatch& w : h.watches) {
    const gentity* e = EntHandle_Get(&w.ent);
    PutIndex<EntHandle>(brain, &w.ent, ai, e ? static_cast<int64_t>(e - g_entities) + 1 : 0);
  }
  if (ai->agentAIMark == 0) {
    const BotBrain& b = ai->brain;
    // Written as none because Bot_ReadArchive keeps the pointers that the live record already has.
    PutIndex<void*>(brain, &b.ps, ai, 0);
    PutIndex<void*>(brain, &b.cmd, ai, 0);
    PutIndex<void*>(brain, &b.goal.node, ai, NodeRef(b.goal.node));
    PutIndex<void*>(brain, &b.goal.parentNode, ai, NodeRef(b.goal.parentNode));
    PutIndex<void*>(brain, &b.pathDest.parentNode, ai, NodeRef(b.pathDest.parentNode));
    PutIndex<void*>(brain, &b.movePrediction.startNode, ai, NodeRef(b.movePrediction.startNode));
  } else {
    const AgentAIFields& f = ai->agentAI;
    for (const EntHandle* h2 : {&f.goalEntity, &f.lookTarget}) {
      const gentity* e = EntHandle_Get(h2);
      PutIndex<EntHandle>(brain, h2, ai, e ? static_cast<int64_t>(e - g_entities) + 1 : 0);
    }
    // A state thread belongs to the running scripts; the restored driver starts its state anew.
    PutIndex<uint16_t>(brain, &f.stateThread, ai, 0);
  }
  std::memcpy(profile, &ai->profile, AI_PROFILE_BLOCK);
}

namespace {

// The blocks as one record image: the brain (or the agent AI's shorter one) and the profile.
AIState* ImageOf(const uint8_t* brain, int32_t brainSize, const uint8_t* profile) {
  const bool agentAI = brainSize == static_cast<int32_t>(AI_AGENT_AI_BLOCK);
  if (!agentAI && brainSize != static_cast<int32_t>(AI_BRAIN_BLOCK)) Malformed("block size");
  // One shared image: the next call overwrites it, so a caller must finish with the result before
  // asking for another. It is zeroed first because the agent AI block does not fill the whole
  // record.
  static AIState in;
  std::memset(static_cast<void*>(&in), 0, sizeof(in));
  std::memcpy(static_cast<void*>(&in), brain, static_cast<size_t>(brainSize));
  std::memcpy(static_cast<void*>(&in.profile), profile, AI_PROFILE_BLOCK);
  return &in;
}

// Every reference and count of the image, checked; nothing live is read or changed.
void CheckImage(const AIState& in, bool agentAI) {
  const AIStateHead& h = in.head;
  const int64_t entity = ReadRef(&h.entity);
  // ENTITY_COUNT itself is valid here, being the last entity's index + 1.
  if (entity < 0 || entity > ENTITY_COUNT) Malformed("entity");
  const int64_t sentient = ReadRef(&h.sentient);
  if (sentient < 0 || sentient > SENTIENT_COUNT) Malformed("sentient");
  // Joins the handle's two 16-bit halves back into the number PutIndex wrote over them. Sentient 5
  // was stored as 6, so number is 6 and slot is 0.
  const int32_t watched = static_cast<int32_t>(h.watchedSentient.number | (h.watchedSentient.slot << 16)) ;
  if (watched < 0 || watched > SENTIENT_COUNT) Malformed("watched sentient");
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t watchEntity = h.watches[k].ent.number | (h.watches[k].ent.slot << 16);
    if (watchEntity < 0 || watchEntity > ENTITY_COUNT) Malformed("watched entity");
  }
  // Called for its range check; the node is looked up again when the record is restored.
  for (int32_t i = 0; i < SENTIENT_COUNT; ++i) CheckedNode(&h.sentientInfo[i].nearestNodeAtNotice);
  const AIPath& p = h.path;
  // Following a path walks back from its count into the built waypoints: more than were built
  // reads before the first.
  if (p.count > AI_PATH_MAX_WAYPOINTS || p.builtCount > AI_PATH_MAX_WAYPOINTS || p.count > p.builtCount)
    Malformed("waypoints");
  // An empty path has no valid index, so with a count of 0 the two indices are merely required not
  // to be negative.
  if (p.traversalIndex < 0 || (p.count && p.traversalIndex >= p.count) || p.lookIndex < 0 ||
      (p.count && p.lookIndex >= p.count))
    Malformed("path indices");
  if (!agentAI) {
    CheckedNode(&in.brain.movePrediction.startNode);
    const AIPredictedNodes& mp = in.brain.movePrediction;
    // The counts are checked before the loop, so that it cannot read beyond the entries.
    if (mp.liveCount > mp.originalCount || mp.originalCount > AI_PREDICTED_MAX) Malformed("predicted nodes");
    for (int32_t i = 0; i < mp.liveCount; ++i)
      if (AIPredicted_Node(mp.entries[i]) >= PathNode_GetSpawnedCount()) Malformed("predicted node");
    CheckedNode(&in.brain.goal.node);
    CheckedNode(&in.brain.goal.parentNode);
    CheckedNode(&in.brain.pathDest.parentNode);
    if (in.brain.visibleEnemyCount < 0 || in.brain.visibleEnemyCount > BOT_VISIBLE_ENEMY_MAX) Malformed("visible");
  }
  if (agentAI) {
    const AgentAIFields& f = in.agentAI;
    const EntHandle* handles[2] = {&f.goalEntity, &f.lookTarget};
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t agentEntity = handles[k]->number | (handles[k]->slot << 16);
      if (agentEntity < 0 || agentEntity > ENTITY_COUNT) Malformed("agent goal entity");
    }
    // This field is a plain index with -1 for none, not an index + 1 reference, so the upper bound
    // is exclusive.
    if (f.goalNode < -1 || f.goalNode >= PathNode_GetSpawnedCount()) Malformed("agent goal node");
    if (f.aiState < 0 || f.aiState > AGENT_AI_SCRIPTED || f.animMode < 0 || f.animMode > AGENT_ANIM_ALIGNED ||
        f.physicsMode < 0 || f.physicsMode > AGENT_PHYS_GRAVITY || f.orientMode < 0 ||
        f.orientMode > AGENT_ORIENT_ENEMY)
      Malformed("agent modes");
    if (f.moveHistoryIndex < 0 || f.moveHistoryIndex >= AGENT_MOVE_HISTORY) Malformed("agent move history");
  }
  if (in.profile.memoryWriteIndex < 0 || in.profile.memoryWriteIndex >= BOT_MEMORY_EVENT_COUNT) Malformed("memory");
}

}  // namespace

// Runs the checks of Bot_ReadArchive without a live record, so a bad archive can be refused before
// any record is overwritten.
void Bot_CheckArchive(const uint8_t* brain, int32_t brainSize, const uint8_t* profile) {
  CheckImage(*ImageOf(brain, brainSize, profile), brainSize == static_cast<int32_t>(AI_AGENT_AI_BLOCK));
}

// Works in three steps: check and decode the image into locals, empty the live handles, then copy
// the bytes and rebuild the pointers from the locals. A malformed block raises the error in the
// first step, with the live record still whole.
void Bot_ReadArchive(AIState* ai, const uint8_t* brain, int32_t brainSize, const uint8_t* profile) {
  AIState& in = *ImageOf(brain, brainSize, profile);
  const bool agentAI = brainSize == static_cast<int32_t>(AI_AGENT_AI_BLOCK);
  // Every reference and count is checked before anything of the live record changes.
  CheckImage(in, agentAI);
  const AIStateHead& h = in.head;
  const int64_t entity = ReadRef(&h.entity);
  const int64_t sentient = ReadRef(&h.sentient);
  const int32_t watched = static_cast<int32_t>(h.watchedSentient.number | (h.watchedSentient.slot << 16));
  int32_t watchEntity[2];
  for (int32_t k = 0; k < 2; ++k) watchEntity[k] = h.watches[k].ent.number | (h.watches[k].ent.slot << 16);
  pathnode* notice[SENTIENT_COUNT];
  for (int32_t i = 0; i < SENTIENT_COUNT; ++i) notice[i] = CheckedNode(&h.sentientInfo[i].nearestNodeAtNotice);
  pathnode *goalNode = nullptr, *goalParent = nullptr, *destParent = nullptr, *predictStart = nullptr;
  if (!agentAI) {
    predictStart = CheckedNode(&in.brain.movePrediction.startNode);
    goalNode = CheckedNode(&in.brain.goal.node);
    goalParent = CheckedNode(&in.brain.goal.parentNode);
    destParent = CheckedNode(&in.brain.pathDest.parentNode);
  }
  int32_t agentEntity[2] = {0, 0};
  if (agentAI) {
    const EntHandle* handles[2] = {&in.agentAI.goalEntity, &in.agentAI.lookTarget};
    for (int32_t k = 0; k < 2; ++k) agentEntity[k] = handles[k]->number | (handles[k]->slot << 16);
  }

  // The archive holds 0 for these two, so the live pointers are saved across the copy. For a bot
  // brain they must already have been set, as Bot_InitBrain does.
  PlayerState* ps = ai->brain.ps;
  UserCmd* cmd = ai->brain.cmd;
  // The old references are released before the copy overwrites the handles that hold them.
  EntHandle_SetSentient(&ai->head.watchedSentient, -1);
  for (AIEntityWatch& w : ai->head.watches) EntHandle_Set(&w.ent, nullptr);
  if (ai->agentAIMark) {
    EntHandle_Set(&ai->agentAI.goalEntity, nullptr);
    EntHandle_Set(&ai->agentAI.lookTarget, nullptr);
  }
  std::memcpy(static_cast<void*>(ai), &in, static_cast<size_t>(brainSize));
  std::memcpy(static_cast<void*>(&ai->profile), &in.profile, AI_PROFILE_BLOCK);
  // The mark follows the block size, not the archived byte, so it agrees with the layout that was
  // just copied.
  ai->agentAIMark = agentAI ? 1 : 0;
  ai->head.entity = entity ? &g_entities[entity - 1] : nullptr;
  ai->head.sentient = sentient ? &g_sentients[sentient - 1] : nullptr;
  // The sentient's link back is not part of this record, so it is restored here.
  if (ai->head.sentient) ai->head.sentient->ai = ai;
  ai->head.reference = nullptr;
  for (int32_t i = 0; i < SENTIENT_COUNT; ++i) ai->head.sentientInfo[i].nearestNodeAtNotice = notice[i];
  // After the copy the handle contains an archived number, not a real reference. It is blanked by
  // assignment so that the setter does not take that number for an old reference to release.
  ai->head.watchedSentient = {};
  EntHandle_SetSentient(&ai->head.watchedSentient, watched - 1);
  for (int32_t k = 0; k < 2; ++k) {
    ai->head.watches[k].ent = {};
    EntHandle_Set(&ai->head.watches[k].ent, watchEntity[k] ? &g_entities[watchEntity[k] - 1] : nullptr);
  }
  if (agentAI) {
    AgentAIFields& f = ai->agentAI;
    EntHandle* handles[2] = {&f.goalEntity, &f.lookTarget};
    for (int32_t k = 0; k < 2; ++k) {
      *handles[k] = {};
      // Stored 0 gives an empty handle, and 21 gives entity 20.
      EntHandle_Set(handles[k], agentEntity[k] ? &g_entities[agentEntity[k] - 1] : nullptr);
    }
    f.stateThread = 0;
  }
  // Until these lines run, the copied node fields still hold index + 1 values and must not be
  // followed as pointers.
  if (!agentAI) {
    ai->brain.ps = ps;
    ai->brain.cmd = cmd;
    ai->brain.goal.node = goalNode;
    ai->brain.goal.parentNode = goalParent;
    ai->brain.pathDest.parentNode = destParent;
    ai->brain.movePrediction.startNode = predictStart;
  }
}
