#pragma once
// Once per frame every entity in use is run: clients step, missiles fly, movers move, items
// fall, corpses settle and everything else thinks when its think time has come.
#include <cstdint>

struct gentity;

// Flag of gentity::gameFlags: the entity's origin or angles changed in this frame's run.
constexpr uint32_t GFL_MOVED_THIS_FRAME = 0x40000;
// Entity state flag: the entity is released once the level time passes its expiry time.
constexpr uint32_t ESF_EXPIRES = 0x40;
// Event entities live this long after their event.
constexpr int32_t EVENT_ENTITY_LIFE_MS = 300;

// Bits of the networked link word.
constexpr uint32_t LINK_PARENT_MASK = 0x7FF;  // parent entity number + 1
constexpr int32_t LINK_TAG_SHIFT = 11;
constexpr uint32_t LINK_TAG_MASK = 0xFFu << LINK_TAG_SHIFT;
constexpr uint32_t LINK_NO_TAG = 0x100000;
constexpr uint32_t LINK_HAS_RIDERS = 0x80000;

// The words of the entity state that this run reads and writes.
int32_t& G_EntityExpiryTime(gentity* ent);
uint32_t& G_EntityLinkWord(gentity* ent);
uint32_t& G_EntityClientMask(gentity* ent);

void G_RunEntities();
void G_RunEntity(gentity* ent);
void G_RunEntityThink(gentity* ent);
void G_UpdateLinkState(gentity* ent);
void G_MarkEntityMoved(gentity* ent, const float* oldOrigin, const float* oldAngles);
