// The entity state reader has a fast form for a message with room for the record and the
// field-by-field checked coders. The same bytes must read the same either way: the record,
// the result, the position and the overflow flag, also for the values that the fast form
// hands to the value coders (animation classes whose variant counts are zero, base events
// without an entry in the width table), lost parents, new types, second-pass fields near the
// end of the message and records cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "delta_values.h"
#include "game/shared/entity_state.h"
#include "net/delta.h"
#include "net/delta_entity.h"
#include "net/delta_tables.h"
#include "net/msg.h"

namespace {

constexpr int32_t kTime = 20000;
constexpr int32_t kPlaneType = 13;  // the table with second-pass fields

AnimClassCounts CountsWithEmptyVariants() {
  AnimClassCounts counts{};
  for (int32_t c = 0; c < 8; ++c) {
    counts.animationCount[c] = static_cast<uint8_t>(c == 0 ? 0 : 1 + 17 * c);
    for (int32_t a = 0; a < 128; ++a) counts.variantCount[c][a] = static_cast<uint8_t>(a % 3 == 0 ? 0 : (a * 5 + c) % 32);
  }
  return counts;
}

struct Case {
  EntityState base;
  EntityState cur;
  bool hasBase;
  DeltaWriteContext context;
};

Case MakeCase(std::mt19937& rng, int32_t trial) {
  Case c{};
  const int32_t type = trial % 3 == 0 ? kPlaneType : static_cast<int32_t>(rng() % 24);
  std::memset(&c.base, 0, sizeof(c.base));
  c.base.entityNum = 5;
  c.base.kind = type;
  uint8_t* b = reinterpret_cast<uint8_t*>(&c.base);
  const DeltaFieldTable& table = Msg_GetEntityFieldTable(type);
  for (int32_t k = 1; k < table.count; ++k) {
    const DeltaField& f = table.fields[k];
    if (rng() % 2) QzNet_RandomFieldValue(rng, f, b);
    else QzNet_SetWord(b, f.offset, rng() % 4 == 0 ? 0u : static_cast<uint32_t>(rng()));
    if (f.code == DF_EVENT && rng() % 8 == 0) QzNet_SetWord(b, f.offset, 250);  // no width entry
  }
  QzNet_SetWord(b, 220, 0);
  QzNet_SetWord(b, 8, 0);
  c.cur = c.base;
  uint8_t* n = reinterpret_cast<uint8_t*>(&c.cur);
  for (int32_t k = 1; k < table.count; ++k) {
    const DeltaField& f = table.fields[k];
    if (rng() % 3 != 0) continue;
    if (f.code == DF_EVENT && rng() % 2) {
      QzNet_SetWord(n, f.offset + 4, static_cast<uint32_t>(rng()));  // the base's event, a new parameter
    } else if (rng() % 2) {
      QzNet_RandomFieldValue(rng, f, n);
    } else {
      QzNet_SetWord(n, f.offset, static_cast<uint32_t>(rng()));
    }
  }
  if (trial % 11 == 0) c.cur.kind = static_cast<int32_t>(rng() % 24);
  QzNet_SetWord(n, 220, 0);
  QzNet_SetWord(n, 8, 0);
  c.hasBase = trial % 13 != 0;
  c.context.hasBase = c.hasBase;
  c.context.parentCleared = trial % 7 == 0;
  return c;
}

struct ReadResult {
  bool removed;
  int32_t index;
  EntityState out;
  NetMsg msg;
};

ReadResult ReadRecord(NetMsg* msg, int32_t leadBits, const EntityState* base) {
  ReadResult r{};
  for (int32_t i = 0; i < leadBits; ++i) Msg_ReadBit(msg);
  Msg_ResetEntityIndexBase(msg);
  r.index = Msg_ReadEntityIndex(msg, ENTITY_INDEX_BITS);
  std::memset(&r.out, 0x5A, sizeof(r.out));
  r.removed = Msg_ReadEntityStateDelta(msg, kTime, base, &r.out, 5, nullptr);
  r.msg = *msg;
  return r;
}

TEST(EntityStateReader, FastFormReadsAsTheCheckedCoders) {
  const AnimClassCounts counts = CountsWithEmptyVariants();
  Msg_SetAnimClassCounts(&counts);
  std::mt19937 rng(23);
  for (int32_t trial = 0; trial < 6000; ++trial) {
    Case c = MakeCase(rng, trial);
    std::vector<uint8_t> written(4096, 0);
    NetMsg w;
    Msg_Init(&w, written.data(), static_cast<int32_t>(written.size()));
    Msg_ResetEntityIndexBase(&w);
    // The record at every phase of the open byte.
    const int32_t leadBits = trial % 8;
    for (int32_t i = 0; i < leadBits; ++i) Msg_WriteBit(&w, 1);
    Msg_WriteEntityStateDelta(&c.context, &w, 0, 0, kTime, c.hasBase ? &c.base : nullptr, &c.cur, true);
    ASSERT_FALSE(w.overflowed);
    const int32_t length = w.curSize;
    for (int32_t pad : {100, 40, 20, 0}) {
      for (int32_t cut : {length, length - 1, length - 5}) {
        if (cut < 2) continue;
        // Bytes past the cut are noise that neither form may take for the record's.
        std::vector<uint8_t> bytes(written.begin(), written.begin() + cut);
        for (int32_t i = 0; i < pad; ++i) bytes.push_back(static_cast<uint8_t>(rng()));
        const int32_t size = static_cast<int32_t>(bytes.size());
        NetMsg whole{};
        Msg_InitReadOnly(&whole, bytes.data(), size);
        Msg_ResetReadPosition(&whole);
        // A main part of one byte: every read of the record goes to the checked coders.
        NetMsg split{};
        Msg_InitReadOnlySplit(&split, bytes.data(), 1, bytes.data() + 1, size - 1);
        Msg_ResetReadPosition(&split);
        const EntityState* base = c.hasBase ? &c.base : nullptr;
        ReadResult fast = ReadRecord(&whole, leadBits, base);
        ReadResult checked = ReadRecord(&split, leadBits, base);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " type " << c.base.kind << " cut " << cut << "/"
                                        << length << " pad " << pad);
        ASSERT_EQ(fast.index, checked.index);
        ASSERT_EQ(fast.removed, checked.removed);
        ASSERT_EQ(std::memcmp(&fast.out, &checked.out, sizeof(fast.out)), 0);
        ASSERT_EQ(fast.msg.overflowed, checked.msg.overflowed);
        if (!fast.msg.overflowed) {
          ASSERT_EQ(fast.msg.readCount, checked.msg.readCount);
          ASSERT_EQ(fast.msg.bit, checked.msg.bit);
        }
      }
    }
  }
  Msg_SetAnimClassCounts(nullptr);
}

}  // namespace
