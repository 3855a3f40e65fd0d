/*
 * Fills one field of a raw record with a random value that fits the field's code, drawing from the
 * caller's generator. Positive codes from 1 to 32 give unsigned values of that many bits, negative
 * ones down to -32 give signed values, and the named codes have their own ranges in the switch.
 * The 32-bit pattern, integer or float, is stored at the field's offset through memcpy, so the
 * offset needs no alignment. The number of draws depends on the code, so equal records need an
 * equal seed and field order.
 */
#pragma once
// Test support: random field values that each field code carries without loss, so that a
// write and a read give back the record exactly.
#include <cstdint>
#include <cstring>
#include <random>

#include "net/delta.h"

inline void QzNet_SetWord(uint8_t* record, int32_t offset, uint32_t value) { std::memcpy(record + offset, &value, 4); }

inline uint32_t QzNet_FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Writes a value of the field's code into record (8 bytes for the event code).
inline void QzNet_RandomFieldValue(std::mt19937& rng, const DeltaField& field, uint8_t* record) {
  const int32_t code = field.code;
  uint32_t r = rng();
  uint32_t v = 0;
  if (code >= 1 && code <= 32) {
    // Shifting a 32-bit value by 32 is undefined, so the full width takes r unmasked. Code 5 keeps
    // r & 31.
    v = code == 32 ? r : r & ((1u << code) - 1u);
    if (rng() % 4 == 0) v = 0;
  } else if (code <= -1 && code >= -32) {
    int32_t bits = -code;
    uint32_t m = 1u << (bits - 1);
    // Sign-extends the low bits: for code -4, m is 8, and raw 15 becomes (15 ^ 8) - 8 = -1, while
    // raw 7 stays 7.
    v = bits == 32 ? r : ((r & ((1u << bits) - 1u)) ^ m) - m;
  } else {
    switch (code) {
      case DF_FLOAT:
      case DF_LINKED_FLOAT:
      case DF_FLOAT_XOR:
      case DF_FLOAT_INT12:
      case DF_FLOAT_INT13:
        switch (rng() % 4) {
          case 0: v = QzNet_FloatBits(static_cast<float>(static_cast<int32_t>(r % 9000) - 4500)); break;
          case 1: v = QzNet_FloatBits(static_cast<float>(r % 100000) / 7.0f); break;
          case 2: v = 0; break;
          // The mask clears the sign bit and the lowest exponent bit. The exponent can't be all
          // ones, so no infinity or NaN appears, and a NaN would break a comparison of floats.
          default: v = r & 0x7F7FFFFFu; break;
        }
        break;
      case DF_REL_X: case DF_REL_Y: case DF_REL_Z:
      case DF_LINKED_REL_X: case DF_LINKED_REL_Y: case DF_LINKED_REL_Z:
      case DF_POS_X: case DF_POS_Y: case DF_POS_Z:
        v = QzNet_FloatBits(static_cast<float>(static_cast<int32_t>(r % 60001) - 30000));
        break;
      case DF_ANGLE: case DF_LINKED_ANGLE: case DF_ANGLE_FULL:
        v = QzNet_FloatBits(static_cast<float>(static_cast<int16_t>(r)) * (360.0f / 65536.0f));
        break;
      case DF_SPLIT11: v = r & 0x7FFu; break;
      case DF_ANIM: v = r & 0x1FFFFEu; break;
      // Half the draws are whole steps, up to 15 * 50 = 750 or 15 * 250 = 3750, and the others are
      // arbitrary 16-bit values.
      case DF_STEP50: case DF_STEP250: v = rng() % 2 ? (r % 16) * (code == DF_STEP50 ? 50 : 250) : r & 0xFFFFu; break;
      case DF_SHORT_OPTIONAL: v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r))); break;
      case DF_FLAGS29: v = r & 0x1FFFFFFFu; break;
      case DF_TIME: case DF_TIME_74: case DF_TIME_72: case DF_EVENT_TIME:
        // Half the draws fall in 19701 to 20000, the rest anywhere in 32 bits.
        v = rng() % 2 ? 20000 - r % 300 : r;
        break;
      case DF_ENTITY_NUMBER: v = r & 0x7FFu; break;
      case DF_HUNDREDS: v = (r % 128) * 100; break;
      case DF_EVENT: {
        uint32_t event = r % DELTA_EVENT_COUNT;
        int32_t width = g_eventParmBits[event];
        // The parameter is masked to the width listed for this event; widths 0 and 32 bypass the
        // mask. Both words are stored here, so the case returns before the common store below.
        uint32_t parm = width == 0 ? 0 : width == 32 ? rng() : rng() & ((1u << width) - 1u);
        QzNet_SetWord(record, field.offset, event);
        QzNet_SetWord(record, field.offset + 4, parm);
        return;
      }
      case DF_LONG: case DF_LINKED_LONG_80: case DF_LINKED_LONG_78: v = r; break;
      case DF_TENTHS: v = QzNet_FloatBits(static_cast<float>(r % 64) / 10.0f); break;
      case DF_COLOR: v = r & 0xF8FFFFFFu; break;
      case DF_BITS7: v = r & 0x7Fu; break;
      case DF_TYPE_BYTE: v = r & 0xFFu; break;
      case DF_SMALL_DELTA: case DF_INCREMENT: v = r & 0xFFu; break;
      default: v = 0; break;
    }
  }
  QzNet_SetWord(record, field.offset, v);
}
