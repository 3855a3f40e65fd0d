// The AI side of bad places: cutting paths that run into a new one, whether an AI stands in
// one, and the alert flag an AI raises when a bad-place event reaches it.
#include <cstdint>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_hooks.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "game/world/g_entity.h"
#include "game/world/g_random.h"
#include "server/sv_game_services.h"

namespace {

// The path bit that says the mover stands in a bad place.
constexpr uint32_t kPathInBadPlace = 0x2000;

// An AI without a sentient gets -1, which HasTeam rejects, so no bad place ever matches it in the
// searches below.
int32_t AITeam(const AIState* ai) { return ai->head.sentient ? ai->head.sentient->eTeam : -1; }

// The range check comes first because a negative shift is undefined. Team 2 tests the bit with
// value 4.
bool HasTeam(const BadPlace* b, int32_t team) { return team >= 0 && team < 8 && (b->teams & (1 << team)); }

// Bot-brain AIs may be told by their difficulty to disregard a kind of bad place.
bool ConsidersKind(const AIState* ai, int32_t kind) {
  // An AI without an entity, or one that is not a bot, considers every kind.
  return !ai->head.entity || !Bot_IsBotEntity(ai->head.entity) || Bot_BadPlaceKindApplies(ai, kind);
}

bool Contains(const BadPlace* b, const gentity* ent) {
  switch (b->kind) {
    case BAD_PLACE_ARC: return BadPlace_ArcContains(&b->arc, ent->world.origin, 15.0f);
    case BAD_PLACE_VOLUME: {
      if (!b->volume.ent) return false;
      // The box is stored relative to the entity's origin, so the copy is moved into the world
      // before the touch test.
      Bounds cyl = ent->world.box;
      for (int32_t k = 0; k < 3; ++k) cyl.midPoint[k] += ent->world.origin[k];
      return SV_CylinderTouchesEntity(&cyl, &b->volume.ent->world);
    }
    case BAD_PLACE_GLOBAL: return true;
    default: return false;
  }
}

void ClearAlert(AIState* ai) {
  ai->head.badPlaceAlert = 0;
  ai->head.coverPathWaypointLimit = 0;
}

}  // namespace

// A place with the sky filter spares an AI only when its nearest node is known to be under cover.
// Without a sentient or a nearest node the place applies.
bool BadPlace_AppliesToAI(const BadPlace* b, AIState* ai) {
  if (!ConsidersKind(ai, b->kind)) return false;
  if (!(b->filter & BAD_PLACE_FILTER_SKY) || !ai->head.sentient) return true;
  const pathnode* node = Sentient_GetNearestNode(ai->head.sentient);
  return !node || PathNode_IsOpenToSky(node);
}

// checkNode adds the difficulty and sky tests; with false, standing inside a place of the AI's
// team is enough.
bool AI_IsInBadPlace(AIState* ai, bool checkNode) {
  const int32_t team = AITeam(ai);
  if (!ai->head.entity) return false;
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) {
    const BadPlace* b = BadPlace_Get(i);
    if (!b || b->kind == BAD_PLACE_FREE || !HasTeam(b, team) || !Contains(b, ai->head.entity)) continue;
    if (!checkNode || BadPlace_AppliesToAI(b, ai)) return true;
  }
  return false;
}

bool AI_IsInLocalBadPlace(AIState* ai) {
  const int32_t team = AITeam(ai);
  if (!ai->head.entity) return false;
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) {
    const BadPlace* b = BadPlace_Get(i);
    if (!b || (b->kind != BAD_PLACE_ARC && b->kind != BAD_PLACE_VOLUME) || !HasTeam(b, team)) continue;
    if (Contains(b, ai->head.entity) && BadPlace_AppliesToAI(b, ai)) return true;
  }
  return false;
}

// Position plays no part here. A filterMask of 0 accepts every global place, otherwise at least
// one bit must be shared.
bool AI_IsInGlobalBadPlace(AIState* ai, int32_t filterMask) {
  const int32_t team = AITeam(ai);
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) {
    const BadPlace* b = BadPlace_Get(i);
    if (!b || b->kind != BAD_PLACE_GLOBAL || !HasTeam(b, team)) continue;
    if (filterMask && !(b->filter & filterMask)) continue;
    if (BadPlace_AppliesToAI(b, ai)) return true;
  }
  return false;
}

// Asks whether such a place exists for the AI's team, not whether the AI stands in it. With a mask
// the result is the shared filter bits, so compare it with 0 and not with 1.
int32_t AI_HasBadPlaceOfKind(AIState* ai, int32_t kind, int32_t filterMask) {
  const int32_t team = AITeam(ai);
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) {
    const BadPlace* b = BadPlace_Get(i);
    if (!b || b->kind != kind || !HasTeam(b, team) || !ConsidersKind(ai, kind)) continue;
    return filterMask ? (filterMask & b->filter) : 1;
  }
  return 0;
}

void AI_MaybeNoticeBadPlace(AIState* ai) {
  // The draw runs from 0 to 32767 and awareness acts as the chance to notice: 0.5 gives a limit of
  // 16383.5, so half of the draws pass, and 1 always passes.
  if (static_cast<float>(G_Random() & 0x7fff) > ai->head.badPlaceAwareness * 32767.0f) return;
  ai->head.path.flags |= kPathInBadPlace;
  ai->head.badPlaceAlert = 1;
}

// The path bit and the alert are raised together, so they must also be dropped together.
void AI_ClearBadPlaceState(AIState* ai) {
  ai->head.path.flags &= ~kPathInBadPlace;
  ClearAlert(ai);
}

void AI_CutPathAtBadPlace(AIState* ai, int32_t kind) {
  if (!AIPath_HasPath(&ai->head.path) || !ConsidersKind(ai, kind)) return;
  AIPath_CutAtBadPlace(&ai->head.path, AITeam(ai));
}

void AI_RecheckBadPlaceState(AIState* ai) {
  // The alert stays up while any place that applies still contains the AI, so leaving one of two
  // overlapping places does not end it.
  if (!ai->head.badPlaceAlert || AI_IsInBadPlace(ai, true)) return;
  ai->head.path.flags &= ~kPathInBadPlace;
  ClearAlert(ai);
}
