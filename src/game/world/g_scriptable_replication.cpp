// Scriptable replication: the record's upkeep, the change ring and the snapshot bit coding.
#include "game/world/g_scriptable_replication.h"

#include <cstring>

#include "net/msg.h"

// Keeps one nibble per slot, a present bit over three state bits, and codes whole records for
// messages as XOR differences from a baseline. G_StoreReplicatedPartState reports whether the slot
// was present, and G_LinkChangedReplicatedPart needs that answer to know whether the slot still
// hangs on an older list. G_AdvanceScriptableReplication expires the slots whose list comes round
// again, six advances after their last change. Writer and reader must use the same baseline, or
// the XOR yields wrong states.
ScriptableReplication g_scriptableReplication;
ScriptableChangeRing g_scriptableChanges;

namespace {

// Eight slots share a word: 8 slots give 28 / 32 + 1 = 1, 9 give 32 / 32 + 1 = 2, and 992 give
// 124. Zero slots would also give 1, so callers return on an empty record first.
int32_t WordCount(int32_t slots) { return (slots * 4 - 4) / 32 + 1; }

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < SCRIPTABLE_MAX_REPLICATED; }

}  // namespace

void G_ClearScriptableReplication() {
  std::memset(&g_scriptableReplication, 0, sizeof(g_scriptableReplication));
  // Links and heads can't be zero-filled, because 0 is a valid slot number.
  for (ScriptableChangeLink& l : g_scriptableChanges.links) l = {SCRIPTABLE_NO_SLOT, SCRIPTABLE_NO_SLOT};
  for (uint16_t& h : g_scriptableChanges.heads) h = SCRIPTABLE_NO_SLOT;
  g_scriptableChanges.position = 0;
}

uint32_t G_ReplicatedSlotBits(const ScriptableReplication* record, int32_t slot) {
  if (!ValidSlot(slot)) return 0;
  // Slot 13 sits in word 1, shifted by 20.
  return record->words[slot / 8] >> (4 * (slot % 8)) & 0xFu;
}

bool G_StoreReplicatedPartState(int32_t slot, int32_t state) {
  if (!ValidSlot(slot)) return false;
  uint32_t& word = g_scriptableReplication.words[slot / 8];
  const int32_t shift = 4 * (slot % 8);
  const bool wasPresent = (word >> shift & 0x8u) != 0;
  // The old nibble is cleared before the new one is ORed in. State 9 keeps only its low three
  // bits, 1, and is stored as 0x9 with the present bit.
  word = (word & ~(0xFu << shift)) | ((static_cast<uint32_t>(state) & 0x7u) | 0x8u) << shift;
  return wasPresent;
}

void G_LinkChangedReplicatedPart(int32_t slot, bool wasPresent) {
  if (!ValidSlot(slot)) return;
  ScriptableChangeRing& ring = g_scriptableChanges;
  uint16_t& head = ring.heads[ring.position];
  if (head == slot) return;
  ScriptableChangeLink& link = ring.links[slot];
  if (wasPresent) {
    // A slot with no predecessor heads one of the six lists. Which one isn't recorded, so the
    // heads are searched for it.
    if (link.prev != SCRIPTABLE_NO_SLOT) {
      ring.links[link.prev].next = link.next;
      if (link.next != SCRIPTABLE_NO_SLOT) ring.links[link.next].prev = link.prev;
    } else {
      for (uint16_t& other : ring.heads) {
        if (other != slot) continue;
        other = link.next;
        if (link.next != SCRIPTABLE_NO_SLOT) ring.links[link.next].prev = SCRIPTABLE_NO_SLOT;
        break;
      }
    }
  }
  link.prev = SCRIPTABLE_NO_SLOT;
  // The old head must be read here before it is overwritten below.
  link.next = head;
  if (head != SCRIPTABLE_NO_SLOT) ring.links[head].prev = static_cast<uint16_t>(slot);
  head = static_cast<uint16_t>(slot);
}

void G_AdvanceScriptableReplication() {
  ScriptableChangeRing& ring = g_scriptableChanges;
  ring.position = static_cast<uint8_t>((ring.position + 1) % SCRIPTABLE_CHANGE_FRAMES);
  uint16_t slot = ring.heads[ring.position];
  while (slot != SCRIPTABLE_NO_SLOT) {
    // Read before the link is reset, or the rest of the list would be lost.
    const uint16_t next = ring.links[slot].next;
    // Only the present bit goes; the three state bits stay.
    g_scriptableReplication.words[slot / 8] &= ~(0x8u << (4 * (slot % 8)));
    ring.links[slot] = {SCRIPTABLE_NO_SLOT, SCRIPTABLE_NO_SLOT};
    slot = next;
  }
  ring.heads[ring.position] = SCRIPTABLE_NO_SLOT;
}

void Msg_WriteDeltaScriptableStates(NetMsg* msg, const ScriptableReplication* baseline,
                                    const ScriptableReplication* current) {
  Msg_WriteBit(msg, 1);
  if (baseline && baseline->slotCount == current->slotCount) {
    Msg_WriteBit(msg, 0);
  } else {
    Msg_WriteBit(msg, 1);
    Msg_WriteBits(msg, current->slotCount, 16);
  }
  // The reader stops at a zero count too, so no closing 0 bit is sent.
  if (current->slotCount == 0) return;
  int32_t words = WordCount(current->slotCount);
  if (words > SCRIPTABLE_REPLICATION_WORDS) words = SCRIPTABLE_REPLICATION_WORDS;
  for (int32_t j = 0; j < words; ++j) {
    const uint32_t x = current->words[j] ^ (baseline ? baseline->words[j] : 0u);
    if (!x) continue;
    Msg_WriteBit(msg, 1);
    // Seven bits reach 127, enough for word indices up to 123.
    Msg_WriteBits(msg, j, 7);
    for (int32_t b = 0; b < 4; ++b) {
      const uint32_t byte = x >> (8 * b) & 0xFFu;
      // A difference of 0x00000300 costs four flag bits and one byte, 12 bits in all.
      if (!byte) {
        Msg_WriteBit(msg, 0);
        continue;
      }
      Msg_WriteBit(msg, 1);
      Msg_WriteBits(msg, static_cast<int32_t>(byte), 8);
    }
  }
  Msg_WriteBit(msg, 0);
}

void Msg_WriteNoScriptableStates(NetMsg* msg) { Msg_WriteBit(msg, 0); }

uint32_t Msg_ReadScriptableStateWord(NetMsg* msg) {
  uint32_t value = 0;
  for (int32_t b = 0; b < 4; ++b) {
    if (Msg_ReadBit(msg) == 1) value |= (static_cast<uint32_t>(Msg_ReadBits(msg, 8)) & 0xFFu) << (8 * b);
  }
  return value;
}

void Msg_ReadScriptableStateWords(NetMsg* msg, int32_t wordCount, ScriptableReplication* out) {
  for (;;) {
    const int32_t more = Msg_ReadBit(msg);
    if (more != 1) {
      // A failed read is marked as overflow, so that a truncated message isn't taken for a normal
      // end of the list.
      if (more < 0) msg->overflowed = 1;
      return;
    }
    const int32_t j = Msg_ReadBits(msg, 7);
    // Seven bits can name words past the count, so the index is checked before it is used.
    if (msg->overflowed || j < 0 || j >= wordCount) {
      msg->overflowed = 1;
      return;
    }
    out->words[j] ^= Msg_ReadScriptableStateWord(msg);
  }
}

void Msg_ReadDeltaScriptableStates(NetMsg* msg, const ScriptableReplication* baseline, ScriptableReplication* out) {
  if (Msg_ReadBit(msg) != 1) return;
  int32_t count = 0;
  if (Msg_ReadBit(msg) == 1) {
    count = Msg_ReadBits(msg, 16);
  } else if (baseline) {
    count = baseline->slotCount;
  } else {
    // With neither a sent count nor a baseline, the size can't be known.
    msg->overflowed = 1;
  }
  if (count > SCRIPTABLE_MAX_REPLICATED || count < 0) msg->overflowed = 1;
  if (msg->overflowed) return;
  out->slotCount = static_cast<uint16_t>(count);
  if (count == 0) return;
  const int32_t words = WordCount(count);
  // The incoming words are differences, so out must hold the baseline before they are applied.
  for (int32_t j = 0; j < words; ++j) out->words[j] = baseline ? baseline->words[j] : 0u;
  Msg_ReadScriptableStateWords(msg, words, out);
}
