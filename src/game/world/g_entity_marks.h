#pragma once
// Per-client entity marks: scripts give an entity, for chosen clients, a value 0..6 and a flag
// that those clients receive in their player state. Entities with identical marks share one of
// the level's 32 reference-counted mark sets.
#include <cstdint>

#include "game/shared/anim/bg_player_entity.h"

struct gentity;
struct PlayerState;

// Where an entity keeps its set: the has-mark bit of its flag word and the set index in bits
// 6..10 of its mark word.
constexpr uint32_t MARK_HAS_SET = 0x10000000u;
constexpr int32_t MARK_SET_SHIFT = 6;
constexpr uint32_t MARK_SET_MASK = 0x1Fu << MARK_SET_SHIFT;
// A player's or agent's mark word is the player state's last word (PS_MARK_WORD_OFFSET, coded as
// a mark word on the wire; its entity state carries a copy); the 128 mark bits come before it.
constexpr int32_t PS_MARK_BITS_OFFSET = 13036;
constexpr int32_t PS_MARK_BITS_BYTES = 16;
// The mark word of any other entity, and the copy of a player's: entity-state word 37.
constexpr int32_t ES_MARK_WORD = 37;

void G_SetEntityMarks(gentity* ent, uint32_t clientMask, int32_t value, bool flag);
void G_ClearEntityMarks(gentity* ent, uint32_t clientMask);
void G_RemoveClientFromMarks(int32_t clientNum);
void G_ReleaseEntityMarks(gentity* ent);
void G_UpdateClientMarkBits(gentity* player);

// The set an entity uses; -1 none.
int32_t G_GetEntityMarkSet(const gentity* ent);
// Read from a player state's mark bits: the value + 1 (0 no mark) and the flag of set k.
int32_t G_GetMarkValue(const uint8_t* markBits, int32_t set);
bool G_GetMarkFlag(const uint8_t* markBits, int32_t set);
const uint8_t* G_PlayerMarkBits(const PlayerState* ps);
