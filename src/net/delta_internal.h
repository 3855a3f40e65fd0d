#pragma once
// Word access helpers shared by the delta coders (records are addressed by byte offset).
#include <cstdint>
#include <cstring>

#include "net/delta.h"
#include "net/msg.h"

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

// Msg_DeltaFieldUnchanged and Msg_FieldsEqual (base not null), inline for the change scans.
inline bool DeltaWordsUnchanged(int32_t baseWord, int32_t newWord, int32_t code) {
  if (baseWord == newWord) return true;
  uint32_t b = static_cast<uint32_t>(baseWord);
  uint32_t n = static_cast<uint32_t>(newWord);
  switch (code) {
    case DF_ANGLE:
    case DF_LINKED_ANGLE:
    case DF_ANGLE_FULL:
      return Msg_AngleToShort(DeltaBitsFloat(b)) == Msg_AngleToShort(DeltaBitsFloat(n));
    case DF_REL_X:
    case DF_REL_Y:
    case DF_REL_Z:
    case DF_LINKED_REL_X:
    case DF_LINKED_REL_Y:
    case DF_LINKED_REL_Z:
      return Msg_RoundToInt(DeltaBitsFloat(b)) == Msg_RoundToInt(DeltaBitsFloat(n));
    case DF_FLAGS29:
      return ((b ^ n) & 0x1FFFFFFFu) == 0;
    case DF_HUNDREDS:
      return baseWord / 100 == newWord / 100;
    case DF_TENTHS:
      return Msg_RoundToInt(DeltaBitsFloat(b) * 10.0f) == Msg_RoundToInt(DeltaBitsFloat(n) * 10.0f);
    case DF_COLOR:
      return ((b ^ n) & 0x00FFFFFFu) == 0 && ((b >> 27) == (n >> 27));
    case DF_BITS7:
      return ((b ^ n) & 0x7Fu) == 0;
    default:
      return false;
  }
}

inline bool DeltaFieldsEqual(const uint8_t* base, const uint8_t* cur, const DeltaField* field) {
  int32_t b = DeltaGetWord(base, field->offset);
  int32_t n = DeltaGetWord(cur, field->offset);
  if (field->code == DF_EVENT) return b == n && DeltaGetWord(base, field->offset + 4) == DeltaGetWord(cur, field->offset + 4);
  return DeltaWordsUnchanged(b, n, field->code);
}

#define DELTA_INLINE inline __attribute__((always_inline))

// c ? a : b for c of 0 or 1, by masks: the bit phase and the coded values are as good as
// random from one field to the next, and a conditional jump that the compiler may make of a
// conditional expression would be mispredicted half the time.
DELTA_INLINE int32_t DeltaPick(int32_t c, int32_t a, int32_t b) {
  int32_t m = -c;
  return (a & m) | (b & ~m);
}
DELTA_INLINE uint64_t DeltaPick64(bool c, uint64_t a, uint64_t b) {
  uint64_t m = 0 - static_cast<uint64_t>(c);
  return (a & m) | (b & ~m);
}

// c != 0 ? a : b and n > 0 ? a : b as conditional moves, for register-sized a and b, where the
// condition is as good as random and the compilers would make a jump of the plain expression.
template <typename T>
DELTA_INLINE T DeltaMoveIfNonzero(uint32_t c, T a, T b) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
#if defined(__x86_64__) && !defined(__clang_analyzer__)
  __asm__("test %[c], %[c]\n\tcmovnz %[a], %[b]" : [b] "+r"(b) : [c] "r"(c), [a] "r"(a) : "cc");
  return b;
#else
  return c != 0 ? a : b;
#endif
}
template <typename T>
DELTA_INLINE T DeltaMoveIfPositive(int32_t n, T a, T b) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
#if defined(__x86_64__) && !defined(__clang_analyzer__)
  __asm__("test %[n], %[n]\n\tcmovg %[a], %[b]" : [b] "+r"(b) : [n] "r"(n), [a] "r"(a) : "cc");
  return b;
#else
  return n > 0 ? a : b;
#endif
}

// The low bits ones, for 0..32 bits, without a test.
DELTA_INLINE uint32_t DeltaLowMask(int32_t bits) { return static_cast<uint32_t>((1ull << bits) - 1ull); }

// ---- stream cursors of the field coders ----
// The field coders are written once over a cursor type: DeltaMsgWriter/DeltaMsgReader run
// the checked message coders; DeltaFastWriter/DeltaFastReader keep the position in locals
// and skip the per-bit bounds checks. A fast cursor may only be used while the message has
// DELTA_FAST_ROOM more bytes (written or unread in the main buffer) than the coded value
// can take; its forms are those of the checked coders bit for bit.

// More than any one field value or any one gap code writes or reads (the longest gap, of
// the 253-field table in single bits, takes 32 bytes), with the 4-byte stores and loads.
constexpr int32_t DELTA_FAST_ROOM = 48;

// The position of a fast cursor, small enough to travel in a register: the field coders take
// and return it by value (a cursor stored through memory and reloaded at once stalls).
struct DeltaPos {
  int32_t bytes;  // curSize or readCount
  int32_t bit;
};

struct DeltaMsgWriter {
  static constexpr bool kFast = false;
  NetMsg* msg;
  DELTA_INLINE void Bit(int32_t flag) { Msg_WriteBit(msg, flag); }
  DELTA_INLINE void Bits(int32_t value, int32_t bits) { Msg_WriteBits(msg, value, bits); }
  DELTA_INLINE void Byte(int32_t value) { Msg_WriteByte(msg, value); }
  DELTA_INLINE void Short(int32_t value) { Msg_WriteShort(msg, value); }
  DELTA_INLINE void Long(int32_t value) { Msg_WriteLong(msg, value); }
  DELTA_INLINE void BitThenBits(int32_t flag, int32_t value, int32_t bits) {
    Bit(flag);
    Bits(value, bits);
  }
};

struct DeltaFastWriter {
  static constexpr bool kFast = true;
  uint8_t* data;
  int32_t cur;
  int32_t bit;
  int32_t limit;  // cur may grow to here before the checked coders take over

  NetMsg* msg;

  explicit DeltaFastWriter(NetMsg* m)
      : data(m->data), cur(m->curSize), bit(m->bit), limit(m->maxSize - DELTA_FAST_ROOM), msg(m) {}
  DeltaFastWriter(NetMsg* m, uint8_t* d, DeltaPos pos) : data(d), cur(pos.bytes), bit(pos.bit), limit(0), msg(m) {}
  bool HasRoom() const { return cur <= limit; }
  DeltaPos Pos() const { return {cur, bit}; }
  void SetPos(DeltaPos pos) {
    cur = pos.bytes;
    bit = pos.bit;
  }
  void Store() const {
    msg->curSize = cur;
    msg->bit = bit;
  }
  void Load() {
    data = msg->data;
    cur = msg->curSize;
    bit = msg->bit;
    limit = msg->maxSize - DELTA_FAST_ROOM;
  }

  // The bit coders are branch-free: which of their cases applies depends on the bit phase,
  // which is as good as random from one field to the next.
  DELTA_INLINE void Bit(int32_t flag) {
    // At a byte boundary a new byte is opened at cur. The byte at cur is zeroed either way:
    // past the end of the message it is scratch until the stream reaches it.
    int32_t aligned = (bit & 7) == 0;
    int32_t mask = -aligned;
    int32_t pos = ((8 * cur) & mask) | (bit & ~mask);
    data[cur] = 0;
    cur += aligned;
    data[pos >> 3] |= static_cast<uint8_t>((flag & 1) << (pos & 7));
    bit = pos + 1;
  }
  DELTA_INLINE void Little(uint32_t value, int32_t count) {
    uint8_t* out = data + cur;
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
    cur += count;
  }
  DELTA_INLINE void Byte(int32_t value) { data[cur++] = static_cast<uint8_t>(value); }
  DELTA_INLINE void Short(int32_t value) { Little(static_cast<uint32_t>(value), 2); }
  DELTA_INLINE void Long(int32_t value) { Little(static_cast<uint32_t>(value), 4); }
  // A flag bit and then bits: consecutive bit writes land where one longer write puts them
  // (not so a write of no bits at a byte boundary, which opens a byte of its own).
  DELTA_INLINE void BitThenBits(int32_t flag, int32_t value, int32_t bits) {
    if (bits > 0 && bits <= 30) {
      Bits(static_cast<int32_t>((flag & 1) | ((static_cast<uint32_t>(value) & ((1u << bits) - 1u)) << 1)), bits + 1);
      return;
    }
    Bit(flag);
    Bits(value, bits);
  }
  // Msg_WriteBits with room to spare: the bits that fit go into the open byte, the rest (or,
  // at a byte boundary, all of them, even none) into new bytes at cur.
  DELTA_INLINE void Bits(int32_t value, int32_t bits) {
    if (bits == 32) {
      Long(value);
      return;
    }
    if (bits < 0 || bits > 32) bits &= 31;
    uint32_t v = static_cast<uint32_t>(value) & ((1u << bits) - 1u);
    int32_t shift = bit & 7;
    int32_t room = (8 - shift) & 7;
    int32_t take = bits < room ? bits : room;
    data[bit >> 3] |= static_cast<uint8_t>((v & ((1u << take) - 1u)) << shift);
    int32_t rest = bits - take;
    bool opens = rest > 0 || shift == 0;
    // Stored whether or not bytes are opened: past the open byte they are scratch until
    // written (and no wide load of bytes just stored one by one, which would stall).
    uint32_t high = v >> take;
    std::memcpy(data + cur, &high, 4);  // little-endian hosts only (see the check below)
    int32_t opened = (rest + 7) >> 3;
    bit = opens ? 8 * cur + rest : bit + bits;
    cur += opens ? (opened > 0 ? opened : 1) : 0;
  }
};

// n bytes (1..4) at *count, little-endian; the byte reads of the fast cursors.
DELTA_INLINE uint32_t DeltaTakeLittle(const uint8_t* data, int32_t* count, int32_t n) {
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(data[*count + i]) << (8 * i);
  *count += n;
  return v;
}

struct DeltaMsgReader {
  static constexpr bool kFast = false;
  NetMsg* msg;
  DELTA_INLINE int32_t Bit() { return Msg_ReadBit(msg); }
  DELTA_INLINE int32_t Bits(int32_t bits) { return Msg_ReadBits(msg, bits); }
  DELTA_INLINE int32_t Byte() { return Msg_ReadByte(msg); }
  DELTA_INLINE int32_t Short() { return Msg_ReadShort(msg); }
  DELTA_INLINE int32_t Long() { return Msg_ReadLong(msg); }
  void MarkCorrupt() { Msg_MarkCorrupt(msg); }
};

// Reads the main buffer only (a split stream's second part goes through the checked coders).
struct DeltaFastReader {
  static constexpr bool kFast = true;
  NetMsg* msg;
  const uint8_t* data;
  int32_t count;
  int32_t bit;
  int32_t limit;  // count may grow to here before the checked coders take over

  explicit DeltaFastReader(NetMsg* m)
      : msg(m), data(m->data), count(m->readCount), bit(m->bit), limit(m->curSize - DELTA_FAST_ROOM) {}
  DeltaFastReader(NetMsg* m, const uint8_t* d, DeltaPos pos) : msg(m), data(d), count(pos.bytes), bit(pos.bit), limit(0) {}
  // The open byte (when bits remain in it) must lie in the buffer too.
  bool HasRoom() const { return count <= limit && ((bit & 7) == 0 || (bit >> 3) < count); }
  DeltaPos Pos() const { return {count, bit}; }
  // After a value: the message may have been marked corrupt (and emptied) meanwhile.
  void SetPos(DeltaPos pos) {
    count = pos.bytes;
    bit = pos.bit;
    limit = msg->curSize - DELTA_FAST_ROOM;
  }
  void Store() const {
    msg->readCount = count;
    msg->bit = bit;
  }
  void Load() {
    data = msg->data;
    count = msg->readCount;
    bit = msg->bit;
    limit = msg->curSize - DELTA_FAST_ROOM;
  }
  // A marked message has no bytes left: the caller reads nothing more through this cursor
  // before HasRoom (now false) sends it to the checked coders.
  void MarkCorrupt() {
    Store();
    Msg_MarkCorrupt(msg);
    Load();
  }

  DELTA_INLINE int32_t Bit() {
    int32_t aligned = (bit & 7) == 0;
    int32_t mask = -aligned;
    int32_t pos = ((8 * count) & mask) | (bit & ~mask);
    count += aligned;
    bit = pos + 1;
    return (data[pos >> 3] >> (pos & 7)) & 1;
  }
  DELTA_INLINE uint32_t Little(int32_t n) { return DeltaTakeLittle(data, &count, n); }
  DELTA_INLINE int32_t Byte() { return static_cast<int32_t>(data[count++]); }
  DELTA_INLINE int32_t Short() { return static_cast<int16_t>(Little(2)); }
  DELTA_INLINE int32_t Long() { return static_cast<int32_t>(Little(4)); }
  // The next bits (up to 25) without taking them: the open byte's rest, then the bytes at
  // count, as the reads would take them.
  DELTA_INLINE uint32_t Peek(int32_t bits) const {
    int32_t shift = bit & 7;
    int32_t room = (8 - shift) & 7;
    uint32_t part = (static_cast<uint32_t>(data[bit >> 3]) >> shift) & ((1u << room) - 1u);
    uint32_t word;
    std::memcpy(&word, data + count, 4);
    return (part | (word << room)) & ((1u << bits) - 1u);
  }
  DELTA_INLINE void Skip(int32_t bits) { (void)Bits(bits); }
  // Msg_ReadBits with the bytes at hand, branch-free like the writer.
  DELTA_INLINE int32_t Bits(int32_t bits) {
    if (bits == 32) return Long();
    if (bits < 0 || bits > 32) bits &= 31;
    int32_t shift = bit & 7;
    int32_t room = (8 - shift) & 7;
    int32_t take = DeltaPick(bits < room, bits, room);
    uint32_t part = (static_cast<uint32_t>(data[bit >> 3]) >> shift) & ((1u << take) - 1u);
    int32_t rest = bits - take;
    int32_t opens = (rest > 0) | (shift == 0);
    uint32_t word;
    std::memcpy(&word, data + count, 4);
    uint32_t value = (part | (word << take)) & ((1u << bits) - 1u);
    int32_t opened = (rest + 7) >> 3;
    opened += opened == 0;
    bit = DeltaPick(opens, 8 * count + rest, bit + bits);
    count += opened & -opens;
    return static_cast<int32_t>(value);
  }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the fast cursors store and load little-endian words");

// Runs code (a generic lambda over a cursor) on the fast cursor when the message has the
// room, else on the checked coders with the position handed over and back.
template <typename Code>
inline auto DeltaWithWriter(DeltaFastWriter& fast, Code code) {
  if (fast.HasRoom()) return code(fast);
  fast.Store();
  DeltaMsgWriter checked{fast.msg};
  struct Reload {
    DeltaFastWriter& w;
    ~Reload() { w.Load(); }
  } reload{fast};
  return code(checked);
}

template <typename Code>
inline auto DeltaWithReader(DeltaFastReader& fast, Code code) {
  if (fast.HasRoom()) return code(fast);
  fast.Store();
  DeltaMsgReader checked{fast.msg};
  struct Reload {
    DeltaFastReader& r;
    ~Reload() { r.Load(); }
  } reload{fast};
  return code(checked);
}

// B(bits mod 8) of the low bits of x, then bits div 8 bytes, low byte first (and its reader).
template <typename W>
DELTA_INLINE void DeltaWriteSplitBits(W& w, uint32_t x, int32_t bits) {
  int32_t low = bits & 7;
  w.Bits(static_cast<int32_t>(x & DeltaMask(low)), low);
  x >>= low;
  if constexpr (W::kFast) {
    // The whole bytes in one store (the bytes past them are scratch until written).
    std::memcpy(w.data + w.cur, &x, 4);
    w.cur += bits >> 3;
    return;
  }
  for (int32_t i = 0; i < (bits >> 3); ++i) {
    w.Byte(static_cast<int32_t>(x & 0xFF));
    x >>= 8;
  }
}

// "1" and then the split bits.
template <typename W>
DELTA_INLINE void DeltaWriteFlagAndSplitBits(W& w, uint32_t x, int32_t bits) {
  if constexpr (W::kFast) {
    int32_t low = bits & 7;
    if (low != 0) {
      w.BitThenBits(1, static_cast<int32_t>(x & DeltaMask(low)), low);
      x >>= low;
      std::memcpy(w.data + w.cur, &x, 4);
      w.cur += bits >> 3;
      return;
    }
  }
  w.Bit(1);
  DeltaWriteSplitBits(w, x, bits);
}

template <typename R>
DELTA_INLINE uint32_t DeltaReadSplitBits(R& r, int32_t bits) {
  int32_t low = bits & 7;
  uint32_t x = static_cast<uint32_t>(r.Bits(low)) & DeltaMask(low);
  if constexpr (R::kFast) {
    int32_t bytes = bits >> 3;
    uint32_t word;
    std::memcpy(&word, r.data + r.count, 4);
    r.count += bytes;
    return x | ((word & DeltaMask(8 * bytes)) << low);
  }
  for (int32_t i = 0; i < (bits >> 3); ++i) {
    int32_t shift = low + 8 * i;
    if (shift < 32) x |= (static_cast<uint32_t>(r.Byte()) & 0xFFu) << shift;
  }
  return x;
}

// A flag bit and, when it is 1, the split bits (false when it is not).
template <typename R>
DELTA_INLINE bool DeltaReadFlagAndSplitBits(R& r, int32_t bits, uint32_t* x) {
  if constexpr (R::kFast) {
    int32_t low = bits & 7;
    if (low != 0) {
      uint32_t p = r.Peek(1 + low);
      if (!(p & 1u)) {
        r.Skip(1);
        return false;
      }
      r.Skip(1 + low);
      int32_t bytes = bits >> 3;
      uint32_t word;
      std::memcpy(&word, r.data + r.count, 4);
      r.count += bytes;
      *x = (p >> 1) | ((word & DeltaMask(8 * bytes)) << low);
      return true;
    }
  }
  if (r.Bit() != 1) return false;
  *x = DeltaReadSplitBits(r, bits);
  return true;
}

// The gap code of Msg_WriteFieldGap over a cursor.
template <typename W>
DELTA_INLINE void DeltaWriteGap(W& w, int32_t gap, int32_t chunkWidth) {
  if constexpr (W::kFast) {
    if (chunkWidth > 1) {
      // "1", or "0", the full chunks (all ones) and the rest, as one run of bits: consecutive
      // bit writes land where the single ones would (the checked coders' overflow tests
      // differ, so only with room to spare).
      int32_t full = (1 << chunkWidth) - 1;
      int32_t rest = gap - 1;
      int32_t fullChunks = rest / full;
      int32_t total = 1 + chunkWidth * (fullChunks + 1);
      if (total <= 31) {
        uint32_t ones = (1u << (chunkWidth * fullChunks)) - 1u;
        uint32_t code = (ones << 1) | (static_cast<uint32_t>(rest - fullChunks * full) << (1 + chunkWidth * fullChunks));
        bool single = gap == 1;
        w.Bits(static_cast<int32_t>(single ? 1u : code), single ? 1 : total);
        return;
      }
    }
  }
  if (gap == 1) {
    w.Bit(1);
    return;
  }
  if (chunkWidth <= 1) {
    for (int32_t i = 0; i < gap - 1; ++i) w.Bit(0);
    w.Bit(1);
    return;
  }
  w.Bit(0);
  int32_t full = (1 << chunkWidth) - 1;
  int32_t rest = gap - 1;
  while (rest >= full) {
    w.Bits(full, chunkWidth);
    rest -= full;
  }
  w.Bits(rest, chunkWidth);
}

template <typename R>
DELTA_INLINE int32_t DeltaReadGap(R& r, int32_t chunkWidth, int32_t maxGap) {
  if constexpr (R::kFast) {
    if (chunkWidth == 3) {
      // The next 25 bits at once (the open byte's rest, then the bytes at count), decoded;
      // the bits are then taken as the single reads would. Codes that do not end within
      // them, or that fail, go the bit-by-bit way from the same position.
      int32_t shift = r.bit & 7;
      int32_t room = (8 - shift) & 7;
      uint32_t part = (static_cast<uint32_t>(r.data[r.bit >> 3]) >> shift) & ((1u << room) - 1u);
      uint32_t word;
      std::memcpy(&word, r.data + r.count, 4);
      uint32_t peek = part | (word << room);
      if (peek & 1u) {
        if (maxGap >= 1) {
          r.Bits(1);
          return 1;
        }
      } else {
        // Full chunks are 7 (all ones): the first chunk with a zero bit ends the code.
        uint32_t chunks = peek >> 1;
        uint32_t zeros = ~chunks & 0x00FFFFFFu;
        // A chunk ends the code when any of its three bits is zero.
        uint32_t endMask = (zeros | (zeros >> 1) | (zeros >> 2)) & 0x00249249u;
        if (endMask != 0) {
          int32_t k = __builtin_ctz(endMask) / 3;  // full chunks before the last one
          int32_t gap = 7 * k + static_cast<int32_t>((chunks >> (3 * k)) & 7u) + 1;
          if (gap <= maxGap) {
            r.Bits(1 + 3 * (k + 1));
            return gap;
          }
        }
      }
    }
  }
  int32_t first = r.Bit();
  if (first < 0) return -1;
  if (first == 1) return maxGap >= 1 ? 1 : -1;
  if (chunkWidth <= 1) {
    int32_t gap = 2;
    for (;;) {
      if (gap > maxGap) return -1;
      int32_t b = r.Bit();
      if (b < 0) return -1;
      if (b == 1) return gap;
      ++gap;
    }
  }
  int32_t full = (1 << chunkWidth) - 1;
  int32_t rest = 0;
  for (;;) {
    int32_t chunk = r.Bits(chunkWidth);
    if (chunk < 0) return -1;
    rest += chunk;
    if (rest + 1 > maxGap) return -1;
    if (chunk != full) return rest + 1;
  }
}

// The entity index code of Msg_WriteEntityIndex / Msg_ReadEntityIndex over a cursor; last is
// the message's previous index (the caller stores the new one).
template <typename W>
inline void DeltaWriteEntityIndex(W& w, int32_t last, int32_t index, int32_t width) {
  int64_t step = static_cast<int64_t>(index) - last;
  if (step == 1) {
    w.Bit(1);
    return;
  }
  w.Bit(0);
  if (width == 11) {
    if (step > 0 && step < 512) {
      w.Bit(0);
      w.Bits(static_cast<int32_t>(step), 9);
    } else {
      w.Bit(1);
      w.Bits(index, 11);
    }
  } else {
    w.Bits(index, width);
  }
}

// Without the overflow test of Msg_ReadEntityIndex (the caller makes it).
template <typename R>
inline int32_t DeltaReadEntityIndex(R& r, int32_t last, int32_t width) {
  if constexpr (R::kFast) {
    if (width == 11) {
      // "1" (the next index), "01" and 11 bits of index, or "00" and a 9-bit step, from one
      // peek; the bits are then taken as the single reads would take them.
      uint32_t p = r.Peek(13);
      if (p & 1u) {
        r.Skip(1);
        return static_cast<int32_t>(static_cast<uint32_t>(last) + 1u);
      }
      if (p & 2u) {
        r.Skip(13);
        return static_cast<int32_t>((p >> 2) & 0x7FFu);
      }
      r.Skip(11);
      return static_cast<int32_t>(static_cast<uint32_t>(last) + ((p >> 2) & 0x1FFu));
    }
  }
  int32_t b = r.Bit();
  if (b == 1) return static_cast<int32_t>(static_cast<uint32_t>(last) + 1u);
  if (b < 0) return -1;
  if (width == 11) {
    if (r.Bit() == 1) return r.Bits(11);
    return static_cast<int32_t>(static_cast<uint32_t>(last) + static_cast<uint32_t>(r.Bits(9)));
  }
  return r.Bits(width);
}

// The field value coders over a cursor (Msg_WriteDeltaValue / Msg_ReadDeltaValue run them
// with the checked cursors).
template <typename W>
void DeltaWriteValue(W& w, const DeltaWriteContext* context, int32_t time, int32_t code, const uint8_t* baseField,
                     const uint8_t* newField);
template <typename R>
void DeltaReadValue(R& r, int32_t time, int32_t code, const uint8_t* baseField, uint8_t* outField,
                    const float* referencePoint);
// The fast cursors' forms of DeltaWriteGapAndValue (no gap code when gap is 0) and
// DeltaReadValue, with the position by value.
DeltaPos DeltaFastWriteField(NetMsg* msg, uint8_t* data, DeltaPos pos, int32_t gap, int32_t chunkWidth,
                             const DeltaWriteContext* context, int32_t time, int32_t code, const uint8_t* baseField,
                             const uint8_t* newField);
DeltaPos DeltaFastReadValue(NetMsg* msg, const uint8_t* data, DeltaPos pos, int32_t time, int32_t code,
                            const uint8_t* baseField, uint8_t* outField, const float* referencePoint);

// Runs a field coder on the fast cursor when the message has the room (else on the checked
// coders): fast(cursor) returns the new position, checked(cursor) codes the same field.
template <typename Fast, typename Checked>
DELTA_INLINE void DeltaFieldWithWriter(DeltaFastWriter& w, Fast fast, Checked checked) {
  if (w.HasRoom()) {
    w.SetPos(fast(w));
    return;
  }
  w.Store();
  DeltaMsgWriter slow{w.msg};
  checked(slow);
  w.Load();
}

template <typename Fast, typename Checked>
DELTA_INLINE auto DeltaFieldWithReader(DeltaFastReader& r, Fast fast, Checked checked) {
  if (r.HasRoom()) {
    r.SetPos(fast(r));
    return;
  }
  r.Store();
  DeltaMsgReader slow{r.msg};
  checked(slow);
  r.Load();
}

// A gap code and the value after it.
template <typename W>
void DeltaWriteGapAndValue(W& w, int32_t gap, int32_t chunkWidth, const DeltaWriteContext* context, int32_t time,
                           int32_t code, const uint8_t* baseField, const uint8_t* newField);
extern template void DeltaWriteGapAndValue<DeltaMsgWriter>(DeltaMsgWriter&, int32_t, int32_t, const DeltaWriteContext*,
                                                           int32_t, int32_t, const uint8_t*, const uint8_t*);
extern template void DeltaWriteGapAndValue<DeltaFastWriter>(DeltaFastWriter&, int32_t, int32_t,
                                                            const DeltaWriteContext*, int32_t, int32_t, const uint8_t*,
                                                            const uint8_t*);
extern template void DeltaWriteValue<DeltaMsgWriter>(DeltaMsgWriter&, const DeltaWriteContext*, int32_t, int32_t,
                                                     const uint8_t*, const uint8_t*);
extern template void DeltaWriteValue<DeltaFastWriter>(DeltaFastWriter&, const DeltaWriteContext*, int32_t, int32_t,
                                                      const uint8_t*, const uint8_t*);
extern template void DeltaReadValue<DeltaMsgReader>(DeltaMsgReader&, int32_t, int32_t, const uint8_t*, uint8_t*,
                                                    const float*);
extern template void DeltaReadValue<DeltaFastReader>(DeltaFastReader&, int32_t, int32_t, const uint8_t*, uint8_t*,
                                                     const float*);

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
