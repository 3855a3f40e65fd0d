// Bot memory events: a ring of 32 per AI state.
#include "ai/bots/bot_memory.h"

#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace {

// Records what a bot remembers in a fixed ring and reads it back from newest to oldest.
// Bot_AddMemoryEvent overwrites the oldest slot, and the searches and edits go through
// Bot_NextMemoryEvent with a BotMemoryWalk that holds one cursor per AI slot.
// Bot_NextTeamMemoryEvent merges the rings of several bots by time, using those separate cursors.
// A walk has to be set up with Bot_InitMemoryWalk before its first use.
constexpr uint8_t kNotStarted = 255;
constexpr uint8_t kFinished = 254;
constexpr int32_t kRing = BOT_MEMORY_EVENT_COUNT;

int32_t Prev(int32_t slot) { return slot == 0 ? kRing - 1 : slot - 1; }

int32_t WalkSlot(const AIState* ai) {
  // An entity number outside the AI slots falls back to slot 0, so the cursor arrays are never
  // indexed out of range.
  const int32_t n = AI_EntityNumber(ai);
  return n >= 0 && n < AI_SLOT_COUNT ? n : 0;
}

const BotMemoryEvent* Finish(BotMemoryWalk* w, int32_t n) {
  // The cursor goes back to not started, so calling again after a null result begins a new walk at
  // the newest event.
  w->cursor[n] = kNotStarted;
  return nullptr;
}

void Copy3(float* out, const float* in) { std::memcpy(out, in, 12); }

}  // namespace

// Filling with 0xff gives each cursor the value 255, which is kNotStarted.
void Bot_InitMemoryWalk(BotMemoryWalk* walk) { std::memset(walk, 0xff, sizeof(*walk)); }

// Positions passed as null stay zero in the event. For kind 1, e is the killer's entity number,
// from which the flags are worked out.
void Bot_AddMemoryEvent(AIState* ai, int32_t kind, int32_t value, const float* p1, const float* p2, int32_t e) {
  BotProfile& prof = ai->profile;
  if (prof.memoryWriteIndex < 0 || prof.memoryWriteIndex >= kRing) prof.memoryWriteIndex = 0;
  BotMemoryEvent& m = prof.memoryEvents[prof.memoryWriteIndex];
  std::memset(&m, 0, sizeof(m));
  m.kind = kind;
  m.time = level.time;
  m.value = value;
  m.entity = static_cast<int16_t>(e);
  if (p1) Copy3(m.position, p1);
  if (p2) Copy3(m.position2, p2);
  if (kind == 2) Bot_NoticeSentientsNear(ai, m.position, 300.0f, 14);
  if (kind == 1 && e >= 0 && e < level.numEntities && g_entities[e].isLive) {
    const gentity* killer = &g_entities[e];
    // Flag 1: the killer's move mark is over 5 seconds old, so he has stayed within 300 units of
    // it for that long.
    if (killer->sentientRec && level.time - Bot_GetSentientMoveMarkTime(killer->sentientRec) > 5000) m.flags |= 1;
    // Bit 19 of word 1 is perk 51. Flag 8 makes the event private: the team walk shows it to its
    // owner alone.
    if (const PlayerState* ps = G_EntityClientOrAgent(killer))
      if (ps->perks[1] & (1u << 19)) m.flags |= 8;
  }
  prof.memoryWriteIndex = (prof.memoryWriteIndex + 1) % kRing;
}

const BotMemoryEvent* Bot_NextMemoryEvent(AIState* ai, int32_t newest, int32_t oldest, BotMemoryWalk* w) {
  const int32_t n = WalkSlot(ai);
  const BotMemoryEvent* ring = ai->profile.memoryEvents;
  int32_t c;
  if (w->cursor[n] == kNotStarted || w->cursor[n] == kFinished) {
    const int32_t write = ai->profile.memoryWriteIndex;
    // The write index names the next slot to fill, so the newest event is the one before it; for
    // index 0 that is slot 31.
    const int32_t top = Prev(write >= 0 && write < kRing ? write : 0);
    c = top;
    if (newest > 0) {
      int32_t stepped = 0;
      // Skips events later than newest. After 32 steps the whole ring is too recent and the walk
      // ends.
      while (ring[c].time > newest) {
        c = Prev(c);
        if (++stepped == kRing) return Finish(w, n);
      }
    }
    // The walk ends when it comes back round to the newest slot: a full ring yields all 32.
    w->endSlot[n] = static_cast<uint8_t>(top);
  } else {
    c = Prev(w->cursor[n]);
    if (c == w->endSlot[n]) return Finish(w, n);
  }
  // Time 0 means an unused slot. Slots get older along the walk, so the first event before oldest
  // ends it.
  if (ring[c].time == 0 || (oldest > 0 && ring[c].time < oldest)) return Finish(w, n);
  w->cursor[n] = static_cast<uint8_t>(c);
  return &ring[c];
}

const BotMemoryEvent* Bot_FindMemoryEvent(AIState* ai, uint32_t kindMask, uint32_t required, uint32_t excluded) {
  BotMemoryWalk w;
  Bot_InitMemoryWalk(&w);
  while (const BotMemoryEvent* e = Bot_NextMemoryEvent(ai, level.time, 0, &w)) {
    // The range test comes first because a shift by 32 or more, or by a negative count, is
    // undefined. A mask of 0x6 selects kinds 1 and 2.
    if (e->kind < 0 || e->kind >= 32 || !(kindMask & (1u << e->kind))) continue;
    // All required flags must be set, while a single excluded one is enough to refuse the event.
    if (required && (e->flags & required) != required) continue;
    if (excluded && (e->flags & excluded)) continue;
    return e;
  }
  return nullptr;
}

bool Bot_HasMemoryEvent(AIState* ai, int32_t kind, int32_t entity, const float* pos, int32_t newest, int32_t oldest) {
  BotMemoryWalk w;
  Bot_InitMemoryWalk(&w);
  while (const BotMemoryEvent* e = Bot_NextMemoryEvent(ai, newest, oldest, &w)) {
    if (e->kind != kind || e->entity != entity) continue;
    if (!pos) return true;
    if (std::fabs(e->position[0] - pos[0]) <= 0.001f && std::fabs(e->position[1] - pos[1]) <= 0.001f &&
        std::fabs(e->position[2] - pos[2]) <= 0.001f)
      return true;
  }
  return false;
}

void Bot_UpdateMemoryEventPositions(AIState* ai, int32_t kind, int32_t entity, int32_t selector, int32_t newest,
                                    int32_t oldest) {
  // The number indexes g_entities below, so it is checked before the walk.
  if (entity < 0 || entity >= ENTITY_COUNT) return;
  BotMemoryWalk w;
  Bot_InitMemoryWalk(&w);
  while (const BotMemoryEvent* e = Bot_NextMemoryEvent(ai, newest, oldest, &w)) {
    if (e->kind != kind || e->entity != entity) continue;
    BotMemoryEvent* m = const_cast<BotMemoryEvent*>(e);
    // Moves the remembered place to where the entity is now: selector 1 updates the first
    // position, 2 the second, others change nothing.
    if (selector == 1) Copy3(m->position, g_entities[entity].world.origin);
    else if (selector == 2) Copy3(m->position2, g_entities[entity].world.origin);
  }
}

void Bot_FlagMemoryEvents(AIState* ai, int32_t newest, int32_t oldest, uint32_t kindMask, int32_t selector,
                          const float* point, float radius, uint8_t flags) {
  BotMemoryWalk w;
  Bot_InitMemoryWalk(&w);
  while (const BotMemoryEvent* e = Bot_NextMemoryEvent(ai, newest, oldest, &w)) {
    if (e->kind < 0 || e->kind >= 32 || !(kindMask & (1u << e->kind))) continue;
    const float* p = selector == 1 ? e->position : selector == 2 ? e->position2 : nullptr;
    if (!p) continue;
    const float d[3] = {p[0] - point[0], p[1] - point[1], p[2] - point[2]};
    // Compares squared distances, and an event exactly at the radius is flagged too.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= radius * radius)
      const_cast<BotMemoryEvent*>(e)->flags |= flags;
  }
}

void Bot_CollectMemoryPositions(AIState* ai, int32_t newest, int32_t oldest, uint32_t kindMask, int32_t selector,
                                float (*out)[3], int32_t offset, int32_t limit, int32_t* counter, uint8_t excluded) {
  if (offset + *counter >= limit) return;
  BotMemoryWalk w;
  Bot_InitMemoryWalk(&w);
  while (const BotMemoryEvent* e = Bot_NextMemoryEvent(ai, newest, oldest, &w)) {
    if (e->kind < 0 || e->kind >= 32 || !(kindMask & (1u << e->kind)) || (e->flags & excluded)) continue;
    // The counter carries over between calls, so several bots can fill one array. With offset 4,
    // counter 2 and limit 8, rows 6 and 7 are written before the walk stops.
    float* slot = out[offset + *counter];
    if (selector == 1) Copy3(slot, e->position);
    else if (selector == 2) Copy3(slot, e->position2);
    else slot[0] = slot[1] = slot[2] = 0.0f;
    if (offset + ++*counter >= limit) return;
  }
}

namespace {

bool TeamWalkMember(int32_t n, int32_t mask) {
  const gentity* ent = &g_entities[n];
  if (!ent->isLive || !ent->sentientRec) return false;
  // Slots below 18 are clients and must be active and connected; the ones above must be agents.
  if (n < 18) {
    if (n >= svs.clientCount || svs.clients[n].state < CS_ACTIVE || !ent->gameClient ||
        ent->gameClient->session.connectState != CON_CONNECTED)
      return false;
  } else if (!ent->agentRec || ent->entityState.kind != ET_AGENT) {
    return false;
  }
  if (!Bot_IsBotEntity(ent)) return false;
  const int32_t team = ent->sentientRec->eTeam;
  return team >= 0 && team < 32 && (mask & (1 << team));
}

// The member's current event, skipping others' private events; null when it has none left.
const BotMemoryEvent* TeamCurrent(AIState* r, const AIState* a, int32_t newest, int32_t oldest, BotMemoryWalk* w) {
  const int32_t n = WalkSlot(r);
  const BotMemoryEvent* e;
  // The cursor rests on an event that has been looked at but not yet handed out, so a member that
  // loses the time comparison offers the same event next time.
  if (w->cursor[n] == kNotStarted) e = Bot_NextMemoryEvent(r, newest, oldest, w);
  else e = &r->profile.memoryEvents[w->cursor[n]];
  while (e && r != a && (e->flags & 8)) e = Bot_NextMemoryEvent(r, newest, oldest, w);
  // Replaces the not-started value left by Finish; otherwise this member would start over from its
  // newest event.
  if (!e) w->cursor[n] = kFinished;
  return e;
}

}  // namespace

const BotMemoryEvent* Bot_NextTeamMemoryEvent(AIState* ai, int32_t mask, int32_t newest, int32_t oldest,
                                              BotMemoryWalk* w) {
  // In free-for-all a bot reads its own ring only, and only if its team is in the mask.
  if (aiTeamModeFFA == 1) {
    const int32_t team = ai->head.sentient ? ai->head.sentient->eTeam : -1;
    if (team < 0 || team >= 32 || !(mask & (1 << team))) return nullptr;
    return Bot_NextMemoryEvent(ai, newest, oldest, w);
  }
  AIState* bestOwner = nullptr;
  const BotMemoryEvent* best = nullptr;
  for (int32_t n = 0; n < AI_SLOT_COUNT; ++n) {
    if (w->cursor[n] == kFinished || !TeamWalkMember(n, mask)) continue;
    AIState* r = Bot_GetAIState(&g_entities[n]);
    if (!r) continue;
    const BotMemoryEvent* e = TeamCurrent(r, ai, newest, oldest, w);
    // Picks the latest event among the members' current ones; on equal times the higher slot wins.
    if (e && (!best || e->time >= best->time)) {
      best = e;
      bestOwner = r;
    }
  }
  if (!best) return nullptr;
  const int32_t n = WalkSlot(bestOwner);
  // Only the member whose event is returned moves on. A private event reached here is skipped by
  // TeamCurrent on the next call.
  if (!Bot_NextMemoryEvent(bestOwner, newest, oldest, w)) w->cursor[n] = kFinished;
  return best;
}
