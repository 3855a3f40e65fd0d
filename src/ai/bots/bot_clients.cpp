// Bot clients, their names and the sentient dump.
#include "ai/bots/bot_clients.h"

#include <algorithm>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_names.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_zone_stats.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "core/print.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "net/net_address.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace {
// Each permutation entry is one byte, so 256 offsets (0 to 255) are the most it can hold.
constexpr int32_t kNamePermutationMax = 256;
// Both rows stay -1 until a "bot" row is found, and Bot_PickName then falls back to "BotPlayer".
int32_t s_firstBotRow = -1;
int32_t s_lastBotRow = -1;
uint8_t s_permutation[kNamePermutationMax];
bool s_shuffled;
// Next position in s_permutation. It is kept between calls, so successive picks walk through the
// shuffled names instead of starting over.
int32_t s_nameCursor;

// The null entry ends each list. Bot_RegisterDvars gives its defaults as indices into these lists,
// so reordering the entries changes the defaults.
const char* const kAutoConnect[] = {"off", "fill_open", nullptr};
const char* const kDifficulties[] = {"recruit", "regular", "hardened", "veteran", "default", nullptr};
}  // namespace

// The range test comes first because callers pass raw entity numbers, which can lie past the
// client slots.
bool SV_IsBotClientNum(int32_t clientNum) {
  return clientNum >= 0 && clientNum < svs.clientCount && svs.clients[clientNum].botKind == CLIENT_BOT;
}

// The pointer difference is the entity number. Entities past the last client slot are turned down
// by the range test in SV_IsBotClientNum.
bool SV_IsBotEntity(const gentity* ent) {
  if (!ent) return false;
  return SV_IsBotClientNum(static_cast<int32_t>(ent - g_entities));
}

// An entity with an agent record is judged by its agent state alone and never reaches the client
// test. It counts as a bot only while agentAIMark is 0.
bool Bot_IsBotEntity(const gentity* ent) {
  if (ent && ent->agentRec) {
    const AIState* ai = Agent_GetAIStateBySlot(static_cast<int32_t>(ent - g_entities) - AI_FIRST_AGENT_ENTITY);
    return ai && ai->agentAIMark == 0;
  }
  return SV_IsBotEntity(ent);
}

// Does nothing until the client has both an AI state and an entity. The difficulty profile is
// loaded first, then the brain is initialised and reset.
void Bot_InitClientBrain(ServerClient* client) {
  AIState* ai = Bot_GetClientAIState(client);
  gentity* ent = static_cast<gentity*>(client->entity);
  if (!ai || !ent) return;
  Bot_ApplyMatchDifficulty(ai);
  Bot_InitBrain(ai, ent);
  Bot_ResetBrain(ai);
}

void Bot_OnClientDisconnect(int32_t clientNum) {
  // The limit of 18 is tested apart from clientCount because the number also indexes
  // g_botClientAI.
  if (clientNum < 0 || clientNum >= svs.clientCount || clientNum >= 18) return;
  if (svs.clients[clientNum].state < CS_CLIENTLOADING) return;
  AIState* ai = &g_botClientAI[clientNum];
  Bot_StopPath(ai);
  Bot_UnsubscribeEvents(ai);
}

// Wipes the whole AI state of a slot. Whatever points into it or is registered from it has to be
// detached first, since the wipe also erases the pointers needed to find it.
void Bot_ClearClientAIArea(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= 18) return;
  AIState* ai = &g_botClientAI[clientNum];
  // Handles are registered in rings: release them before the bytes go.
  EntHandle_SetSentient(&ai->head.watchedSentient, -1);
  for (AIEntityWatch& w : ai->head.watches) EntHandle_Set(&w.ent, nullptr);
  // The back pointer is cleared only if it still names this state; a sentient that now belongs to
  // another AI keeps its owner.
  if (ai->head.sentient && ai->head.sentient->ai == ai) ai->head.sentient->ai = nullptr;
  std::memset(static_cast<void*>(ai), 0, sizeof(*ai));
}

// Tells whether a human in play has this name, ignoring case. Bots are skipped, so a name held
// only by another bot counts as free.
bool Bot_IsNameInUse(const char* name) {
  if (!name) return false;
  for (int32_t i = 0; i < svs.clientCount && i < 18; ++i) {
    const ServerClient& c = svs.clients[i];
    if (c.state != CS_ACTIVE || c.channel.remoteAddress.kind == NA_BOT) continue;
    const gentity* ent = &g_entities[i];
    const GameClient* g = ent->gameClient;
    // Clients that are still connecting, not playing, or whose player state carries another
    // entity's number do not reserve their name.
    if (!g || g->session.connectState != CON_CONNECTED || g->session.sessionState != SESS_PLAYING ||
        g->playerState.entityNumber != i)
      continue;
    if (I_CompareNoCase(c.name, name) == 0) return true;
  }
  return false;
}

// The permutation itself needs no clearing: with s_shuffled false, the next pick fills it again
// from the table.
void Bot_ResetNameTable() {
  s_firstBotRow = s_lastBotRow = -1;
  s_shuffled = false;
  s_nameCursor = 0;
}

// Builds a random order of the table's "bot" rows on the first call, then hands out names in that
// order, passing over those that humans in play are using.
const char* Bot_PickName() {
  const StringTable* table = nullptr;
  StringTable_Lookup("mp/namesTable.csv", &table);
  // s_shuffled stays false here, so a table that becomes available later is still read.
  if (!table) return "BotPlayer";
  if (!s_shuffled) {
    for (int32_t row = 0;; ++row) {
      const char* cell = StringTable_GetCell(table, row, 0);
      if (!*cell) break;
      if (std::strncmp(cell, "bot", 3) != 0) continue;
      if (s_firstBotRow < 0) s_firstBotRow = row;
      // Offsets count from the first match, which relies on the "bot" rows forming one unbroken
      // block.
      const int32_t k = row - s_firstBotRow;
      // The permutation holds 256 rows; later "bot" rows are not used.
      if (k >= kNamePermutationMax) break;
      s_lastBotRow = row;
      // Shuffles while filling: the new offset goes in at the end and swaps with a random earlier
      // place or with itself. With entries 1, 0 and k = 2, drawing a = 0 gives 2, 0, 1.
      const int32_t a = G_RandomIntRange(0, k + 1);
      s_permutation[k] = static_cast<uint8_t>(k);
      const uint8_t t = s_permutation[a];
      s_permutation[a] = s_permutation[k];
      s_permutation[k] = t;
    }
    s_shuffled = true;
  }
  if (s_firstBotRow < 0) return "BotPlayer";
  const int32_t count = s_lastBotRow - s_firstBotRow + 1;
  if (s_nameCursor >= count) s_nameCursor = 0;
  // Remembering the start bounds the search to one round of the names.
  const int32_t start = s_nameCursor;
  for (;;) {
    const char* name = StringTable_GetCell(table, s_firstBotRow + s_permutation[s_nameCursor], 1);
    s_nameCursor = s_nameCursor + 1 >= count ? 0 : s_nameCursor + 1;
    // The cursor has already moved on, so reaching start means every name was tried. The last one
    // is then returned even if it is in use, which keeps the loop from running forever. With a
    // single name this happens on the first pass.
    if (s_nameCursor == start || !Bot_IsNameInUse(name)) return name;
  }
}

namespace {

constexpr uint32_t kEnemyZoneNear = 0x8000;
constexpr int32_t kZoneEnemyPredict = 3;

// Whether predicted enemies lie within two zone hops of the bot's own zone.
void UpdateZoneInterest(AIState* ai) {
  Sentient* self = ai->head.sentient;
  // On these early returns the flag keeps its earlier value; it is rewritten only when the search
  // below runs.
  if (PathNode_GetZoneCount() <= 0 || aiTeamModeFFA || !self || (self->eTeam != 1 && self->eTeam != 2)) return;
  const pathnode* node = Sentient_GetNearestNode(self);
  if (!node) return;
  const int32_t zone = PathNode_GetZone(node);
  if (zone == BOT_NO_ZONE) return;
  const BotZoneCondition predicted{kZoneEnemyPredict, 0, 0};
  // Teams 1 and 2 become indices 0 and 1 for the zone search, and the 2 after them is the hop
  // limit.
  if (Bot_FindZone(zone, std::min(self->eTeam - 1, 1), 2, &predicted, 1) != BOT_NO_ZONE)
    ai->brain.brainFlags |= kEnemyZoneNear;
  else
    ai->brain.brainFlags &= ~kEnemyZoneNear;
}

// Which hostile helicopter riders the bot has a sight line to, for the looks that follow them.
void UpdateHelicopterSight(AIState* ai) {
  const Sentient* self = ai->head.sentient;
  if (!self) return;
  float from[3];
  Sentient_GetSightPosition(self, from);
  // Sentients that a filter skips keep the sight bit they had; only hostile riders who pass every
  // test have it set or cleared.
  for (Sentient& s : g_sentients) {
    if (!s.inUse || (s.eTeam != 1 && s.eTeam != 2) || !s.ent || !s.ent->isLive || !Bot_IsActiveCombatant(s.ent))
      continue;
    if (Sentient_IsFriendlyTo(self, &s) || !Sentient_IsInHelicopter(&s)) continue;
    uint32_t& bits = ai->brain.botSentientInfo[Sentient_GetIndex(&s)].vehicleBits;
    if (AI_CanSeePoint(ai, from, s.ent->world.origin, G_EntityNumber(s.ent), false))
      bits |= 2u;
    else
      bits &= ~2u;
  }
}

}  // namespace

// Agents get only the zone, aim and helicopter updates, because the card and the name belong to a
// client record.
void Bot_PeriodicUpdate(AIState* ai) {
  UpdateZoneInterest(ai);
  // A new bias from 0 to 1 is drawn on each update, so the aim height varies over time.
  ai->brain.aimHeightBias = G_RandomFloatRange(0.0f, 1.0f);
  UpdateHelicopterSight(ai);
  const gentity* ent = ai->head.entity;
  if (!ent || !ent->gameClient || !Bot_IsOutsideSquadModes()) return;
  const int32_t n = static_cast<int32_t>(ent - g_entities);
  if (n < 0 || n >= svs.clientCount) return;
  // A kept choice is written to the client again: its record may have been reset since.
  Bot_PickPlayerCard(ai, ai->profile.playerCard[0] == 0 && ai->profile.playerCard[1] == 0);
  // The name changes only when a human in play has the same one. The null clan leaves the clan tag
  // as it is.
  if (Bot_IsNameInUse(svs.clients[n].name)) Bot_SetNameAndClan(ai, Bot_PickName(), nullptr);
}

void Bot_RegisterDvars() {
  Dvar_DefineEnum("bot_AutoConnectDefault", kAutoConnect, 0, 0, "");
  Dvar_DefineEnum("bot_DifficultyDefault", kDifficulties, 1, 0, "");
}

// Prints one sentient's state and changes nothing. If no entity owns the sentient, the entity
// index is printed as ENTITY_COUNT and the type and active values as 0.
void Bot_DumpSentient(const Sentient* s) {
  constexpr int32_t kChannel = 0x800F;
  int32_t entNum = ENTITY_COUNT;
  // The owner is found by searching the entities for the one whose record is this sentient.
  for (int32_t i = 0; i < ENTITY_COUNT; ++i)
    if (g_entities[i].sentientRec == s) {
      entNum = i;
      break;
    }
  const gentity* ent = entNum < ENTITY_COUNT ? &g_entities[entNum] : nullptr;
  int32_t active = 0;
  // Entity numbers above 41 are judged by isLive alone; lower ones must pass the combatant test.
  if (ent) active = entNum > 41 ? ent->isLive : Bot_IsActiveCombatant(ent);
  Com_PrintToChannel(kChannel, "*** Sentient Index:%d  Entity Index:%d  Entity Type:%d  IsAI:%d  Active:%d ***\n",
                     Sentient_GetIndex(s), entNum, ent ? ent->entityState.kind : 0, s->ai ? 1 : 0, active);
  const Dvar* map = Dvar_FindByName("mapname");
  int32_t connected = 0;
  for (int32_t i = 0; i < 18; ++i)
    if (g_clients[i].session.connectState == CON_CONNECTED) ++connected;
  Com_PrintToChannel(kChannel, "*** Map Name:%s  Game Type:%s  Game Time:%d  Connected Clients:%d ***\n",
                     map ? Dvar_GetStringByName("mapname") : "unknown", Dvar_GetStringByName("g_gametype"), level.time,
                     connected);
  // Handles store the entity number plus one, with 0 for empty: a stored 1 prints as 0, and an
  // empty handle as -1.
  auto handle = [](const EntHandle& h) { return h.number ? static_cast<int32_t>(h.number) - 1 : -1; };
  auto node = [](const pathnode* p) { return p ? PathNode_GetIndex(p) : -1; };
  Com_PrintToChannel(
      kChannel,
      "*** Sentient Data *** \n inUse:%d\n eTeam:%d\n iThreatBias:%d\n iThreatBiasGroupIndex:%d\n bIgnoreMe:%d\n"
      " bIgnoreAll:%d\n originChanged:%d\n oldOrigin:%.2f,%.2f,%.2f\n maxVisibleDist:%f\n surprisedByMeDistSq:%f\n"
      " iEnemyNotifyTime:%d\n attackerCount:%d\n lastAttacker:%d\n synchedMeleeEnt:%d\n targetEnt:%d\n"
      " scriptTargetEnt:%d\n entityTargetThread:%f\n attacker[0]:%d\n attacker[1]:%d\n attacker[2]:%d\n"
      " attacker[3]:%d\n attackerAccuracy:%f\n ignoreRandomBulletDamage:%d\n doDamageToAll:%d\n"
      " turrentInvulnerability:%d\n scriptTargetHasTagEye:%d\n claimedNode:%d\n prevClaimedNode:%d\n"
      " nearestNode:%d\n bNearestNodeValid:%d\n bNearestNodeBad:%d\n bOnlyGoodNearestNodes:%d\n expendable:%d\n"
      " bIgnoreFoliageSightingMe:%d\n banNodeTime:%d\n",
      s->inUse, s->eTeam, s->iThreatBias, s->iThreatBiasGroupIndex, s->bIgnoreMe, s->bIgnoreAll, s->originChanged,
      static_cast<double>(s->oldOrigin[0]), static_cast<double>(s->oldOrigin[1]), static_cast<double>(s->oldOrigin[2]),
      static_cast<double>(s->maxVisibleDist), static_cast<double>(s->surprisedByMeDistSq), s->iEnemyNotifyTime,
      s->attackerCount, handle(s->lastAttacker), handle(s->synchedMeleeEnt), handle(s->targetEnt),
      handle(s->scriptTargetEnt), static_cast<double>(s->entityTargetThread), s->attacker[0], s->attacker[1],
      s->attacker[2], s->attacker[3], static_cast<double>(s->attackerAccuracy), s->ignoreRandomBulletDamage,
      s->doDamageToAll, s->turrentInvulnerability, s->scriptTargetHasTagEye, node(s->claimedNode),
      node(s->prevClaimedNode), node(s->nearestNode), s->bNearestNodeValid, s->bNearestNodeBad,
      s->bOnlyGoodNearestNodes, (s->flags & SENTIENT_FLAG_EXPENDABLE) ? 1 : 0,
      (s->flags & SENTIENT_FLAG_IGNORE_FOLIAGE_SIGHTING) ? 1 : 0, s->banNodeTime);
}
