// Player-state, sub-record, omnvar and summary deltas.
#include <gtest/gtest.h>

#include <limits>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "delta_values.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "net/delta_player.h"
#include "net/delta_tables.h"
#include "net/msg.h"
#include "server/snapshot_summary.h"

namespace {

// Holds one message under test: the writer fills msg over a buffer of 32768 bytes, and readers are
// opened on that same buffer. Keep the Stream alive for as long as a reader taken from it is in
// use.
struct Stream {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(32768);
  NetMsg msg;
  Stream() { Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size())); }
  // Gives a new cursor at the first bit on each call, limited to the bytes written by the time of
  // the call. A test can thus peek at the leading flags with one reader and decode the whole
  // message with another.
  NetMsg reader() const {
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer.data(), msg.curSize);
    Msg_ResetReadPosition(&r);
    return r;
  }
};

uint8_t* Bytes(PlayerState* ps) { return reinterpret_cast<uint8_t*>(ps); }

// Reads four bytes at a byte offset. The copy through memcpy avoids the alignment and aliasing
// rules that a cast pointer would break.
int32_t Word(const void* record, int32_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}

// Each entry is flags, type and bits, and describes eight bytes of state: a time word, then a
// value word. Bit 0 of flags says that the time word is in use. A positive bits limits an integer
// to that width, so entry 0 holds 0 to 15, while entry 3 with -32 takes any word.
const DeltaOmnvarDef kPackedDefs[5] = {
    {1, OMNVAR_TYPE_INT, 4}, {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_FLOAT, 0},
    {0, OMNVAR_TYPE_INT, -32}, {1, OMNVAR_TYPE_TIME, 0},
};

// Values of every coded part of the player state that travel without loss.
void RandomizePlayerState(std::mt19937& rng, PlayerState* ps, int32_t percent) {
  // Works in place: a part that is not picked keeps what it had. A call with 100 picks every part,
  // and a second call with 3 on a copy then gives a state that differs in few places.
  uint8_t* p = Bytes(ps);
  auto pick = [&] { return static_cast<int32_t>(rng() % 100u) < percent; };
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_PLAYER_STATE];
  for (int32_t i = 0; i < table.count; ++i) {
    if (pick()) QzNet_RandomFieldValue(rng, table.fields[i], p);
  }
  // Words read by the change rules: keep the -87 and -70 rules on their plain path.
  QzNet_SetWord(p, 16, Word(p, 16) | 0x2000);
  // Set after the field loop, which may have put random values here, and set whatever percent is,
  // so that a sparse call keeps these words in place too.
  QzNet_SetWord(p, 292, Word(p, 292) & ~2);
  QzNet_SetWord(p, 1060, 0);
  QzNet_SetWord(p, 1588, 0);
  // These three words are sent as 16-bit shorts, so the random value is cut to 16 bits and
  // sign-extended: 0xFFFF is stored as -1. A word outside -32768 to 32767 would not come back
  // equal.
  for (int32_t offset : {456, 460, 464}) {
    if (pick()) QzNet_SetWord(p, offset, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rng()))));
  }
  if (pick()) QzNet_SetWord(p, 468, rng() & 0xFF);
  // Three groups of 15 records with separate picks. Each value is masked to the width it is sent
  // in: a full word at +0, one bit at +4, eight bits at +8 and +12.
  for (int32_t i = 0; i < 15; ++i) {
    if (pick()) {
      int32_t o = 1328 + 16 * i;
      QzNet_SetWord(p, o, rng());
      QzNet_SetWord(p, o + 4, rng() & 1);
      QzNet_SetWord(p, o + 8, rng() & 0xFF);
      QzNet_SetWord(p, o + 12, rng() & 0xFF);
    }
    // The 15 words at 740 end where the 15 records at 800 begin (740 + 4 * 15 = 800), and a word
    // and its record share one change bit in the message. Bytes 5 to 7, 14 and 15 of the record
    // are not sent, so they are left as they were.
    if (pick()) {
      QzNet_SetWord(p, 740 + 4 * i, rng());
      int32_t o = 800 + 16 * i;
      for (int32_t k = 0; k < 5; ++k) p[o + k] = rng() & 1;
      QzNet_SetWord(p, o + 8, rng() & 3);
      p[o + 12] = rng() & 1;
      p[o + 13] = rng() & 1;
    }
    // The word at +8 is sent in ten bits, hence the mask of 1023. The word at +12 is not sent and
    // is therefore left alone.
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
    // Word 0 is sent in three bits ahead of the record's fields, so it has to stay within 0 to 7.
    QzNet_SetWord(sub, 0, rng() & 7);
    for (int32_t i = 0; i < tableA.count; ++i) QzNet_RandomFieldValue(rng, tableA.fields[i], sub);
  }
  const DeltaFieldTable& tableB = g_deltaFieldTables[DELTA_ROW_PS_SUBRECORD_B];
  // Keeps the list packed at the front: the first used entries have a non-zero word 0, and the
  // rest are all zero. used runs from 0 to size, so both an empty and a full list occur.
  auto fillList = [&](int32_t offset, int32_t size) {
    int32_t used = static_cast<int32_t>(rng() % (size + 1));
    for (int32_t k = 0; k < size; ++k) {
      uint8_t* sub = p + offset + k * PS_SUBRECORD_B_SIZE;
      if (k >= used) {
        std::memset(sub, 0, PS_SUBRECORD_B_SIZE);
        continue;
      }
      // An unpicked entry keeps its contents, but only if its word 0 is already non-zero.
      // Otherwise the list had been shorter, and the entry must be filled to leave no hole.
      if (!pick() && Word(sub, 0) != 0) continue;
      for (int32_t i = 0; i < tableB.count; ++i) QzNet_RandomFieldValue(rng, tableB.fields[i], sub);
      // Comes after the fields so that no random field value can leave word 0 at zero; the result
      // is 1 to 15.
      QzNet_SetWord(sub, 0, 1 + rng() % 15);
    }
  };
  // One pick covers both lists, since a single bit in the message opens both.
  if (pick()) {
    fillList(10088, 15);
    fillList(PS_SUBRECORD_B_OFFSET, 30);
  }
  for (int32_t i = 0; i < 5; ++i) {
    if (!pick()) continue;
    uint8_t* v = p + PS_PACKED_OMNVARS_OFFSET + 8 * i;
    // Times fall in 19601 to 20000, at or shortly before the message time of 20000 that the round
    // trip uses. An entry without flag bit 0 keeps a zero time word.
    QzNet_SetWord(v, 0, kPackedDefs[i].flags & 1 ? 20000 - rng() % 400 : 0);
    switch (kPackedDefs[i].type) {
      case OMNVAR_TYPE_INT: QzNet_SetWord(v, 4, kPackedDefs[i].bits > 0 ? rng() & 15 : rng()); break;
      case OMNVAR_TYPE_BOOL: QzNet_SetWord(v, 4, rng() & 1); break;
      // Eighths up to 124.875 are exact in binary, so the bits can be compared after the trip.
      case OMNVAR_TYPE_FLOAT: QzNet_SetWord(v, 4, QzNet_FloatBits(static_cast<float>(rng() % 1000) / 8.0f)); break;
      default: QzNet_SetWord(v, 4, 20000 - rng() % 400); break;
    }
  }
}

// The omnvar definitions are global to the message code, so each test here starts with the five
// packed ones, and TearDown removes them so that later tests do not inherit them.
class PlayerStateDeltaTest : public ::testing::Test {
 protected:
  void SetUp() override { Msg_SetPackedOmnvarDefs(kPackedDefs, 5); }
  void TearDown() override { Msg_SetPackedOmnvarDefs(nullptr, 0); }
};

TEST_F(PlayerStateDeltaTest, UnchangedStateIsSeventeenBits) {
  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  Stream s;
  DeltaWriteContext context{};
  // A full state ignores client prediction and sets both leading flags, which is why the two first
  // bits are 1 although nothing changed.
  context.fullState = 1;
  Msg_WritePlayerStateDelta(&context, &s.msg, 1000, ps.get(), ps.get());
  // "1", "1", B(8) of 0, six empty sections, the omnvar list end.
  EXPECT_EQ(Msg_GetBitCount(&s.msg), 17);
  // Bits fill a byte from its low end, so the two flags make 0x03. The 17th bit is the lowest one
  // of the third byte, hence the check on buffer[2].
  EXPECT_EQ(s.buffer[0], 0x03);
  EXPECT_EQ(s.buffer[1], 0x00);
  EXPECT_EQ(s.buffer[2], 0x00);
}

TEST_F(PlayerStateDeltaTest, FullStateRoundTrips) {
  std::mt19937 rng(24);
  auto base = std::make_unique<PlayerState>();
  auto cur = std::make_unique<PlayerState>();
  auto out = std::make_unique<PlayerState>();
  for (int32_t trial = 0; trial < 40; ++trial) {
    std::memset(base.get(), 0, sizeof(PlayerState));
    RandomizePlayerState(rng, base.get(), 100);
    *cur = *base;
    // Even trials change about 3 percent of the parts and odd ones about 20, which covers both
    // long gaps between changed fields and dense runs. The fixed seed makes a failing trial
    // repeat.
    RandomizePlayerState(rng, cur.get(), trial % 2 ? 20 : 3);
    Stream s;
    DeltaWriteContext context{};
    context.fullState = 1;
    Msg_WritePlayerStateDelta(&context, &s.msg, 20000, base.get(), cur.get());
    ASSERT_FALSE(s.msg.overflowed);
    NetMsg r = s.reader();
    // The false goes with fullState on the writing side, and the reader is given the writer's
    // reference point so that both sides decode from the same one.
    Msg_ReadPlayerStateDelta(&r, 20000, base.get(), out.get(), false, context.referencePoint);
    ASSERT_FALSE(r.overflowed) << trial;
    // The reader must end on the last byte written. A section that it left unread could otherwise
    // pass unnoticed when its values equal the base.
    EXPECT_EQ(r.readCount, s.msg.curSize) << trial;
    // Compares the whole struct, so words that were not sent must have been taken from the base.
    // out keeps the previous trial's contents, which shows up any word the reader fails to set.
    for (int32_t offset = 0; offset < static_cast<int32_t>(sizeof(PlayerState)); offset += 4) {
      ASSERT_EQ(Word(out.get(), offset), Word(cur.get(), offset)) << "trial " << trial << " offset " << offset;
    }
  }
}

// The words the shared rules read by offset sit where the coder carries their kind of value.
TEST_F(PlayerStateDeltaTest, WordsTheSharedRulesReadByOffsetTravelWhole) {
  // The time values lie on both sides of the message time of 20000: 20350 is 350 ahead of it and
  // 19950 is 50 behind.
  struct Case {
    size_t offset;
    int32_t value;
  } cases[] = {
      {PS_KICK_PERCENT_OFFSET, 100},         {PS_WEAPON_FLINCH_END_OFFSET, 20350},
      {PS_EQUIPMENT_SOUND_TYPE_OFFSET, 15},  {PS_SHOCK_INDEX_OFFSET, 15},
      {PS_SHOCK_START_OFFSET, 19950},        {PS_SHOCK_DURATION_OFFSET, 60000},
  };
  auto base = std::make_unique<PlayerState>();
  auto cur = std::make_unique<PlayerState>();
  auto out = std::make_unique<PlayerState>();
  std::memset(base.get(), 0, sizeof(PlayerState));
  *cur = *base;
  for (const Case& c : cases) BG_SetPlayerStateWord(cur.get(), c.offset, c.value);
  Stream s;
  DeltaWriteContext context{};
  context.fullState = 1;
  Msg_WritePlayerStateDelta(&context, &s.msg, 20000, base.get(), cur.get());
  NetMsg r = s.reader();
  Msg_ReadPlayerStateDelta(&r, 20000, base.get(), out.get(), false, context.referencePoint);
  ASSERT_FALSE(r.overflowed);
  for (const Case& c : cases) EXPECT_EQ(BG_PlayerStateWord(out.get(), c.offset), c.value) << c.offset;
}

TEST_F(PlayerStateDeltaTest, PredictionFlagsLeaveOutPredictedFields) {
  std::mt19937 rng(25);
  auto base = std::make_unique<PlayerState>();
  std::memset(base.get(), 0, sizeof(PlayerState));
  RandomizePlayerState(rng, base.get(), 100);
  // The value must not be 2047, because that clears the ground flag whatever the client predicted,
  // and the second half of the test needs that flag to be 1.
  QzNet_SetWord(Bytes(base.get()), 188, 5);  // standing on an entity
  auto cur = std::make_unique<PlayerState>(*base);
  uint8_t* p = Bytes(cur.get());
  // The origin and ground predictions count only if their times equal this word, so all three are
  // set to 20000.
  QzNet_SetWord(p, 0, 20000);
  const float origin[3] = {10.0f, 20.0f, 30.0f};
  for (int32_t i = 0; i < 3; ++i) QzNet_SetWord(p, 28 + 4 * i, QzNet_FloatBits(origin[i]));
  for (int32_t i = 0; i < 3; ++i) QzNet_SetWord(p, 200 + 4 * i, QzNet_FloatBits(origin[i] + 1.0f));

  // Matches the current state exactly: both distances are zero, and the times and the two ground
  // words at 272 and 196 agree. This is what makes both flags 0 in the first write.
  DeltaClientPrediction prediction{};
  prediction.predictionEnabled = 1;
  std::memcpy(prediction.origin, origin, sizeof(origin));
  prediction.originTime = 20000;
  for (int32_t i = 0; i < 3; ++i) prediction.ground[i] = origin[i] + 1.0f;
  prediction.groundTime = 20000;
  prediction.groundValues[0] = Word(p, 272);
  prediction.groundValues[1] = Word(p, 196);

  DeltaWriteContext context{};
  context.client = &prediction;
  Stream s;
  Msg_WritePlayerStateDelta(&context, &s.msg, 20000, base.get(), cur.get());
  NetMsg r = s.reader();
  EXPECT_EQ(Msg_ReadBit(&r), 0);  // origin predicted
  EXPECT_EQ(Msg_ReadBit(&r), 0);  // ground predicted

  // The reader keeps the base's values for what the client predicts itself.
  NetMsg full = s.reader();
  auto out = std::make_unique<PlayerState>();
  // The true tells the reader that this is not a full state, matching the fullState of 0 in the
  // write context. Origin and ground fields are then governed by the two leading flags.
  Msg_ReadPlayerStateDelta(&full, 20000, base.get(), out.get(), true, nullptr);
  EXPECT_FALSE(full.overflowed);
  EXPECT_EQ(Word(out.get(), 28), Word(base.get(), 28));
  EXPECT_EQ(Word(out.get(), 200), Word(base.get(), 200));
  EXPECT_EQ(Word(out.get(), 0), 20000);

  // A prediction that is off: both flags set, the fields sent against zero.
  prediction.origin[0] += 1.0f;
  prediction.groundValues[0] ^= 1;
  Stream s2;
  Msg_WritePlayerStateDelta(&context, &s2.msg, 20000, base.get(), cur.get());
  NetMsg r2 = s2.reader();
  EXPECT_EQ(Msg_ReadBit(&r2), 1);
  EXPECT_EQ(Msg_ReadBit(&r2), 1);
  NetMsg again = s2.reader();
  Msg_ReadPlayerStateDelta(&again, 20000, base.get(), out.get(), true, nullptr);
  EXPECT_FALSE(again.overflowed);
  EXPECT_EQ(Word(out.get(), 28), Word(cur.get(), 28));
  EXPECT_EQ(Word(out.get(), 208), Word(cur.get(), 208));
}

// The player-state writer as a plain field-by-field walk: every field asked its rule, every
// section compared byte for byte. The writer skips unchanged parts by their changed words;
// its bytes must be these.
float ReferenceDistanceSquared(const uint8_t* ps, int32_t offset, const float* point) {
  // The result stays squared, so the tolerances it is compared with are squared distances as well.
  float v[3];
  std::memcpy(v, ps + offset, 12);
  float d0 = v[0] - point[0], d1 = v[1] - point[1], d2 = v[2] - point[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// Compares bytes and not numbers: a NaN equals an identical NaN, and -0 differs from +0.
bool ReferenceSame(const uint8_t* a, const uint8_t* b, int32_t offset, int32_t size) {
  return std::memcmp(a + offset, b + offset, static_cast<size_t>(size)) == 0;
}

// The message has no section tags, so the order of the writes is the format: two flags, the field
// count, the fields, the second-pass values, four array sections, the two kinds of sub-record and
// the omnvars. The definitions are passed in here, while the writer under test uses the installed
// ones.
void ReferenceWritePlayerStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const PlayerState* base,
                                    const PlayerState* cur, const DeltaOmnvarDef* defs, int32_t defCount) {
  // A null base is treated as an all-zero state, so every comparison below can run without a
  // special case.
  static const PlayerState kZero{};
  const uint8_t* b = reinterpret_cast<const uint8_t*>(base ? base : &kZero);
  const uint8_t* n = reinterpret_cast<const uint8_t*>(cur);
  int32_t originFlag = 1;
  int32_t groundFlag = 1;
  if (!context->fullState) {
    int32_t view = Word(n, 68);
    // Squared tolerances: 0.0001 allows an error of 0.01 units when word 68 is within 58 to 2045,
    // and 0.01 allows 0.1 units otherwise.
    float eps = view >= 58 && view <= 2045 ? 0.0001f : 0.01f;
    const DeltaClientPrediction* p = context->client;
    bool predicting = p && p->predictionEnabled;
    // A distance that is NaN fails this test and the origin is sent, whereas the ground test
    // further down asks for greater than eps and gives 0 for a NaN. The direction of each
    // comparison therefore shows in the bytes.
    originFlag = predicting && ReferenceDistanceSquared(n, 28, p->origin) <= eps && Word(n, 0) == p->originTime ? 0 : 1;
    // Tested before any prediction: with 2047 in this word the ground flag is 0 even for a client
    // that predicts nothing.
    if (Word(n, 188) == 2047) {
      groundFlag = 0;
    } else if (!predicting || Word(n, 272) != p->groundValues[0] || Word(n, 196) != p->groundValues[1] ||
               p->groundTime != Word(n, 0)) {
      groundFlag = 1;
    } else {
      groundFlag = ReferenceDistanceSquared(n, 200, p->ground) > eps ? 1 : 0;
    }
  }
  Msg_WriteBit(msg, originFlag);
  Msg_WriteBit(msg, groundFlag);

  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_PLAYER_STATE];
  // The array has room for 256 fields, but the count sent below is last + 1 in eight bits, so the
  // table may hold at most 255. With no change last stays -1 and the count is 0.
  bool changed[256];
  int32_t last = -1;
  for (int32_t i = 0; i < table.count; ++i) {
    changed[i] = Msg_PlayerStateFieldChanged(context, originFlag, groundFlag, n, b, &table.fields[i]);
    if (changed[i]) last = i;
  }
  Msg_WriteBits(msg, last + 1, 8);
  int32_t lastWritten = -1;
  for (int32_t i = 0; i <= last; ++i) {
    const DeltaField* field = &table.fields[i];
    // Second-pass fields wait for the loop below. The exception is one that is itself the last
    // changed field: it is written here, and the loop below stops short of last, so it is not sent
    // twice.
    if (field->hint == DH_SECOND_PASS && i != last) continue;
    if (!changed[i]) continue;
    // Starting lastWritten at -1 makes every gap at least 1. If fields 0 and 3 change, the gaps
    // are 1 and 3. Skipped second-pass fields still count towards the gap.
    Msg_WriteFieldGap(msg, i - lastWritten, 4);
    // Unless the state is full, origin and ground values are coded against nothing, so they do not
    // depend on what the base holds for them.
    bool zero = !context->fullState && (field->hint == DH_ORIGIN || field->hint == DH_GROUND);
    Msg_WriteDeltaValue(context, msg, time, field->code, zero ? nullptr : b + field->offset, n + field->offset);
    lastWritten = i;
  }
  // Every second-pass field before last is sent, changed or not, with no gap in front. The reader
  // can tell which ones follow from last and the table alone.
  for (int32_t i = 0; i < last; ++i) {
    const DeltaField* field = &table.fields[i];
    if (field->hint != DH_SECOND_PASS) continue;
    Msg_WriteDeltaValue(context, msg, time, field->code, b + field->offset, n + field->offset);
  }

  const int32_t aOffsets[4] = {456, 460, 464, 468};
  // One mask bit for each word. If 456 and 468 change, the mask is 1 + 8 = 9 and the section takes
  // 1 + 4 + 16 + 8 = 29 bits; with no change it takes one.
  int32_t mask = 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (Word(b, aOffsets[i]) != Word(n, aOffsets[i])) mask |= 1 << i;
  }
  Msg_WriteBit(msg, mask != 0);
  if (mask != 0) {
    Msg_WriteBits(msg, mask, 4);
    for (int32_t i = 0; i < 4; ++i) {
      if (!(mask & (1 << i))) continue;
      if (i < 3) Msg_WriteShort(msg, Word(n, aOffsets[i]));
      else Msg_WriteByte(msg, Word(n, aOffsets[i]));
    }
  }
  // Only changed records are sent, each led by a 1 and its index, and a 0 ends the list. The four
  // index bits could also say 15, which is no valid record.
  for (int32_t i = 0; i < 15; ++i) {
    int32_t offset = 1328 + 16 * i;
    if (ReferenceSame(b, n, offset, 16)) continue;
    Msg_WriteBit(msg, 1);
    Msg_WriteBits(msg, i, 4);
    Msg_WriteBits(msg, Word(n, offset + 4), 1);
    Msg_WriteLong(msg, Word(n, offset));
    // These two words each have their own change bit, and larger values are capped: 300 is sent as
    // 255. The words at +0 and +4 are sent whenever the record is.
    for (int32_t w = 8; w <= 12; w += 4) {
      int32_t v = Word(n, offset + w);
      Msg_WriteBit(msg, v != Word(b, offset + w));
      if (v != Word(b, offset + w)) Msg_WriteBits(msg, v < 255 ? v : 255, 8);
    }
  }
  Msg_WriteBit(msg, 0);
  // One bit closes the whole section if nothing changed. Otherwise all 15 entries are walked, and
  // the unchanged ones cost a bit each. A change in one word at 740 alone takes 1 + 43 + 14 = 58
  // bits.
  bool anyC = false;
  for (int32_t i = 0; i < 15; ++i) {
    anyC = anyC || !ReferenceSame(b, n, 740 + 4 * i, 4) || !ReferenceSame(b, n, 800 + 16 * i, 16);
  }
  Msg_WriteBit(msg, anyC);
  for (int32_t i = 0; anyC && i < 15; ++i) {
    int32_t intOffset = 740 + 4 * i;
    int32_t recOffset = 800 + 16 * i;
    bool intSame = ReferenceSame(b, n, intOffset, 4);
    // The comparison covers all 16 bytes, including those that are never sent. A difference in
    // byte 5 alone still sends the entry, and a faster writer has to do the same.
    if (intSame && ReferenceSame(b, n, recOffset, 16)) {
      Msg_WriteBit(msg, 0);
      continue;
    }
    Msg_WriteBit(msg, 1);
    Msg_WriteBit(msg, !intSame);
    if (!intSame) Msg_WriteLong(msg, Word(n, intOffset));
    // The record's flags follow even if only the word at 740 changed. Any non-zero byte is sent as
    // 1, so a byte of 7 is not preserved.
    for (int32_t k = 0; k < 5; ++k) Msg_WriteBit(msg, n[recOffset + k] != 0);
    Msg_WriteBits(msg, Word(n, recOffset + 8), 2);
    Msg_WriteBit(msg, n[recOffset + 12] != 0);
    Msg_WriteBit(msg, n[recOffset + 13] != 0);
  }
  for (int32_t i = 0; i < 15; ++i) {
    int32_t offset = 1088 + 16 * i;
    if (ReferenceSame(b, n, offset, 16)) continue;
    Msg_WriteBit(msg, 1);
    Msg_WriteBits(msg, i, 4);
    Msg_WriteBits(msg, Word(n, offset + 4), 1);
    Msg_WriteLong(msg, Word(n, offset));
    // Ten bits with a cap, so 2000 is sent as 1023. Each record sent takes 1 + 4 + 1 + 32 + 10 =
    // 48 bits.
    Msg_WriteBits(msg, Word(n, offset + 8) < 1023 ? Word(n, offset + 8) : 1023, 10);
  }
  Msg_WriteBit(msg, 0);
  if (ReferenceSame(b, n, PS_SUBRECORD_A_OFFSET, PS_SUBRECORD_A_SIZE * PS_SUBRECORD_A_COUNT)) {
    Msg_WriteBit(msg, 0);
  } else {
    // Once any byte of the block differs, every record is written, each with its three-bit word 0
    // and its own last changed field, even if that record is unchanged.
    Msg_WriteBit(msg, 1);
    const DeltaFieldTable& tableA = g_deltaFieldTables[DELTA_ROW_PS_SUBRECORD_A];
    for (int32_t k = 0; k < PS_SUBRECORD_A_COUNT; ++k) {
      const uint8_t* sb = b + PS_SUBRECORD_A_OFFSET + k * PS_SUBRECORD_A_SIZE;
      const uint8_t* sn = n + PS_SUBRECORD_A_OFFSET + k * PS_SUBRECORD_A_SIZE;
      Msg_WriteBits(msg, Word(sn, 0), 3);
      int32_t lastA = Msg_LastChangedField(sb, sn, tableA.count, tableA.fields);
      Msg_WriteDeltaFields(context, msg, time, sb, sn, false, lastA, tableA.count, tableA.fields, 1, false, false);
    }
  }
  if (ReferenceSame(b, n, PS_SUBRECORD_B_OFFSET, PS_SUBRECORD_B_SIZE * PS_SUBRECORD_B_COUNT)) {
    Msg_WriteBit(msg, 0);
  } else {
    Msg_WriteBit(msg, 1);
    // The count widths differ: four bits just hold 15, while five bits hold 30 and leave 31 as an
    // invalid count.
    Msg_WriteSubRecordList(context, msg, time, b + 10088, n + 10088, 15, 4);
    Msg_WriteSubRecordList(context, msg, time, b + PS_SUBRECORD_B_OFFSET, n + PS_SUBRECORD_B_OFFSET, 30, 5);
  }
  // Has no byte comparison in front of it, because a float omnvar can compare as changed while its
  // bytes are equal.
  Msg_WriteOmnvarDelta(context, msg, time, defCount, Msg_GetBitWidth(static_cast<uint32_t>(defCount)),
                       b + PS_PACKED_OMNVARS_OFFSET, n + PS_PACKED_OMNVARS_OFFSET, defs);
}

// A player's next state as a match changes it: it moves and turns, fires (ammo, clips, the
// hands, events), its HUD and omnvars change, array sections and sub-record lists come and
// go; now and then single bytes anywhere change, and the words the change rules read flip.
void NextPlayerState(std::mt19937& rng, PlayerState* ps) {
  uint8_t* p = Bytes(ps);
  auto chance = [&](int32_t percent) { return static_cast<int32_t>(rng() % 100u) < percent; };
  // Moves a float by a random amount between -by and +by: the remainder 0 to 2000 is mapped onto
  // -1 to 1.
  auto nudge = [&](int32_t offset, float by) {
    float v;
    std::memcpy(&v, p + offset, 4);
    v += by * (static_cast<float>(rng() % 2001) / 1000.0f - 1.0f);
    std::memcpy(p + offset, &v, 4);
  };
  QzNet_SetWord(p, 0, static_cast<uint32_t>(Word(p, 0) + 50));  // the command time
  if (chance(80)) {
    for (int32_t k = 0; k < 3; ++k) nudge(28 + 4 * k, 12.0f);   // origin
    for (int32_t k = 0; k < 3; ++k) nudge(40 + 4 * k, 200.0f);  // velocity
  }
  if (chance(70)) {
    for (int32_t k = 0; k < 3; ++k) nudge(388 + 4 * k, k == 1 ? 20.0f : 4.0f);  // view angles
  }
  if (chance(30)) {  // firing
    const int32_t slot = static_cast<int32_t>(rng() % 15);
    QzNet_SetWord(p, offsetof(PlayerState, clips) + slot * sizeof(ClipEntry) + 4, rng() % 30);
    QzNet_SetWord(p, offsetof(PlayerState, ammo) + slot * sizeof(AmmoEntry) + 4, rng() % 200);
    QzNet_SetWord(p, offsetof(PlayerState, weaponHands) + 4 * static_cast<int32_t>(rng() % 11), rng() % 64);
    QzNet_SetWord(p, 20, static_cast<uint32_t>(Word(p, 20)) ^ PS_EFLAG_FIRING);
  }
  // This call also resets the words at 16, 292, 1060 and 1588, so it has to come before the flips
  // at the end, which would otherwise be undone in the same frame.
  if (chance(25)) RandomizePlayerState(rng, ps, static_cast<int32_t>(rng() % 12));
  // Writes any word of the 32 records of 10 words or the 45 records of 42 words. This may leave
  // holes in a list or exceed a field's width. That suits a test that compares two writers' bytes
  // and does not decode them.
  if (chance(20)) {  // one HUD sub-record or list entry
    const int32_t offset = chance(50) ? PS_SUBRECORD_A_OFFSET + 40 * static_cast<int32_t>(rng() % 32) + 4 * static_cast<int32_t>(rng() % 10)
                                      : PS_SUBRECORD_B_OFFSET + 4 * static_cast<int32_t>(rng() % (45 * 42));
    QzNet_SetWord(p, offset, rng() % 1000);
  }
  if (chance(15)) {  // one packed omnvar
    QzNet_SetWord(p, PS_PACKED_OMNVARS_OFFSET + 8 * static_cast<int32_t>(rng() % 5) + 4 * static_cast<int32_t>(rng() % 2),
                  rng() % 16);
  }
  // Up to three single bits anywhere in the struct, so changes also land in bytes that no section
  // sends and in floats that become odd values.
  const int32_t flips = chance(30) ? static_cast<int32_t>(rng() % 4) : 0;
  for (int32_t k = 0; k < flips; ++k) p[rng() % sizeof(PlayerState)] ^= static_cast<uint8_t>(1u << (rng() % 8));
  if (chance(10)) QzNet_SetWord(p, 292, static_cast<uint32_t>(Word(p, 292)) ^ 2u);      // link flags
  if (chance(10)) QzNet_SetWord(p, 16, static_cast<uint32_t>(Word(p, 16)) ^ 0x2000u);   // state flags
  if (chance(10)) QzNet_SetWord(p, 1060, chance(50) ? 0 : QzNet_FloatBits(1.5f));       // event scale
  // The remainder of 2047 gives 0 to 2046, so the value 2047 comes only from the other branch and
  // is chosen in about half of these changes.
  if (chance(10)) QzNet_SetWord(p, 488, chance(50) ? 2047 : rng() % 2047);              // link entity
  if (chance(10)) QzNet_SetWord(p, 188, chance(50) ? 2047 : rng() % 2047);              // ground entity
  if (chance(5)) QzNet_SetWord(p, 4, rng() % 8);                                        // move kind
}

TEST_F(PlayerStateDeltaTest, WriterBytesAreThoseOfTheFieldByFieldWalk) {
  std::mt19937 rng(129);
  auto zero = std::make_unique<PlayerState>();
  std::memset(zero.get(), 0, sizeof(PlayerState));
  auto base = std::make_unique<PlayerState>(*zero);
  auto cur = std::make_unique<PlayerState>(*zero);
  RandomizePlayerState(rng, cur.get(), 100);
  int32_t compared = 0;
  for (int32_t frame = 0; frame < 3000; ++frame) {
    // Mostly the last acknowledged state as the base, sometimes an older one or none.
    if (frame % 97 == 0) *cur = *zero;
    // Runs before the state moves on, so in about three frames of four the base is the state just
    // before cur. In the others it stays behind and the delta grows.
    if (rng() % 4 != 0) *base = *cur;
    NextPlayerState(rng, cur.get());

    DeltaClientPrediction prediction{};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(cur.get());
    // Each part of the prediction is right in most frames and wrong in some, independently of the
    // others, so the flags are reached through the different conditions. An origin off by 0.5
    // gives 0.25 squared, above both tolerances.
    prediction.predictionEnabled = rng() % 3 != 0;
    std::memcpy(prediction.origin, p + 28, 12);
    if (rng() % 3 == 0) prediction.origin[0] += 0.5f;
    prediction.originTime = rng() % 4 != 0 ? Word(p, 0) : Word(p, 0) - 50;
    std::memcpy(prediction.ground, p + 200, 12);
    prediction.groundTime = rng() % 4 != 0 ? Word(p, 0) : 1;
    prediction.groundValues[0] = Word(p, 272);
    prediction.groundValues[1] = rng() % 4 != 0 ? Word(p, 196) : 0;
    // Variant 0 is a full state, 1 has no client, 2 and 3 have a prediction, and 3 also drops the
    // base on every fifth frame.
    for (int32_t variant = 0; variant < 4; ++variant) {
      DeltaWriteContext context{};
      context.fullState = variant == 0;
      context.client = variant >= 2 ? &prediction : nullptr;
      const PlayerState* from = variant == 3 && frame % 5 == 0 ? nullptr : base.get();
      Stream written, expected;
      Msg_WritePlayerStateDelta(&context, &written.msg, 20000 + frame * 50, from, cur.get());
      ReferenceWritePlayerStateDelta(&context, &expected.msg, 20000 + frame * 50, from, cur.get(), kPackedDefs, 5);
      ASSERT_FALSE(expected.msg.overflowed);
      // Checked before the bytes because it sees more at the end: an extra zero bit within the
      // last byte would leave the bytes equal.
      ASSERT_EQ(Msg_GetBitCount(&written.msg), Msg_GetBitCount(&expected.msg)) << "frame " << frame << " variant " << variant;
      ASSERT_EQ(0, std::memcmp(written.buffer.data(), expected.buffer.data(), static_cast<size_t>(expected.msg.curSize)))
          << "frame " << frame << " variant " << variant;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 12000);
}

// Without packed omnvars, and with a state that differs only in its omnvar values, the two
// writers agree too.
TEST_F(PlayerStateDeltaTest, WriterBytesAgreeWithoutAndWithOnlyOmnvars) {
  auto base = std::make_unique<PlayerState>();
  std::memset(base.get(), 0, sizeof(PlayerState));
  auto cur = std::make_unique<PlayerState>(*base);
  // Changes only the value word of omnvar 3, whose definition takes any 32-bit integer.
  QzNet_SetWord(Bytes(cur.get()), PS_PACKED_OMNVARS_OFFSET + 8 * 3 + 4, 77);
  for (int32_t defs : {0, 5}) {
    Msg_SetPackedOmnvarDefs(defs ? kPackedDefs : nullptr, defs);
    DeltaWriteContext context{};
    context.fullState = 1;
    Stream written, expected;
    Msg_WritePlayerStateDelta(&context, &written.msg, 1000, base.get(), cur.get());
    ReferenceWritePlayerStateDelta(&context, &expected.msg, 1000, base.get(), cur.get(), kPackedDefs, defs);
    ASSERT_EQ(Msg_GetBitCount(&written.msg), Msg_GetBitCount(&expected.msg)) << defs;
    EXPECT_EQ(0, std::memcmp(written.buffer.data(), expected.buffer.data(), static_cast<size_t>(expected.msg.curSize)));
    // The omnvar change travels only when the omnvars are packed.
    if (defs) EXPECT_GT(Msg_GetBitCount(&written.msg), 17);
    else EXPECT_EQ(Msg_GetBitCount(&written.msg), 17);
  }
}

// A float omnvar that holds a NaN in both states compares as changed, so its entry is written
// though no byte of the omnvars differs.
TEST_F(PlayerStateDeltaTest, WriterBytesAgreeForAFloatOmnvarHoldingNaN) {
  auto base = std::make_unique<PlayerState>();
  std::memset(base.get(), 0, sizeof(PlayerState));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Entry 2 is the float definition, and + 4 skips its time word. cur is copied afterwards, so
  // both states hold the same NaN bits.
  std::memcpy(Bytes(base.get()) + PS_PACKED_OMNVARS_OFFSET + 8 * 2 + 4, &nan, sizeof(nan));
  auto cur = std::make_unique<PlayerState>(*base);
  Msg_SetPackedOmnvarDefs(kPackedDefs, 5);
  DeltaWriteContext context{};
  context.fullState = 1;
  Stream written, expected;
  Msg_WritePlayerStateDelta(&context, &written.msg, 1000, base.get(), cur.get());
  ReferenceWritePlayerStateDelta(&context, &expected.msg, 1000, base.get(), cur.get(), kPackedDefs, 5);
  ASSERT_EQ(Msg_GetBitCount(&written.msg), Msg_GetBitCount(&expected.msg));
  EXPECT_EQ(0, std::memcmp(written.buffer.data(), expected.buffer.data(), static_cast<size_t>(expected.msg.curSize)));
  // Shows that an entry was really sent; otherwise the two writers could agree by both leaving it
  // out.
  EXPECT_GT(Msg_GetBitCount(&written.msg), 17);
}

// Each case writes a message by hand up to one bad number. The 3 in two bits sets both flags, the
// next eight bits are the field count, and single 0 bits step over unchanged sections.
TEST_F(PlayerStateDeltaTest, CorruptCountsAndIndicesAreMarked) {
  struct Case {
    const char* name;
    void (*write)(NetMsg*);
  };
  const Case cases[] = {
      {"last field beyond the table",
       [](NetMsg* m) {
         Msg_WriteBits(m, 3, 2);
         // The number sent is the last field plus one, so 254 names field 253.
         Msg_WriteBits(m, 254, 8);
       }},
      {"gap beyond the table",
       [](NetMsg* m) {
         Msg_WriteBits(m, 3, 2);
         Msg_WriteBits(m, 253, 8);
         Msg_WriteBit(m, 0);
         for (int i = 0; i < 20; ++i) Msg_WriteBits(m, 15, 4);
         Msg_WriteBits(m, 0, 4);
       }},
      {"section b record 15",
       [](NetMsg* m) {
         Msg_WriteBits(m, 3, 2);
         Msg_WriteBits(m, 0, 8);
         Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
         Msg_WriteBits(m, 15, 4);
       }},
      {"sub-record list count 31 of 30",
       [](NetMsg* m) {
         Msg_WriteBits(m, 3, 2);
         Msg_WriteBits(m, 0, 8);
         // These five zeros pass the four array sections and the first kind of sub-record. The 1
         // then opens the lists, where an empty first list leads on to the bad count.
         for (int i = 0; i < 5; ++i) Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
         Msg_WriteBits(m, 0, 4);
         Msg_WriteBits(m, 31, 5);
       }},
      {"sub-record last field 43 of 42",
       [](NetMsg* m) {
         Msg_WriteBits(m, 3, 2);
         Msg_WriteBits(m, 0, 8);
         for (int i = 0; i < 5; ++i) Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
         Msg_WriteBits(m, 1, 4);
         Msg_WriteBits(m, 43, 6);
       }},
      {"omnvar index beyond the list",
       [](NetMsg* m) {
         Msg_WriteBits(m, 3, 2);
         Msg_WriteBits(m, 0, 8);
         for (int i = 0; i < 6; ++i) Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
         // Five definitions take a three-bit index, so 5 to 7 can be sent although the entries
         // stop at 4.
         Msg_WriteBits(m, 6, 3);
       }},
      {"omnvar run beyond the list",
       [](NetMsg* m) {
         Msg_WriteBits(m, 3, 2);
         Msg_WriteBits(m, 0, 8);
         for (int i = 0; i < 6; ++i) Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
         // Entry 4 has flag bit 0 and the time type, so a time and a value must both be read
         // before the bit that continues the run.
         Msg_WriteBits(m, 4, 3);
         Msg_WriteBit(m, 0);        // time code, short form
         Msg_WriteBits(m, 0, 8);
         Msg_WriteBit(m, 0);        // time value, short form
         Msg_WriteBits(m, 0, 8);
         Msg_WriteBit(m, 1);        // the run goes on past index 4
         Msg_WriteBits(m, 0, 20);
       }},
  };
  auto base = std::make_unique<PlayerState>();
  auto out = std::make_unique<PlayerState>();
  std::memset(base.get(), 0, sizeof(PlayerState));
  for (const Case& c : cases) {
    Stream s;
    c.write(&s.msg);
    // Leaves plenty of bytes after the bad number, so that the overflow mark comes from the check
    // on that number and not from running out of data.
    for (int i = 0; i < 8; ++i) Msg_WriteByte(&s.msg, 0);
    NetMsg r = s.reader();
    Msg_ReadPlayerStateDelta(&r, 20000, base.get(), out.get(), false, nullptr);
    EXPECT_TRUE(r.overflowed) << c.name;
    // Once the message is marked, further reads give -1 and no stale bits.
    EXPECT_EQ(Msg_ReadBit(&r), -1) << c.name;
  }
}

TEST(OmnvarDelta, RunsOfChangedEntries) {
  const DeltaOmnvarDef defs[8] = {
      {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_BOOL, 1},
      {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_BOOL, 1},
  };
  // out is deliberately left unset: the reader has to fill all eight entries, taking the unchanged
  // ones from base.
  uint8_t base[64] = {}, cur[64] = {}, out[64];
  cur[8 * 3 + 4] = 1;
  cur[8 * 4 + 4] = 1;
  Stream s;
  DeltaWriteContext context{};
  Msg_WriteOmnvarDelta(&context, &s.msg, 0, 8, 4, base, cur, defs);
  // "1", index 3 in 4 bits, entry "1", "1", entry "1", "0", then the list end "0".
  EXPECT_EQ(Msg_GetBitCount(&s.msg), 10);
  // Both changed entries are neighbours and share one index. The first byte is 0xE7; the end of
  // the run and the end of the list are the two zero bits in the next byte.
  EXPECT_EQ(s.buffer[0], 0x01 | (3 << 1) | (1 << 5) | (1 << 6) | (1 << 7));
  EXPECT_EQ(s.buffer[1], 0x00);
  NetMsg r = s.reader();
  Msg_ReadOmnvarDelta(&r, 0, 8, 4, base, out, defs);
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(std::memcmp(out, cur, sizeof(cur)), 0);
}

TEST(OmnvarDelta, KindsRoundTrip) {
  const DeltaOmnvarDef defs[6] = {
      {1, OMNVAR_TYPE_INT, 5},  {0, OMNVAR_TYPE_INT, -32}, {0, OMNVAR_TYPE_FLOAT, 0},
      {1, OMNVAR_TYPE_TIME, 0}, {0, OMNVAR_TYPE_STRING, 9}, {0, OMNVAR_TYPE_BOOL, 1},
  };
  struct Value {
    int32_t time, value;
  };
  Value base[6] = {{100, 3}, {0, -7}, {0, 0}, {0, 500}, {0, 17}, {0, 0}};
  // Uses the limits of each width: 31 for five bits, 511 for nine bits and INT32_MIN for the full
  // word. The times lie at different distances before the message time of 20000.
  Value cur[6] = {{19990, 31}, {0, INT32_MIN}, {0, 0}, {19000, 19999}, {0, 511}, {0, 1}};
  float f = -12.75f;
  std::memcpy(&cur[2].value, &f, 4);
  Stream s;
  DeltaWriteContext context{};
  Msg_WriteOmnvarDelta(&context, &s.msg, 20000, 6, 3, reinterpret_cast<uint8_t*>(base), reinterpret_cast<uint8_t*>(cur),
                       defs);
  NetMsg r = s.reader();
  Value out[6];
  Msg_ReadOmnvarDelta(&r, 20000, 6, 3, reinterpret_cast<uint8_t*>(base), reinterpret_cast<uint8_t*>(out), defs);
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(std::memcmp(out, cur, sizeof(cur)), 0);
  // A float change between equal numbers (-0 and +0) is no change.
  Value zeroBase[1] = {{0, 0}};
  // 0x80000000 is the bit pattern of -0.0f. The bytes differ from the base but the numbers do not,
  // so only the bit that ends the list is written.
  Value negZero[1] = {{0, static_cast<int32_t>(0x80000000u)}};
  Stream z;
  Msg_WriteOmnvarDelta(&context, &z.msg, 0, 1, 1, reinterpret_cast<uint8_t*>(zeroBase),
                       reinterpret_cast<uint8_t*>(negZero), &defs[2]);
  EXPECT_EQ(Msg_GetBitCount(&z.msg), 1);
}

TEST(SummaryDelta, FormsOfTheSummaryRecord) {
  SnapshotSummaryRecord base{}, cur{};
  Stream same;
  DeltaWriteContext context{};
  Msg_WriteSummaryDelta(&context, &same.msg, 0, &base, &cur);
  EXPECT_EQ(Msg_GetBitCount(&same.msg), 1);

  // One word and one entry's byte at 2 change: "1", word 0 "1" + short, word 1 "0", entry 0
  // "1" with its byte as "1" + B(5) and seven unchanged parts, 17 unchanged entries, "0".
  cur.words[0] = 0x12345;
  cur.entries[0].value2 = 3;
  Stream s;
  Msg_WriteSummaryDelta(&context, &s.msg, 0, &base, &cur);
  EXPECT_EQ(Msg_GetBitCount(&s.msg), 1 + 1 + 16 + 1 + 1 + 6 + 7 + 17 + 1);
  // Only the low 16 bits of the word are sent, 0x2345, low byte first. The short takes whole bytes
  // of its own, and the single bits around it stay packed in byte 0.
  EXPECT_EQ(s.buffer[1], 0x45);
  EXPECT_EQ(s.buffer[2], 0x23);

  // A change of only the short at 16 is still sent.
  SnapshotSummaryRecord only16{};
  only16.entries[5].values[6] = 9;
  Stream t;
  Msg_WriteSummaryDelta(&context, &t.msg, 0, &base, &only16);
  // One bit for a changed record, two for the unchanged words, five and twelve for the other
  // entries and one for the trailing list. Entry 5 takes 15: its own bit, seven unchanged parts
  // and seven bits for the changed one.
  EXPECT_EQ(Msg_GetBitCount(&t.msg), 1 + 2 + 5 + 15 + 12 + 1);

  // Shorts at 0 changed: the trailing list of 18 10-bit codes.
  SnapshotSummaryRecord shorts{};
  // 0x3FF is the largest 10-bit code. value0 does not mark its entry as changed, so all 18 entries
  // cost one bit each and the value is sent only in the trailing list.
  shorts.entries[17].value0 = 0x3FF;
  Stream u;
  // The null base counts as an all-zero record, so only the one short differs.
  Msg_WriteSummaryDelta(&context, &u.msg, 0, nullptr, &shorts);
  EXPECT_EQ(Msg_GetBitCount(&u.msg), 1 + 2 + 18 + 1 + 17 + 1 + 2 + 8);
}

}  // namespace
