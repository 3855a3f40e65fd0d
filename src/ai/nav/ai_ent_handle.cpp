// The entity handle pool: 4,096 slots (slot 0 never handed out), a free list through the slots'
// next links and one circular doubly linked ring of slots per target entity.
#include "ai/nav/ai_ent_handle.h"

#include "core/error.h"
#include "game/world/g_entity.h"

namespace {

// next does double duty: in a used slot it is the ring link, in a free slot the free-list link.
// prev has meaning only inside a ring.
struct HandleSlot {
  void* owner;  // the EntHandle or SentientHandle the slot registers
  uint16_t next;
  uint16_t prev;
};

HandleSlot s_slots[ENT_HANDLE_COUNT];
// Index 0 ends the free list and marks an empty ring, which works because slot 0 is never handed
// out.
uint16_t s_freeHead;
uint16_t s_entityRings[ENTITY_COUNT];
uint16_t s_sentientRings[SENTIENT_COUNT];
int32_t s_used;
bool s_ready;

void EnsureInit() {
  if (!s_ready) EntHandle_Init();
}

// Takes the first free slot and inserts it right after the ring's head; a first slot links to
// itself. If slot 9 joins a ring holding only slot 5, each ends up as the other's next and prev.
// The old next of the head must be used before it is overwritten.
uint16_t EntHandle_LinkSlot(uint16_t* head, void* handle) {
  uint16_t s = s_freeHead;
  if (s == 0) {
    Com_RaiseError(ERR_DROP, "ENT_HANDLE_COUNT exceeded - increase size");
    return 0;
  }
  s_freeHead = s_slots[s].next;
  s_slots[s].owner = handle;
  if (*head == 0) {
    s_slots[s].next = s_slots[s].prev = s;
    *head = s;
  } else {
    uint16_t h = *head;
    s_slots[s].prev = h;
    s_slots[s].next = s_slots[h].next;
    s_slots[s_slots[h].next].prev = s;
    s_slots[h].next = s;
  }
  ++s_used;
  return s;
}

// The head moves on first, or becomes 0 when s was alone. The neighbours are joined before s gets
// its free-list link, since that overwrites the next they are joined through.
void EntHandle_UnlinkSlot(uint16_t* head, uint16_t s) {
  if (s == 0) return;
  if (*head == s) *head = s_slots[s].next == s ? 0 : s_slots[s].next;
  s_slots[s_slots[s].next].prev = s_slots[s].prev;
  s_slots[s_slots[s].prev].next = s_slots[s].next;
  s_slots[s].owner = nullptr;
  s_slots[s].next = s_freeHead;
  s_freeHead = s;
  --s_used;
}

}  // namespace

void EntHandle_Init() {
  // Chains the slots 1, 2, 3 and so on up to the last, whose next is 0 and ends the list.
  for (int32_t i = 0; i < ENT_HANDLE_COUNT; ++i) {
    s_slots[i] = {};
    s_slots[i].next = static_cast<uint16_t>(i + 1 < ENT_HANDLE_COUNT ? i + 1 : 0);
  }
  s_slots[0].next = 0;
  s_freeHead = 1;
  for (uint16_t& head : s_entityRings) head = 0;
  // No ring of the last level may survive, whether or not its sentients were freed.
  for (uint16_t& head : s_sentientRings) head = 0;
  s_used = 0;
  s_ready = true;
}

void EntHandle_Set(EntHandle* handle, const gentity* target) {
  EnsureInit();
  if (handle->number) {
    // The same target again keeps its registration. For a different one the slot must leave the
    // old ring before the handle joins the new.
    if (target && handle->number == target->entityState.entityNum + 1) return;
    EntHandle_UnlinkSlot(&s_entityRings[handle->number - 1], handle->slot);
    if (!target) {
      *handle = {};
      return;
    }
  }
  if (!target) return;
  int32_t n = target->entityState.entityNum;
  uint16_t slot = EntHandle_LinkSlot(&s_entityRings[n], handle);
  handle->slot = slot;
  // Numbers are stored plus one so that a zeroed handle means none: entity 0 is stored as 1.
  handle->number = static_cast<uint16_t>(n + 1);
}

gentity* EntHandle_Get(const EntHandle* handle) {
  return handle->number ? &g_entities[handle->number - 1] : nullptr;
}

bool EntHandle_IsSet(const EntHandle* handle) { return handle->number != 0; }

namespace {

// Zeroes every handle of the ring and splices the whole ring onto the free list.
template <class Handle>
void ClearRing(uint16_t* ring) {
  uint16_t head = *ring;
  if (head == 0) return;
  *ring = 0;
  uint16_t s = head;
  do {
    *static_cast<Handle*>(s_slots[s].owner) = {};
    s_slots[s].owner = nullptr;
    --s_used;
    s = s_slots[s].next;
  } while (s != head);
  // The slots are already chained through next, so pointing the last one at the old free list
  // returns the whole ring at once.
  uint16_t last = s_slots[head].prev;
  s_slots[last].next = s_freeHead;
  s_freeHead = head;
}

}  // namespace

void EntHandle_ClearAllForEntity(const gentity* target) {
  EnsureInit();
  ClearRing<EntHandle>(&s_entityRings[target->entityState.entityNum]);
}

// An index outside the table acts as "none" and clears the handle; setting the same index again
// changes nothing.
void EntHandle_SetSentient(SentientHandle* handle, int32_t sentientIndex) {
  EnsureInit();
  const bool none = sentientIndex < 0 || sentientIndex >= SENTIENT_COUNT;
  if (handle->number) {
    if (!none && handle->number == sentientIndex + 1) return;
    EntHandle_UnlinkSlot(&s_sentientRings[handle->number - 1], handle->slot);
    *handle = {};
  }
  if (none) return;
  handle->slot = EntHandle_LinkSlot(&s_sentientRings[sentientIndex], handle);
  handle->number = static_cast<uint16_t>(sentientIndex + 1);
}

int32_t EntHandle_GetSentientIndex(const SentientHandle* handle) { return handle->number ? handle->number - 1 : -1; }

void EntHandle_ClearAllForSentient(int32_t sentientIndex) {
  EnsureInit();
  if (sentientIndex < 0 || sentientIndex >= SENTIENT_COUNT) return;
  ClearRing<SentientHandle>(&s_sentientRings[sentientIndex]);
}

int32_t EntHandle_UsedSlotCount() { return s_used; }
