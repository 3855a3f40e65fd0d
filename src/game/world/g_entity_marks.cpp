// Entity marks: shared mark sets and the per-client bits rebuilt from them.
#include "game/world/g_entity_marks.h"

#include <cstring>

#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"

namespace {

// The flag word and the mark word of an entity.
uint32_t* FlagWord(gentity* ent) {
  // Clients and agents keep these words in their player state, other entities in the entity state.
  // Reads and writes both go through here, so they agree on the place.
  if (PlayerState* ps = G_EntityClientOrAgent(ent)) return &ps->entityFlags;
  return &ent->entityState.stateFlags;
}

uint32_t* MarkWord(gentity* ent) {
  if (PlayerState* ps = G_EntityClientOrAgent(ent))
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(ps) + PS_MARK_WORD_OFFSET);
  // ES_MARK_WORD counts 32-bit words, whereas the player state offset above counts bytes.
  return reinterpret_cast<uint32_t*>(&ent->entityState) + ES_MARK_WORD;
}

bool Connected(int32_t n) { return g_clients[n].session.connectState == CON_CONNECTED; }

// Leaves out refCount, so a set in use can match a fresh copy whose count is 0.
bool SameContent(const EntityMarkSet& a, const EntityMarkSet& b) {
  return a.clientMask == b.clientMask && std::memcmp(a.values, b.values, sizeof(a.values)) == 0 &&
         std::memcmp(a.flags, b.flags, sizeof(a.flags)) == 0;
}

void DropSet(int32_t k) {
  EntityMarkSet& set = level.entityMarkSets[k];
  // The last holder clears the whole set. That frees the slot for UseContent and empties its
  // client mask, so RebuildClient skips it.
  if (set.refCount > 0 && --set.refCount == 0) set = {};
}

void StoreSet(gentity* ent, int32_t k) {
  uint32_t* flags = FlagWord(ent);
  uint32_t* word = MarkWord(ent);
  if (k < 0) {
    *flags &= ~MARK_HAS_SET;
    *word &= ~MARK_SET_MASK;
    return;
  }
  *flags |= MARK_HAS_SET;
  *word = (*word & ~MARK_SET_MASK) | (static_cast<uint32_t>(k) << MARK_SET_SHIFT);
}

uint8_t* MarkBits(PlayerState* ps) { return reinterpret_cast<uint8_t*>(ps) + PS_MARK_BITS_OFFSET; }

// Packs one nibble per set, even sets in the low half of a byte. The value is stored plus one in
// three bits and the flag in bit 3, so a zero nibble can mean no mark. Set 3 with value 2 and the
// flag gives 3 | 8 = 0xB, stored as 0xB0 in byte 1.
void RebuildClient(int32_t n) {
  uint8_t* bits = MarkBits(&g_clients[n].playerState);
  // The loop only ORs nibbles in, so old marks would remain without this.
  std::memset(bits, 0, PS_MARK_BITS_BYTES);
  for (int32_t k = 0; k < LEVEL_MARK_SETS; ++k) {
    const EntityMarkSet& set = level.entityMarkSets[k];
    if (!(set.clientMask & (1u << n))) continue;
    const uint32_t nibble = static_cast<uint32_t>((set.values[n] + 1) & 7) | (set.flags[n] ? 8u : 0u);
    bits[k / 2] |= static_cast<uint8_t>(nibble << (4 * (k & 1)));
  }
}

void RebuildConnectedClients() {
  for (int32_t n = 0; n < GAME_CLIENT_COUNT; ++n)
    if (Connected(n)) RebuildClient(n);
}

// Moves the entity from its set (if any) to one holding the content, sharing when one does.
void UseContent(gentity* ent, const EntityMarkSet& content) {
  // The old set is dropped first, so its slot can be taken again if this entity was the last
  // holder. `content` must therefore be a copy and not a reference into the level's sets, which
  // the drop may clear.
  const int32_t old = G_GetEntityMarkSet(ent);
  if (old >= 0) DropSet(old);
  int32_t chosen = -1;
  // An empty mask needs no set. `chosen` then stays -1, as it does when no slot is free, and
  // StoreSet leaves the entity without marks.
  if (content.clientMask) {
    for (int32_t k = 0; k < LEVEL_MARK_SETS && chosen < 0; ++k)
      if (level.entityMarkSets[k].refCount > 0 && SameContent(level.entityMarkSets[k], content)) chosen = k;
    if (chosen >= 0) {
      ++level.entityMarkSets[chosen].refCount;
    } else {
      for (int32_t k = 0; k < LEVEL_MARK_SETS && chosen < 0; ++k)
        if (level.entityMarkSets[k].refCount == 0) chosen = k;
      if (chosen >= 0) {
        level.entityMarkSets[chosen] = content;
        level.entityMarkSets[chosen].refCount = 1;
      }
    }
  }
  StoreSet(ent, chosen);
  // The entity may now name another slot, which changes the bits of clients other than those just
  // marked.
  RebuildConnectedClients();
}

EntityMarkSet CurrentContent(const gentity* ent) {
  const int32_t k = G_GetEntityMarkSet(ent);
  EntityMarkSet copy = k >= 0 ? level.entityMarkSets[k] : EntityMarkSet{};
  copy.refCount = 0;
  return copy;
}

}  // namespace

// Returns -1 for no set. The flag decides this, since an index of 0 in the mark word is a valid
// set.
int32_t G_GetEntityMarkSet(const gentity* ent) {
  gentity* e = const_cast<gentity*>(ent);
  if (!(*FlagWord(e) & MARK_HAS_SET)) return -1;
  return static_cast<int32_t>((*MarkWord(e) & MARK_SET_MASK) >> MARK_SET_SHIFT);
}

// Edits a copy, because the set may be shared and a change in place would alter the marks of its
// other holders. Values are written only for connected clients, though the mask takes every given
// bit.
void G_SetEntityMarks(gentity* ent, uint32_t clientMask, int32_t value, bool flag) {
  EntityMarkSet copy = CurrentContent(ent);
  const EntityMarkSet before = copy;
  copy.clientMask |= clientMask;
  for (int32_t n = 0; n < GAME_CLIENT_COUNT; ++n) {
    if (!(clientMask & (1u << n)) || !Connected(n)) continue;
    copy.values[n] = static_cast<uint8_t>(value);
    copy.flags[n] = flag ? 1 : 0;
  }
  // An unchanged result skips the slot search and the rebuild for all clients.
  if (SameContent(copy, before)) return;
  UseContent(ent, copy);
}

void G_ClearEntityMarks(gentity* ent, uint32_t clientMask) {
  if (G_GetEntityMarkSet(ent) < 0) return;
  EntityMarkSet copy = CurrentContent(ent);
  const EntityMarkSet before = copy;
  // Once the last client leaves the mask, UseContent gives up the set altogether.
  copy.clientMask &= ~clientMask;
  for (int32_t n = 0; n < GAME_CLIENT_COUNT; ++n) {
    if (!(clientMask & (1u << n)) || !Connected(n)) continue;
    copy.values[n] = 0;
    copy.flags[n] = 0;
  }
  if (SameContent(copy, before)) return;
  UseContent(ent, copy);
}

void G_RemoveClientFromMarks(int32_t clientNum) {
  // Also keeps the shift below within range.
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  for (int32_t i = 0; i < ENTITY_COUNT; ++i) {
    gentity* ent = &g_entities[i];
    if (ent->isLive && G_GetEntityMarkSet(ent) >= 0) G_ClearEntityMarks(ent, 1u << clientNum);
  }
}

void G_ReleaseEntityMarks(gentity* ent) {
  const int32_t k = G_GetEntityMarkSet(ent);
  if (k < 0) return;
  DropSet(k);
  // Without this the entity would still name a slot that may soon hold another entity's marks.
  StoreSet(ent, -1);
  RebuildConnectedClients();
}

void G_LeaveMaskGroup(gentity* ent) { G_ReleaseEntityMarks(ent); }

void G_UpdateClientMarkBits(gentity* player) {
  const int32_t n = G_EntityNumber(player);
  if (n >= 0 && n < GAME_CLIENT_COUNT && player->gameClient) RebuildClient(n);
}

const uint8_t* G_PlayerMarkBits(const PlayerState* ps) {
  return reinterpret_cast<const uint8_t*>(ps) + PS_MARK_BITS_OFFSET;
}

// Returns the stored three bits, which are the set value plus one: 0xB0 in byte 1 gives 3 for set
// 3, where the value was 2. A set of -1, as G_GetEntityMarkSet returns for no marks, gives 0.
int32_t G_GetMarkValue(const uint8_t* markBits, int32_t set) {
  if (set < 0 || set >= LEVEL_MARK_SETS) return 0;
  return (markBits[set / 2] >> (4 * (set & 1))) & 7;
}

bool G_GetMarkFlag(const uint8_t* markBits, int32_t set) {
  if (set < 0 || set >= LEVEL_MARK_SETS) return false;
  // Bit 3 of the same nibble: 0xB has it set, 0x3 does not.
  return ((markBits[set / 2] >> (4 * (set & 1))) & 8) != 0;
}
