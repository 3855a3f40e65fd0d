// The bots' watched-entity list. An entry of the no-entity number, or of an entity freed since
// it was listed, is free to take.
#include "ai/bots/bot_watched.h"

#include "game/world/g_entity.h"

namespace {

constexpr int32_t kNoEntity = 2047;

int32_t s_watched[BOT_WATCHED_MAX];

// The list starts empty (zero would name entity 0).
struct StartEmpty {
  StartEmpty() { Bot_ClearWatchedEntities(); }
} s_startEmpty;

bool EntryFree(int32_t number) {
  return number < 0 || number >= kNoEntity || !g_entities[number].isLive;
}

}  // namespace

void Bot_ClearWatchedEntities() {
  for (int32_t& e : s_watched) e = kNoEntity;
}

bool Bot_AddWatchedEntity(const gentity* ent) {
  const int32_t number = G_EntityNumber(ent);
  if (Bot_IsWatchedEntity(ent)) return true;
  for (int32_t& e : s_watched) {
    if (!EntryFree(e)) continue;
    e = number;
    return true;
  }
  return false;
}

void Bot_RemoveWatchedEntity(const gentity* ent) {
  const int32_t number = G_EntityNumber(ent);
  for (int32_t& e : s_watched)
    if (e == number) e = kNoEntity;
}

bool Bot_IsWatchedEntity(const gentity* ent) {
  const int32_t number = G_EntityNumber(ent);
  for (int32_t e : s_watched)
    if (e == number && !EntryFree(e)) return true;
  return false;
}
