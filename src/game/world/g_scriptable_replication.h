#pragma once
// The replicated part states of the map's scriptables: four bits per slot in one record that
// snapshots carry delta-coded, and the six-frame ring of slots that changed lately.
#include <cstddef>
#include <cstdint>

struct NetMsg;

constexpr int32_t SCRIPTABLE_MAX_REPLICATED = 992;
constexpr uint16_t SCRIPTABLE_NO_SLOT = 992;
constexpr int32_t SCRIPTABLE_REPLICATION_WORDS = 124;
constexpr int32_t SCRIPTABLE_CHANGE_FRAMES = 6;

struct ScriptableReplication {
  uint16_t slotCount;
  uint16_t pad2;
  uint32_t words[SCRIPTABLE_REPLICATION_WORDS];  // slot s: word s / 8, bits 4 (s % 8) .. + 3
};
static_assert(sizeof(ScriptableReplication) == 500, "replication record size");
static_assert(offsetof(ScriptableReplication, words) == 4, "replication record layout");

struct ScriptableChangeLink {
  uint16_t next;
  uint16_t prev;
};

// The change ring: a link pair per slot, six list heads and the ring position (3,982 bytes in
// the archive).
struct ScriptableChangeRing {
  ScriptableChangeLink links[SCRIPTABLE_MAX_REPLICATED];
  uint16_t heads[SCRIPTABLE_CHANGE_FRAMES];
  uint8_t position;
};

extern ScriptableReplication g_scriptableReplication;
extern ScriptableChangeRing g_scriptableChanges;

// Every slot empty and every list empty; the record's count is set by the spawn.
void G_ClearScriptableReplication();
// Stores the low three bits of the state and the present bit; true when it was present before.
bool G_StoreReplicatedPartState(int32_t slot, int32_t state);
void G_LinkChangedReplicatedPart(int32_t slot, bool wasPresent);
// Once per game frame.
void G_AdvanceScriptableReplication();
// The slot's four bits.
uint32_t G_ReplicatedSlotBits(const ScriptableReplication* record, int32_t slot);

void Msg_WriteDeltaScriptableStates(NetMsg* msg, const ScriptableReplication* baseline,
                                    const ScriptableReplication* current);
void Msg_WriteNoScriptableStates(NetMsg* msg);
void Msg_ReadDeltaScriptableStates(NetMsg* msg, const ScriptableReplication* baseline, ScriptableReplication* out);
// Four flagged bytes, lowest first.
uint32_t Msg_ReadScriptableStateWord(NetMsg* msg);
// The changed words that follow the count, XORed into out until a 0 bit.
void Msg_ReadScriptableStateWords(NetMsg* msg, int32_t wordCount, ScriptableReplication* out);
