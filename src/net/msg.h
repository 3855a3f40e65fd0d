#pragma once
// Bit-stream messages: a cursor over a caller-owned buffer (and, for reading, an optional
// second buffer that the stream continues into). Bits are packed least significant first
// into an open byte; byte-sized values are appended at the byte position. The coders never
// fail: a write that does not fit or a read past the end sets overflowed, and reads then
// return -1.
#include <cstdint>

struct NetMsg {
  int32_t overflowed;
  int32_t readOnly;
  uint8_t* data;
  const uint8_t* splitData;
  int32_t maxSize;
  int32_t curSize;
  int32_t splitSize;
  int32_t readCount;
  int32_t bit;
  int32_t lastEntityIndex;
  int32_t targetLocalId;
  int32_t spareWord;
};

// Initialisation.
void Msg_Init(NetMsg* msg, uint8_t* buffer, int32_t size);
void Msg_InitReadOnly(NetMsg* msg, const uint8_t* buffer, int32_t length);
void Msg_InitReadOnlySplit(NetMsg* msg, const uint8_t* buffer, int32_t length, const uint8_t* splitBuffer,
                           int32_t splitLength);
void Msg_ResetReadPosition(NetMsg* msg);
void Msg_MarkCorrupt(NetMsg* msg);
void Msg_ResetEntityIndexBase(NetMsg* msg);
int32_t Msg_GetBitCount(const NetMsg* msg);
int32_t Msg_GetBitWidth(uint32_t value);

// Writers.
void Msg_WriteZeroBit(NetMsg* msg);
void Msg_WriteOneBit(NetMsg* msg);
void Msg_WriteInt64(NetMsg* msg, int64_t value);
void Msg_WriteData(NetMsg* msg, const void* bytes, int32_t count);
void Msg_WriteString(NetMsg* msg, const char* text);
void Msg_WriteBigString(NetMsg* msg, const char* text);

// Readers.
int64_t Msg_ReadInt64(NetMsg* msg);
void Msg_ReadData(NetMsg* msg, void* destination, int32_t count);
void Msg_ReadString(NetMsg* msg, char* destination, int32_t size);
void Msg_ReadStringLine(NetMsg* msg, char* destination, int32_t size);
int32_t Msg_CopyData(const NetMsg* msg, void* destination, int32_t size);
void Msg_SanitizeString(const char* source, char* destination, int32_t size);

// floor(x + 0.5) as a 32-bit integer; values outside the integer range (and NaN) give
// INT32_MIN, the processor's conversion result for them. (Inline and without a floor call:
// the delta coders round several values of every position and angle they code.)
inline __attribute__((always_inline)) int32_t Msg_RoundToInt(float x) {
  float y = x + 0.5f;
  // floor(y) lies in the integer range exactly when y does (its lower end is an integer).
  if (!(y >= -2147483648.0f && y < 2147483648.0f)) return INT32_MIN;
  int32_t i = static_cast<int32_t>(y);
  // Below 2^24 the conversion back is exact; above it y is integral and i == y.
  if (static_cast<float>(i) > y) --i;
  return i;
}
// Conversion toward zero with the same out-of-range result.
inline __attribute__((always_inline)) int32_t Msg_TruncToInt(float x) {
  if (!(x > -2147483904.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}
// 16-bit angle units: floor(degrees * 65536/360 + 0.5), truncated to 16 bits.
inline int32_t Msg_AngleToShort(float degrees) { return Msg_RoundToInt(degrees * 182.04445f) & 0xFFFF; }

// The shared snapshot cache area of the server (cached snapshots, migration data, archives).
constexpr int32_t SNAPSHOT_CACHE_SIZE = 1732608;
void Com_ResetSnapshotCache();
void Com_ReleaseSnapshotCache();
uint8_t* Com_GetSnapshotCacheBuffer();
int32_t Com_GetSnapshotCacheSize();

// ---- the byte coders and the bit coder (inline: they run for every coded field) ----

// count bytes of value appended at curSize, little-endian; overflow when they do not fit.
inline void Msg_WriteLittle(NetMsg* msg, uint32_t value, int32_t count) {
  if (msg->curSize + count > msg->maxSize) {
    msg->overflowed = 1;
    return;
  }
  uint8_t* out = msg->data + msg->curSize;
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  msg->curSize += count;
}

inline void Msg_WriteByte(NetMsg* msg, int32_t value) { Msg_WriteLittle(msg, static_cast<uint32_t>(value), 1); }
inline void Msg_WriteShort(NetMsg* msg, int32_t value) { Msg_WriteLittle(msg, static_cast<uint32_t>(value), 2); }
inline void Msg_WriteLong(NetMsg* msg, int32_t value) { Msg_WriteLittle(msg, static_cast<uint32_t>(value), 4); }
inline void Msg_WriteAngle16(NetMsg* msg, float degrees) { Msg_WriteShort(msg, Msg_AngleToShort(degrees)); }

// count bytes from readCount, little-endian, across the split; false (overflow) past the end.
inline bool Msg_ReadLittle(NetMsg* msg, int32_t count, uint32_t* value) {
  int32_t pos = msg->readCount;
  if (pos + count > msg->curSize + msg->splitSize) {
    msg->overflowed = 1;
    return false;
  }
  uint32_t v = 0;
  if (pos + count <= msg->curSize) {
    const uint8_t* in = msg->data + pos;
    for (int32_t i = 0; i < count; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  } else {
    for (int32_t i = 0; i < count; ++i) {
      int32_t n = pos + i;
      uint8_t b = n < msg->curSize ? msg->data[n] : msg->splitData[n - msg->curSize];
      v |= static_cast<uint32_t>(b) << (8 * i);
    }
  }
  msg->readCount = pos + count;
  *value = v;
  return true;
}

inline int32_t Msg_ReadByte(NetMsg* msg) {
  uint32_t v;
  return Msg_ReadLittle(msg, 1, &v) ? static_cast<int32_t>(v) : -1;
}
inline int32_t Msg_ReadShort(NetMsg* msg) {
  uint32_t v;
  return Msg_ReadLittle(msg, 2, &v) ? static_cast<int16_t>(v) : -1;
}
inline int32_t Msg_ReadLong(NetMsg* msg) {
  uint32_t v;
  return Msg_ReadLittle(msg, 4, &v) ? static_cast<int32_t>(v) : -1;
}
inline float Msg_ReadAngle16(NetMsg* msg) { return static_cast<float>(Msg_ReadShort(msg)) * 0.0054931640625f; }


// Byte n of the read stream: the main buffer first, then the split buffer.
inline uint8_t Msg_StreamByte(const NetMsg* msg, int32_t n) {
  if (n < msg->curSize) return msg->data[n];
  return msg->splitData[n - msg->curSize];
}

inline void Msg_WriteBit(NetMsg* msg, int32_t flag) {
  if ((msg->bit & 7) == 0) {
    if (msg->curSize >= msg->maxSize) {
      msg->overflowed = 1;
      return;
    }
    msg->data[msg->curSize] = 0;
    msg->bit = 8 * msg->curSize;
    ++msg->curSize;
  }
  msg->data[msg->bit >> 3] |= static_cast<uint8_t>((flag & 1) << (msg->bit & 7));
  ++msg->bit;
}

inline void Msg_WriteBits(NetMsg* msg, int32_t value, int32_t bits) {
  if (msg->maxSize - msg->curSize <= 3) {
    msg->overflowed = 1;
    return;
  }
  if (bits == 32) {
    Msg_WriteLong(msg, value);
    return;
  }
  if (bits < 0 || bits > 32) bits &= 31;
  uint32_t v = static_cast<uint32_t>(value) & ((1u << bits) - 1u);
  int32_t remaining = bits;
  if ((msg->bit & 7) != 0) {
    int32_t shift = msg->bit & 7;
    int32_t room = 8 - shift;
    msg->data[msg->bit >> 3] |= static_cast<uint8_t>(v << shift);
    if (bits <= room) {
      msg->bit += bits;
      return;
    }
    v >>= room;
    remaining -= room;
  }
  // At most 31 bits remain, so the four free bytes always hold them: the whole bytes are
  // stored at once (bytes past the new curSize are rewritten when the stream reaches them).
  int32_t oldCurSize = msg->curSize;
  uint8_t* out = msg->data + oldCurSize;
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
  msg->curSize = oldCurSize + (remaining == 0 ? 1 : (remaining + 7) >> 3);
  msg->bit = 8 * oldCurSize + remaining;
}

inline int32_t Msg_ReadBit(NetMsg* msg) {
  if ((msg->bit & 7) == 0) {
    if (msg->readCount >= (msg->curSize + msg->splitSize)) {
      msg->overflowed = 1;
      return -1;
    }
    msg->bit = 8 * msg->readCount;
    ++msg->readCount;
  }
  int32_t index = msg->bit >> 3;
  if (index >= (msg->curSize + msg->splitSize)) {
    msg->overflowed = 1;
    return -1;
  }
  int32_t value = (Msg_StreamByte(msg, index) >> (msg->bit & 7)) & 1;
  ++msg->bit;
  return value;
}

inline int32_t Msg_ReadBits(NetMsg* msg, int32_t bits) {
  if (bits == 32) return Msg_ReadLong(msg);
  if (bits < 0 || bits > 32) bits &= 31;
  uint32_t value = 0;
  int32_t got = 0;
  if ((msg->bit & 7) != 0) {
    int32_t index = msg->bit >> 3;
    if (index >= (msg->curSize + msg->splitSize)) {
      msg->overflowed = 1;
      return -1;
    }
    int32_t shift = msg->bit & 7;
    int32_t room = 8 - shift;
    uint32_t part = static_cast<uint32_t>(Msg_StreamByte(msg, index)) >> shift;
    if (bits <= room) {
      msg->bit += bits;
      return static_cast<int32_t>(part & ((1u << bits) - 1u));
    }
    value = part & ((1u << room) - 1u);
    got = room;
    msg->bit += room;
  }
  int32_t needed = bits - got;
  int32_t startCount = msg->readCount;
  if (startCount + 4 <= msg->curSize) {
    const uint8_t* in = msg->data + startCount;
    uint32_t word = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                    (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
    value |= word << got;
    msg->readCount = startCount + (needed == 0 ? 1 : (needed + 7) >> 3);
    msg->bit = 8 * startCount + needed;
    return static_cast<int32_t>(value & ((1u << bits) - 1u));
  }
  int32_t left = needed;
  do {
    if (msg->readCount >= (msg->curSize + msg->splitSize)) {
      msg->overflowed = 1;
      return -1;
    }
    uint32_t byte = Msg_StreamByte(msg, msg->readCount++);
    if (got < 32) value |= byte << got;
    got += 8;
    left -= 8;
  } while (left > 0);
  msg->bit = 8 * startCount + needed;
  if (bits < 32) value &= (1u << bits) - 1u;
  return static_cast<int32_t>(value);
}
