// Replicated scriptable part states: the four-bit slots, the six-frame change ring and the
// snapshot coding against a baseline, read back by the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/world/g_scriptable_replication.h"
#include "net/msg.h"

namespace {

class ScriptableReplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { G_ClearScriptableReplication(); }

  // Writes with the given baseline, then reads the bits back into out against readBase.
  static int32_t RoundTrip(const ScriptableReplication* base, const ScriptableReplication& current,
                           const ScriptableReplication* readBase, ScriptableReplication* out, bool* overflowed) {
    static uint8_t buffer[4096];
    NetMsg w{};
    Msg_Init(&w, buffer, sizeof(buffer));
    Msg_WriteDeltaScriptableStates(&w, base, &current);
    const int32_t bits = w.bit;
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer, w.curSize);
    Msg_ResetReadPosition(&r);
    Msg_ReadDeltaScriptableStates(&r, readBase, out);
    *overflowed = r.overflowed != 0;
    return bits;
  }
};

TEST_F(ScriptableReplicationTest, SlotsKeepThreeStateBitsAndThePresentBit) {
  EXPECT_FALSE(G_StoreReplicatedPartState(9, 9));
  EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 9), 0x9u);  // 9 & 7 = 1, present 8
  EXPECT_TRUE(G_StoreReplicatedPartState(9, 2));
  EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 9), 0xAu);
  EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 8), 0u);
  EXPECT_EQ(g_scriptableReplication.words[1], 0xAu << 4);
  EXPECT_FALSE(G_StoreReplicatedPartState(991, 7));
  EXPECT_EQ(g_scriptableReplication.words[123], 0xFu << 28);
  // Slots outside the map's range change nothing.
  EXPECT_FALSE(G_StoreReplicatedPartState(992, 1));
  EXPECT_FALSE(G_StoreReplicatedPartState(-1, 1));
}

// Stores a change the way the part state machine reports it.
void Change(int32_t slot, int32_t state) { G_LinkChangedReplicatedPart(slot, G_StoreReplicatedPartState(slot, state)); }

TEST_F(ScriptableReplicationTest, PresentBitsClearSixFramesAfterTheLatestChange) {
  Change(3, 1);
  Change(4, 1);
  G_AdvanceScriptableReplication();
  Change(3, 2);  // moves from the older list to the newest
  for (int32_t frame = 1; frame <= 6; ++frame) {
    G_AdvanceScriptableReplication();
    SCOPED_TRACE(frame);
    EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 4) & 8u, frame < 5 ? 8u : 0u);
    EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 3) & 8u, frame < 6 ? 8u : 0u);
  }
  // The state bits stay; only the present bit goes.
  EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 3), 2u);
  EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 4), 1u);
  for (uint16_t head : g_scriptableChanges.heads) EXPECT_EQ(head, SCRIPTABLE_NO_SLOT);
}

TEST_F(ScriptableReplicationTest, ASlotInTheMiddleOfAListIsSplicedOut) {
  Change(1, 1);
  Change(2, 1);
  Change(5, 1);  // list: 5, 2, 1
  G_AdvanceScriptableReplication();
  Change(2, 3);
  const uint8_t older = static_cast<uint8_t>((g_scriptableChanges.position + 5) % 6);
  EXPECT_EQ(g_scriptableChanges.heads[older], 5);
  EXPECT_EQ(g_scriptableChanges.links[5].next, 1);
  EXPECT_EQ(g_scriptableChanges.links[1].prev, 5);
  EXPECT_EQ(g_scriptableChanges.heads[g_scriptableChanges.position], 2);
  // Changing the head of the current list again leaves the lists alone.
  Change(2, 4);
  EXPECT_EQ(g_scriptableChanges.links[2].next, SCRIPTABLE_NO_SLOT);
}

TEST_F(ScriptableReplicationTest, DeltaCodingFollowsTheStatesAgainstAnyBaseline) {
  ScriptableReplication empty = {};
  empty.slotCount = 10;
  ScriptableReplication current = empty;
  ScriptableReplication out;
  bool overflow = false;

  // Same states: 1, 0 and the closing 0; the reader leaves the record as the baseline.
  std::memset(&out, 0x5C, sizeof(out));
  out.slotCount = 0;
  ScriptableReplication expected = empty;
  EXPECT_EQ(RoundTrip(&empty, current, &empty, &out, &overflow), 3);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(out.slotCount, 10);
  EXPECT_EQ(out.words[0], expected.words[0]);
  EXPECT_EQ(out.words[1], expected.words[1]);

  // Changes on both of the two words a 10-slot map uses; a third word is not the map's and is
  // not sent: (1 + 7 + 4 x 1 + 8 bits) for word 0's two bytes, (1 + 7 + 4 + 8) for word 1's one.
  current.words[0] = 0x9u | 0xAu << 28;
  current.words[1] = 0xBu << 4;
  current.words[2] = 0x5u;
  EXPECT_EQ(RoundTrip(&empty, current, &empty, &out, &overflow), 2 + (8 + 4 + 16) + (8 + 4 + 8) + 1);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(out.words[0], current.words[0]);
  EXPECT_EQ(out.words[1], current.words[1]);
  current.words[2] = 0;

  // A lost acknowledgement: the writer still codes against the older baseline the client has.
  ScriptableReplication acked = current;
  ScriptableReplication newer = current;
  newer.words[0] = 0x1u;
  ScriptableReplication newest = newer;
  newest.words[1] = 0;
  RoundTrip(&acked, newest, &acked, &out, &overflow);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(out.words[0], newest.words[0]);
  EXPECT_EQ(out.words[1], 0u);

  // Without a baseline the count goes with the words.
  RoundTrip(nullptr, newest, nullptr, &out, &overflow);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(out.slotCount, 10);
  EXPECT_EQ(out.words[0], 1u);
}

TEST_F(ScriptableReplicationTest, MalformedSnapshotsSetTheOverflowFlag) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> fields;  // value, bit count
    bool withBase;
  } cases[] = {
      {"word index at the word count", {{1, 1}, {0, 1}, {1, 1}, {2, 7}, {0, 4}, {0, 1}}, true},
      {"count above 992", {{1, 1}, {1, 1}, {993, 16}}, true},
      // Eight slots fill (32 - 4) / 32 + 1 = 1 word: index 1 is past it.
      {"word index past the one word of 8 slots", {{1, 1}, {1, 1}, {8, 16}, {1, 1}, {1, 7}, {0, 4}, {0, 1}}, true},
      {"count taken from an absent baseline", {{1, 1}, {0, 1}}, false},
      {"cut short", {{1, 1}, {1, 1}, {10, 16}, {1, 1}}, true},
  };
  ScriptableReplication base = {};
  base.slotCount = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t buffer[64] = {};
    NetMsg w{};
    Msg_Init(&w, buffer, sizeof(buffer));
    for (auto [value, bits] : c.fields) {
      if (bits == 1) Msg_WriteBit(&w, value);
      else Msg_WriteBits(&w, value, bits);
    }
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer, w.curSize);
    Msg_ResetReadPosition(&r);
    ScriptableReplication out = {};
    Msg_ReadDeltaScriptableStates(&r, c.withBase ? &base : nullptr, &out);
    EXPECT_TRUE(r.overflowed);
  }
  // "Nothing sent" leaves the record untouched.
  uint8_t buffer[4] = {};
  NetMsg w{};
  Msg_Init(&w, buffer, sizeof(buffer));
  Msg_WriteNoScriptableStates(&w);
  NetMsg r{};
  Msg_InitReadOnly(&r, buffer, w.curSize);
    Msg_ResetReadPosition(&r);
  ScriptableReplication out = {};
  out.slotCount = 77;
  Msg_ReadDeltaScriptableStates(&r, &base, &out);
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(out.slotCount, 77);
}

}  // namespace
