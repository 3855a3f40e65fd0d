// Recorded wire forms of the delta coders. The expected digests were taken from the coders
// as they stood before they were tuned for speed; the clients decode these bits, so any
// difference here is a protocol break, not a test to update. Each group digests the exact
// written bytes (and the writer's position and overflow flag) and what the readers make of
// them, including truncated and split streams and buffers too small for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "delta_values.h"
#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "net/delta.h"
#include "net/delta_entity.h"
#include "net/delta_player.h"
#include "net/delta_tables.h"
#include "net/delta_usercmd.h"
#include "net/msg.h"
#include "server/agent_state.h"
#include "server/cached_entity_state.h"
#include "server/client_state.h"
#include "server/snapshot_summary.h"

namespace {

// FNV-1a over everything a case produced.
struct Digest {
  // The running state starts at the FNV-1a offset basis. Since each byte alters everything after
  // it, the digest depends on the order of the calls: adding, dropping or reordering a case
  // changes the expected constant even when the coders behave the same.
  uint64_t h = 14695981039346656037ull;
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  // Widens to eight bytes, so a signed -1 hashes as eight 0xFF bytes while an unsigned 32-bit
  // 0xFFFFFFFF hashes as four 0xFF and four zero bytes. Changing the type of a value passed here
  // can therefore change a digest.
  void word(int64_t v) { bytes(&v, sizeof(v)); }
  // The written stream: its bytes and the writer's state.
  void written(const NetMsg& m) {
    // The length goes in ahead of the data, so two consecutive messages cannot digest alike merely
    // because their bytes join up the same way.
    word(m.curSize);
    word(m.bit);
    word(m.overflowed);
    word(m.lastEntityIndex);
    bytes(m.data, static_cast<size_t>(m.curSize));
  }
  // Takes the reader's cursor and flags but not its data. A reader that decodes the right values
  // yet consumes a different number of bits still shows up here.
  void reader(const NetMsg& m) {
    word(m.readCount);
    word(m.bit);
    word(m.overflowed);
    word(m.curSize);
    word(m.splitSize);
    word(m.lastEntityIndex);
  }
};

std::string Hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%016llXull", static_cast<unsigned long long>(v));
  return text;
}

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }

// Offset is in bytes from the start of the record. The copy through memcpy lets the tests poke at
// any offset without alignment or aliasing trouble.
int32_t Word(const void* record, int32_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}

uint32_t F(float f) { return QzNet_FloatBits(f); }

float BitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Values at the edges of the field codes' forms.
std::vector<uint32_t> EdgeWords() {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Floats are stored as their bit patterns so one list can feed integer and float codes alike.
  // The values around 20000 bracket the base time the tests pass to the coders: 19744 is 256 below
  // it, 20255 and 20256 are 255 and 256 above. 0.0054931640625 is 360/65536, one step of a 16-bit
  // angle.
  std::vector<uint32_t> v = {
      0u, 1u, 2u, 7u, 8u, 15u, 16u, 17u, 100u, 127u, 128u, 199u, 255u, 256u, 799u, 800u, 1000u, 2046u, 2047u,
      4000u, 4095u, 0x7FFu, 0xFFFFu, 0x10000u, 0x1FFFFFFFu, 0x20000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
      0xFFFFFFFEu, 0xFFFFFFF9u, 0xFFFFFF00u, 0x12345678u, 0xF8FFFFFFu, 0x00FFFFFFu, 0xFF000000u, 0x08000000u,
      19744u, 20000u, 19999u, 20001u, 20255u, 20256u, 19745u, static_cast<uint32_t>(-20000),
      F(0.5f), F(-0.5f), F(1.0f), F(-1.0f), F(0.25f), F(2047.0f), F(2048.0f), F(-2048.0f), F(-2049.0f),
      F(4095.0f), F(4096.0f), F(-4096.0f), F(-4097.0f), F(4095.5f), F(-4096.5f), F(63.5f), F(64.0f), F(-64.5f),
      F(1e10f), F(-1e10f), F(2147483648.0f), F(-2147483648.0f), F(3e9f), F(inf), F(-inf), F(nan), F(1e-40f),
      F(359.99f), F(180.0f), F(-180.0f), F(90.0f), F(2.0f), F(3.0f), F(4.0f), F(5.0f), F(6.0f), F(6.3f), F(6.4f),
      F(0.0054931640625f), F(22.5f), F(-22.5f), F(32767.0f), F(32768.0f), F(-32768.5f), F(100000.25f),
  };
  return v;
}

// The order of this list is part of the FieldValues digest, since the cases are hashed in the
// order they run. A new code means a new expected value there.
const int32_t kAllCodes[] = {
    1,   2,   3,   5,   6,   7,   8,   9,   10,  11,  13,  16,  17,  21,  24,  31,  32,  -1,  -2,  -7,  -8,
    -9,  -16, -17, -31, -32, DF_FLOAT, DF_EVENT_TIME, DF_TIME_72, DF_TIME_74, DF_INCREMENT, DF_SMALL_DELTA,
    DF_TYPE_BYTE, DF_LINKED_LONG_78, DF_LINKED_ANGLE, DF_LINKED_LONG_80, DF_LINKED_REL_Z, DF_LINKED_REL_Y,
    DF_LINKED_REL_X, DF_BITS7, DF_COLOR, DF_TENTHS, DF_ANGLE_FULL, DF_FLOAT_XOR, DF_FLOAT_INT13, DF_REL_Z,
    DF_REL_Y, DF_REL_X, DF_LONG, DF_EVENT, DF_HUNDREDS, DF_ENTITY_NUMBER, DF_TIME, DF_FLAGS29, DF_FLOAT_INT12,
    DF_ANGLE, DF_SHORT_OPTIONAL, DF_STEP250, DF_STEP50, DF_POS_Z, DF_POS_Y, DF_POS_X, DF_ANIM, DF_LINKED_FLOAT,
    DF_SPLIT11, -33, 33, -111,
};

AnimClassCounts MakeAnimCounts() {
  AnimClassCounts counts{};
  for (int32_t c = 0; c < 8; ++c) {
    // Class 0 has no animations and the others get 18, 35 and so on up to 120 for class 7, which
    // stays within the 128 variant slots per class.
    counts.animationCount[c] = static_cast<uint8_t>(c == 0 ? 0 : 1 + 17 * c);
    // Variant counts run over 0 to 31, zero included. For class 1, animation 5 gives (35 + 1) % 32
    // = 4.
    for (int32_t a = 0; a < 128; ++a) counts.variantCount[c][a] = static_cast<uint8_t>((a * 7 + c) % 32);
  }
  return counts;
}

struct GoldenFixture : ::testing::Test {
  // Lives as long as the test object. TearDown takes the pointer back before this member is
  // destroyed.
  AnimClassCounts counts = MakeAnimCounts();
  void SetUp() override { Msg_SetAnimClassCounts(&counts); }
  void TearDown() override {
    Msg_SetAnimClassCounts(nullptr);
    // Only PlayerStates installs packed definitions, but clearing them for every test keeps the
    // result of a test independent of which tests ran before it.
    Msg_SetPackedOmnvarDefs(nullptr, 0);
  }
};

// Every code, every pair of edge values (the event code's parameter word too), written with
// the open byte at each bit phase and read back.
TEST_F(GoldenFixture, FieldValues) {
  std::vector<uint32_t> edges = EdgeWords();
  Digest d;
  std::vector<uint8_t> buffer(64);
  const float reference[3] = {1000.0f, -40000.0f, 33.25f};
  for (int32_t code : kAllCodes) {
    for (size_t bi = 0; bi < edges.size(); ++bi) {
      for (size_t ni = 0; ni < edges.size(); ++ni) {
        // The second word is the one four bytes after the field. It is picked by a different
        // stride so that it varies independently of the first: with bi = 2 and ni = 3 the base
        // pair is edges[2] and edges[17], the current pair edges[3] and edges[11].
        uint32_t base[2] = {edges[bi], edges[(bi * 7 + ni) % edges.size()]};
        uint32_t cur[2] = {edges[ni], edges[(ni * 3 + bi) % edges.size()]};
        // Between 0 and 7 bits are written ahead of the value, so it starts at each position
        // within a byte. With bi = 2 and ni = 3 it starts at bit 5.
        int32_t phase = static_cast<int32_t>((bi + ni) % 8);
        DeltaWriteContext context{};
        context.absolutePosition = static_cast<uint8_t>((bi ^ ni) & 1);
        std::memcpy(context.referencePoint, reference, sizeof(reference));
        NetMsg m{};
        // Refilled for each case so that no bytes of the previous case remain in the buffer.
        std::memset(buffer.data(), 0xCD, buffer.size());
        Msg_Init(&m, buffer.data(), static_cast<int32_t>(buffer.size()));
        Msg_WriteBits(&m, 0x55, phase);
        // A null context and a null base are forms of their own. The context is absent when ni is
        // a multiple of 5, the base when bi is 3, 14, 25 and so on. The read below must use the
        // same test for the base, or the two ends would code against different baselines.
        Msg_WriteDeltaValue(ni % 5 == 0 ? nullptr : &context, &m, 20000, code,
                            bi % 11 == 3 ? nullptr : reinterpret_cast<uint8_t*>(base), reinterpret_cast<uint8_t*>(cur));
        // A known byte and bit follow the value. If the reader takes too few or too many bits for
        // the field, these come back wrong and the digest changes even if the decoded value looks
        // right.
        Msg_WriteByte(&m, 0xA5);
        Msg_WriteBit(&m, 1);
        d.written(m);
        d.word(Msg_DeltaFieldUnchanged(static_cast<int32_t>(base[0]), static_cast<int32_t>(cur[0]), code));
        NetMsg r{};
        Msg_InitReadOnly(&r, buffer.data(), m.curSize);
        Msg_ResetReadPosition(&r);
        // Skips the same number of lead-in bits as were written; the value can only be found at
        // that bit position.
        Msg_ReadBits(&r, phase);
        // Recognisable fill: a word the reader leaves alone keeps its pattern, so whether the
        // second word is touched is recorded too.
        uint32_t out[2] = {0xDEADBEEFu, 0xFEEDFACEu};
        // Every third ni reads without a reference point. The writer still had one whenever its
        // context was present, so these cases record what the reader does rather than check a
        // round trip.
        Msg_ReadDeltaValue(&r, 20000, code, bi % 11 == 3 ? nullptr : reinterpret_cast<uint8_t*>(base),
                           reinterpret_cast<uint8_t*>(out), ni % 3 == 0 ? nullptr : reference);
        d.word(Msg_ReadByte(&r));
        d.word(Msg_ReadBit(&r));
        d.bytes(out, sizeof(out));
        d.reader(r);
      }
    }
  }
  EXPECT_EQ(Hex(d.h), Hex(0x2FC144BF72139EA2ull));
}

// An entity state of every row with values typical of the game (fractions on positions) and
// with the test support's values, written in the usual list framing.
EntityState MakeEntity(std::mt19937& rng, int32_t number, int32_t type, bool fractional) {
  EntityState es;
  // Whole records are copied and some are hashed byte by byte, so every byte, padding included,
  // needs a defined value before the fields are filled.
  std::memset(&es, 0, sizeof(es));
  es.entityNum = number;
  es.kind = type;
  const DeltaFieldTable& table = Msg_GetEntityFieldTable(type);
  for (int32_t i = 0; i < table.count; ++i) {
    const DeltaField& f = table.fields[i];
    // The type byte must keep the kind set above, because the same kind selects the field table in
    // Mutate.
    if (f.code == DF_TYPE_BYTE) continue;
    QzNet_RandomFieldValue(rng, f, Bytes(&es));
    // The generator is drawn from only when the earlier conditions hold. Reordering this test
    // would shift every later random value and with it the digests.
    if (fractional && f.code != DF_EVENT && rng() % 3 == 0) {
      // Gives multiples of 0.37 from -3700 up to about 3699.6. A draw of 10001, for example,
      // becomes 1 * 0.37.
      QzNet_SetWord(Bytes(&es), f.offset, F(static_cast<float>(static_cast<int32_t>(rng() % 20000) - 10000) * 0.37f));
    }
  }
  return es;
}

void Mutate(std::mt19937& rng, EntityState* es, int32_t percent, bool fractional) {
  const DeltaFieldTable& table = Msg_GetEntityFieldTable(es->kind);
  for (int32_t i = 0; i < table.count; ++i) {
    const DeltaField& f = table.fields[i];
    // One draw decides each field, so 0 percent changes nothing and 100 percent refills every
    // field but the type byte. The type byte is skipped before the draw and uses up no random
    // number.
    if (f.code == DF_TYPE_BYTE || static_cast<int32_t>(rng() % 100u) >= percent) continue;
    QzNet_RandomFieldValue(rng, f, Bytes(es));
    if (fractional && f.code != DF_EVENT && rng() % 3 == 0) {
      QzNet_SetWord(Bytes(es), f.offset, F(static_cast<float>(static_cast<int32_t>(rng() % 20000) - 10000) * 0.37f));
    }
  }
}

struct Snapshot {
  // Parallel lists: entry i of each describes the same entity, so they must be extended and cut
  // together. The flags say whether the writer is given a base or a current state at all.
  std::vector<EntityState> bases, curs;
  std::vector<bool> hasBase, hasCur, force;
  std::vector<int32_t> baseShift, curShift;
};

// Cuts every list of the snapshot alike (a snapshot may hold fewer entities than asked).
void KeepFirst(Snapshot* s, size_t n) {
  // Without the clamp, resize would lengthen a short snapshot with default entries instead of
  // cutting it.
  n = std::min(n, s->bases.size());
  s->bases.resize(n);
  s->curs.resize(n);
  s->hasBase.resize(n);
  s->hasCur.resize(n);
  s->force.resize(n);
  s->baseShift.resize(n);
  s->curShift.resize(n);
}

Snapshot MakeSnapshot(uint32_t seed) {
  // The standard fixes the output of mt19937 exactly, and the values are reduced with % rather
  // than with the library's distributions, whose results may differ between implementations. That
  // keeps a seed's snapshot the same everywhere.
  std::mt19937 rng(seed);
  Snapshot s;
  int32_t number = static_cast<int32_t>(rng() % 3);
  // Numbers only ascend, and ReadSnapshot relies on this. The average step is about 88, so the
  // number limit usually ends the loop after some two dozen entities, long before 300. Staying
  // below 2046 also keeps every number clear of 2047, the list terminator.
  for (int32_t i = 0; i < 300 && number < 2046; ++i) {
    // Types are 0 to 25, except that entities 7, 57, 107 and so on get one from -30 to -5.
    int32_t type = static_cast<int32_t>(rng() % 26) - (i % 50 == 7 ? 30 : 0);
    bool fractional = rng() % 2;
    // For a negative type the fields are filled from row 0's table, and the negative number is
    // stored afterwards.
    EntityState b = MakeEntity(rng, number, type < 0 ? 0 : type, fractional);
    b.kind = type;
    EntityState c = b;
    int32_t kind = static_cast<int32_t>(rng() % 20);
    // Of twenty draws, two leave the entity unchanged, ten change about a fifth of its fields,
    // four about a twentieth, and four refill them all.
    int32_t percent = kind < 2 ? 0 : kind < 12 ? 20 : kind < 16 ? 5 : 100;
    Mutate(rng, &c, percent, fractional);
    uint8_t* br = Bytes(&b);
    uint8_t* cr = Bytes(&c);
    switch (rng() % 10) {
      // Low eleven bits of this word go from set in the base to clear in the current state. The
      // next case sets bits in the current state only, and the default clears them on both sides,
      // so half of all entities have no difference there.
      case 0: QzNet_SetWord(cr, 220, Word(cr, 220) & ~0x7FF); QzNet_SetWord(br, 220, Word(br, 220) | 5); break;
      case 1: QzNet_SetWord(cr, 220, Word(cr, 220) | 0x21); break;
      case 2: QzNet_SetWord(cr, 8, Word(cr, 8) | (1 << 29)); break;
      // The kind changes while the other fields keep the values of the old row, so base and
      // current state may belong to different rows.
      case 3: c.kind = static_cast<int32_t>(rng() % 26); break;
      case 4: QzNet_SetWord(cr, 112, Word(cr, 112) | 1); break;
      default: QzNet_SetWord(cr, 220, Word(cr, 220) & ~0x7FF); QzNet_SetWord(br, 220, Word(br, 220) & ~0x7FF); break;
    }
    if (rng() % 8 == 0) QzNet_SetWord(cr, 256, rng());
    if (rng() % 8 == 0) QzNet_SetWord(cr, 0, rng() & 0x7FF);
    s.bases.push_back(b);
    s.curs.push_back(c);
    // Base and current state go missing independently, so the writer also meets entities with only
    // one of the two, and now and then with neither.
    s.hasBase.push_back(rng() % 12 != 0);
    s.hasCur.push_back(rng() % 15 != 0);
    s.force.push_back(rng() % 9 == 0);
    // One entity in ten gets a shift from -500 to 499 for its base, and likewise for its current
    // state.
    s.baseShift.push_back(rng() % 10 == 0 ? static_cast<int32_t>(rng() % 1000) - 500 : 0);
    s.curShift.push_back(rng() % 10 == 0 ? static_cast<int32_t>(rng() % 1000) - 500 : 0);
    number += 1 + (rng() % 4 == 0 ? static_cast<int32_t>(rng() % 700) : 0);
  }
  return s;
}

// Writes the snapshot; the entity numbers written, in order.
std::vector<int32_t> WriteSnapshot(const Snapshot& s, NetMsg* m, uint8_t hasBaseSetting, int32_t clientIndex) {
  std::vector<int32_t> slots;
  // Entity indices are coded against a running base held in the message. ReadSnapshot resets it at
  // the same point; a reset on one side only would make every index decode wrongly.
  Msg_ResetEntityIndexBase(m);
  DeltaWriteContext context{};
  context.clientIndex = clientIndex;
  context.hasBase = hasBaseSetting;
  context.referencePoint[0] = 120.5f;
  context.referencePoint[1] = -3000.0f;
  for (size_t i = 0; i < s.bases.size(); ++i) {
    if (Msg_WriteEntityStateDelta(&context, m, s.baseShift[i], s.curShift[i], 20000,
                                  s.hasBase[i] ? &s.bases[i] : nullptr, s.hasCur[i] ? &s.curs[i] : nullptr,
                                  s.force[i])) {
      // Collects the entity's position in the snapshot's lists whenever the writer returns true.
      slots.push_back(static_cast<int32_t>(i));
    }
  }
  // The index 2047 in eleven bits ends the list; ReadSnapshot stops on it.
  Msg_WriteBits(m, 2047, 11);
  return slots;
}

void ReadSnapshot(const Snapshot& s, NetMsg* r, Digest* d) {
  Msg_ResetEntityIndexBase(r);
  const float reference[3] = {120.5f, -3000.0f, 0.0f};
  size_t slot = 0;
  // The bound lies above the 300 entities a snapshot can hold, so a valid stream ends at its
  // terminator. Only noise can run into the limit.
  for (int32_t guard = 0; guard < 400; ++guard) {
    int32_t index = Msg_ReadEntityIndex(r, ENTITY_INDEX_BITS);
    d->word(index);
    if (index == 2047 || index < 0 || r->overflowed) break;
    while (slot < s.bases.size() && s.bases[slot].entityNum != index) ++slot;
    // The search above moves forward only. An index that is not in the snapshot sends slot to the
    // end, and from then on every entity is read without a base. That happens with damaged streams
    // and is part of what the digests record.
    const EntityState* base = slot < s.bases.size() && s.hasBase[slot] ? &s.bases[slot] : nullptr;
    EntityState out;
    // Filled with a fixed pattern so that bytes the reader leaves alone still hash to the same
    // value on every run.
    std::memset(&out, 0x5A, sizeof(out));
    // Entities 0, 4, 8 and so on are read without the reference point the writer had. What they
    // decode to is recorded, not compared with the snapshot.
    d->word(Msg_ReadEntityStateDelta(r, 20000, base, &out, index, guard % 4 == 0 ? nullptr : reference));
    d->bytes(&out, sizeof(out));
    d->reader(*r);
  }
  d->reader(*r);
}

TEST_F(GoldenFixture, EntitySnapshots) {
  std::vector<uint8_t> buffer(131072);
  // Separate digests for the two directions, so a failure tells whether the writer or the readers
  // changed.
  Digest written, read;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    Snapshot s = MakeSnapshot(seed);
    NetMsg m{};
    Msg_Init(&m, buffer.data(), static_cast<int32_t>(buffer.size()));
    WriteSnapshot(s, &m, static_cast<uint8_t>(seed % 2), static_cast<int32_t>(seed));
    ASSERT_FALSE(m.overflowed);
    written.written(m);
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer.data(), m.curSize);
    Msg_ResetReadPosition(&r);
    ReadSnapshot(s, &r, &read);
  }
  EXPECT_EQ(Hex(written.h), Hex(0x7A7D8C030F4887B5ull));
  EXPECT_EQ(Hex(read.h), Hex(0x06F834DE792F8A3Eull));
}

// Buffers too small for the snapshot, truncated streams and streams split in two.
TEST_F(GoldenFixture, EntitySnapshotEdges) {
  Snapshot s = MakeSnapshot(99);
  KeepFirst(&s, 24);
  std::vector<uint8_t> full(65536);
  NetMsg m{};
  Msg_Init(&m, full.data(), static_cast<int32_t>(full.size()));
  WriteSnapshot(s, &m, 0, 3);
  ASSERT_FALSE(m.overflowed);
  const int32_t length = m.curSize;
  Digest small, truncated, split;
  // Every size up to 80 bytes, then every seventh, up to a little more than the stream needs, so
  // the buffer runs out at many different places within a record.
  for (int32_t size = 0; size <= length + 4; size += (size < 80 ? 1 : 7)) {
    // One byte more than the writer is told about, filled with 0xEE, to catch a store past the
    // end.
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1, 0xEE);
    NetMsg w{};
    Msg_Init(&w, buffer.data(), size);
    WriteSnapshot(s, &w, 0, 3);
    small.written(w);
    // Bytes past curSize are scratch (bit writes may store ahead); the one past the buffer
    // must stay untouched.
    small.word(buffer[static_cast<size_t>(size)]);
  }
  // Each prefix is copied into a vector of exactly that length, so reads past the cut do not
  // simply find the rest of the real stream. At cut 0 the vector is empty and its data pointer may
  // be null.
  for (int32_t cut = 0; cut <= length; cut += (cut < 64 ? 1 : 5)) {
    std::vector<uint8_t> prefix(full.begin(), full.begin() + cut);
    NetMsg r{};
    Msg_InitReadOnly(&r, prefix.data(), cut);
    Msg_ResetReadPosition(&r);
    ReadSnapshot(s, &r, &truncated);
  }
  // Both ends are included: at 0 the first part is empty, at the full length the second is. Up to
  // 64 the split falls at every byte, so it lands inside many different fields.
  for (int32_t at = 0; at <= length; at += (at < 64 ? 1 : 3)) {
    std::vector<uint8_t> first(full.begin(), full.begin() + at);
    std::vector<uint8_t> second(full.begin() + at, full.begin() + length);
    NetMsg r{};
    Msg_InitReadOnlySplit(&r, first.data(), at, second.data(), length - at);
    Msg_ResetReadPosition(&r);
    ReadSnapshot(s, &r, &split);
  }
  EXPECT_EQ(Hex(small.h), Hex(0x00CA10AB370DA667ull));
  EXPECT_EQ(Hex(truncated.h), Hex(0x2D893A836E60AD47ull));
  EXPECT_EQ(Hex(split.h), Hex(0x0E5FF01601E9F1BCull));
}

// Random bytes read as entity deltas: whatever the readers make of them is part of the form.
TEST_F(GoldenFixture, EntityReadersOnNoise) {
  std::mt19937 rng(5);
  Digest d;
  // Supplies only the base states; nothing of this snapshot is written here.
  Snapshot s = MakeSnapshot(7);
  for (int32_t trial = 0; trial < 3000; ++trial) {
    std::vector<uint8_t> noise(static_cast<size_t>(rng() % 200));
    // In every third trial the high half of each byte is cleared. Mostly zero bits steer the
    // readers along other branches than evenly random ones do.
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng() & (trial % 3 == 0 ? 0x0F : 0xFF));
    NetMsg r{};
    Msg_InitReadOnly(&r, noise.data(), static_cast<int32_t>(noise.size()));
    Msg_ResetReadPosition(&r);
    ReadSnapshot(s, &r, &d);
  }
  EXPECT_EQ(Hex(d.h), Hex(0x5917F3EA9A25B0B4ull));
}

// The same on buffers long enough for the readers' whole-record path, including noise
// that starts as a valid snapshot and turns to garbage part way.
TEST_F(GoldenFixture, EntityReadersOnLongNoise) {
  std::mt19937 rng(11);
  Digest d;
  Snapshot s = MakeSnapshot(8);
  std::vector<uint8_t> valid(65536);
  NetMsg w{};
  Msg_Init(&w, valid.data(), static_cast<int32_t>(valid.size()));
  WriteSnapshot(s, &w, 1, 5);
  ASSERT_FALSE(w.overflowed);
  for (int32_t trial = 0; trial < 400; ++trial) {
    std::vector<uint8_t> noise(1024 + static_cast<size_t>(rng() % 5120));
    // Even trials are pure noise and draw no random number here. Odd ones keep a valid prefix
    // shorter than the written stream, so garbage replaces at least its last byte. The remainder
    // is well defined because the terminator alone makes curSize nonzero.
    const size_t keep = trial % 2 == 0 ? 0 : std::min(noise.size(), static_cast<size_t>(rng() % w.curSize));
    std::copy(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(keep), noise.begin());
    for (size_t i = keep; i < noise.size(); ++i) {
      noise[i] = static_cast<uint8_t>(rng() & (trial % 3 == 0 ? 0x0F : 0xFF));
    }
    NetMsg r{};
    Msg_InitReadOnly(&r, noise.data(), static_cast<int32_t>(noise.size()));
    Msg_ResetReadPosition(&r);
    ReadSnapshot(s, &r, &d);
  }
  EXPECT_EQ(Hex(d.h), Hex(0x984E4D3389DFAB92ull));
}

template <typename T>
void RandomRecord(std::mt19937& rng, const DeltaFieldTable& table, T* record, int32_t percent) {
  for (int32_t i = 0; i < table.count; ++i) {
    // Draws once per field whatever the percentage. Unlike Mutate it makes no exception for the
    // type byte, so that can change as well.
    if (static_cast<int32_t>(rng() % 100u) < percent) QzNet_RandomFieldValue(rng, table.fields[i], Bytes(record));
  }
}

TEST_F(GoldenFixture, CachedClientAndAgentLists) {
  std::mt19937 rng(31);
  Digest written, read;
  std::vector<uint8_t> buffer(65536);
  const DeltaFieldTable& cachedTable = g_deltaFieldTables[DELTA_ROW_CACHED_ENTITY];
  const DeltaFieldTable& clientTable = g_deltaFieldTables[DELTA_ROW_CLIENT_STATE];
  const DeltaFieldTable& agentTable = g_deltaFieldTables[DELTA_ROW_AGENT_STATE];
  for (int32_t round = 0; round < 20; ++round) {
    std::vector<CachedEntityState> cb(40), cc(40);
    std::vector<ClientState> lb(18), lc(18);
    std::vector<AgentState> ab(32), ac(32);
    for (int32_t i = 0; i < 40; ++i) {
      std::memset(&cb[i], 0, sizeof(CachedEntityState));
      RandomRecord(rng, cachedTable, &cb[i], 100);
      // Set after the random fill, so base entity i carries 3 * i in its first word. The reading
      // loop divides the index by 3 to find the base again.
      QzNet_SetWord(Bytes(&cb[i]), 0, static_cast<uint32_t>(i * 3));
      cc[i] = cb[i];
      RandomRecord(rng, cachedTable, &cc[i], i % 4 == 0 ? 0 : 20);
      if (i % 9 == 1) QzNet_SetWord(Bytes(&cc[i]), 4, rng() % 30);
    }
    for (int32_t i = 0; i < 18; ++i) {
      std::memset(&lb[i], 0, sizeof(ClientState));
      RandomRecord(rng, clientTable, &lb[i], 100);
      QzNet_SetWord(Bytes(&lb[i]), 0, static_cast<uint32_t>(i));
      lc[i] = lb[i];
      RandomRecord(rng, clientTable, &lc[i], i % 5 == 0 ? 0 : 25);
    }
    for (int32_t i = 0; i < 32; ++i) {
      std::memset(&ab[i], 0, sizeof(AgentState));
      RandomRecord(rng, agentTable, &ab[i], 100);
      QzNet_SetWord(Bytes(&ab[i]), 0, static_cast<uint32_t>(i));
      ac[i] = ab[i];
      RandomRecord(rng, agentTable, &ac[i], i % 5 == 0 ? 0 : 25);
    }
    NetMsg m{};
    // The last round gets only 300 bytes for all three lists, to record how the writers behave
    // when space runs out partway.
    Msg_Init(&m, buffer.data(), round == 19 ? 300 : static_cast<int32_t>(buffer.size()));
    DeltaWriteContext context{};
    context.parentCleared = static_cast<uint8_t>(round % 3 == 0);
    // Each of the three lists counts its indices from a fresh base. The reader has to reset at the
    // same three places.
    Msg_ResetEntityIndexBase(&m);
    for (int32_t i = 0; i < 40; ++i) {
      // The null conditions depend only on i, so the reading loops can repeat the base condition
      // from the index they decode. Entity 5 has no base on either side, for example.
      written.word(Msg_WriteEntityDelta(&context, &m, 20000, i % 13 == 5 ? nullptr : &cb[i],
                                        i % 17 == 2 ? nullptr : &cc[i], i % 6 == 0));
    }
    Msg_WriteBits(&m, 2047, 11);
    Msg_ResetEntityIndexBase(&m);
    for (int32_t i = 0; i < 18; ++i) {
      written.word(Msg_WriteClientStateDelta(&context, &m, 20000, i % 7 == 6 ? nullptr : &lb[i],
                                             i % 8 == 3 ? nullptr : &lc[i], i % 4 == 1));
    }
    // The client and agent lists end with a zero bit, whereas the entity list ends with index
    // 2047. The reader accordingly expects a one bit ahead of each index in these two.
    Msg_WriteBit(&m, 0);
    Msg_ResetEntityIndexBase(&m);
    for (int32_t i = 0; i < 32; ++i) {
      written.word(Msg_WriteAgentStateDelta(&context, &m, 20000, i % 7 == 6 ? nullptr : &ab[i],
                                            i % 8 == 3 ? nullptr : &ac[i], i % 4 == 1));
    }
    Msg_WriteBit(&m, 0);
    written.written(m);
    // The written digest already holds the overflowed message. Reading is skipped because its
    // lists may lack their terminators.
    if (m.overflowed) continue;

    NetMsg r{};
    Msg_InitReadOnly(&r, buffer.data(), m.curSize);
    Msg_ResetReadPosition(&r);
    Msg_ResetEntityIndexBase(&r);
    for (int32_t guard = 0; guard < 60; ++guard) {
      int32_t index = Msg_ReadEntityIndex(&r, ENTITY_INDEX_BITS);
      read.word(index);
      if (index == 2047 || index < 0) break;
      CachedEntityState out;
      // An index beyond the list falls back to slot 0, which keeps the array access in range.
      int32_t slot = index / 3 < 40 ? index / 3 : 0;
      read.word(Msg_ReadEntityDelta(&r, 20000, slot % 13 == 5 ? nullptr : &cb[slot], &out, index, nullptr));
      read.bytes(&out, sizeof(out));
    }
    Msg_ResetEntityIndexBase(&r);
    // The limit is above the 18 clients and, below, the 32 agents, so a complete list always stops
    // on its zero bit. Reading that bit also leaves the stream at the start of the next list.
    for (int32_t guard = 0; guard < 40 && Msg_ReadBit(&r) == 1; ++guard) {
      int32_t index = Msg_ReadEntityIndex(&r, CLIENT_INDEX_BITS);
      read.word(index);
      // Checked before the index is used to look up the base in an array of 18.
      if (index < 0 || index >= 18) break;
      ClientState out;
      read.word(Msg_ReadClientStateDelta(&r, 20000, index % 7 == 6 ? nullptr : &lb[index], &out, index, nullptr));
      read.bytes(&out, sizeof(out));
    }
    Msg_ResetEntityIndexBase(&r);
    for (int32_t guard = 0; guard < 40 && Msg_ReadBit(&r) == 1; ++guard) {
      int32_t index = Msg_ReadEntityIndex(&r, AGENT_INDEX_BITS);
      read.word(index);
      if (index < 0 || index >= 32) break;
      AgentState out;
      read.word(Msg_ReadAgentStateDelta(&r, 20000, index % 7 == 6 ? nullptr : &ab[index], &out, index, nullptr));
      read.bytes(&out, sizeof(out));
    }
    read.reader(r);
  }
  EXPECT_EQ(Hex(written.h), Hex(0x1C35BA17634FE23Aull));
  EXPECT_EQ(Hex(read.h), Hex(0xC28D057EEE8E99E1ull));
}

// The order matters: PlayerStates installs the array as it stands, and OmnvarsAndSummaries deals
// it out by position.
const DeltaOmnvarDef kPackedDefs[6] = {
    {1, OMNVAR_TYPE_INT, 4}, {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_FLOAT, 0},
    {0, OMNVAR_TYPE_INT, -32}, {1, OMNVAR_TYPE_TIME, 0}, {0, OMNVAR_TYPE_STRING, 9},
};

void RandomPlayerState(std::mt19937& rng, PlayerState* ps, int32_t percent) {
  uint8_t* p = Bytes(ps);
  // Draws afresh at every use. The order of the picks below is thus part of the recorded input,
  // and calling this with a low percentage on a filled state changes only a few places.
  auto pick = [&] { return static_cast<int32_t>(rng() % 100u) < percent; };
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_PLAYER_STATE];
  for (int32_t i = 0; i < table.count; ++i) {
    if (pick()) QzNet_RandomFieldValue(rng, table.fields[i], p);
  }
  for (int32_t offset : {16, 292, 1060, 1588, 456, 460, 464, 468}) {
    // Two times out of three only bits 0 to 7 and bit 13 can be set, otherwise the whole word is
    // random.
    if (pick()) QzNet_SetWord(p, offset, rng() % 3 == 0 ? rng() : rng() & 0x20FF);
  }
  // Four arrays of 15 entries addressed by byte offset: words at 740 to 799, then 16-byte entries
  // at 800 to 1039, 1088 to 1327 and 1328 to 1567. A wrong stride or count would spill into the
  // neighbouring array.
  for (int32_t i = 0; i < 15; ++i) {
    if (pick()) {
      int32_t o = 1328 + 16 * i;
      QzNet_SetWord(p, o, rng());
      QzNet_SetWord(p, o + 4, rng() & 1);
      QzNet_SetWord(p, o + 8, rng() & 0xFF);
      QzNet_SetWord(p, o + 12, rng() & 0xFF);
    }
    if (pick()) {
      QzNet_SetWord(p, 740 + 4 * i, rng());
      int32_t o = 800 + 16 * i;
      for (int32_t k = 0; k < 5; ++k) p[o + k] = rng() & 1;
      QzNet_SetWord(p, o + 8, rng() & 3);
      p[o + 12] = rng() & 1;
      p[o + 13] = rng() & 1;
    }
    if (pick()) {
      int32_t o = 1088 + 16 * i;
      QzNet_SetWord(p, o, rng());
      QzNet_SetWord(p, o + 4, rng() & 1);
      QzNet_SetWord(p, o + 8, rng() & 1023);
    }
  }
  const DeltaFieldTable& tableA = g_deltaFieldTables[DELTA_ROW_PS_SUBRECORD_A];
  for (int32_t k = 0; k < PS_SUBRECORD_A_COUNT; ++k) {
    uint8_t* sub = p + PS_SUBRECORD_A_OFFSET + k * PS_SUBRECORD_A_SIZE;
    if (!pick()) continue;
    // Written before the table's fields, so a table field covering this word would replace the
    // value.
    QzNet_SetWord(sub, 0, rng() & 7);
    for (int32_t i = 0; i < tableA.count; ++i) QzNet_RandomFieldValue(rng, tableA.fields[i], sub);
  }
  const DeltaFieldTable& tableB = g_deltaFieldTables[DELTA_ROW_PS_SUBRECORD_B];
  auto fillList = [&](int32_t offset, int32_t size) {
    // Only the first used entries are live and the rest are zeroed. With size 15 and a draw of 4,
    // entries 0 to 3 are filled and 4 to 14 are zero.
    int32_t used = static_cast<int32_t>(rng() % (size + 1));
    for (int32_t k = 0; k < size; ++k) {
      uint8_t* sub = p + offset + k * PS_SUBRECORD_B_SIZE;
      if (k >= used) {
        std::memset(sub, 0, PS_SUBRECORD_B_SIZE);
        continue;
      }
      // A live entry that is not picked keeps its content, but only if its first word is already
      // nonzero. An empty one is always filled, so the live run has no gaps.
      if (!pick() && Word(sub, 0) != 0) continue;
      for (int32_t i = 0; i < tableB.count; ++i) QzNet_RandomFieldValue(rng, tableB.fields[i], sub);
      // Comes last so that the random fields cannot leave the first word zero; 1 to 15 marks the
      // entry as in use.
      QzNet_SetWord(sub, 0, 1 + rng() % 15);
    }
  };
  if (pick()) {
    fillList(10088, 15);
    fillList(PS_SUBRECORD_B_OFFSET, 30);
  }
  for (int32_t i = 0; i < 6; ++i) {
    if (!pick()) continue;
    uint8_t* v = p + PS_PACKED_OMNVARS_OFFSET + 8 * i;
    // Half of the time words lie between 19601 and 20000, close to the base time, and the others
    // are fully random.
    QzNet_SetWord(v, 0, rng() % 2 ? 20000 - rng() % 400 : rng());
    QzNet_SetWord(v, 4, rng() % 2 ? rng() & 0x1FF : rng());
  }
}

TEST_F(GoldenFixture, PlayerStates) {
  Msg_SetPackedOmnvarDefs(kPackedDefs, 6);
  std::mt19937 rng(41);
  auto base = std::make_unique<PlayerState>();
  auto cur = std::make_unique<PlayerState>();
  auto out = std::make_unique<PlayerState>();
  std::vector<uint8_t> buffer(65536);
  Digest written, read;
  for (int32_t trial = 0; trial < 60; ++trial) {
    std::memset(base.get(), 0, sizeof(PlayerState));
    RandomPlayerState(rng, base.get(), 100);
    *cur = *base;
    // Starts from a copy of the base and changes about 2, 20 or 60 percent of it in turn, covering
    // nearly idle up to heavily changed states.
    RandomPlayerState(rng, cur.get(), trial % 3 == 0 ? 2 : trial % 3 == 1 ? 20 : 60);
    DeltaClientPrediction prediction{};
    prediction.predictionEnabled = trial % 4 != 0;
    prediction.origin[0] = static_cast<float>(rng() % 1000);
    // Between 17991 and 19990, so always earlier than the base time of 20000.
    prediction.originTime = static_cast<int32_t>(19990 - rng() % 2000);
    prediction.ground[1] = static_cast<float>(rng() % 1000);
    prediction.groundTime = static_cast<int32_t>(19990 - rng() % 2000);
    prediction.groundValues[0] = static_cast<int32_t>(rng() % 3);
    DeltaWriteContext context{};
    context.client = &prediction;
    context.fullState = static_cast<uint8_t>(trial % 2);
    context.clientIndex = trial % 18;
    NetMsg m{};
    // The last trial has only 200 bytes. Unlike the list test, this one reads the result back
    // whether or not the writer overflowed.
    Msg_Init(&m, buffer.data(), trial == 59 ? 200 : static_cast<int32_t>(buffer.size()));
    Msg_WriteBits(&m, trial, trial % 8);
    Msg_WritePlayerStateDelta(&context, &m, 20000, trial % 10 == 9 ? nullptr : base.get(), cur.get());
    written.written(m);
    // The test itself never sets the reference point, so anything nonzero here was put there by
    // the writer. The same values are then handed to the reader.
    written.bytes(context.referencePoint, sizeof(context.referencePoint));
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer.data(), m.curSize);
    Msg_ResetReadPosition(&r);
    Msg_ReadBits(&r, trial % 8);
    std::memset(out.get(), 0x33, sizeof(PlayerState));
    Msg_ReadPlayerStateDelta(&r, 20000, trial % 10 == 9 ? nullptr : base.get(), out.get(), context.fullState == 0,
                             context.referencePoint);
    read.bytes(out.get(), sizeof(PlayerState));
    read.reader(r);
    // The same stream cut short.
    int32_t cut = m.curSize * (trial % 7) / 7;
    NetMsg t{};
    // Cuts at 0 to 6 sevenths of the message: 700 bytes in trial 3 would be cut to 300, and in
    // every seventh trial nothing is left.
    Msg_InitReadOnly(&t, buffer.data(), cut);
    Msg_ResetReadPosition(&t);
    Msg_ReadBits(&t, trial % 8);
    // Decodes over the result of the full read without refilling it, so its digest also depends on
    // that read. It always passes the base, even in trials written without one, and never a
    // reference point.
    Msg_ReadPlayerStateDelta(&t, 20000, base.get(), out.get(), trial % 2 == 0, nullptr);
    read.bytes(out.get(), sizeof(PlayerState));
    read.reader(t);
  }
  EXPECT_EQ(Hex(written.h), Hex(0xDD2F1C365066792Aull));
  EXPECT_EQ(Hex(read.h), Hex(0xF77F0DFC468345DCull));
}

TEST_F(GoldenFixture, OmnvarsAndSummaries) {
  std::mt19937 rng(43);
  std::vector<uint8_t> buffer(16384);
  Digest written, read;
  for (int32_t trial = 0; trial < 200; ++trial) {
    // Twenty-four words make twelve two-word records, one for each of the count definitions.
    uint32_t base[24], cur[24], out[24];
    for (int32_t i = 0; i < 24; ++i) {
      base[i] = rng() % 3 == 0 ? rng() : rng() & 0x3FF;
      cur[i] = rng() % 4 == 0 ? rng() : base[i];
    }
    const int32_t count = 12;
    DeltaOmnvarDef defs[count];
    // Rotates the six definitions by trial, so each one appears twice and meets different
    // positions.
    for (int32_t i = 0; i < count; ++i) defs[i] = kPackedDefs[(i + trial) % 6];
    NetMsg m{};
    Msg_Init(&m, buffer.data(), static_cast<int32_t>(buffer.size()));
    DeltaWriteContext context{};
    Msg_WriteOmnvarDelta(&context, &m, 20000, count, 4, reinterpret_cast<uint8_t*>(base),
                         reinterpret_cast<uint8_t*>(cur), defs);
    SnapshotSummaryRecord sb, sc;
    for (size_t k = 0; k < sizeof(sb); ++k) {
      Bytes(&sb)[k] = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 0);
      Bytes(&sc)[k] = rng() % 10 == 0 ? static_cast<uint8_t>(rng()) : Bytes(&sb)[k];
    }
    // Follows the omnvars in the same message but is not read back: the read digest covers the
    // omnvars only, the written one both.
    Msg_WriteSummaryDelta(&context, &m, 20000, trial % 5 == 0 ? nullptr : &sb, &sc);
    written.written(m);
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer.data(), m.curSize);
    Msg_ResetReadPosition(&r);
    std::memset(out, 0x77, sizeof(out));
    Msg_ReadOmnvarDelta(&r, 20000, count, 4, reinterpret_cast<uint8_t*>(base), reinterpret_cast<uint8_t*>(out), defs);
    read.bytes(out, sizeof(out));
    read.reader(r);
  }
  EXPECT_EQ(Hex(written.h), Hex(0x47DC8A4BC0499321ull));
  EXPECT_EQ(Hex(read.h), Hex(0x3AD1278DFB4FC68Aull));
}

// Nothing is written here, so the digest pins the command reader alone, on streams of 0 to 47
// bytes. It uses no fixture, hence no animation counts are installed.
TEST(GoldenUserCmd, ReadsOfRandomStreams) {
  std::mt19937 rng(47);
  Digest d;
  for (int32_t trial = 0; trial < 4000; ++trial) {
    std::vector<uint8_t> bytes(static_cast<size_t>(rng() % 48));
    // Even trials keep only bits 0 and 4 of each byte, which gives streams made mostly of zero
    // bits.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() & (trial % 2 ? 0xFF : 0x11));
    UserCmd base;
    // Every byte of the base is set, padding included, so anything the reader copies from it is
    // defined.
    for (size_t k = 0; k < sizeof(base); ++k) reinterpret_cast<uint8_t*>(&base)[k] = static_cast<uint8_t>(rng());
    UserCmd out;
    std::memset(&out, 0x44, sizeof(out));
    NetMsg r{};
    Msg_InitReadOnly(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
    Msg_ResetReadPosition(&r);
    Msg_ReadBits(&r, trial % 8);
    d.word(Msg_ReadDeltaUserCmd(&r, static_cast<int32_t>(rng()), &base, &out));
    d.bytes(&out, sizeof(out));
    d.reader(r);
  }
  // Weapons outside the weapon table decode as no weapon.
  EXPECT_EQ(Hex(d.h), Hex(0xDB7B64AD20920555ull));
}

// A few exact streams, readable in a failure message.
TEST_F(GoldenFixture, ExactSmallStreams) {
  // One generator serves all types, so a change in the draws for one type also alters the expected
  // streams of the types after it.
  std::mt19937 rng(53);
  std::string all;
  for (int32_t type : {0, 1, 2, 3, 4, 12, 20, 25}) {
    EntityState b = MakeEntity(rng, 40 + type, type, true);
    QzNet_SetWord(Bytes(&b), 220, 0);
    QzNet_SetWord(Bytes(&b), 8, 0);
    EntityState c = b;
    Mutate(rng, &c, 15, true);
    // Cleared a second time because Mutate may have refilled these words; both sides must hold
    // zero in them.
    QzNet_SetWord(Bytes(&c), 220, 0);
    QzNet_SetWord(Bytes(&c), 8, 0);
    uint8_t buffer[1024];
    NetMsg m{};
    Msg_Init(&m, buffer, sizeof(buffer));
    // Each entity gets its own message and a fresh index base, so each stream can be understood
    // without the ones before it.
    Msg_ResetEntityIndexBase(&m);
    DeltaWriteContext context{};
    Msg_WriteEntityStateDelta(&context, &m, 0, 0, 20000, &b, &c, false);
    char text[8];
    for (int32_t i = 0; i < m.curSize; ++i) {
      std::snprintf(text, sizeof(text), "%02X", buffer[i]);
      all += text;
    }
    all += "|";
  }
  EXPECT_EQ(all,
            "A490EC274596CE000E3AB8A04F7DBE4F4F15758214F39405302A9347|"
            "A850EEF723491A73FE270A3B3545CD085C456BCD4C35C3936FF4A1|"
            "AC50EEF56738EEB9AD9C5AAD011E11C76C8926FEBB7500CE5AB91E09085D02675E001D|"
            "B0904CC88D192F388F856FAE4EA354A61B835F170CC0E268BE4CDC7403F6B8B844|"
            "B4D0EB8DCED4D0E168B31DACDBF2266FBA102DC9C765CBBDC6F88701333B2E07|"
            "D450ECD7B274A2DC7572EBEBEA00DDD76325C4C0046E117009FB9A|"
            "F490ECE94F0787A79643A490BD87D1F3AA051566431775DB66D8CE00|"
            "08D1AD4ECB052E748B6FE47686C2FECC72A62A98019002F943EDA43843458F0E0E4589DA625B8CFE5C0743FC517EE21E55A2|");
}

// The rounding used by the position and angle codes, against its floor-based definition, over
// a sweep of all float bit patterns and the values around the integer and precision limits.
TEST(GoldenRounding, RoundToIntMatchesFloorOfXPlusHalf) {
  auto reference = [](float x) {
    // The addition rounds in float and the tested function must match that. 0.49999997 + 0.5
    // rounds to 1.0, so the result is 1 and not 0. Halves go up: 2.5 gives 3 and -2.5 gives -2.
    float r = std::floor(x + 0.5f);
    // Written as a negated range test so that NaN, which fails both comparisons, also yields
    // INT32_MIN. The upper bound is strict because 2147483648 does not fit in an int32_t, and
    // converting an out-of-range float is undefined.
    if (!(r >= -2147483648.0f && r < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(r);
  };
  std::vector<float> values;
  // The counter is 64 bits wide because a 32-bit one could never exceed the limit and the loop
  // would not end. The stride gives about a million patterns, among them NaNs, infinities and
  // denormals.
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) values.push_back(BitsToFloat(static_cast<uint32_t>(bits)));
  for (float edge : {0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 16777215.0f,
                     16777216.0f, -16777217.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f, 0.49999997f,
                     -0.49999997f, 1e-45f, -1e-45f}) {
    for (int32_t step = -3; step <= 3; ++step) {
      // Stepping the bit pattern moves to neighbouring floats. For 1e-45, whose pattern is 1, step
      // -1 gives zero and step -3 wraps to 0xFFFFFFFE, a NaN, which the reference handles too.
      uint32_t b = QzNet_FloatBits(edge) + static_cast<uint32_t>(step);
      values.push_back(BitsToFloat(b));
    }
  }
  for (float x : values) {
    ASSERT_EQ(Msg_RoundToInt(x), reference(x)) << std::hexfloat << x;
    // The factor is 65536/360, and the mask wraps the angle into 16 bits: -90 degrees scales to
    // -16384 and becomes 49152. Where the reference yields INT32_MIN the masked result is 0.
    ASSERT_EQ(Msg_AngleToShort(x), reference(x * 182.04445f) & 0xFFFF) << std::hexfloat << x;
  }
}

}  // namespace
