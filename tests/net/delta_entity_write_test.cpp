// The entity state writer has two forms: one for a message with room for any record, and the
// field-by-field one near the end of the buffer. Both must write the same bits for every
// record, including the cases that only some records reach (a lost parent, a new type,
// values that differ in their words but code the same, forced records, no base).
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

uint32_t Word(const uint8_t* record, int32_t offset) {
  uint32_t v;
  std::memcpy(&v, record + offset, 4);
  return v;
}

// A new word that differs from the base's but codes the same under the field's rule (the
// words of the other codes are left alone).
bool SameUnderRule(const DeltaField& f, uint32_t* v) {
  switch (f.code) {
    case DF_ANGLE: case DF_LINKED_ANGLE: case DF_ANGLE_FULL: case DF_TENTHS:
    case DF_REL_X: case DF_REL_Y: case DF_REL_Z: case DF_LINKED_REL_X: case DF_LINKED_REL_Y: case DF_LINKED_REL_Z:
      *v ^= 1u;  // the lowest mantissa bit
      return true;
    case DF_FLAGS29: *v ^= 1u << 30; return true;
    case DF_HUNDREDS: if (*v % 100 != 99) ++*v; return true;
    case DF_COLOR: *v ^= 1u << 24; return true;
    case DF_BITS7: *v ^= 0x80u; return true;
    default: return false;
  }
}

struct Written {
  bool wrote;
  NetMsg msg;
  std::vector<uint8_t> buffer;
};

// One record after a few bits and bytes already in the message; size below the record
// writer's ample room sends it down the field-by-field form.
Written Write(int32_t size, int32_t preBits, bool preByte, int32_t lastIndex, const EntityState* base,
              const EntityState& cur, bool force) {
  Written w{false, NetMsg{}, std::vector<uint8_t>(static_cast<size_t>(size), 0xA5)};
  Msg_Init(&w.msg, w.buffer.data(), size);
  Msg_ResetEntityIndexBase(&w.msg);
  Msg_WriteBits(&w.msg, 5, preBits);
  if (preByte) Msg_WriteByte(&w.msg, 7);
  w.msg.lastEntityIndex = lastIndex;
  DeltaWriteContext context{};
  context.referencePoint[0] = 120.5f;
  context.referencePoint[1] = -3000.0f;
  w.wrote = Msg_WriteEntityStateDelta(&context, &w.msg, 0, 0, 20000, base, &cur, force);
  return w;
}

TEST(EntityStateWriter, AmpleRoomWritesTheBitsOfTheFieldByFieldForm) {
  AnimClassCounts counts{};
  for (int32_t c = 1; c < 8; ++c) {
    counts.animationCount[c] = static_cast<uint8_t>(1 + 17 * c);
    for (int32_t a = 0; a < 128; ++a) counts.variantCount[c][a] = static_cast<uint8_t>((a * 7 + c) % 32);
  }
  Msg_SetAnimClassCounts(&counts);
  std::mt19937 rng(7);
  for (int32_t trial = 0; trial < 20000; ++trial) {
    EntityState base;
    std::memset(&base, 0, sizeof(base));
    base.entityNum = static_cast<int32_t>(rng() % 2000);
    base.kind = static_cast<int32_t>(rng() % 24);
    const DeltaFieldTable& table = Msg_GetEntityFieldTable(base.kind);
    uint8_t* b = reinterpret_cast<uint8_t*>(&base);
    for (int32_t k = 0; k < table.count; ++k) {
      if (table.fields[k].offset != 4) QzNet_RandomFieldValue(rng, table.fields[k], b);
    }
    EntityState cur = base;
    uint8_t* c = reinterpret_cast<uint8_t*>(&cur);
    const uint32_t percent = rng() % 4 == 0 ? 100 : 20;
    for (int32_t k = 0; k < table.count; ++k) {
      const DeltaField& f = table.fields[k];
      if (f.offset == 4) continue;
      if (rng() % 100 < percent) QzNet_RandomFieldValue(rng, f, c);
      uint32_t v = Word(b, f.offset);
      if (rng() % 3 == 0 && SameUnderRule(f, &v)) QzNet_SetWord(c, f.offset, v);
    }
    switch (rng() % 6) {
      case 0:  // the parent is lost
        QzNet_SetWord(b, 220, 5);
        QzNet_SetWord(c, 220, 0);
        break;
      case 1: cur.kind = static_cast<int32_t>(rng() % 24); break;
      case 2: QzNet_SetWord(c, 220, 0x21); break;
      default:
        QzNet_SetWord(b, 220, 0);
        QzNet_SetWord(c, 220, 0);
        break;
    }
    QzNet_SetWord(c, 8, Word(c, 8) & ~(1u << 29));
    if (rng() % 3 == 0) QzNet_SetWord(c, 112, Word(c, 112) | 1u);
    const int32_t preBits = static_cast<int32_t>(rng() % 12);
    const bool preByte = rng() % 2 == 0;
    const int32_t lastIndex = rng() % 3 == 0 ? 2047 : static_cast<int32_t>(rng() % 2000);
    const bool force = rng() % 5 == 0;
    const EntityState* basePtr = rng() % 10 == 0 ? nullptr : &base;

    Written ample = Write(8192, preBits, preByte, lastIndex, basePtr, cur, force);
    Written near = Write(1000, preBits, preByte, lastIndex, basePtr, cur, force);
    ASSERT_FALSE(near.msg.overflowed) << trial;
    ASSERT_EQ(ample.wrote, near.wrote) << trial;
    ASSERT_EQ(ample.msg.curSize, near.msg.curSize) << trial;
    ASSERT_EQ(ample.msg.bit, near.msg.bit) << trial;
    ASSERT_EQ(ample.msg.lastEntityIndex, near.msg.lastEntityIndex) << trial;
    ASSERT_EQ(0, std::memcmp(ample.buffer.data(), near.buffer.data(), static_cast<size_t>(near.msg.curSize)))
        << "trial " << trial << " type " << base.kind << " -> " << cur.kind;
  }
  Msg_SetAnimClassCounts(nullptr);
}

}  // namespace
