/*
 * Turns single record fields into stream bits and back, with the field's code choosing the form.
 * WriteValue and ReadValue dispatch: codes from -32 to 32 except 0 are plain bit counts, and
 * others are handled in place or by a helper pair such as WriteAngle and ReadAngle. Many forms
 * send an XOR or a difference against the base field, so both ends need the same base, time,
 * reference point and animation counts. The two halves of a pair must change together, since a
 * reader that takes a different number of bits misreads what follows.
 */
#pragma once
// The field value coders over a stream cursor, inline for the record coders that run them
// field after field (the checked and the fast cursors of delta_internal.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/delta.h"
#include "net/delta_internal.h"
#include "net/msg.h"

// The counts of Msg_SetAnimClassCounts.
extern const AnimClassCounts* g_deltaAnimClassCounts;

namespace delta_values {

// 360 / 65536, one step of a 16-bit angle in degrees. It equals 45 / 8192, which a float holds
// exactly.
constexpr float kShortToDegrees = 0.0054931640625f;

// Shifting a 32-bit value by 32 is undefined, so the full width is handled apart.
DELTA_INLINE uint32_t Mask(int32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// Flipping the sign bit and subtracting it spreads the sign: 13 in 4 bits gives 13 ^ 8 = 5, then 5
// - 8 = -3. bits must be at least 1.
DELTA_INLINE int32_t SignExtend(uint32_t value, int32_t bits) {
  if (bits >= 32) return static_cast<int32_t>(value);
  uint32_t m = 1u << (bits - 1);
  value &= Mask(bits);
  return static_cast<int32_t>((value ^ m) - m);
}

// An integral float in lo..hi (negative zero is not one when rejectNegZero).
DELTA_INLINE bool IsSmallInteger(float f, int32_t lo, int32_t hi, bool rejectNegZero, int32_t* out) {
  // Written as a negated test so that NaN is turned away too. It also keeps the cast below within
  // int range.
  if (!(f >= static_cast<float>(lo) && f <= static_cast<float>(hi))) return false;
  int32_t v = static_cast<int32_t>(f);
  if (static_cast<float>(v) != f) return false;
  // -0.0 compares equal to 0.0f, so only the bit pattern tells it apart; sent as an integer it
  // would lose its sign.
  if (rejectNegZero && DeltaFloatBits(f) == 0x80000000u) return false;
  *out = v;
  return true;
}

// trunc(base) + bias lies in 0 .. 2 * bias - 1.
DELTA_INLINE bool BaseInShortRange(float base, int32_t bias) {
  // The lower bound lies one below -bias because truncation goes toward zero: -4096.5 becomes
  // -4096 and still gives 0. A NaN base fails both tests and so takes the long form.
  return base > -static_cast<float>(bias) - 1.0f && base < static_cast<float>(bias);
}

// The short float forms: x = (v + bias) XOR (int(base) + bias) as B(lowBits) and a byte.
template <typename W>
DELTA_INLINE void WriteShortFloat(W& msg, int32_t v, float base, int32_t bias, int32_t lowBits) {
  // Callers have checked both ranges, so the XOR fits in lowBits + 8 bits. With v 10, base 8.5 and
  // bias 4096 it is 4106 ^ 4104 = 2, sent as 2 in five bits and a zero byte.
  uint32_t x = static_cast<uint32_t>(v + bias) ^ static_cast<uint32_t>(Msg_TruncToInt(base) + bias);
  msg.Bits(static_cast<int32_t>(x & Mask(lowBits)), lowBits);
  msg.Byte(static_cast<int32_t>((x >> lowBits) & 0xFF));
}

template <typename R>
DELTA_INLINE float ReadShortFloat(R& msg, float base, int32_t bias, int32_t lowBits) {
  uint32_t x = static_cast<uint32_t>(msg.Bits(lowBits)) & Mask(lowBits);
  x |= (static_cast<uint32_t>(msg.Byte()) & 0xFFu) << lowBits;
  uint32_t b = static_cast<uint32_t>(Msg_TruncToInt(base)) + static_cast<uint32_t>(bias);
  // The subtraction runs unsigned and turns negative only in the cast: 4090 - 4096 becomes -6.
  int32_t v = static_cast<int32_t>((x ^ b) - static_cast<uint32_t>(bias));
  return static_cast<float>(v);
}

// Two prefix bits name the form: 00 is zero, 01 negative zero, 10 the 13-bit short form and 11 the
// XOR of all 32 bits. That makes 2, 2, 15 or 34 bits.
template <typename W>
DELTA_INLINE void WriteFloat(W& msg, float base, float value) {
  uint32_t nb = DeltaFloatBits(value);
  if (nb == 0) {
    msg.Bit(0);
    msg.Bit(0);
    return;
  }
  if (nb == 0x80000000u) {
    msg.Bit(0);
    msg.Bit(1);
    return;
  }
  msg.Bit(1);
  int32_t v;
  if (IsSmallInteger(value, -4096, 4095, false, &v) && BaseInShortRange(base, 4096)) {
    msg.Bit(0);
    WriteShortFloat(msg, v, base, 4096, 5);
  } else {
    msg.Bit(1);
    msg.Long(static_cast<int32_t>(DeltaFloatBits(base) ^ nb));
  }
}

template <typename R>
DELTA_INLINE float ReadFloat(R& msg, float base) {
  if (msg.Bit() != 1) return DeltaBitsFloat(msg.Bit() == 1 ? 0x80000000u : 0u);
  if (msg.Bit() != 1) return ReadShortFloat(msg, base, 4096, 5);
  return DeltaBitsFloat(static_cast<uint32_t>(msg.Long()) ^ DeltaFloatBits(base));
}

// -99: a leading zero-value bit, then the 12-bit short form or the long form.
template <typename W>
DELTA_INLINE void WriteFloatInt12(W& msg, float base, float value) {
  uint32_t nb = DeltaFloatBits(value);
  if (nb == 0) {
    msg.Bit(0);
    return;
  }
  msg.Bit(1);
  int32_t v;
  // The zero test above does not catch negative zero, so it is rejected here and goes out in the
  // long form.
  if (IsSmallInteger(value, -2048, 2047, true, &v) && BaseInShortRange(base, 2048)) {
    msg.Bit(0);
    WriteShortFloat(msg, v, base, 2048, 4);
  } else {
    msg.Bit(1);
    msg.Long(static_cast<int32_t>(DeltaFloatBits(base) ^ nb));
  }
}

template <typename R>
DELTA_INLINE float ReadFloatInt12(R& msg, float base) {
  if (msg.Bit() != 1) return 0.0f;
  if (msg.Bit() != 1) return ReadShortFloat(msg, base, 2048, 4);
  return DeltaBitsFloat(static_cast<uint32_t>(msg.Long()) ^ DeltaFloatBits(base));
}

// -89: no zero-value bit; the 13-bit short form or the long form.
template <typename W>
DELTA_INLINE void WriteFloatInt13(W& msg, float base, float value) {
  int32_t v;
  // Zero has no code of its own and takes the short form at 14 bits when the base is in range;
  // negative zero needs the long form to keep its sign.
  if (IsSmallInteger(value, -4096, 4095, true, &v) && BaseInShortRange(base, 4096)) {
    msg.Bit(0);
    WriteShortFloat(msg, v, base, 4096, 5);
  } else {
    msg.Bit(1);
    msg.Long(static_cast<int32_t>(DeltaFloatBits(base) ^ DeltaFloatBits(value)));
  }
}

template <typename R>
DELTA_INLINE float ReadFloatInt13(R& msg, float base) {
  if (msg.Bit() != 1) return ReadShortFloat(msg, base, 4096, 5);
  return DeltaBitsFloat(static_cast<uint32_t>(msg.Long()) ^ DeltaFloatBits(base));
}

DELTA_INLINE int32_t AxisOf(int32_t code) {
  switch (code) {
    case DF_REL_X:
    case DF_LINKED_REL_X:
    case DF_POS_X:
      return 0;
    case DF_REL_Y:
    case DF_LINKED_REL_Y:
    case DF_POS_Y:
      return 1;
    default:
      return 2;
  }
}

template <typename W>
DELTA_INLINE void WriteRelativePosition(const DeltaWriteContext* context, W& msg, int32_t axis, float base, float value) {
  int32_t d = Msg_RoundToInt(value);
  int32_t e = Msg_RoundToInt(base);
  // Differences of -64 to 63 between the rounded values take 8 bits with the flag: base 100.4 and
  // value 105.2 send 5 + 64 = 69. The reader adds 5 to the unrounded base and gets 105.4, so this
  // form keeps the base's fraction.
  int64_t small = static_cast<int64_t>(d) - e + 64;
  if (small >= 0 && small <= 127) {
    msg.BitThenBits(0, static_cast<int32_t>(small), 7);
    return;
  }
  // The long form counts from the reference point so that 16 bits reach about 32768 units each
  // way. With g 1000, e 1100 and d 1300 it sends 32868 ^ 33068 = 328.
  uint32_t g = static_cast<uint32_t>(Msg_RoundToInt(context ? context->referencePoint[axis] : 0.0f));
  uint32_t x = (static_cast<uint32_t>(e) - g + 32768u) ^ (static_cast<uint32_t>(d) - g + 32768u);
  msg.BitThenBits(1, static_cast<int32_t>(x & 0xFFFF), 16);
}

template <typename R>
DELTA_INLINE float ReadRelativePosition(R& msg, int32_t axis, float base, const float* referencePoint) {
  uint32_t x;
  if constexpr (R::kFast) {
    // One peek covers both forms, with the flag in the lowest bit; the skip then consumes just the
    // 8 or 17 bits that belong to the form.
    uint32_t p = msg.Peek(17);
    if (!(p & 1u)) {
      msg.Skip(8);
      return base + static_cast<float>(static_cast<int32_t>((p >> 1) & 0x7Fu) - 64);
    }
    msg.Skip(17);
    x = (p >> 1) & 0xFFFFu;
  } else {
    if (msg.Bit() != 1) return base + static_cast<float>(msg.Bits(7) - 64);
    x = static_cast<uint32_t>(msg.Bits(16)) & 0xFFFFu;
  }
  uint32_t g = static_cast<uint32_t>(Msg_RoundToInt(referencePoint ? referencePoint[axis] : 0.0f));
  uint32_t e = static_cast<uint32_t>(Msg_RoundToInt(base));
  // Undoes the XOR and the bias in wrapping unsigned arithmetic: 328 ^ 32868 = 33068, and 1000 +
  // 33068 - 32768 = 1300. Bits above the low 16 come from the base, so base and value must both
  // lie within -32768 .. 32767 of the reference point to come back right.
  return static_cast<float>(static_cast<int32_t>(g + (x ^ (e - g + 32768u)) - 32768u));
}

template <typename W>
DELTA_INLINE void WriteAngle(W& msg, float base, float value) {
  int32_t a = static_cast<int16_t>(Msg_AngleToShort(base));
  int32_t b = static_cast<int16_t>(Msg_AngleToShort(value));
  int32_t f = std::abs(b - a);
  // A difference found in the shared step table costs 5 bits in all. Other differences cost 15
  // bits, and a full angle 18.
  for (int32_t k = 0; k < 7; ++k) {
    if (g_deltaAngleSteps[k] == f) {
      msg.Bit(1);
      msg.Bit(b < a);
      msg.Bits(k, 3);
      return;
    }
  }
  msg.Bit(0);
  // Twelve bits cannot hold 4096 or more, so the angle goes out whole. The difference is not
  // wrapped: 179 to -179 degrees counts as some 65000 steps and lands here, although the turn is
  // small.
  if (f == 0 || f >= 4096) {
    msg.Bit(0);
    msg.Short(Msg_AngleToShort(value));
    return;
  }
  msg.Bit(1);
  msg.Bit(b < a);
  msg.Bits(f, 12);
}

template <typename R>
DELTA_INLINE float ReadAngle(R& msg, float base) {
  int32_t a = static_cast<int16_t>(Msg_AngleToShort(base));
  int32_t step;
  int32_t negative;
  if (msg.Bit() == 1) {
    negative = msg.Bit() == 1;
    int32_t k = msg.Bits(3);
    // Three bits can also hold 7, which has no table entry here and counts as a step of 0.
    step = k >= 0 && k < 7 ? g_deltaAngleSteps[k] : 0;
  } else {
    if (msg.Bit() != 1) return (static_cast<float>(msg.Short()) * kShortToDegrees);
    negative = msg.Bit() == 1;
    step = msg.Bits(12) & 0xFFF;
  }
  // The cast wraps past half a turn: 32760 + 20 becomes -32756.
  int32_t value = static_cast<int16_t>(negative ? a - step : a + step);
  return static_cast<float>(value) * kShortToDegrees;
}

template <typename W>
DELTA_INLINE void WriteStepped(W& msg, int32_t value, int32_t limit, int32_t step) {
  // The limit keeps the quotient within 4 bits: with 799 and 50 the largest is 750 / 50 = 15. A
  // value such as 760 is no multiple of the step and goes out in 16 bits.
  if (value > limit || value % step != 0) {
    msg.Bit(1);
    msg.Bits(value, 16);
  } else {
    msg.Bit(0);
    msg.Bits(value / step, 4);
  }
}

template <typename R>
DELTA_INLINE int32_t ReadStepped(R& msg, int32_t step) {
  if (msg.Bit() == 1) return msg.Bits(16);
  return msg.Bits(4) * step;
}

template <typename W>
DELTA_INLINE void WriteTime(W& msg, int32_t time, int32_t value) {
  // Taken in 64 bits so that times far apart cannot overflow. Time 1000 and value 900 send 100 in
  // 8 bits; a value ahead of time, or more than 255 behind it, is sent in full.
  int64_t back = static_cast<int64_t>(time) - value;
  if (back >= 0 && back <= 255) {
    msg.BitThenBits(0, static_cast<int32_t>(back), 8);
  } else {
    msg.Bit(1);
    msg.Long(value);
  }
}

template <typename R>
DELTA_INLINE int32_t ReadTime(R& msg, int32_t time) {
  if constexpr (R::kFast) {
    uint32_t p = msg.Peek(9);
    if (!(p & 1u)) {
      msg.Skip(9);
      return static_cast<int32_t>(static_cast<uint32_t>(time) - ((p >> 1) & 0xFFu));
    }
    // The peek consumed nothing, so only the flag is dropped and Long starts at the first bit of
    // the value.
    msg.Skip(1);
    return msg.Long();
  }
  if (msg.Bit() != 1) return static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(msg.Bits(8)));
  return msg.Long();
}

DELTA_INLINE int32_t EventParmBits(int32_t event) {
  // An event outside the table gets width 0, which means that no parameter is coded for it.
  if (event < 0 || event >= DELTA_EVENT_COUNT) return 0;
  return g_eventParmBits[event];
}

template <typename W>
DELTA_INLINE void WriteEventParm(W& msg, int32_t width, int32_t parm) {
  if (width == 32) msg.Long(parm);
  else msg.Bits(parm, width);
}

template <typename R>
DELTA_INLINE int32_t ReadEventParm(R& msg, int32_t width) {
  if (width == 32) return msg.Long();
  return static_cast<int32_t>(static_cast<uint32_t>(msg.Bits(width)) & Mask(width));
}

template <typename W>
DELTA_INLINE void WriteEvent(W& msg, const uint8_t* baseField, const uint8_t* newField) {
  int32_t baseEvent = DeltaGetWord(baseField, 0);
  int32_t baseParm = DeltaGetWord(baseField, 4);
  int32_t event = DeltaGetWord(newField, 0);
  int32_t parm = DeltaGetWord(newField, 4);
  int32_t width = EventParmBits(event);
  // With the event unchanged, a parameter that has a width is sent without a flag, even if it is
  // equal. Only a changed event spends a bit on saying whether the base's parameter can be reused.
  if (event == baseEvent) {
    msg.Bit(0);
    if (width > 0) WriteEventParm(msg, width, parm);
    return;
  }
  msg.Bit(1);
  msg.Byte(event);
  if (width > 0) {
    // Only the bits within the width are compared, because the reader rebuilds the parameter from
    // just those.
    if ((static_cast<uint32_t>(parm ^ baseParm) & Mask(width)) == 0) {
      msg.Bit(0);
    } else {
      msg.Bit(1);
      WriteEventParm(msg, width, parm);
    }
  }
}

template <typename R>
DELTA_INLINE void ReadEvent(R& msg, const uint8_t* baseField, uint8_t* outField) {
  int32_t baseEvent = DeltaGetWord(baseField, 0);
  int32_t baseParm = DeltaGetWord(baseField, 4);
  int32_t event;
  int32_t parm = 0;
  if (msg.Bit() != 1) {
    event = baseEvent;
    // The base can hold an event outside the table as well; the message is then marked corrupt and
    // event 0 is stored.
    if (event < 0 || event >= DELTA_EVENT_COUNT) {
      msg.MarkCorrupt();
      event = 0;
    }
    int32_t width = EventParmBits(event);
    if (width > 0) parm = ReadEventParm(msg, width);
  } else {
    event = msg.Byte();
    // An event without an entry in the width table cannot be decoded further.
    if (event < 0 || event >= DELTA_EVENT_COUNT) {
      msg.MarkCorrupt();
      event = 0;
    }
    int32_t width = EventParmBits(event);
    if (width > 0) {
      if (msg.Bit() == 1) parm = ReadEventParm(msg, width);
      else parm = static_cast<int32_t>(static_cast<uint32_t>(baseParm) & Mask(width));
    }
  }
  // Sets two words, so the out field needs room for 8 bytes. An event of width 0 ends with
  // parameter 0, whatever the base held.
  DeltaSetWord(outField, 0, event);
  DeltaSetWord(outField, 4, parm);
}

template <typename W>
DELTA_INLINE void WriteAnimWord(W& msg, uint32_t base, uint32_t value) {
  const AnimClassCounts* counts = g_deltaAnimClassCounts;
  uint32_t changed = base ^ value;
  // Bit 0 selects the layout. When set, bits 1-7 are the animation, 8-12 the variant and 13-15 the
  // class: 0x2405 is animation 2, variant 4, class 1. When clear, bits 1-9 and 10-20 are two
  // separate numbers.
  if (value & 1u) {
    msg.Bit(1);
    uint32_t animClass = (value >> 13) & 7u;
    if (changed & 0xE000u) {
      msg.Bit(1);
      msg.Bits(static_cast<int32_t>(animClass), 3);
    } else {
      msg.Bit(0);
    }
    int32_t animations = counts ? counts->animationCount[animClass] : 0;
    // Without counts, or for a class with no animations, the word ends after the class, and the
    // reader gives 0 for animation and variant.
    if (animations == 0) return;
    uint32_t animation = (value >> 1) & 0x7Fu;
    if (changed & 0xFEu) {
      msg.Bit(1);
      msg.Bits(static_cast<int32_t>(animation), Msg_GetBitWidth(static_cast<uint32_t>(animations)));
    } else {
      msg.Bit(0);
    }
    if (changed & 0x1F00u) {
      msg.Bit(1);
      // The width depends on the class and the animation, so both must be settled before the
      // variant. Ends with different counts would use different widths and lose their place in the
      // stream.
      msg.Bits(static_cast<int32_t>((value >> 8) & 0x1Fu),
                    Msg_GetBitWidth(counts->variantCount[animClass][animation]));
    } else {
      msg.Bit(0);
    }
    return;
  }
  msg.Bit(0);
  if (changed & 0x1FFC00u) {
    msg.Bit(1);
    msg.Bits(static_cast<int32_t>((value >> 10) & 0x7FFu), 11);
  } else {
    msg.Bit(0);
  }
  if (changed & 0x3FEu) {
    msg.Bit(1);
    msg.Bits(static_cast<int32_t>((value >> 1) & 0x1FFu), 9);
  } else {
    msg.Bit(0);
  }
}

template <typename R>
DELTA_INLINE uint32_t ReadAnimWord(R& msg, uint32_t base) {
  const AnimClassCounts* counts = g_deltaAnimClassCounts;
  if (msg.Bit() == 1) {
    // Parts that were not sent come from the same bit positions of base, whichever layout base
    // uses. The writer compares those raw bits too, so both ends agree.
    uint32_t animClass = msg.Bit() == 1 ? static_cast<uint32_t>(msg.Bits(3)) & 7u : (base >> 13) & 7u;
    int32_t animations = counts ? counts->animationCount[animClass] : 0;
    if (animations == 0) return 1u | (animClass << 13);
    uint32_t animation = msg.Bit() == 1
                             ? static_cast<uint32_t>(msg.Bits(Msg_GetBitWidth(static_cast<uint32_t>(animations)))) & 0x7Fu
                             : (base >> 1) & 0x7Fu;
    uint32_t variant = msg.Bit() == 1
                           ? static_cast<uint32_t>(msg.Bits(Msg_GetBitWidth(counts->variantCount[animClass][animation]))) & 0x1Fu
                           : (base >> 8) & 0x1Fu;
    return 1u | (animation << 1) | (variant << 8) | (animClass << 13);
  }
  uint32_t high = msg.Bit() == 1 ? static_cast<uint32_t>(msg.Bits(11)) & 0x7FFu : (base >> 10) & 0x7FFu;
  uint32_t low = msg.Bit() == 1 ? static_cast<uint32_t>(msg.Bits(9)) & 0x1FFu : (base >> 1) & 0x1FFu;
  return (high << 10) | (low << 1);
}

template <typename W>
DELTA_INLINE void WriteColor(W& msg, const uint8_t* base, const uint8_t* value) {
  bool sameColor = base[0] == value[0] && base[1] == value[1] && base[2] == value[2];
  // Switching alpha between 0 and 255 under the same color costs one bit and restores 255 exactly.
  if (sameColor && ((base[3] == 255 && value[3] == 0) || (base[3] == 0 && value[3] == 255))) {
    msg.Bit(1);
    return;
  }
  msg.Bit(0);
  if (sameColor) {
    msg.Bit(1);
  } else {
    msg.Bit(0);
    for (int32_t i = 0; i < 3; ++i) msg.Byte(value[i]);
  }
  // Only the top five bits of alpha travel: 200 comes back as 200, but 255 as 248.
  msg.Bits(value[3] >> 3, 5);
}

template <typename R>
DELTA_INLINE void ReadColor(R& msg, const uint8_t* base, uint8_t* out) {
  uint8_t color[4];
  if (msg.Bit() == 1) {
    std::memcpy(color, base, 3);
    color[3] = base[3] == 0 ? 255 : 0;
  } else {
    if (msg.Bit() == 1) {
      std::memcpy(color, base, 3);
    } else {
      for (int32_t i = 0; i < 3; ++i) color[i] = static_cast<uint8_t>(msg.Byte());
    }
    color[3] = static_cast<uint8_t>((msg.Bits(5) & 0x1F) << 3);
  }
  // The color is gathered in a local first, so out may be the same field as base.
  std::memcpy(out, color, 4);
}


template <typename W>
DELTA_INLINE void WriteValue(W& msg, const DeltaWriteContext* context, int32_t time, int32_t code,
                             const uint8_t* baseField, const uint8_t* newField) {
  // ReadValue replaces a null base with the same record, so both ends XOR with the same words.
  if (!baseField) baseField = g_deltaZeroRecord;
  uint32_t b = static_cast<uint32_t>(DeltaGetWord(baseField, 0));
  uint32_t n = static_cast<uint32_t>(DeltaGetWord(newField, 0));
  float bf = DeltaBitsFloat(b);
  float nf = DeltaBitsFloat(n);
  // Zero takes a single bit whatever the base is. Otherwise the XOR within the bit count goes out:
  // code 8, base 0x12 and value 0x13 send 1. Value bits above the count are dropped.
  if (code >= 1 && code <= 32) {
    if (n == 0) {
      msg.Bit(0);
      return;
    }
    DeltaWriteFlagAndSplitBits(msg, (b ^ n) & Mask(code), code);
    return;
  }
  if (code <= -1 && code >= -32) {
    int32_t bits = -code;
    if (n == 0) {
      msg.Bit(0);
      return;
    }
    DeltaWriteFlagAndSplitBits(msg, (b ^ n) & Mask(bits), bits);
    return;
  }
  switch (code) {
    case DF_FLOAT:
    case DF_LINKED_FLOAT:
      WriteFloat(msg, bf, nf);
      return;
    case DF_SPLIT11:
      // Two groups with a change flag each: bits 0-5, split into 4 and 2, and bits 6-10. The value
      // 709 is 5 in the low group and 11 in the upper one.
      if ((b ^ n) & 0x3Fu) {
        msg.Bit(1);
        msg.Bits(static_cast<int32_t>(n & 0xFu), 4);
        msg.Bits(static_cast<int32_t>((n >> 4) & 3u), 2);
      } else {
        msg.Bit(0);
      }
      if ((b ^ n) & 0x7C0u) {
        msg.Bit(1);
        msg.Bits(static_cast<int32_t>((n >> 6) & 0x1Fu), 5);
      } else {
        msg.Bit(0);
      }
      return;
    case DF_ANIM:
      WriteAnimWord(msg, b, n);
      return;
    case DF_POS_X:
    case DF_POS_Y:
    case DF_POS_Z:
      // The leading bit tells the reader which form follows, so it needs no absolutePosition
      // setting of its own.
      if (context && context->absolutePosition) {
        msg.Bit(1);
        // This base is the bit pattern of the rounded integer taken as a float, not its numeric
        // value. ReadValue builds it the same way, and the two must match for the XOR to cancel.
        WriteFloat(msg, DeltaBitsFloat(static_cast<uint32_t>(Msg_RoundToInt(bf))), nf);
      } else {
        msg.Bit(0);
        WriteRelativePosition(context, msg, AxisOf(code), bf, nf);
      }
      return;
    case DF_REL_X:
    case DF_REL_Y:
    case DF_REL_Z:
    case DF_LINKED_REL_X:
    case DF_LINKED_REL_Y:
    case DF_LINKED_REL_Z:
      WriteRelativePosition(context, msg, AxisOf(code), bf, nf);
      return;
    case DF_STEP50:
      WriteStepped(msg, static_cast<int32_t>(n), 799, 50);
      return;
    case DF_STEP250:
      WriteStepped(msg, static_cast<int32_t>(n), 3999, 250);
      return;
    case DF_SHORT_OPTIONAL:
      if ((n & 0xFFFFu) == 0) {
        msg.Bit(0);
      } else {
        msg.Bit(1);
        msg.Short(static_cast<int32_t>(n));
      }
      return;
    case DF_ANGLE:
    case DF_LINKED_ANGLE:
      WriteAngle(msg, bf, nf);
      return;
    case DF_ANGLE_FULL:
      msg.Short(Msg_AngleToShort(nf));
      return;
    case DF_FLOAT_INT12:
      WriteFloatInt12(msg, bf, nf);
      return;
    case DF_FLOAT_INT13:
      WriteFloatInt13(msg, bf, nf);
      return;
    case DF_FLOAT_XOR:
      msg.Long(static_cast<int32_t>(b ^ n));
      return;
    case DF_FLAGS29: {
      uint32_t d = (b ^ n) & 0x1FFFFFFFu;
      // d & (d - 1) is zero when a single bit is set. Going from 0x10 to 0x14 gives d = 4 and
      // sends just index 2; with several bits changed, or none, all 29 go out.
      if (d != 0 && (d & (d - 1)) == 0) {
        msg.Bit(0);
        msg.Bits(__builtin_ctz(d), 5);
      } else {
        msg.Bit(1);
        msg.Bits(static_cast<int32_t>(n & 0x1FFFFFFFu), 29);
      }
      return;
    }
    case DF_TIME:
    case DF_TIME_74:
    case DF_TIME_72:
    case DF_EVENT_TIME:
      WriteTime(msg, time, static_cast<int32_t>(n));
      return;
    case DF_ENTITY_NUMBER:
      // 2046 takes one bit and 0 takes two. Other numbers take 13, as the low 3 bits and a byte:
      // 1027 sends 3, then 128.
      if (n == 2046) {
        msg.Bit(1);
      } else if (n == 0) {
        msg.Bit(0);
        msg.Bit(1);
      } else {
        msg.Bit(0);
        msg.Bit(0);
        msg.Bits(static_cast<int32_t>(n & 7u), 3);
        msg.Byte(static_cast<int32_t>((n >> 3) & 0xFFu));
      }
      return;
    case DF_HUNDREDS:
      // The division drops the remainder, so 250 comes back as 200; seven bits reach 12700.
      msg.Bits(static_cast<int32_t>(n) / 100, 7);
      return;
    case DF_EVENT:
      WriteEvent(msg, baseField, newField);
      return;
    case DF_LONG:
    case DF_LINKED_LONG_80:
    case DF_LINKED_LONG_78:
      msg.Long(static_cast<int32_t>(n));
      return;
    case DF_TENTHS:
      // Six bits of tenths cover 0 to 6.3: 1.5 is sent as 15.
      msg.Bits(Msg_RoundToInt(nf * 10.0f), 6);
      return;
    case DF_COLOR:
      WriteColor(msg, baseField, newField);
      return;
    case DF_BITS7:
      msg.Bits(static_cast<int32_t>(n), 7);
      return;
    case DF_TYPE_BYTE:
      msg.Byte(static_cast<int32_t>(n));
      return;
    case DF_SMALL_DELTA: {
      int64_t d = static_cast<int64_t>(static_cast<int32_t>(n)) - static_cast<int32_t>(b);
      // d + 8 lies in 1 .. 15: base 100 and value 97 send 5, and the reader takes 100 + 5 - 8. The
      // other form carries only the low byte, so a value must lie in 0 .. 255 to survive it.
      if (d >= -7 && d <= 7) {
        msg.Bit(1);
        msg.Bits(static_cast<int32_t>(d + 8), 4);
      } else {
        msg.Bit(0);
        msg.Byte(static_cast<int32_t>((b ^ n) & 0xFFu));
      }
      return;
    }
    case DF_INCREMENT: {
      // One is taken off because the short form starts at a growth of 1: base 10 and value 14 send
      // 3. An unchanged value gives -1 and takes the byte form.
      int64_t d = static_cast<int64_t>(static_cast<int32_t>(n)) - static_cast<int32_t>(b) - 1;
      if (d >= 0 && d <= 15) {
        msg.Bit(1);
        msg.Bits(static_cast<int32_t>(d), 5);
      } else {
        msg.Bit(0);
        msg.Byte(static_cast<int32_t>((b ^ n) & 0xFFu));
      }
      return;
    }
    default:
      // Not a code of any table: nothing can be coded for it.
      return;
  }
}

template <typename R>
DELTA_INLINE void ReadValue(R& msg, int32_t time, int32_t code, const uint8_t* baseField, uint8_t* outField,
                            const float* referencePoint) {
  if (!baseField) baseField = g_deltaZeroRecord;
  uint32_t b = static_cast<uint32_t>(DeltaGetWord(baseField, 0));
  float bf = DeltaBitsFloat(b);
  uint32_t result = 0;
  if (code >= 1 && code <= 32) {
    uint32_t x;
    // A clear flag means the value is 0, not that it equals base, so result keeps its initial 0.
    if (DeltaReadFlagAndSplitBits(msg, code, &x)) result = x ^ (b & Mask(code));
    DeltaSetWord(outField, 0, static_cast<int32_t>(result));
    return;
  }
  if (code <= -1 && code >= -32) {
    int32_t bits = -code;
    uint32_t x;
    // The XOR is undone within the bit count before the sign is spread: code -8 with base 5 and
    // 0xF8 from the stream gives 0xFD, which is -3.
    if (DeltaReadFlagAndSplitBits(msg, bits, &x)) result = static_cast<uint32_t>(SignExtend(x ^ (b & Mask(bits)), bits));
    DeltaSetWord(outField, 0, static_cast<int32_t>(result));
    return;
  }
  switch (code) {
    case DF_FLOAT:
    case DF_LINKED_FLOAT:
      result = DeltaFloatBits(ReadFloat(msg, bf));
      break;
    case DF_SPLIT11: {
      uint32_t low = b & 0x3Fu;
      uint32_t mid = (b >> 6) & 0x1Fu;
      if (msg.Bit() == 1) {
        low = static_cast<uint32_t>(msg.Bits(4)) & 0xFu;
        low |= (static_cast<uint32_t>(msg.Bits(2)) & 3u) << 4;
      }
      if (msg.Bit() == 1) mid = static_cast<uint32_t>(msg.Bits(5)) & 0x1Fu;
      result = low | (mid << 6);
      break;
    }
    case DF_ANIM:
      result = ReadAnimWord(msg, b);
      break;
    case DF_POS_X:
    case DF_POS_Y:
    case DF_POS_Z:
      if (msg.Bit() == 1) {
        result = DeltaFloatBits(ReadFloat(msg, DeltaBitsFloat(static_cast<uint32_t>(Msg_RoundToInt(bf)))));
      } else {
        result = DeltaFloatBits(ReadRelativePosition(msg, AxisOf(code), bf, referencePoint));
      }
      break;
    case DF_REL_X:
    case DF_REL_Y:
    case DF_REL_Z:
    case DF_LINKED_REL_X:
    case DF_LINKED_REL_Y:
    case DF_LINKED_REL_Z:
      result = DeltaFloatBits(ReadRelativePosition(msg, AxisOf(code), bf, referencePoint));
      break;
    case DF_STEP50:
      result = static_cast<uint32_t>(ReadStepped(msg, 50));
      break;
    case DF_STEP250:
      result = static_cast<uint32_t>(ReadStepped(msg, 250));
      break;
    case DF_SHORT_OPTIONAL:
      result = msg.Bit() == 1 ? static_cast<uint32_t>(msg.Short()) : 0u;
      break;
    case DF_ANGLE:
    case DF_LINKED_ANGLE:
      result = DeltaFloatBits(ReadAngle(msg, bf));
      break;
    case DF_ANGLE_FULL:
      result = DeltaFloatBits((static_cast<float>(msg.Short()) * kShortToDegrees));
      break;
    case DF_FLOAT_INT12:
      result = DeltaFloatBits(ReadFloatInt12(msg, bf));
      break;
    case DF_FLOAT_INT13:
      result = DeltaFloatBits(ReadFloatInt13(msg, bf));
      break;
    case DF_FLOAT_XOR:
      result = static_cast<uint32_t>(msg.Long()) ^ b;
      break;
    case DF_FLAGS29:
      // The short form flips one bit of the whole base word, so base's upper three bits stay as
      // they were; the long form clears them.
      if (msg.Bit() != 1) result = b ^ (1u << (msg.Bits(5) & 31));
      else result = static_cast<uint32_t>(msg.Bits(29)) & 0x1FFFFFFFu;
      break;
    case DF_TIME:
    case DF_TIME_74:
    case DF_TIME_72:
    case DF_EVENT_TIME:
      result = static_cast<uint32_t>(ReadTime(msg, time));
      break;
    case DF_ENTITY_NUMBER:
      if (msg.Bit() == 1) {
        result = 2046;
      } else if (msg.Bit() == 1) {
        result = 0;
      } else {
        result = static_cast<uint32_t>(msg.Bits(3)) & 7u;
        result |= (static_cast<uint32_t>(msg.Byte()) & 0xFFu) << 3;
      }
      break;
    case DF_HUNDREDS:
      result = static_cast<uint32_t>((msg.Bits(7) & 0x7F) * 100);
      break;
    case DF_EVENT:
      // ReadEvent stores both words itself. Going on to the common store at the end would
      // overwrite the event with 0.
      ReadEvent(msg, baseField, outField);
      return;
    case DF_LONG:
    case DF_LINKED_LONG_80:
    case DF_LINKED_LONG_78:
      result = static_cast<uint32_t>(msg.Long());
      break;
    case DF_TENTHS:
      result = DeltaFloatBits(static_cast<float>(msg.Bits(6) & 0x3F) / 10.0f);
      break;
    case DF_COLOR:
      ReadColor(msg, baseField, outField);
      return;
    case DF_BITS7:
      result = static_cast<uint32_t>(msg.Bits(7)) & 0x7Fu;
      break;
    case DF_TYPE_BYTE:
      result = static_cast<uint32_t>(msg.Byte());
      break;
    case DF_SMALL_DELTA:
      if (msg.Bit() == 1) result = b + static_cast<uint32_t>(msg.Bits(4) & 0xF) - 8u;
      else result = (static_cast<uint32_t>(msg.Byte()) ^ (b & 0xFFu)) & 0xFFu;
      break;
    case DF_INCREMENT:
      if (msg.Bit() == 1) result = b + 1u + static_cast<uint32_t>(msg.Bits(5) & 0x1F);
      else result = (static_cast<uint32_t>(msg.Byte()) ^ (b & 0xFFu)) & 0xFFu;
      break;
    default:
      // WriteValue sends nothing for such a code, so no bits are read and the base word is kept.
      result = b;
      break;
  }
  DeltaSetWord(outField, 0, static_cast<int32_t>(result));
}


}  // namespace delta_values
