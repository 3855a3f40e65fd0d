#pragma once
// The entities the bots keep an eye on (flagged by scripts): a fixed list of 64 entity numbers.
#include <cstdint>

struct gentity;

constexpr int32_t BOT_WATCHED_MAX = 64;

// False when the list is full; an entity already listed stays listed once.
bool Bot_AddWatchedEntity(const gentity* ent);
void Bot_RemoveWatchedEntity(const gentity* ent);
bool Bot_IsWatchedEntity(const gentity* ent);
void Bot_ClearWatchedEntities();
