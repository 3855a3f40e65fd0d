#pragma once
// The game block of the history state that carries a running match to a new host: level
// values, HUD elements, game-owned configstrings, sentients, threat-bias groups, turrets,
// marks, objectives, entities, clients, agents, scriptables and animated models, written and
// read back in one fixed order.
#include <cstdint>

#include "core/memfile.h"

struct SaveArchive;

// Configstrings the game block carries itself (the rest travel with the archive's first
// segment).
constexpr int32_t HISTORY_GAME_CONFIGSTRINGS[5] = {1053, 1054, 1055, 6, 2};
constexpr int32_t HISTORY_CONFIGSTRING_MAX = 1024;
constexpr int32_t HISTORY_USERINFO_MAX = 1024;

// A damaged or mismatched history state: a drop error with the text as given (not localised).
[[noreturn]] void G_RefuseHistoryState(const char* format, ...) __attribute__((format(printf, 1, 2)));

void G_WriteHistoryState(MemFile* file);
// Reads the game block into a released level. Every number is checked before it indexes
// anything; a violation is a drop error. flagByte is the header's byte at offset 16: when set
// the clients' userinfo is applied again.
void SV_LoadHistoryState(MemFile* file, uint8_t flagByte);

// The userinfo that travels with a client: only these keys, in this order.
void G_HistoryUserinfo(const char* userinfo, char* out, int32_t size);

// Release helpers used when records are freed: script strings dropped, entity handles cleared.
void G_ReleaseClientSaveFields(void* client);
void G_ReleaseEntitySaveFields(void* ent);
void G_ReleaseSentientSaveFields(void* sentient);
void G_ReleaseTurretSaveFields(void* turret);
