// Per-frame bookkeeping of players and agents.
#include "game/world/g_client_bookkeeping.h"

#include <cstring>

#include "ai/bots/agent.h"
#include "game/players/p_game_client.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_main.h"
#include "game/world/g_script_fields.h"
#include "server/sv_local.h"
#include "server/sv_game_services.h"

namespace {

// Tracks how far frames moved each live player and agent, copies visible objectives into player
// states, filters the enemies clients report seeing, and ranks clients. Movement history takes two
// steps per frame: G_RecordPositionHistory stores a starting position in the current slot, then
// G_UpdatePositionHistoryDeltas replaces it with a running total. Both must run at the same
// level.time, and G_GetPositionHistoryOffset gives meaningful results only once the second step
// has replaced the raw position.
constexpr int32_t kSlotMs = 50;
constexpr int32_t kYaw = 1;

// Truncating division with the result moved into 0..7.
int32_t Slot(int32_t time) {
  int32_t s = (time / kSlotMs) % POSITION_HISTORY_SLOTS;
  return s < 0 ? s + POSITION_HISTORY_SLOTS : s;
}

PositionHistory* HistoryOf(const gentity* ent) {
  if (ent->gameClient) return &ent->gameClient->frame.positionHistory;
  if (ent->agentRec) return &ent->agentRec->positionHistory;
  return nullptr;
}

// Calls step only when the live entity has its client or agent record, so the callbacks can use
// HistoryOf without a null check.
template <typename Step>
void ForEachActor(Step step) {
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c)
    if (g_entities[c].isLive && g_entities[c].gameClient) step(&g_entities[c], &g_entities[c].gameClient->playerState);
  for (int32_t n = ENTITY_FIRST_AGENT; n < ENTITY_FIRST_AGENT + ENTITY_AGENT_COUNT; ++n)
    if (g_entities[n].isLive && g_entities[n].agentRec) step(&g_entities[n], &g_entities[n].agentRec->ps);
}

void Current(const PlayerState* ps, float* out) {
  out[0] = ps->position[0];
  out[1] = ps->position[1];
  out[2] = ps->position[2];
  out[3] = ps->angleOffsets[kYaw];
}

// The audience word changes meaning with its kind: a client number, a team where 0 means everyone,
// or a client bit mask. With kind 2, audience 5 (binary 101) shows the objective to clients 0 and
// 2.
bool ObjectiveVisible(const Objective& o, int32_t clientNum, int32_t team) {
  switch (o.audienceKind) {
    case 0:
      return o.playerInverted ? o.audience != clientNum : o.audience == clientNum;
    case 1:
      return o.audience == 0 || o.audience == team;
    case 2:
      return (static_cast<uint32_t>(o.audience) & (1u << (clientNum & 31))) != 0;
    default:
      return false;
  }
}

// An active slot with a live entity moving normally, and its last death before `time`.
bool SeenAlive(int32_t c, int32_t time) {
  // The viewer's command time is passed in, so a player whose last death came at or after that
  // moment doesn't count as seen.
  if (c >= svs.clientCount || c >= SV_MAX_CLIENTS || svs.clients[c].state != CS_ACTIVE) return false;
  const gentity* ent = &g_entities[c];
  if (!ent->isLive || !ent->gameClient) return false;
  const GameClient* client = ent->gameClient;
  return client->playerState.moveType == MOVE_NORMAL && client->session.deathTime < time;
}

}  // namespace

void G_RecordPositionHistory() {
  const int32_t k = Slot(level.time);
  ForEachActor([&](const gentity* ent, const PlayerState* ps) { Current(ps, HistoryOf(ent)->slots[k]); });
}

void G_UpdatePositionHistoryDeltas() {
  const int32_t k = Slot(level.time);
  // With eight slots of 50 ms, adding 399 to a time on a 50 ms boundary gives the preceding slot
  // without going negative: at 1000, k is 4 and p is 3.
  const int32_t p = Slot(level.time + 399);
  ForEachActor([&](const gentity* ent, const PlayerState* ps) {
    PositionHistory* h = HistoryOf(ent);
    float now[4];
    Current(ps, now);
    // Adds this frame's movement to the previous slot's total. A start of 100, a position of 110
    // and a previous total of 30 store 40.
    for (int32_t i = 0; i < 4; ++i) h->slots[k][i] = now[i] - h->slots[k][i] + h->slots[p][i];
  });
}

void G_GetPositionHistoryOffset(const gentity* actor, int32_t time, float* offset, float* yawOffset) {
  const PositionHistory* h = HistoryOf(actor);
  if (!h) {
    offset[0] = offset[1] = offset[2] = 0.0f;
    *yawOffset = 0.0f;
    return;
  }
  int32_t rest = time % kSlotMs;
  if (rest < 0) rest += kSlotMs;
  float f = static_cast<float>(rest) / static_cast<float>(kSlotMs);
  f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
  const float* a = h->slots[Slot(time)];
  const float* b = h->slots[Slot(time + kSlotMs)];
  const float* c = h->slots[Slot(level.time)];
  float out[4];
  // Interpolates the total at `time` and subtracts the current one, so forward movement gives a
  // negative offset. For time 1025 at level time 1100, totals of 30, 40 and 60 in slots 4, 5 and 6
  // give 35 - 60 = -25. Slots repeat every 400 ms, so older times can't be told from recent ones.
  for (int32_t i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * f - c[i];
  offset[0] = out[0];
  offset[1] = out[1];
  offset[2] = out[2];
  *yawOffset = out[3];
}

void G_UpdateClientObjectives() {
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c) {
    gentity* ent = &g_entities[c];
    if (!ent->isLive || !ent->gameClient) continue;
    GameClient* client = ent->gameClient;
    int32_t team = client->session.netInfo.team;
    // A spectator following someone sees what the followed player's team sees (its think keeps
    // that team); one flying free keeps its own.
    if (team == TEAM_SPECTATOR && client->frame.followedClient >= 0) team = client->session.viewTeam;
    uint8_t* copies = reinterpret_cast<uint8_t*>(&client->playerState) + PS_SUBRECORD_A_OFFSET;
    for (int32_t i = 0; i < LEVEL_OBJECTIVE_COUNT; ++i) {
      const Objective& o = level.objectives[i];
      uint8_t* copy = copies + i * static_cast<int32_t>(sizeof(Objective));
      if (o.state != 0 && ObjectiveVisible(o, c, team)) {
        std::memcpy(copy, &o, sizeof(Objective));
      } else {
        // Only the first four bytes of a hidden objective are cleared; the rest of the copy keeps
        // its earlier contents.
        const int32_t hidden = 0;
        std::memcpy(copy, &hidden, sizeof(hidden));
      }
    }
  }
}

void G_UpdateEnemySighting() {
  const int32_t count = svs.clientCount < ENTITY_CLIENT_COUNT ? svs.clientCount : ENTITY_CLIENT_COUNT;
  for (int32_t c = 0; c < count; ++c) {
    GameClient* client = g_entities[c].gameClient;
    if (!client) continue;
    UserCmd cmd{};
    if (!SV_GetLastUsercmd(c, &cmd) || !SeenAlive(c, cmd.time)) {
      // Clearing the mask here sends no lost notify, and enemies seen later count as newly
      // sighted.
      client->session.sightedEnemyMask = 0;
      continue;
    }
    const int32_t team = client->session.netInfo.team;
    uint32_t mask = 0;
    for (int32_t j = 0; j < count; ++j) {
      // Client numbers serve as bit positions, so they must stay below 32. SeenAlive also proves
      // that gameClient exists before the team test reads it.
      if (j == c || !(cmd.word18 & (1u << j)) || !SeenAlive(j, cmd.time)) continue;
      if (team != TEAM_FREE && g_entities[j].gameClient->session.netInfo.team == team) continue;
      mask |= 1u << j;
    }
    const uint32_t old = client->session.sightedEnemyMask;
    client->session.sightedEnemyMask = mask;
    G_NotifyEnemySightingChange(c, mask, old);
  }
}

// Sends at most one notify of each sort, however many bits changed. Going from mask 6 to mask 3
// gains client 0 and loses client 2, so both are sent.
void G_NotifyEnemySightingChange(int32_t clientNum, uint32_t newMask, uint32_t oldMask) {
  gentity* ent = &g_entities[clientNum];
  if (newMask & ~oldMask) G_NotifyByName(ent, "enemy_sighted", 0);
  if (oldMask & ~newMask) G_NotifyByName(ent, "enemy_sighted_lost", 0);
}

// A negative result puts clientA first. Players come before spectators, and connecting clients
// come last. Players rank by higher score, then fewer deaths, so 10 points with 3 deaths beats 10
// with 5; a full tie gives 0.
int32_t G_CompareClientRank(int32_t clientA, int32_t clientB) {
  const ClientSession& a = g_clients[clientA].session;
  const ClientSession& b = g_clients[clientB].session;
  if (a.connectState == CON_CONNECTING) return b.connectState == CON_CONNECTING ? 0 : 1;
  if (b.connectState == CON_CONNECTING) return -1;
  const bool aSpectator = a.netInfo.team == TEAM_SPECTATOR;
  const bool bSpectator = b.netInfo.team == TEAM_SPECTATOR;
  if (aSpectator && bSpectator) return clientA < clientB ? -1 : clientA > clientB ? 1 : 0;
  if (aSpectator) return 1;
  if (bSpectator) return -1;
  if (a.score != b.score) return a.score > b.score ? -1 : 1;
  if (a.deaths != b.deaths) return a.deaths < b.deaths ? -1 : 1;
  return 0;
}

// Takes the lowest ping among the ordered clients that are neither local nor connecting, and falls
// back to the given client's own ping when there are none.
int32_t G_GetLocalClientPing(int32_t clientNum) {
  int32_t best = -1;
  for (int32_t i = 0; i < level.clientOrderCount && i < ENTITY_CLIENT_COUNT; ++i) {
    const int32_t c = level.clientOrder[i];
    if (c < 0 || c >= ENTITY_CLIENT_COUNT) continue;
    if (SV_IsClientLocal(c) || g_clients[c].session.connectState == CON_CONNECTING) continue;
    const int32_t ping = SV_GetClientPing(c);
    if (best < 0 || ping < best) best = ping;
  }
  return best >= 0 ? best : SV_GetClientPing(clientNum);
}
