#pragma once
// Word access helpers shared by the delta coders (records are addressed by byte offset).
#include <cstdint>
#include <cstring>

#include "net/delta.h"

// A record of zeros, large enough for the largest coded record (the player state).
constexpr int32_t DELTA_ZERO_RECORD_SIZE = 13056;
extern const uint8_t g_deltaZeroRecord[DELTA_ZERO_RECORD_SIZE];

inline int32_t DeltaGetWord(const uint8_t* record, int32_t offset) {
  int32_t v;
  std::memcpy(&v, record + offset, 4);
  return v;
}

inline void DeltaSetWord(uint8_t* record, int32_t offset, int32_t value) { std::memcpy(record + offset, &value, 4); }

inline float DeltaGetFloat(const uint8_t* record, int32_t offset) {
  float v;
  std::memcpy(&v, record + offset, 4);
  return v;
}

inline uint32_t DeltaFloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

inline float DeltaBitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

inline int32_t DeltaFieldSize(const DeltaField* field) { return field->code == DF_EVENT ? 8 : 4; }

inline void DeltaCopyField(uint8_t* out, const uint8_t* base, const DeltaField* field) {
  if (out != base) std::memcpy(out + field->offset, base + field->offset, static_cast<size_t>(DeltaFieldSize(field)));
}

// The field list of a record after its last-changed index: gap codes, fields read against
// the base (or against zero when the type changed or againstZero says so), the second pass,
// and the rest copied from the base. A gap past the table marks the message corrupt.
using DeltaAgainstZeroTest = bool (*)(const DeltaField* field, const void* user);
void Msg_ReadDeltaFieldList(NetMsg* msg, int32_t time, const uint8_t* base, uint8_t* out, int32_t count,
                            const DeltaField* table, int32_t chunkWidth, int32_t last, bool typeCheck,
                            const float* referencePoint, DeltaAgainstZeroTest againstZero, const void* user);

// B(bits mod 8) of the low bits of x, then bits div 8 bytes, low byte first (and its reader).
inline void Msg_WriteSplitBits(NetMsg* msg, uint32_t x, int32_t bits) {
  int32_t low = bits & 7;
  Msg_WriteBits(msg, static_cast<int32_t>(x & DeltaMask(low)), low);
  x >>= low;
  for (int32_t i = 0; i < (bits >> 3); ++i) {
    Msg_WriteByte(msg, static_cast<int32_t>(x & 0xFF));
    x >>= 8;
  }
}

inline uint32_t Msg_ReadSplitBits(NetMsg* msg, int32_t bits) {
  int32_t low = bits & 7;
  uint32_t x = static_cast<uint32_t>(Msg_ReadBits(msg, low)) & DeltaMask(low);
  for (int32_t i = 0; i < (bits >> 3); ++i) {
    int32_t shift = low + 8 * i;
    if (shift < 32) x |= (static_cast<uint32_t>(Msg_ReadByte(msg)) & 0xFFu) << shift;
  }
  return x;
}
