// Entity, client and agent state deltas: round trips by their field tables and the framing
// forms of each record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "delta_values.h"
#include "game/shared/entity_state.h"
#include "net/delta_entity.h"
#include "net/delta_tables.h"
#include "net/msg.h"
#include "server/agent_state.h"
#include "server/cached_entity_state.h"
#include "server/client_state.h"

namespace {

// Holds the buffer that one test writes and then reads back. The message is set up over the
// vector's own storage, so a copied Stream would still write into the first one's bytes. The index
// base is reset at once because the first entity index is coded against the previous one; after
// the reset, index 0 counts as the next.
struct Stream {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(8192);
  NetMsg msg;
  Stream() {
    Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
    Msg_ResetEntityIndexBase(&msg);
  }
  // Gives a fresh read message over the bytes written so far, not the whole 8192. A decoder that
  // reads more than the writer produced therefore runs out and sets overflowed instead of
  // consuming zeros. The index base is reset as on the write side, since the two must start from
  // the same previous index.
  NetMsg reader() const {
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer.data(), msg.curSize);
    Msg_ResetReadPosition(&r);
    Msg_ResetEntityIndexBase(&r);
    return r;
  }
};

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }

// Reads a field as its raw word, whatever its type, so floats are compared by their bits: NaN
// equals itself, and 0.0 differs from -0.0.
int32_t Word(const void* record, int32_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}

// A record whose table fields hold random values of their codes; the type word is kept.
void Randomize(std::mt19937& rng, const DeltaFieldTable& table, uint8_t* record, int32_t percent) {
  // Gives each chosen field a new random value. The type byte at offset 4 is left alone because
  // the caller picked the table by it, and another type would make the table wrong. With percent
  // 100 every other field is set, since the draw is 0 to 99.
  for (int32_t i = 0; i < table.count; ++i) {
    if (table.fields[i].offset == 4 && table.fields[i].code == DF_TYPE_BYTE) continue;
    if (static_cast<int32_t>(rng() % 100u) < percent) {
      QzNet_RandomFieldValue(rng, table.fields[i], record);
    }
  }
}

// Clears the whole record first, so words that no table field covers are zero and whole-record
// comparisons are meaningful. The number and type are set before the fields, because the type
// selects the table.
EntityState MakeEntity(std::mt19937& rng, int32_t number, int32_t type) {
  EntityState es;
  std::memset(&es, 0, sizeof(es));
  es.entityNum = number;
  es.kind = type;
  Randomize(rng, Msg_GetEntityFieldTable(type), Bytes(&es), 100);
  // Keep the entity unparented and unmarked so every changed field is sent.
  QzNet_SetWord(Bytes(&es), 220, Word(&es, 220) & ~0x7FF);
  // Bit 29 of this word is the mark that lets the writer skip an entity when the snapshot has a
  // base.
  QzNet_SetWord(Bytes(&es), 8, Word(&es, 8) & ~(1 << 29));
  return es;
}

// Compares just the words that the table names. An event field spans two words, the number and its
// parameter, so the second is checked as well. The checks are non-fatal, so one run lists all the
// fields that differ.
void ExpectTableFieldsEqual(const DeltaFieldTable& table, const void* expected, const void* actual, const char* what) {
  for (int32_t i = 0; i < table.count; ++i) {
    const DeltaField& f = table.fields[i];
    EXPECT_EQ(Word(actual, f.offset), Word(expected, f.offset)) << what << " field " << i << " offset " << f.offset
                                                                 << " code " << f.code;
    if (f.code == DF_EVENT) {
      EXPECT_EQ(Word(actual, f.offset + 4), Word(expected, f.offset + 4)) << what;
    }
  }
}

TEST(EntityStateDelta, EveryTypeRoundTripsChangedFields) {
  std::mt19937 rng(11);
  const float reference[3] = {0.0f, 0.0f, 0.0f};
  // Type 25 has no row of its own and uses row 20, so the list goes past the last entity row on
  // purpose.
  for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 215}) {
    for (int32_t trial = 0; trial < 20; ++trial) {
      EntityState base = MakeEntity(rng, 100 + trial, type);
      EntityState cur = base;
      Randomize(rng, Msg_GetEntityFieldTable(type), Bytes(&cur), 20);
      QzNet_SetWord(Bytes(&cur), 220, Word(&cur, 220) & ~0x7FF);
      QzNet_SetWord(Bytes(&cur), 8, Word(&cur, 8) & ~(1 << 29));

      Stream s;
      // The zeroed context has its reference point at the origin, the same as the one given to the
      // reader. Positions can be coded relative to that point, so both sides have to agree on it.
      DeltaWriteContext context{};
      bool wrote = Msg_WriteEntityStateDelta(&context, &s.msg, 0, 0, 20000, &base, &cur, false);
      ASSERT_FALSE(s.msg.overflowed);
      // Without force, a record is written exactly when something changed. The random pass can
      // pick no field or draw the old value again, so both outcomes are allowed.
      EXPECT_EQ(wrote, std::memcmp(&base, &cur, sizeof(cur)) != 0) << type;
      if (!wrote) continue;
      NetMsg r = s.reader();
      // The index is read apart from the record, because a caller needs it to find the base before
      // the fields can be decoded.
      int32_t index = Msg_ReadEntityIndex(&r, ENTITY_INDEX_BITS);
      EXPECT_EQ(index, cur.entityNum);
      EntityState out;
      EXPECT_FALSE(Msg_ReadEntityStateDelta(&r, 20000, &base, &out, index, reference));
      EXPECT_FALSE(r.overflowed) << "type " << type;
      // Equal values alone would not show a reader that stops early or late; the next record would
      // then start at the wrong place.
      EXPECT_EQ(r.readCount, s.msg.curSize) << "type " << type;
      ExpectTableFieldsEqual(Msg_GetEntityFieldTable(type), &cur, &out, "entity");
    }
  }
}

TEST(EntityStateDelta, ChangedTypeUsesTheNewRowAgainstZero) {
  std::mt19937 rng(5);
  EntityState base = MakeEntity(rng, 9, 4);
  // Same entity number but type 4 becomes type 6, so the two records are laid out by different
  // rows.
  EntityState cur = MakeEntity(rng, 9, 6);
  Stream s;
  DeltaWriteContext context{};
  ASSERT_TRUE(Msg_WriteEntityStateDelta(&context, &s.msg, 0, 0, 20000, &base, &cur, false));
  NetMsg r = s.reader();
  int32_t index = Msg_ReadEntityIndex(&r, ENTITY_INDEX_BITS);
  EntityState out;
  EXPECT_FALSE(Msg_ReadEntityStateDelta(&r, 20000, &base, &out, index, nullptr));
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(out.kind, 6);
  // Fields of row 6 that equal the base's are not sent and keep the base's value; every
  // sent field was coded against zero and still comes back exactly.
  const DeltaFieldTable& table = Msg_GetEntityFieldTable(6);
  for (int32_t i = 0; i < table.count; ++i) {
    const DeltaField& f = table.fields[i];
    EXPECT_EQ(Word(&out, f.offset), Word(&cur, f.offset)) << f.offset;
  }

}

TEST(EntityStateDelta, ParentClearedSendsLinkedFieldsAgainstZero) {
  std::mt19937 rng(3);
  EntityState base = MakeEntity(rng, 40, 0);
  // The low 11 bits hold the parent, so 0x155 makes the base parented and the zero set below takes
  // the parent away.
  QzNet_SetWord(Bytes(&base), 220, 0x155);
  EntityState cur = base;
  QzNet_SetWord(Bytes(&cur), 220, 0);
  Stream s;
  DeltaWriteContext context{};
  ASSERT_TRUE(Msg_WriteEntityStateDelta(&context, &s.msg, 0, 0, 20000, &base, &cur, false));
  // The context started zeroed, so the writer itself found the lost parent and set this.
  EXPECT_EQ(context.parentCleared, 1);
  NetMsg r = s.reader();
  int32_t index = Msg_ReadEntityIndex(&r, ENTITY_INDEX_BITS);
  EntityState out;
  Msg_ReadEntityStateDelta(&r, 20000, &base, &out, index, nullptr);
  EXPECT_FALSE(r.overflowed);
  ExpectTableFieldsEqual(Msg_GetEntityFieldTable(0), &cur, &out, "parent cleared");

  // While parented, linked positions and angles are not sent even when they change.
  EntityState moved = base;
  // Picks 78 when the base already holds 77, so the linked field at offset 24 is sure to differ.
  QzNet_SetWord(Bytes(&moved), 24, QzNet_FloatBits(Word(&base, 24) == static_cast<int32_t>(QzNet_FloatBits(77.0f)) ? 78.0f : 77.0f));
  DeltaWriteContext pc{};
  Stream p;
  EXPECT_FALSE(Msg_WriteEntityStateDelta(&pc, &p.msg, 0, 0, 20000, &base, &moved, false));
  EXPECT_EQ(p.msg.curSize, 0);
}

TEST(EntityStateDelta, FramingForms) {
  std::mt19937 rng(9);
  // Entity number 0 directly follows a reset index base, so its index takes a single "1" bit in
  // the forms below.
  EntityState base = MakeEntity(rng, 0, 3);
  {
    // Equal states: nothing unless forced; forced: index, "0", "0".
    Stream s;
    DeltaWriteContext context{};
    EXPECT_FALSE(Msg_WriteEntityStateDelta(&context, &s.msg, 0, 0, 20000, &base, &base, false));
    EXPECT_EQ(s.msg.curSize, 0);
    EXPECT_TRUE(Msg_WriteEntityStateDelta(&context, &s.msg, 0, 0, 20000, &base, &base, true));
    EXPECT_EQ(Msg_GetBitCount(&s.msg), 3);
    // Bits fill a byte from the lowest up, so "1", "0", "0" gives 0x01.
    EXPECT_EQ(s.buffer[0], 0x01);
  }
  {
    // Removal: index then "1".
    Stream s;
    DeltaWriteContext context{};
    EXPECT_TRUE(Msg_WriteEntityStateDelta(&context, &s.msg, 0, 0, 20000, &base, nullptr, false));
    EXPECT_EQ(Msg_GetBitCount(&s.msg), 2);
    EXPECT_EQ(s.buffer[0], 0x03);
    NetMsg r = s.reader();
    int32_t index = Msg_ReadEntityIndex(&r, ENTITY_INDEX_BITS);
    EntityState out;
    EXPECT_TRUE(Msg_ReadEntityStateDelta(&r, 20000, &base, &out, index, nullptr));
  }
  {
    // A marked entity is skipped when the snapshot has a base.
    EntityState marked = base;
    QzNet_SetWord(Bytes(&marked), 8, Word(&marked, 8) | (1 << 29));
    Stream s;
    DeltaWriteContext context{};
    context.hasBase = 1;
    // The mark wins even over force, which is passed as true here.
    EXPECT_FALSE(Msg_WriteEntityStateDelta(&context, &s.msg, 0, 0, 20000, &base, &marked, true));
    EXPECT_EQ(s.msg.curSize, 0);
  }
  {
    // A time shift of the base makes the shifted times equal again.
    EntityState earlier = base;
    EntityState later = base;
    // These offsets hold times. At offset 16 the base has 1016 and the current state 1516; a shift
    // of 500 turns 1016 into 1516, so nothing is left to send.
    for (int32_t offset : {16, 52, 116}) {
      QzNet_SetWord(Bytes(&earlier), offset, 1000 + offset);
      QzNet_SetWord(Bytes(&later), offset, 1500 + offset);
    }
    Stream s;
    DeltaWriteContext context{};
    EXPECT_FALSE(Msg_WriteEntityStateDelta(&context, &s.msg, 500, 0, 20000, &earlier, &later, false));
    // With no shift the same pair differs by 500 and must be written.
    EXPECT_TRUE(Msg_WriteEntityStateDelta(&context, &s.msg, 0, 0, 20000, &earlier, &later, false));
  }
}

// Each stream is built by hand and starts after the index, which the reader takes as an argument.
// The base is all zeros, so type 0 and its row apply.
TEST(EntityStateDelta, CorruptStreamsAreMarked) {
  struct Case {
    const char* name;
    void (*write)(NetMsg*);
  };
  const Case cases[] = {
      {"last index beyond the table",
       [](NetMsg* m) {
         Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
         Msg_WriteBit(m, 0);
         Msg_WriteBits(m, 60, 6);
       }},
      {"gap beyond the table",
       [](NetMsg* m) {
         Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
         Msg_WriteBit(m, 0);
         Msg_WriteBits(m, 58, 6);
         Msg_WriteBit(m, 0);
         // Groups of all ones continue the gap: 1 + 9 * 7 + 0 is 64, which is past the last index
         // of 58.
         for (int i = 0; i < 9; ++i) Msg_WriteBits(m, 7, 3);
         Msg_WriteBits(m, 0, 3);
       }},
      {"event number beyond the table",
       [](NetMsg* m) {
         Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
         Msg_WriteBit(m, 0);
         Msg_WriteBits(m, 5, 6);
         Msg_WriteBit(m, 0);
         Msg_WriteBits(m, 5, 3);  // gap 6 reaches field 5 of row 0, the event 164:-94
         Msg_WriteBit(m, 1);
         Msg_WriteByte(m, 250);
         Msg_WriteLong(m, 0);
       }},
  };
  for (const Case& c : cases) {
    Stream s;
    c.write(&s.msg);
    NetMsg r = s.reader();
    EntityState base{}, out{};
    Msg_ReadEntityStateDelta(&r, 0, &base, &out, 1, nullptr);
    EXPECT_TRUE(r.overflowed) << c.name;
    // Reads return -1 once the message is marked, so a list loop that waits for a "1" bit ends.
    EXPECT_EQ(Msg_ReadBit(&r), -1) << c.name;
  }
}

TEST(CachedEntityDelta, RoundTripsRow21) {
  std::mt19937 rng(21);
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_CACHED_ENTITY];
  for (int32_t trial = 0; trial < 50; ++trial) {
    CachedEntityState base, cur;
    std::memset(&base, 0, sizeof(base));
    base.es.entityNum = trial;
    base.es.kind = trial % 21;
    Randomize(rng, table, Bytes(&base), 100);
    cur = base;
    Randomize(rng, table, Bytes(&cur), 20);
    Stream s;
    DeltaWriteContext context{};
    bool wrote = Msg_WriteEntityDelta(&context, &s.msg, 20000, &base, &cur, false);
    if (!wrote) continue;
    NetMsg r = s.reader();
    int32_t index = Msg_ReadEntityIndex(&r, ENTITY_INDEX_BITS);
    // Left uninitialized on purpose: the full comparison below passes only if the reader also
    // fills the words that no field carries.
    CachedEntityState out;
    EXPECT_FALSE(Msg_ReadEntityDelta(&r, 20000, &base, &out, index, nullptr));
    EXPECT_FALSE(r.overflowed);
    EXPECT_EQ(std::memcmp(&out, &cur, sizeof(out)), 0) << trial;
  }
}

TEST(ClientAndAgentDelta, ListRoundTripsAndRemovalForm) {
  std::mt19937 rng(22);
  const DeltaFieldTable& clientTable = g_deltaFieldTables[DELTA_ROW_CLIENT_STATE];
  const DeltaFieldTable& agentTable = g_deltaFieldTables[DELTA_ROW_AGENT_STATE];
  ClientState clientBase[18], clientCur[18];
  AgentState agentBase[24], agentCur[24];
  for (int32_t i = 0; i < 18; ++i) {
    std::memset(&clientBase[i], 0, sizeof(ClientState));
    clientBase[i].clientIndex = i;
    Randomize(rng, clientTable, Bytes(&clientBase[i]), 100);
    clientCur[i] = clientBase[i];
    Randomize(rng, clientTable, Bytes(&clientCur[i]), 20);
  }
  for (int32_t i = 0; i < 24; ++i) {
    std::memset(&agentBase[i], 0, sizeof(AgentState));
    agentBase[i].agentIndex = i;
    Randomize(rng, agentTable, Bytes(&agentBase[i]), 100);
    agentCur[i] = agentBase[i];
    Randomize(rng, agentTable, Bytes(&agentCur[i]), 20);
  }
  Stream s;
  DeltaWriteContext context{};
  for (int32_t i = 0; i < 18; ++i) {
    // Client 7 is removed by passing no current state, and client 3 is forced, so it is sent even
    // if nothing changed.
    Msg_WriteClientStateDelta(&context, &s.msg, 20000, &clientBase[i], i == 7 ? nullptr : &clientCur[i], i == 3);
  }
  // Each element starts with a "1" bit, so this "0" ends the list.
  Msg_WriteBit(&s.msg, 0);
  // The agents are numbered from 0 again, so their list needs a fresh index base; the reader
  // resets at the same point.
  Msg_ResetEntityIndexBase(&s.msg);
  for (int32_t i = 0; i < 24; ++i) Msg_WriteAgentStateDelta(&context, &s.msg, 20000, &agentBase[i], &agentCur[i], false);
  Msg_WriteBit(&s.msg, 0);
  ASSERT_FALSE(s.msg.overflowed);

  NetMsg r = s.reader();
  ClientState clientOut[18];
  // Unchanged clients are not in the stream, so the output has to start as a copy of the base.
  std::memcpy(clientOut, clientBase, sizeof(clientOut));
  bool removed7 = false;
  while (Msg_ReadBit(&r) == 1) {
    int32_t index = Msg_ReadEntityIndex(&r, CLIENT_INDEX_BITS);
    // The index comes from the stream and selects array elements below, so a bad one must end the
    // test here.
    ASSERT_GE(index, 0);
    ASSERT_LT(index, 18);
    if (Msg_ReadClientStateDelta(&r, 20000, &clientBase[index], &clientOut[index], index, nullptr)) {
      removed7 = index == 7;
    }
  }
  EXPECT_TRUE(removed7);
  for (int32_t i = 0; i < 18; ++i) {
    if (i != 7) {
      EXPECT_EQ(std::memcmp(&clientOut[i], &clientCur[i], sizeof(ClientState)), 0) << i;
    }
  }
  Msg_ResetEntityIndexBase(&r);
  AgentState agentOut[24];
  std::memcpy(agentOut, agentBase, sizeof(agentOut));
  while (Msg_ReadBit(&r) == 1) {
    int32_t index = Msg_ReadEntityIndex(&r, AGENT_INDEX_BITS);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, 24);
    EXPECT_FALSE(Msg_ReadAgentStateDelta(&r, 20000, &agentBase[index], &agentOut[index], index, nullptr));
  }
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(std::memcmp(agentOut, agentCur, sizeof(agentOut)), 0);

  // A removed client state: "1", the index ("0" and 5 bits, or "1" following the previous), "1".
  Stream removal;
  DeltaWriteContext rc{};
  Msg_WriteClientStateDelta(&rc, &removal.msg, 0, &clientBase[9], nullptr, false);
  EXPECT_EQ(Msg_GetBitCount(&removal.msg), 1 + 1 + 5 + 1);
  // From the lowest bit: "1", "0", then 9 in 5 bits (0x24), then "1" in the top bit, which makes
  // 0xA5 and fills the byte.
  EXPECT_EQ(removal.buffer[0], 0x01 | (9 << 2) | 0x80);
  Msg_WriteClientStateDelta(&rc, &removal.msg, 0, &clientBase[10], nullptr, false);
  // Client 10 follows 9, so its index shrinks to one bit and the whole removal to three.
  EXPECT_EQ(Msg_GetBitCount(&removal.msg), 8 + 3);
}

}  // namespace
