// Delta field codes: exact bit forms, round trips over edge values, gap and index codes, and
// the generic record coder with corrupt input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "net/delta.h"
#include "net/delta_tables.h"
#include "net/msg.h"

namespace {

// Tests state float values by their bits, so that -0.0 and NaN can be compared exactly.
uint32_t F(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The value an angle has after travelling as 16 bits. One step is 360/65536, about 0.0055 degrees,
// and the cast to int16_t turns the upper half negative, so 300 degrees comes back close to -60.
float AngleBack(float degrees) {
  return static_cast<float>(static_cast<int16_t>(Msg_AngleToShort(degrees))) * (360.0f / 65536.0f);
}

// A small message for one test. The buffer is zeroed so that tests can compare whole bytes,
// including bits that were never written. The message is set up over the buffer in the same
// object, so a Writer should not be copied. The index base is not reset here; tests that code
// indices set it themselves.
struct Writer {
  uint8_t buffer[256];
  NetMsg msg;
  Writer() {
    std::memset(buffer, 0, sizeof(buffer));
    Msg_Init(&msg, buffer, sizeof(buffer));
  }
  // Limits the reader to the bytes written, so reading too far shows up as overflow. Each call
  // starts again from the first byte.
  NetMsg reader() const {
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer, msg.curSize);
    Msg_ResetReadPosition(&r);
    return r;
  }
  // Counts single bits, so a form's exact cost can be checked even when it ends inside a byte.
  int32_t bits() const { return Msg_GetBitCount(&msg); }
};

class DeltaFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&counts_, 0, sizeof(counts_));
    // Class 2 has five animations, and animation 3 of that class has four variants. The packed
    // animation values in the edge cases rely on these counts.
    counts_.animationCount[2] = 5;
    counts_.variantCount[2][3] = 4;
    Msg_SetAnimClassCounts(&counts_);
    std::memset(&context_, 0, sizeof(context_));
    // The three axes get different values, so a code that used the wrong axis would return a wrong
    // position.
    context_.referencePoint[0] = 1000.0f;
    context_.referencePoint[1] = -2000.0f;
    context_.referencePoint[2] = 50.0f;
  }
  // The counts are shared by all coders, so they are cleared again and later tests do not run with
  // this fixture's values.
  void TearDown() override { Msg_SetAnimClassCounts(nullptr); }

  // Writes one value against a base, reads it back against the same base and returns the raw word.
  // Besides the value it checks that the reader used exactly the bytes written. The buffers are
  // two words long because an event field takes two, though this helper fills and returns just the
  // first.
  uint32_t RoundTrip(int32_t code, uint32_t base, uint32_t value, int32_t time = 10000, int32_t* bitsOut = nullptr) {
    Writer w;
    uint8_t b[8] = {}, n[8] = {}, out[8] = {};
    std::memcpy(b, &base, 4);
    std::memcpy(n, &value, 4);
    Msg_WriteDeltaValue(&context_, &w.msg, time, code, b, n);
    EXPECT_FALSE(w.msg.overflowed);
    NetMsg r = w.reader();
    Msg_ReadDeltaValue(&r, time, code, b, out, context_.referencePoint);
    EXPECT_FALSE(r.overflowed) << "code " << code;
    EXPECT_EQ(r.readCount, w.msg.curSize) << "code " << code;
    if (bitsOut) *bitsOut = w.bits();
    uint32_t result;
    std::memcpy(&result, out, 4);
    return result;
  }

  AnimClassCounts counts_;
  DeltaWriteContext context_;
};

TEST_F(DeltaFieldTest, EveryCodeRoundTripsItsEdgeValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int32_t code;
    uint32_t base;
    uint32_t value;
    // What the reader must return, which differs from value where the code drops information.
    uint32_t expected;
  };
  // Bit 0 set, animation 3 from bit 1, variant 2 from bit 8 and class 2 from bit 13. Both the
  // animation and the variant are within the counts from SetUp.
  const uint32_t anim = 1u | (3u << 1) | (2u << 8) | (2u << 13);
  // Bit 0 is clear here, so the word is not of the class, animation and variant kind; it has 0x1AB
  // from bit 1 and 0x5A5 from bit 10.
  const uint32_t plainAnim = (0x5A5u << 10) | (0x1ABu << 1);
  // Many values sit on both sides of a limit between a short and a long form. For example, 750 and
  // 800 are 15 and 16 steps of 50, and -34767 is exactly 32767 below the reference Y of -2000.
  // Lossy codes show in the last column: 250 comes back as 200 in hundreds, and 300 as 44 when
  // only its low byte is kept.
  const Case cases[] = {
      // unsigned and signed integers
      {21, 0x12345, 0x12344, 0x12344},
      {21, 0x12345, 0, 0},
      {1, 0, 1, 1},
      {8, 0x12, 0xFF, 0xFF},
      {32, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {32, 0x80000000, 0x7FFFFFFF, 0x7FFFFFFF},
      {-8, 5, static_cast<uint32_t>(-128), static_cast<uint32_t>(-128)},
      {-16, 0, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)},
      {-16, 0, 32767, 32767},
      // floats
      {DF_FLOAT, F(3.0f), F(0.0f), F(0.0f)},
      {DF_FLOAT, F(3.0f), F(-0.0f), F(-0.0f)},
      {DF_FLOAT, F(100.0f), F(101.0f), F(101.0f)},
      {DF_FLOAT, F(-4096.0f), F(4095.0f), F(4095.0f)},
      {DF_FLOAT, F(4095.9f), F(-4096.0f), F(-4096.0f)},
      {DF_FLOAT, F(0.0f), F(4096.0f), F(4096.0f)},
      {DF_FLOAT, F(1e10f), F(5.0f), F(5.0f)},
      {DF_FLOAT, F(nan), F(7.0f), F(7.0f)},
      {DF_FLOAT, F(0.0f), F(inf), F(inf)},
      {DF_FLOAT, F(0.0f), F(nan), F(nan)},
      {DF_LINKED_FLOAT, F(-12.5f), F(0.125f), F(0.125f)},
      {DF_FLOAT_INT12, F(3.0f), F(0.0f), F(0.0f)},
      {DF_FLOAT_INT12, F(3.0f), F(-2048.0f), F(-2048.0f)},
      {DF_FLOAT_INT12, F(-2048.0f), F(2047.0f), F(2047.0f)},
      {DF_FLOAT_INT12, F(0.0f), F(2048.0f), F(2048.0f)},
      {DF_FLOAT_INT12, F(1.0f), F(-0.0f), F(-0.0f)},
      {DF_FLOAT_INT12, F(5000.0f), F(1.0f), F(1.0f)},
      {DF_FLOAT_INT13, F(1.0f), F(0.0f), F(0.0f)},
      {DF_FLOAT_INT13, F(1.0f), F(-0.0f), F(-0.0f)},
      {DF_FLOAT_INT13, F(-4096.0f), F(4095.0f), F(4095.0f)},
      {DF_FLOAT_INT13, F(0.0f), F(0.5f), F(0.5f)},
      {DF_FLOAT_XOR, F(1.0f), F(nan), F(nan)},
      // positions
      {DF_REL_X, F(100.0f), F(130.4f), F(130.0f)},
      {DF_REL_Y, F(100.0f), F(36.0f), F(36.0f)},
      {DF_REL_Z, F(100.0f), F(164.0f), F(164.0f)},
      {DF_REL_X, F(100.0f), F(5000.7f), F(5001.0f)},
      {DF_LINKED_REL_Y, F(-2000.0f), F(-34767.0f), F(-34767.0f)},
      {DF_LINKED_REL_Z, F(0.0f), F(32817.0f), F(32817.0f)},
      {DF_POS_X, F(10.0f), F(-20.0f), F(-20.0f)},
      // small integers
      {DF_SPLIT11, 0, 0x7FF, 0x7FF},
      {DF_SPLIT11, 0x7C0, 0x3F, 0x3F},
      {DF_SPLIT11, 0, 0xFFFFF835, 0x035},
      {DF_ANIM, 0, anim, anim},
      {DF_ANIM, anim, anim | (1u << 8), anim | (1u << 8)},
      {DF_ANIM, 0, 1u | (4u << 13), 1u | (4u << 13)},
      {DF_ANIM, 0, plainAnim, plainAnim},
      {DF_ANIM, plainAnim, 0, 0},
      {DF_STEP50, 0, 750, 750},
      {DF_STEP50, 0, 800, 800},
      {DF_STEP50, 0, 775, 775},
      {DF_STEP50, 0, 65535, 65535},
      {DF_STEP250, 0, 3750, 3750},
      {DF_STEP250, 0, 4000, 4000},
      {DF_SHORT_OPTIONAL, 0, static_cast<uint32_t>(-5), static_cast<uint32_t>(-5)},
      {DF_SHORT_OPTIONAL, 5, 0x10000, 0},
      {DF_FLAGS29, 0xE0000000, 0xE0000008, 0xE0000008},
      {DF_FLAGS29, 0, 0xFFFFFFFF, 0x1FFFFFFF},
      {DF_FLAGS29, 0x10, 0x08, 0x08},
      {DF_TIME, 0, 9745, 9745},
      {DF_TIME, 0, 9744, 9744},
      {DF_TIME, 0, 10000, 10000},
      {DF_TIME_74, 0, 10001, 10001},
      {DF_TIME_72, 0, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)},
      {DF_EVENT_TIME, 0, 9999, 9999},
      {DF_ENTITY_NUMBER, 0, 2046, 2046},
      {DF_ENTITY_NUMBER, 5, 0, 0},
      {DF_ENTITY_NUMBER, 0, 2047, 2047},
      {DF_ENTITY_NUMBER, 0, 1, 1},
      {DF_HUNDREDS, 0, 250, 200},
      {DF_HUNDREDS, 0, 12799, 12700},
      {DF_LONG, 0, 0xDEADBEEF, 0xDEADBEEF},
      {DF_LINKED_LONG_80, 1, 0, 0},
      {DF_LINKED_LONG_78, 0, 0x80000000, 0x80000000},
      {DF_TENTHS, 0, F(2.34f), F(23.0f / 10.0f)},
      {DF_TENTHS, 0, F(6.3f), F(63.0f / 10.0f)},
      {DF_COLOR, 0xFF1E140A, 0x001E140A, 0x001E140A},
      {DF_COLOR, 0x001E140A, 0xFF1E140A, 0xFF1E140A},
      {DF_COLOR, 0xFF1E140A, 0xC8030201, 0xC8030201},
      {DF_COLOR, 0xFF1E140A, 0xC91E140A, 0xC81E140A},
      {DF_BITS7, 0, 0xFF, 0x7F},
      {DF_TYPE_BYTE, 0, 255, 255},
      {DF_SMALL_DELTA, 100, 93, 93},
      {DF_SMALL_DELTA, 100, 107, 107},
      {DF_SMALL_DELTA, 100, 50, 50},
      {DF_SMALL_DELTA, 5, 300, 44},
      {DF_INCREMENT, 100, 101, 101},
      {DF_INCREMENT, 100, 116, 116},
      {DF_INCREMENT, 100, 117, 117},
      {DF_INCREMENT, 100, 100, 100},
  };
  for (const Case& c : cases) {
    // RoundTrip's default time of 10000 matters for the time codes: 9745 lies 255 before it and
    // 9744 lies 256 before it, the two sides of what one byte can hold.
    EXPECT_EQ(RoundTrip(c.code, c.base, c.value), c.expected)
        << "code " << c.code << " base " << std::hex << c.base << " value " << c.value;
  }

  // Angles come back at their 16-bit resolution, whichever form carries them.
  const float angles[][2] = {{0.0f, 2.0f}, {0.0f, -1.0f / 182.04445f}, {10.0f, 12.0f}, {10.0f, 30.0f},
                             {179.99f, -179.99f}, {-45.0f, -45.0f}, {0.0f, 22.4f}, {300.0f, 301.0f}};
  // The pairs cover tiny steps, larger turns, an unchanged angle and the wrap from 179.99 to
  // -179.99.
  for (int32_t code : {DF_ANGLE, DF_LINKED_ANGLE, DF_ANGLE_FULL}) {
    for (const auto& a : angles) {
      EXPECT_EQ(RoundTrip(code, F(a[0]), F(a[1])), F(AngleBack(a[1]))) << code << " " << a[0] << " -> " << a[1];
    }
  }

  // Absolute positions keep the full float.
  context_.absolutePosition = 1;
  for (float v : {-20.0f, 12345.678f, 0.0f, -0.0f}) {
    // The base of 10.4 has a fraction, and the values include one with decimals and both zeros, so
    // rounding or a lost sign would show.
    for (int32_t code : {DF_POS_X, DF_POS_Y, DF_POS_Z}) EXPECT_EQ(RoundTrip(code, F(10.4f), F(v)), F(v)) << v;
  }
}

// An event is a number and a parameter in neighbouring words, so it needs its own round trip. The
// parameter's width depends on the event number, which is why a number without an entry cannot be
// decoded.
TEST_F(DeltaFieldTest, EventCodeRoundTripsAndKeepsItsTableBound) {
  struct Case {
    // The expected parameter can differ from the one written: events 0 and 195 come back with
    // parameter 0 whatever was passed.
    int32_t baseEvent, baseParm, event, parm, expectEvent, expectParm;
  };
  const Case cases[] = {
      {2, 0, 2, 0x3F, 2, 0x3F},                    // same event, 6-bit parameter
      {2, 0x3F, 10, static_cast<int32_t>(0xDEADBEEF), 10, static_cast<int32_t>(0xDEADBEEF)},
      {3, 0x1234, 4, 0x1234, 4, 0x1234},           // new event, parameter equal to the base's
      {0, 0, 0, 5, 0, 0},                          // no parameter for event 0
      {1, 9, 195, 9, 195, 0},
      {194, 0, 190, 0x0FFFFFFF, 190, 0x0FFFFFFF},
  };
  for (const Case& c : cases) {
    Writer w;
    // The output starts at -1, so a word that the reader leaves untouched fails the checks.
    int32_t b[2] = {c.baseEvent, c.baseParm}, n[2] = {c.event, c.parm}, out[2] = {-1, -1};
    Msg_WriteDeltaValue(&context_, &w.msg, 0, DF_EVENT, reinterpret_cast<uint8_t*>(b), reinterpret_cast<uint8_t*>(n));
    NetMsg r = w.reader();
    Msg_ReadDeltaValue(&r, 0, DF_EVENT, reinterpret_cast<uint8_t*>(b), reinterpret_cast<uint8_t*>(out), nullptr);
    EXPECT_FALSE(r.overflowed);
    EXPECT_EQ(out[0], c.expectEvent);
    EXPECT_EQ(out[1], c.expectParm) << c.event;
  }
  // A different event numbered beyond the width table marks the message corrupt.
  Writer w;
  Msg_WriteBit(&w.msg, 1);
  // 195 reads back in the cases above; 196 is the first number past the table.
  Msg_WriteByte(&w.msg, 196);
  // More bits follow the number, so the message does not simply end right after it.
  Msg_WriteBits(&w.msg, 0xFFFF, 16);
  NetMsg r = w.reader();
  int32_t b[2] = {0, 0}, out[2];
  Msg_ReadDeltaValue(&r, 0, DF_EVENT, reinterpret_cast<uint8_t*>(b), reinterpret_cast<uint8_t*>(out), nullptr);
  EXPECT_TRUE(r.overflowed);
  // The output was not initialized, so the reader has to store a zero event itself when it rejects
  // the number.
  EXPECT_EQ(out[0], 0);
}

TEST_F(DeltaFieldTest, ExactBitForms) {
  // A 21-bit integer changing from 0x12345 to 0x12344: "1", 5 bits of 1, two zero bytes.
  {
    Writer w;
    int32_t b = 0x12345, n = 0x12344;
    // The field carries the XOR of both values, here 1. Its low 5 bits go into the open bit byte
    // and the other 16 into whole bytes, so the first byte is "1" plus 1 << 1, or 0x03.
    Msg_WriteDeltaValue(&context_, &w.msg, 0, 21, reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&n));
    EXPECT_EQ(w.msg.curSize, 3);
    EXPECT_EQ(w.buffer[0], 0x03);
    EXPECT_EQ(w.buffer[1], 0x00);
    EXPECT_EQ(w.buffer[2], 0x00);
  }
  int32_t bits = 0;
  RoundTrip(DF_FLOAT, F(100.0f), F(101.0f), 0, &bits);
  // The 5 bits and the byte together make a 13-bit whole number, the short form for floats without
  // a fraction.
  EXPECT_EQ(bits, 8 + 7);  // two bits and 5 bits in the bit byte, then one byte
  RoundTrip(DF_FLOAT, F(100.0f), F(100.5f), 0, &bits);
  // 100.5 has a fraction, so after two bits the full 32-bit float is sent.
  EXPECT_EQ(bits, 2 + 32);
  {
    Writer w;
    float b = 0.0f, n = 2.0f;
    Msg_WriteDeltaValue(&context_, &w.msg, 0, DF_ANGLE, reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&n));
    EXPECT_EQ(w.bits(), 5);
    EXPECT_EQ(w.buffer[0], 0x01);  // "1", "0", step index 0
  }
  {
    Writer w;
    // One 16-bit angle step below zero, since a degree is about 182.04 steps.
    float b = 0.0f, n = -1.0f / 182.04445f;
    Msg_WriteDeltaValue(&context_, &w.msg, 0, DF_ANGLE, reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&n));
    EXPECT_EQ(w.bits(), 5);
    EXPECT_EQ(w.buffer[0], 0x0F);  // "1", "1", step index 3
  }
  RoundTrip(DF_FLAGS29, 0, (1u << 3) | (1u << 4), 0, &bits);
  // Two changed flags need the full form, one bit plus all 29 flags.
  EXPECT_EQ(bits, 30);
  RoundTrip(DF_FLAGS29, 0, 1u << 3, 0, &bits);
  // A single changed flag is sent as one bit plus its number in 5 bits.
  EXPECT_EQ(bits, 6);
  RoundTrip(DF_ENTITY_NUMBER, 0, 2046, 0, &bits);
  // 2046 has the shortest form of all entity numbers tested here, and zero takes one bit more.
  EXPECT_EQ(bits, 1);
  RoundTrip(DF_ENTITY_NUMBER, 5, 0, 0, &bits);
  EXPECT_EQ(bits, 2);
}

// A gap of 1 is a lone "1" bit. Longer gaps start with "0", then groups of width bits that add up
// to the gap minus one, where a group of all ones says that another follows. With width 1 the form
// is plain zeros ended by a "1".
TEST(DeltaGap, ExactFormsAndReads) {
  struct Case {
    int32_t gap, width;
    uint8_t byte;
    int32_t bits;
  };
  // Gap 9 at width 3 is "0", then 7, then 1, which gives 0x1E. Gap 8 still needs a closing group
  // of 0 after its 7, so both take 7 bits.
  const Case cases[] = {
      {1, 3, 0x01, 1}, {9, 3, 0x1E, 7}, {8, 3, 0x0E, 7}, {3, 1, 0x04, 3}, {1, 1, 0x01, 1}, {2, 4, 0x02, 5},
  };
  for (const Case& c : cases) {
    Writer w;
    Msg_WriteFieldGap(&w.msg, c.gap, c.width);
    EXPECT_EQ(w.buffer[0], c.byte) << c.gap << "/" << c.width;
    EXPECT_EQ(w.bits(), c.bits) << c.gap << "/" << c.width;
    NetMsg r = w.reader();
    EXPECT_EQ(Msg_ReadFieldGap(&r, c.width, 100), c.gap);
    NetMsg limited = w.reader();
    // With the limit one below the gap, the read must fail with -1, so that a caller never steps
    // past its last field.
    EXPECT_EQ(Msg_ReadFieldGap(&limited, c.width, c.gap - 1), -1);
  }
  for (int32_t width : {1, 3, 4}) {
    // Runs up to 69 so that gaps need several groups: at width 3, 68 is nine groups of 7 and one
    // of 5.
    for (int32_t gap = 1; gap < 70; ++gap) {
      Writer w;
      Msg_WriteFieldGap(&w.msg, gap, width);
      NetMsg r = w.reader();
      EXPECT_EQ(Msg_ReadFieldGap(&r, width, 253), gap);
    }
  }
}

TEST(DeltaEntityIndex, ExactFormsAndReads) {
  {
    Writer w;
    // The previous index is set by hand, because it decides which of the three forms is used.
    w.msg.lastEntityIndex = 4;
    Msg_WriteEntityIndex(&w.msg, 5, 11);
    EXPECT_EQ(w.bits(), 1);
    EXPECT_EQ(w.buffer[0], 0x01);
  }
  {
    Writer w;
    w.msg.lastEntityIndex = 5;
    // 700 is 695 past the previous index, too far for the 9-bit difference, so the index itself
    // follows in 11 bits after "0" and "1".
    Msg_WriteEntityIndex(&w.msg, 700, 11);
    EXPECT_EQ(w.bits(), 13);
    EXPECT_EQ(w.buffer[0] & 3, 0x2);  // "0", "1"
    // The two prefix bits leave six bits of the index in the first byte, and the rest continues in
    // the second.
    EXPECT_EQ(((w.buffer[0] >> 2) | (w.buffer[1] << 6)) & 0x7FF, 700);
  }
  {
    Writer w;
    w.msg.lastEntityIndex = 5;
    Msg_WriteEntityIndex(&w.msg, 100, 11);
    EXPECT_EQ(w.bits(), 11);
    EXPECT_EQ(w.buffer[0] & 3, 0x0);
    // Here the 9 bits hold the difference, 100 - 5 = 95, after "0" and "0".
    EXPECT_EQ(((w.buffer[0] >> 2) | (w.buffer[1] << 6)) & 0x1FF, 95);
  }
  // A list read back in order, with every form and the other widths.
  for (int32_t width : {11, 5, 6}) {
    const int32_t limit = width == 11 ? 2047 : (1 << width) - 1;
    std::vector<int32_t> list = {0, 1, 2, 5, 6, 17};
    // These are added for the widest index alone, as they do not fit in 5 or 6 bits. The step from
    // 17 to 600 needs the absolute form, and 1201 directly follows 1200.
    if (width == 11) list.insert(list.end(), {600, 1200, 1201, 2046});
    Writer w;
    Msg_ResetEntityIndexBase(&w.msg);
    for (int32_t i : list) Msg_WriteEntityIndex(&w.msg, i, width);
    NetMsg r = w.reader();
    Msg_ResetEntityIndexBase(&r);
    // The order matters: each index is decoded against the one read before it, so one wrong value
    // would spoil the rest.
    for (int32_t i : list) EXPECT_EQ(Msg_ReadEntityIndex(&r, width), i);
    EXPECT_LE(list.back(), limit);
  }
}

TEST(DeltaTables, EveryTableCoversItsRecordWithKnownCodes) {
  // Record sizes in bytes by table row; a row added to the tables needs its size here too.
  const int32_t sizes[DELTA_ROW_COUNT] = {264, 264, 264, 264, 264, 264, 264, 264, 264, 264, 264, 264, 264, 264,
                                          264, 264, 264, 264, 264, 264, 264, 292, 240, 136, 13056, 40, 168, 264};
  for (int32_t row = 0; row < DELTA_ROW_COUNT; ++row) {
    const DeltaFieldTable& t = g_deltaFieldTables[row];
    ASSERT_NE(t.fields, nullptr);
    for (int32_t i = 0; i < t.count; ++i) {
      const DeltaField& f = t.fields[i];
      // The coders access whole words at these offsets, two for an event, so a field that ends
      // past the record would touch memory outside it.
      EXPECT_LE(f.offset + (f.code == DF_EVENT ? 8 : 4), sizes[row]) << row << ":" << i;
      EXPECT_EQ(f.offset % 4, 0);
      // Codes from -32 to 32 are plain bit counts, negative for signed values. The named codes lie
      // between -110 and -70, with three unused numbers in between.
      EXPECT_TRUE((f.code >= -32 && f.code <= 32) || (f.code <= -70 && f.code >= -110 && f.code != -109 &&
                                                      f.code != -71 && f.code != -73))
          << row << ":" << i << " code " << f.code;
    }
  }
  // Rows 5 and 27 share the field list of row 0, so an edit to that list changes all three.
  EXPECT_EQ(g_deltaFieldTables[5].fields, g_deltaFieldTables[0].fields);
  EXPECT_EQ(g_deltaFieldTables[27].fields, g_deltaFieldTables[0].fields);
  // Compares addresses, so type 25 must get the table of row 20 itself and not an equal one.
  EXPECT_EQ(&Msg_GetEntityFieldTable(25), &g_deltaFieldTables[20]);
  EXPECT_EQ(g_deltaFieldTables[24].count, 253);
  EXPECT_EQ(g_deltaFieldTables[21].count, 67);
}

// A small table that exercises the generic record coder.
const DeltaField kSmallTable[] = {
    {4, -77, 0}, {8, 32, 0}, {12, DF_FLOAT, 2}, {16, 8, 0}, {20, DF_TIME, 0}, {24, 16, 2}, {28, 10, 0},
};
// Must match the number of entries above. The last changed index, 0 to 6, is sent in 3 bits, which
// leaves 7 as a value that can be sent but is not valid.
constexpr int32_t kSmallCount = 7;

// Word 0 is the record's own index and has no table field; words 1 to 7 are the seven fields.
struct SmallRecord {
  int32_t words[8];
};

TEST(DeltaRecord, GenericCoderRoundTripsBothPasses) {
  SmallRecord base{{3, 1, 5, 0, 9, 0, 0, 11}};
  float f = 2.5f;
  // Field 2 is a float code, so its word gets the bits of a real float instead of a small integer.
  std::memcpy(&base.words[3], &f, 4);
  // Goes through all 128 sets of changed fields, so each mix of first-pass and second-pass fields
  // occurs, and also the record without changes.
  for (uint32_t mask = 0; mask < (1u << kSmallCount); ++mask) {
    SmallRecord cur = base;
    for (int32_t i = 0; i < kSmallCount; ++i) {
      // Field i has its bit i flipped, so a marked field is sure to differ from the base, and the
      // change stays within the bits that its code carries.
      if (mask & (1u << i)) cur.words[kSmallTable[i].offset / 4] ^= 0x1 << i;
    }
    Writer w;
    DeltaWriteContext context{};
    // The writer needs the last changed index up front, because it is sent ahead of the fields and
    // tells the reader where to stop.
    int32_t last = Msg_LastChangedField(reinterpret_cast<uint8_t*>(&base), reinterpret_cast<uint8_t*>(&cur),
                                        kSmallCount, kSmallTable);
    Msg_WriteDeltaFields(&context, &w.msg, 9000, reinterpret_cast<uint8_t*>(&base), reinterpret_cast<uint8_t*>(&cur),
                         false, last, kSmallCount, kSmallTable, 1, false, true);
    NetMsg r = w.reader();
    SmallRecord out = base;
    // The field reader does not fill word 0, so the caller provides it.
    out.words[0] = cur.words[0];
    out.words[7] = cur.words[7];
    Msg_ReadDeltaFields(&r, 9000, reinterpret_cast<uint8_t*>(&base), reinterpret_cast<uint8_t*>(&out), kSmallCount,
                        kSmallTable, 1, true, nullptr);
    EXPECT_FALSE(r.overflowed) << mask;
    // With a changed type (the first field) every other field is coded against zero.
    EXPECT_EQ(std::memcmp(&out, &cur, sizeof(out)), 0) << "mask " << mask;
  }
}

TEST(DeltaRecord, CorruptCountsAndGapsMarkTheMessage) {
  struct Case {
    const char* name;
    void (*write)(NetMsg*);
  };
  const Case cases[] = {
      {"last index at the count", [](NetMsg* m) { Msg_WriteBit(m, 1); Msg_WriteBits(m, kSmallCount, 3); }},
      {"gap past the table",
       [](NetMsg* m) {
         Msg_WriteBit(m, 1);
         Msg_WriteBits(m, 6, 3);
         // With width 1, nine zeros and a "1" make a gap of 10, more than the seven fields of the
         // table.
         for (int i = 0; i < 9; ++i) Msg_WriteBit(m, 0);
         Msg_WriteBit(m, 1);
       }},
      {"stream ends inside the gap",
       [](NetMsg* m) {
         Msg_WriteBit(m, 1);
         Msg_WriteBits(m, 6, 3);
         // The 1, 3 and 4 bits fill exactly one byte, so no spare zero bits are left and the next
         // read of the gap runs off the end.
         Msg_WriteBits(m, 0, 4);
       }},
  };
  for (const Case& c : cases) {
    Writer w;
    c.write(&w.msg);
    NetMsg r = w.reader();
    SmallRecord base{}, out{};
    Msg_ReadDeltaFields(&r, 0, reinterpret_cast<uint8_t*>(&base), reinterpret_cast<uint8_t*>(&out), kSmallCount,
                        kSmallTable, 1, false, nullptr);
    EXPECT_TRUE(r.overflowed) << c.name;
    // The mark stays on the message, so later reads keep failing instead of returning leftover
    // bits.
    EXPECT_EQ(Msg_ReadBit(&r), -1) << c.name;
  }
}

TEST(DeltaRecord, ForcedRecordWithoutChangesStaysReadable) {
  SmallRecord base{{7, 1, 2, 3, 4, 5, 6, 7}};
  Writer w;
  DeltaWriteContext context{};
  // The same record is passed as base and current, and -1 says that no field changed. Force makes
  // the writer still emit a single bit, so the reader finds a complete record.
  Msg_WriteDeltaFields(&context, &w.msg, 0, reinterpret_cast<uint8_t*>(&base), reinterpret_cast<uint8_t*>(&base), true,
                       -1, kSmallCount, kSmallTable, 1, false, false);
  EXPECT_EQ(w.bits(), 1);
  NetMsg r = w.reader();
  SmallRecord out{};
  Msg_ReadDeltaFields(&r, 0, reinterpret_cast<uint8_t*>(&base), reinterpret_cast<uint8_t*>(&out), kSmallCount,
                      kSmallTable, 1, false, nullptr);
  EXPECT_FALSE(r.overflowed);
  // The output was zeroed, so these seven words can match only if the reader copied them from the
  // base.
  EXPECT_EQ(std::memcmp(&out.words[1], &base.words[1], 7 * 4), 0);
}

TEST(DeltaRecord, ListElementForms) {
  // Word 0 holds 7, which the record writer sends as the element's index.
  SmallRecord base{{7, 1, 0, 0, 0, 0, 0, 0}};
  DeltaWriteContext context{};
  {
    // Unchanged and not forced: nothing.
    Writer w;
    Msg_ResetEntityIndexBase(&w.msg);
    EXPECT_EQ(Msg_WriteDeltaRecord(&context, &w.msg, 0, reinterpret_cast<uint8_t*>(&base),
                                   reinterpret_cast<uint8_t*>(&base), false, kSmallCount, 5, kSmallTable, true, 1, false),
              0);
    EXPECT_EQ(w.msg.curSize, 0);
  }
  {
    // Forced: more bit, index 7 in 5 bits, "0" present, "0" no changes.
    Writer w;
    Msg_ResetEntityIndexBase(&w.msg);
    // The result is the number of bits written: 1 + 1 + 5 + 1 + 1 makes 9, so the last bit opens a
    // second byte.
    EXPECT_EQ(Msg_WriteDeltaRecord(&context, &w.msg, 0, reinterpret_cast<uint8_t*>(&base),
                                   reinterpret_cast<uint8_t*>(&base), true, kSmallCount, 5, kSmallTable, true, 1, false),
              9);
    EXPECT_EQ(w.buffer[0], 0x01 | (7 << 2));
    EXPECT_EQ(w.buffer[1], 0x00);
  }
  {
    // Removed: more bit, index, "1".
    Writer w;
    // With 6 as the previous index, 7 is the next one and costs one bit, so the removal is three
    // "1" bits, or 0x07.
    w.msg.lastEntityIndex = 6;
    EXPECT_EQ(Msg_WriteDeltaRecord(&context, &w.msg, 0, reinterpret_cast<uint8_t*>(&base), nullptr, false,
                                   kSmallCount, 5, kSmallTable, true, 1, false),
              3);
    EXPECT_EQ(w.buffer[0], 0x07);
    NetMsg r = w.reader();
    // The previous index is not part of the stream, so the reader has to be given the writer's
    // value.
    r.lastEntityIndex = 6;
    // A list reader takes the more bit and the index first, then hands the index to the record
    // reader, which returns true for a removal.
    EXPECT_EQ(Msg_ReadBit(&r), 1);
    EXPECT_EQ(Msg_ReadEntityIndex(&r, 5), 7);
    SmallRecord out{};
    EXPECT_TRUE(Msg_ReadDeltaRecord(&r, 0, reinterpret_cast<uint8_t*>(&base), reinterpret_cast<uint8_t*>(&out),
                                    sizeof(out), 7, kSmallCount, kSmallTable, 1, false, nullptr));
  }
}

}  // namespace
