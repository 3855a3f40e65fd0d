#pragma once
// Corpses of players and agents: the slot each holds in its ring of 8, the eviction of the
// farthest corpse when a ring is full, and the corpse's frame: the death animation's root
// motion, falling, landing on floors and moving platforms, and its animation.
#include <cstdint>

struct gentity;
struct TraceResult;

struct CorpseSlotRef {
  bool agent;
  int32_t index;  // -1 none
};

// The slot the death code fills for the entity's client (none without one).
CorpseSlotRef G_GetCorpseSlot(const gentity* ent);
int32_t G_AllocPlayerCorpseSlot();
int32_t G_AllocAgentCorpseSlot();
// Index of the slot holding the corpse; 0 when none holds it.
int32_t G_PlayerCorpseSlotOf(const gentity* corpse);
int32_t G_AgentCorpseSlotOf(const gentity* corpse);
void G_FreePlayerCorpseSlot(gentity* corpse);
void G_FreeAgentCorpseSlot(gentity* corpse);
void G_RunCorpse(gentity* corpse);
void G_RunCorpseMotion(gentity* corpse);
void G_RunCorpseAnims(gentity* corpse);
void G_CorpseLand(gentity* corpse, uint8_t* falling, const TraceResult* trace, const float* position);

// The translation the corpse's death animation moved it this frame (model space); false
// without an animated model. Tests and the model code set it; null restores the default.
using CorpseRootMotionFn = bool (*)(const gentity* corpse, float* translation);
void G_SetCorpseRootMotion(CorpseRootMotionFn fn);
