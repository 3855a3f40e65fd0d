#include "net/delta_entity.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/shared/entity_state.h"
#include "net/delta_entity_index.h"
#include "net/delta_internal.h"
#include "net/delta_tables.h"
#include "net/delta_values.h"
#include "net/msg.h"
#include "server/agent_state.h"
#include "server/cached_entity_state.h"
#include "server/client_state.h"

namespace {

// A fixed-size copy without the start-up cost of a string move.
void CopyEntityState(uint8_t* out, const uint8_t* in) {
  static_assert(sizeof(EntityState) == 264);
#if defined(__SSE2__)
  for (int32_t i = 0; i < 256; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
  std::memcpy(out + 256, in + 256, 8);
#else
  std::memcpy(out, in, sizeof(EntityState));
#endif
}

}  // namespace

namespace {

// Where a record's field list stands while it is read.
struct EntityReadState {
  NetMsg* msg;
  int32_t time;
  const uint8_t* br;
  uint8_t* o;
  const float* referencePoint;
  const DeltaFieldTable* table;
  int32_t baseType;
  int32_t parentCleared;
  int32_t last;
  int32_t lastIndex;
  bool useBase;
};

void SetEntityReadTable(EntityReadState& s, int32_t type) {
  const int32_t row = type < 0 ? 0 : (type < DELTA_ROW_EVENT_ENTITY ? type : DELTA_ROW_EVENT_ENTITY);
  s.table = &g_deltaFieldTables[row];
}

// A type changed in field 0 chooses the table of the rest; fields of the rest are read
// against zero when the type differs from the base's.
DELTA_INLINE const uint8_t* EntityReadBase(EntityReadState& s, const DeltaField* field) {
  if (s.lastIndex > 0) s.useBase = DeltaGetWord(s.o, kEntityTypeOffset) == s.baseType;
  bool zero = !s.useBase || (s.parentCleared == 1 && IsParentRelativeCode(field->code));
  return zero ? nullptr : s.br + field->offset;
}

// The second-pass fields of mask, each on the fast cursor when the message has the room.
// One field's value on the fast cursor when the message has the room, else on the checked coders.
DELTA_INLINE void ReadEntityValue(EntityReadState& s, DeltaFastReader& fast, const DeltaField* field,
                                  const uint8_t* baseField) {
  uint8_t* outField = s.o + field->offset;
  DeltaFieldWithReader(
      fast,
      [&](DeltaFastReader& r) {
        return DeltaFastReadValue(s.msg, r.data, r.Pos(), s.time, field->code, baseField, outField, s.referencePoint);
      },
      [&](DeltaMsgReader& r) { DeltaReadValue(r, s.time, field->code, baseField, outField, s.referencePoint); });
}

void ReadEntitySecondPassChecked(EntityReadState& s, DeltaFastReader& fast, uint64_t secondPass) {
  while (secondPass) {
    int32_t j = __builtin_ctzll(secondPass);
    secondPass &= secondPass - 1;
    const DeltaField* field = &s.table->fields[j];
    bool zero = !s.useBase || (s.parentCleared == 1 && IsParentRelativeCode(field->code));
    const uint8_t* baseField = zero ? nullptr : s.br + field->offset;
    ReadEntityValue(s, fast, field, baseField);
  }
  fast.Store();
}

uint64_t EntitySecondPass(const EntityReadState& s) {
  const int32_t type = DeltaGetWord(s.o, kEntityTypeOffset);
  const int32_t row = type < 0 ? 0 : (type < DELTA_ROW_EVENT_ENTITY ? type : DELTA_ROW_EVENT_ENTITY);
  return EntityIndexOfRow(row).secondPass & ((1ull << s.lastIndex) - 1);
}

// The rest of the field list after field lastIndex (-1: the whole list), each field on the fast
// cursor when the message has the room, else on the checked coders.
void ReadEntityFieldsChecked(EntityReadState& s, DeltaFastReader& fast) {
  while (s.lastIndex < s.last || s.lastIndex < 0) {
    const int32_t maxGap = s.table->count - 1 - s.lastIndex;
    int32_t gap = DeltaWithReader(fast, [&](auto& r) { return DeltaReadGap(r, kEntityChunkWidth, maxGap); });
    if (gap < 0) {
      fast.Store();
      Msg_MarkCorrupt(s.msg);
      return;
    }
    s.lastIndex += gap;
    const DeltaField* field = &s.table->fields[s.lastIndex];
    const uint8_t* baseField = EntityReadBase(s, field);
    ReadEntityValue(s, fast, field, baseField);
    if (s.lastIndex == 0) SetEntityReadTable(s, DeltaGetWord(s.o, kEntityTypeOffset));
  }
  ReadEntitySecondPassChecked(s, fast, EntitySecondPass(s));
}

// ---- the field list on the window cursor ----

constexpr uint32_t kEntityLowMasks[8] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};

// The position of the cursor below, small enough to travel in two registers.
struct EntityCursorPos {
  int32_t count;
  int32_t openEnd;
  uint32_t open;
  int32_t openBits;
};

// The fast reader of a record's field list: the unread bits of the open byte in a register,
// the next 64 bits of the stream peeked at once (the open byte's rest, then the bytes at
// count), a value's forms told apart from the peeked bits and its bits taken in one step.
// msg->bit is openEnd - openBits: the hot loop never keeps the bit position itself. Its
// positions are those of the checked coders at every step, under the rules of use of the fast
// cursors (DELTA_FAST_ROOM bytes of room).
struct EntityCursor {
  static constexpr bool kFast = true;
  NetMsg* msg;
  const uint8_t* data;
  int32_t count;
  int32_t limit;     // count may grow to here before the checked coders take over
  uint32_t open;     // the unread bits of the open byte, low first
  int32_t openBits;
  int32_t openEnd;   // 8 * (the open byte's index + 1); the bit position when no byte is open

  DELTA_INLINE void Set(NetMsg* m, const uint8_t* d, int32_t c, int32_t bit, int32_t l) {
    msg = m;
    data = d;
    count = c;
    limit = l;
    int32_t shift = bit & 7;
    openBits = (8 - shift) & 7;
    open = openBits ? static_cast<uint32_t>(data[bit >> 3]) >> shift : 0u;
    openEnd = bit + openBits;
  }
  DELTA_INLINE int32_t BitPosition() const { return openEnd - openBits; }
  // Out-of-line coders take the position by value and give it back: the field loop's cursor
  // never has an address, so it stays in registers. The message may have been marked corrupt
  // meanwhile (its end moved).
  DELTA_INLINE EntityCursorPos Pos() const { return {count, openEnd, open, openBits}; }
  DELTA_INLINE void SetPos(EntityCursorPos pos) {
    count = pos.count;
    openEnd = pos.openEnd;
    open = pos.open;
    openBits = pos.openBits;
    data = msg->data;
    limit = msg->curSize - DELTA_FAST_ROOM;
  }
  DELTA_INLINE void Start(NetMsg* m, const uint8_t* d, EntityCursorPos pos) {
    msg = m;
    data = d;
    limit = 0;
    count = pos.count;
    openEnd = pos.openEnd;
    open = pos.open;
    openBits = pos.openBits;
  }
  DELTA_INLINE void Store() const {
    msg->readCount = count;
    msg->bit = BitPosition();
  }
  DELTA_INLINE void Load() { Set(msg, msg->data, msg->readCount, msg->bit, msg->curSize - DELTA_FAST_ROOM); }
  DELTA_INLINE void MarkCorrupt() {
    Store();
    Msg_MarkCorrupt(msg);
    Load();
  }

  DELTA_INLINE uint64_t Window() const {
    uint64_t word;
    std::memcpy(&word, data + count, 8);
    return open | (word << openBits);
  }
  // Takes bits (0..63) of window, the value of Window() at this position: bits past the open
  // byte open new bytes at count (the last one of them the open byte). Past the open byte's
  // rest the byte count follows from the arithmetic alone; only the open byte's end needs a
  // choice.
  DELTA_INLINE void Consume(uint64_t window, int32_t bits) {
    int32_t need = bits - openBits;  // at least -7
    count += (need + 7) >> 3;
    openBits = (-need) & 7;
    openEnd = DeltaMoveIfPositive(need, 8 * count, openEnd);
    open = static_cast<uint32_t>(window >> bits) & kEntityLowMasks[openBits];
  }
  DELTA_INLINE uint32_t Word() const {
    uint32_t word;
    std::memcpy(&word, data + count, 4);
    return word;
  }

  // The cursor interface of the value coders.
  DELTA_INLINE int32_t Bit() {
    uint64_t window = Window();
    Consume(window, 1);
    return static_cast<int32_t>(window & 1u);
  }
  DELTA_INLINE int32_t Byte() { return static_cast<int32_t>(data[count++]); }
  DELTA_INLINE int32_t Short() {
    int32_t v = static_cast<int16_t>(Word());
    count += 2;
    return v;
  }
  DELTA_INLINE int32_t Long() {
    int32_t v = static_cast<int32_t>(Word());
    count += 4;
    return v;
  }
  DELTA_INLINE uint32_t Peek(int32_t bits) const { return static_cast<uint32_t>(Window()) & DeltaLowMask(bits); }
  DELTA_INLINE void Skip(int32_t bits) { (void)Bits(bits); }
  DELTA_INLINE int32_t Bits(int32_t bits) {
    if (bits == 32) return Long();
    if (bits < 0 || bits > 32) bits &= 31;
    if (bits == 0) {
      // No bits at a byte boundary still open a byte of their own.
      if (openBits == 0) {
        openEnd = 8 * count;
        ++count;
      }
      return 0;
    }
    uint64_t window = Window();
    Consume(window, bits);
    return static_cast<int32_t>(static_cast<uint32_t>(window) & ((1u << bits) - 1u));
  }
};

// The bit-by-bit cursor over the fast one (for the gap codes that the peeks do not decode).
struct EntityBitCursor {
  static constexpr bool kFast = false;
  EntityCursor& r;
  int32_t Bit() { return r.Bit(); }
  int32_t Bits(int32_t bits) { return r.Bits(bits); }
};

// How the record reader reads a field: integers and longs branch-free, the common other codes
// by readers of their own, the rest by the value coders.
enum EntityReadKind : uint8_t {
  RK_INTEGER,  // of bits not a whole number of bytes
  RK_BYTES,    // integers of whole bytes
  RK_LONG,
  RK_EVENT,
  RK_ANGLE,
  RK_TIME,
  RK_FLAGS29,
  RK_INCREMENT,
  RK_SMALL_DELTA,
  RK_ENTITY_NUMBER,
  RK_SPLIT11,
  RK_TYPE_BYTE,
  RK_FLOAT,
  RK_FLOAT_XOR,
  RK_RELATIVE,
  RK_ANIM,
  RK_OTHER,
};
static_assert(RK_OTHER < 32);  // the field loop masks the kind with 31

// A field of an entity table as the reader needs it, in one 16-byte record.
struct EntityReadField {
  uint16_t offset;
  uint8_t kind;
  int8_t code;         // for the value coders (codes outside int8 read as no code)
  uint8_t low;         // integers: bits mod 8; relative positions: the axis
  uint8_t bytes;       // integers: bits div 8
  uint8_t pad[2];
  uint32_t valueMask;  // integers: the value's bits
  uint32_t signBit;    // signed integers: the value's top bit, else 0
};
static_assert(sizeof(EntityReadField) == 16);

// The entity tables' length: the field loop tests the gaps against it as a constant (a row of
// another length goes the general way).
constexpr int32_t kEntityFieldCount = 59;

struct EntityReadRow {
  EntityReadField fields[64];
  uint64_t parentRelative;  // read against zero when the entity lost its parent
  uint64_t secondPass;
  int32_t count;
};

EntityReadKind EntityReadKindOf(int32_t code) {
  if ((code >= 1 && code <= 32) || (code <= -1 && code >= -32)) return RK_INTEGER;
  switch (code) {
    case DF_LONG: case DF_LINKED_LONG_80: case DF_LINKED_LONG_78: return RK_LONG;
    case DF_EVENT: return RK_EVENT;
    case DF_ANGLE: case DF_LINKED_ANGLE: return RK_ANGLE;
    case DF_TIME: case DF_TIME_72: case DF_TIME_74: case DF_EVENT_TIME: return RK_TIME;
    case DF_FLAGS29: return RK_FLAGS29;
    case DF_INCREMENT: return RK_INCREMENT;
    case DF_SMALL_DELTA: return RK_SMALL_DELTA;
    case DF_ENTITY_NUMBER: return RK_ENTITY_NUMBER;
    case DF_SPLIT11: return RK_SPLIT11;
    case DF_TYPE_BYTE: return RK_TYPE_BYTE;
    case DF_FLOAT: case DF_LINKED_FLOAT: return RK_FLOAT;
    case DF_FLOAT_XOR: return RK_FLOAT_XOR;
    case DF_REL_X: case DF_REL_Y: case DF_REL_Z:
    case DF_LINKED_REL_X: case DF_LINKED_REL_Y: case DF_LINKED_REL_Z: return RK_RELATIVE;
    case DF_ANIM: return RK_ANIM;
    default: return RK_OTHER;
  }
}

struct EntityReadRows {
  EntityReadRow rows[DELTA_ROW_EVENT_ENTITY + 1];
  EntityReadRows() {
    std::memset(rows, 0, sizeof(rows));
    for (int32_t row = 0; row <= DELTA_ROW_EVENT_ENTITY; ++row) {
      const DeltaFieldTable& table = g_deltaFieldTables[row];
      EntityReadRow& r = rows[row];
      r.count = table.count < 64 ? table.count : 64;
      for (int32_t i = 0; i < r.count; ++i) {
        const DeltaField& f = table.fields[i];
        EntityReadField& e = r.fields[i];
        e.offset = static_cast<uint16_t>(f.offset);
        e.code = static_cast<int8_t>(f.code >= -128 && f.code <= 127 ? f.code : -128);
        e.kind = EntityReadKindOf(f.code);
        if (e.kind == RK_INTEGER) {
          int32_t bits = f.code > 0 ? f.code : -f.code;
          e.low = static_cast<uint8_t>(bits & 7);
          e.bytes = static_cast<uint8_t>(bits >> 3);
          if ((bits & 7) == 0) e.kind = RK_BYTES;
          e.valueMask = delta_values::Mask(bits);
          e.signBit = f.code < 0 ? 1u << (bits - 1) : 0u;
        }
        if (e.kind == RK_RELATIVE) e.low = static_cast<uint8_t>(delta_values::AxisOf(f.code));
        if (IsParentRelativeCode(f.code)) r.parentRelative |= 1ull << i;
        if (f.hint == DH_SECOND_PASS) r.secondPass |= 1ull << i;
      }
    }
  }
};
const EntityReadRows s_entityReadRows;

DELTA_INLINE int32_t EntityRowOfType(int32_t type) {
  return type < 0 ? 0 : (type < DELTA_ROW_EVENT_ENTITY ? type : DELTA_ROW_EVENT_ENTITY);
}

// The gap codes that end within 8 bits (gaps 1..14), by those 8 bits: the gap and the code's
// length. Longer codes give a gap past every table (64).
struct EntityGapDecodes {
  uint16_t gapBytes[256];  // the gap times the size of a field record
  uint8_t bits[256];
  EntityGapDecodes() {
    for (int32_t peek = 0; peek < 256; ++peek) {
      gapBytes[peek] = 64 * sizeof(EntityReadField);
      bits[peek] = 0;
      for (int32_t g = 1; g < 64; ++g) {
        int32_t n = kEntityGapCodes.bits[g];
        if (n <= 8 && (static_cast<uint32_t>(peek) & ((1u << n) - 1u)) == kEntityGapCodes.code[g]) {
          gapBytes[peek] = static_cast<uint16_t>(g * sizeof(EntityReadField));
          bits[peek] = static_cast<uint8_t>(n);
        }
      }
    }
  }
};
const EntityGapDecodes s_entityGapDecodes;

constexpr uint64_t EntityChunkStarts() {
  uint64_t m = 0;
  for (int32_t i = 0; i + 3 <= 63; i += 3) m |= 1ull << i;
  return m;
}

// A gap code that the short table does not decode (or whose gap leads past the table): "0",
// full chunks of 7 and the chunk that ends the code, from the peeked bits. Codes that do not
// end within them, or that fail, go bit by bit from the same position (a failing code stops
// where the checked reader stops it).
struct EntityGapRead {
  int32_t gap;
  EntityCursorPos pos;
};

__attribute__((noinline)) EntityGapRead ReadEntityLongGap(NetMsg* msg, const uint8_t* data, EntityCursorPos pos,
                                                          uint64_t window, int32_t maxGap) {
  EntityCursor r;
  r.Start(msg, data, pos);
  if (!(window & 1u)) {
    uint64_t chunks = window >> 1;
    uint64_t zeros = ~chunks;
    // A chunk ends the code when any of its three bits is zero.
    uint64_t endMask = (zeros | (zeros >> 1) | (zeros >> 2)) & EntityChunkStarts();
    if (endMask != 0) {
      int32_t at = __builtin_ctzll(endMask);  // 3 * the full chunks before the last one
      int32_t gap = 7 * (at / 3) + static_cast<int32_t>((chunks >> at) & 7u) + 1;
      if (gap <= maxGap) {
        r.Consume(window, at + 4);
        return {gap, r.Pos()};
      }
    }
  }
  EntityBitCursor bits{r};
  int32_t gap = DeltaReadGap(bits, kEntityChunkWidth, maxGap);
  return {gap, r.Pos()};
}

// An integer field's value, branch-free: "0", or "1", the low bits and the whole bytes of the
// value XOR the base's. w is window past the skip bits.
DELTA_INLINE uint32_t ReadEntityInteger(EntityCursor& r, uint64_t window, int32_t skip, uint64_t w, uint32_t b,
                                        const EntityReadField& d) {
  int32_t flag = static_cast<int32_t>(w & 1u);
  int32_t low = d.low;
  r.Consume(window, skip + 1 + (low & -flag));
  uint32_t word = r.Word();
  r.count += d.bytes & -flag;
  uint32_t x = (static_cast<uint32_t>(w >> 1) & kEntityLowMasks[low]) | (word << low);
  uint32_t v = ((x ^ b) & d.valueMask) ^ d.signBit;
  return (v - d.signBit) & (0u - static_cast<uint32_t>(flag));
}

// The same for whole bytes: after "1" at a byte boundary the split bits' read of no bits opens a
// byte of its own.
DELTA_INLINE uint32_t ReadEntityBytes(EntityCursor& r, uint64_t window, int32_t skip, uint64_t w, uint32_t b,
                                      const EntityReadField& d) {
  int32_t flag = static_cast<int32_t>(w & 1u);
  r.Consume(window, skip + 1);
  int32_t opens = flag & (r.openBits == 0);
  r.openEnd = DeltaMoveIfNonzero(opens, 8 * r.count, r.openEnd);
  r.count += opens;
  uint32_t word = r.Word();
  r.count += d.bytes & -flag;
  uint32_t v = ((word ^ b) & d.valueMask) ^ d.signBit;
  return (v - d.signBit) & (0u - static_cast<uint32_t>(flag));
}

// The event code: "0" and the parameter of the base's event, or "1", the event byte and, for
// an event with a parameter, "0" (the base's) or "1" and the parameter.
DELTA_INLINE void ReadEntityEvent(EntityCursor& r, uint64_t window, int32_t skip, uint64_t w,
                                  const uint8_t* baseField, uint8_t* outField) {
  uint32_t baseEvent = static_cast<uint32_t>(DeltaGetWord(baseField, 0));
  uint32_t baseParm = static_cast<uint32_t>(DeltaGetWord(baseField, 4));
  uint32_t event;
  uint32_t parm = 0;
  if (!(w & 1u)) {
    event = baseEvent;
    if (event >= static_cast<uint32_t>(DELTA_EVENT_COUNT)) {
      r.Consume(window, skip + 1);
      // An event without an entry in the width table cannot be decoded further.
      r.MarkCorrupt();
      event = 0;
    } else {
      int32_t width = g_eventParmBits[event];
      if (width == 32) {
        r.Consume(window, skip + 1);
        parm = static_cast<uint32_t>(r.Long());
      } else {
        r.Consume(window, skip + 1 + width);
        parm = static_cast<uint32_t>(w >> 1) & ((1u << width) - 1u);
      }
    }
  } else {
    r.Consume(window, skip + 1);
    event = static_cast<uint32_t>(r.Byte());
    if (event >= static_cast<uint32_t>(DELTA_EVENT_COUNT)) {
      r.MarkCorrupt();
      event = 0;
    }
    int32_t width = g_eventParmBits[event];
    if (width > 0) {
      uint64_t w2 = r.Window();
      if (!(w2 & 1u)) {
        r.Consume(w2, 1);
        parm = baseParm & delta_values::Mask(width);
      } else if (width == 32) {
        r.Consume(w2, 1);
        parm = static_cast<uint32_t>(r.Long());
      } else {
        r.Consume(w2, 1 + width);
        parm = static_cast<uint32_t>(w2 >> 1) & ((1u << width) - 1u);
      }
    }
  }
  DeltaSetWord(outField, 0, static_cast<int32_t>(event));
  DeltaSetWord(outField, 4, static_cast<int32_t>(parm));
}

DELTA_INLINE int32_t EntityBitWidth(uint32_t value) { return value ? 32 - __builtin_clz(value) : 0; }

// The animation word from the peeked bits: "1", the class ("1" and 3 bits, else the base's)
// and, for a class with animations, the animation and the variant (each "1" and the bits of
// its count, else the base's); or "0", the high 11 bits and the low 9 bits alike. false (and
// nothing taken) when a count of no variants would read no bits, which the value coders do.
DELTA_INLINE bool ReadEntityAnim(EntityCursor& r, uint64_t window, int32_t skip, uint64_t w, uint32_t b,
                                 uint32_t* result) {
  int32_t at;
  if (w & 1u) {
    const AnimClassCounts* counts = g_deltaAnimClassCounts;
    uint32_t animClass;
    if (w & 2u) {
      animClass = static_cast<uint32_t>(w >> 2) & 7u;
      at = 5;
    } else {
      animClass = (b >> 13) & 7u;
      at = 2;
    }
    int32_t animations = counts ? counts->animationCount[animClass] : 0;
    if (animations == 0) {
      r.Consume(window, skip + at);
      *result = 1u | (animClass << 13);
      return true;
    }
    uint32_t animation = (b >> 1) & 0x7Fu;
    if ((w >> at) & 1u) {
      int32_t width = EntityBitWidth(static_cast<uint32_t>(animations));
      animation = static_cast<uint32_t>(w >> (at + 1)) & ((1u << width) - 1u) & 0x7Fu;
      at += width;
    }
    ++at;
    uint32_t variant = (b >> 8) & 0x1Fu;
    if ((w >> at) & 1u) {
      int32_t width = EntityBitWidth(counts->variantCount[animClass][animation]);
      if (width == 0) return false;
      variant = static_cast<uint32_t>(w >> (at + 1)) & ((1u << width) - 1u) & 0x1Fu;
      at += width;
    }
    ++at;
    r.Consume(window, skip + at);
    *result = 1u | (animation << 1) | (variant << 8) | (animClass << 13);
    return true;
  }
  uint32_t high = (b >> 10) & 0x7FFu;
  at = 1;
  if (w & 2u) {
    high = static_cast<uint32_t>(w >> 2) & 0x7FFu;
    at += 11;
  }
  ++at;
  uint32_t low = (b >> 1) & 0x1FFu;
  if ((w >> at) & 1u) {
    low = static_cast<uint32_t>(w >> (at + 1)) & 0x1FFu;
    at += 9;
  }
  ++at;
  r.Consume(window, skip + at);
  *result = (high << 10) | (low << 1);
  return true;
}

// The codes without a reader of their own, by the value coders on a cursor of their own (out
// of line, with the position by value, so that the field loop's cursor never has an address
// and stays in registers). The message may have been marked corrupt meanwhile.
__attribute__((noinline)) EntityCursorPos ReadEntityOther(NetMsg* msg, const uint8_t* data, EntityCursorPos pos,
                                                          int32_t time, int32_t code, const uint8_t* baseField,
                                                          uint8_t* outField, const float* referencePoint) {
  EntityCursor c;
  c.Start(msg, data, pos);
  delta_values::ReadValue(c, time, code, baseField, outField, referencePoint);
  return c.Pos();
}

// The field after skip bits of window (Window() at the position).
DELTA_INLINE void ReadEntityField(EntityCursor& r, uint64_t window, int32_t skip, const EntityReadField& d,
                                  const uint8_t* baseField, uint8_t* outField, int32_t time,
                                  const float* referencePoint) {
  const uint64_t w = window >> skip;
  const uint32_t b = static_cast<uint32_t>(DeltaGetWord(baseField, 0));
  uint32_t result;
  switch (d.kind & 31) {  // (the mask spares the jump table its bounds test)
    case RK_INTEGER:
      result = ReadEntityInteger(r, window, skip, w, b, d);
      break;
    case RK_BYTES:
      result = ReadEntityBytes(r, window, skip, w, b, d);
      break;
    case RK_LONG:
      r.Consume(window, skip);
      result = r.Word();
      r.count += 4;
      break;
    case RK_TIME: {
      // "0" and 8 bits back from time, or "1" and the time in 4 bytes.
      uint32_t flag = static_cast<uint32_t>(w) & 1u;
      r.Consume(window, skip + 9 - 8 * static_cast<int32_t>(flag));
      uint32_t word = r.Word();
      r.count += 4 & -static_cast<int32_t>(flag);
      uint32_t back = static_cast<uint32_t>(time) - (static_cast<uint32_t>(w >> 1) & 0xFFu);
      result = flag ? word : back;
      break;
    }
    case RK_ANGLE: {
      // "1", the sign and one of 7 steps; "01", the sign and 12 bits of difference; "00" and
      // the angle in 2 bytes.
      int32_t step;
      uint32_t negative;
      if (w & 1u) {
        negative = static_cast<uint32_t>(w >> 1) & 1u;
        int32_t k = static_cast<int32_t>((w >> 2) & 7u);
        step = k < 7 ? g_deltaAngleSteps[k] : 0;
        r.Consume(window, skip + 5);
      } else if (w & 2u) {
        negative = static_cast<uint32_t>(w >> 2) & 1u;
        step = static_cast<int32_t>((w >> 3) & 0xFFFu);
        r.Consume(window, skip + 15);
      } else {
        r.Consume(window, skip + 2);
        result = DeltaFloatBits(static_cast<float>(r.Short()) * delta_values::kShortToDegrees);
        break;
      }
      int32_t a = static_cast<int16_t>(Msg_AngleToShort(DeltaBitsFloat(b)));
      int32_t value = static_cast<int16_t>(negative ? a - step : a + step);
      result = DeltaFloatBits(static_cast<float>(value) * delta_values::kShortToDegrees);
      break;
    }
    case RK_FLAGS29:
      // "0" and the one changed bit's index, or "1" and the 29 bits.
      if (!(w & 1u)) {
        r.Consume(window, skip + 6);
        result = b ^ (1u << (static_cast<uint32_t>(w >> 1) & 31u));
      } else {
        r.Consume(window, skip + 30);
        result = static_cast<uint32_t>(w >> 1) & 0x1FFFFFFFu;
      }
      break;
    case RK_INCREMENT:
    case RK_SMALL_DELTA: {
      // "1" and a small step (5 bits up from base + 1, or 4 bits around base), or "0" and the
      // low byte XOR the base's.
      uint32_t flag = static_cast<uint32_t>(w) & 1u;
      int32_t increment = d.kind == RK_INCREMENT;
      r.Consume(window, skip + 1 + ((4 + increment) & -static_cast<int32_t>(flag)));
      uint32_t byte = r.data[r.count];
      r.count += static_cast<int32_t>(flag ^ 1u);
      uint32_t step = increment ? b + 1u + (static_cast<uint32_t>(w >> 1) & 0x1Fu)
                                : b + (static_cast<uint32_t>(w >> 1) & 0xFu) - 8u;
      result = flag ? step : (byte ^ b) & 0xFFu;
      break;
    }
    case RK_ENTITY_NUMBER: {
      // "1": 2046; "01": 0; "00", 3 bits and a byte.
      uint32_t first = static_cast<uint32_t>(w) & 1u;
      uint32_t second = static_cast<uint32_t>(w >> 1) & 1u;
      uint32_t full = (first | second) ^ 1u;
      r.Consume(window, skip + (first ? 1 : (second ? 2 : 5)));
      uint32_t byte = r.data[r.count];
      r.count += static_cast<int32_t>(full);
      uint32_t number = (static_cast<uint32_t>(w >> 2) & 7u) | (byte << 3);
      result = first ? 2046u : (second ? 0u : number);
      break;
    }
    case RK_SPLIT11: {
      // "1" and the low 6 bits (else the base's), then "1" and the next 5 (else the base's).
      uint32_t lowFlag = static_cast<uint32_t>(w) & 1u;
      uint32_t low = lowFlag ? static_cast<uint32_t>(w >> 1) & 0x3Fu : b & 0x3Fu;
      int32_t at = 1 + 6 * static_cast<int32_t>(lowFlag);
      uint32_t midFlag = static_cast<uint32_t>(w >> at) & 1u;
      uint32_t mid = midFlag ? static_cast<uint32_t>(w >> (at + 1)) & 0x1Fu : (b >> 6) & 0x1Fu;
      r.Consume(window, skip + at + 1 + 5 * static_cast<int32_t>(midFlag));
      result = low | (mid << 6);
      break;
    }
    case RK_TYPE_BYTE:
      r.Consume(window, skip);
      result = r.data[r.count++];
      break;
    case RK_FLOAT:
      // "00": zero; "01": negative zero; "10", 5 bits and a byte of a small integer XOR the
      // base's; "11" and the bits XOR the base's in 4 bytes.
      if (!(w & 1u)) {
        r.Consume(window, skip + 2);
        result = (w & 2u) ? 0x80000000u : 0u;
      } else if (!(w & 2u)) {
        r.Consume(window, skip + 7);
        uint32_t x = (static_cast<uint32_t>(w >> 2) & 0x1Fu) | (static_cast<uint32_t>(r.data[r.count++]) << 5);
        uint32_t bb = static_cast<uint32_t>(Msg_TruncToInt(DeltaBitsFloat(b))) + 4096u;
        result = DeltaFloatBits(static_cast<float>(static_cast<int32_t>((x ^ bb) - 4096u)));
      } else {
        r.Consume(window, skip + 2);
        result = r.Word() ^ b;
        r.count += 4;
      }
      break;
    case RK_FLOAT_XOR:
      r.Consume(window, skip);
      result = r.Word() ^ b;
      r.count += 4;
      break;
    case RK_RELATIVE: {
      // "0" and 7 bits of a small step from the base, or "1" and 16 bits about the reference
      // point.
      float base = DeltaBitsFloat(b);
      if (!(w & 1u)) {
        r.Consume(window, skip + 8);
        result = DeltaFloatBits(base + static_cast<float>(static_cast<int32_t>((w >> 1) & 0x7Fu) - 64));
      } else {
        r.Consume(window, skip + 17);
        uint32_t x = static_cast<uint32_t>(w >> 1) & 0xFFFFu;
        uint32_t g = static_cast<uint32_t>(Msg_RoundToInt(referencePoint ? referencePoint[d.low] : 0.0f));
        uint32_t e = static_cast<uint32_t>(Msg_RoundToInt(base));
        result = DeltaFloatBits(static_cast<float>(static_cast<int32_t>(g + (x ^ (e - g + 32768u)) - 32768u)));
      }
      break;
    }
    case RK_EVENT:
      ReadEntityEvent(r, window, skip, w, baseField, outField);
      return;
    case RK_ANIM:
      if (ReadEntityAnim(r, window, skip, w, b, &result)) break;
      [[fallthrough]];
    case RK_OTHER:
      r.Consume(window, skip);
      r.SetPos(ReadEntityOther(r.msg, r.data, r.Pos(), time, d.code, baseField, outField, referencePoint));
      return;
    default:
      __builtin_unreachable();  // every field record has one of the kinds above
  }
  DeltaSetWord(outField, 0, static_cast<int32_t>(result));
}

// The rest of a record's field list after field lastIndex (-1: the whole list) the general way
// (read against zero where the type changed or the parent was lost, each field on the fast
// cursor when the message has the room, else on the checked coders), from the message's
// position; with secondPass, the second-pass fields of that mask only.
__attribute__((noinline)) void ReadEntityRestGeneral(NetMsg* msg, int32_t time, const uint8_t* br, uint8_t* o,
                                                     const float* referencePoint, int32_t baseType,
                                                     int32_t parentCleared, int32_t last, int32_t lastIndex,
                                                     bool secondPass, uint64_t secondPassMask) {
  EntityReadState s;
  s.msg = msg;
  s.time = time;
  s.br = br;
  s.o = o;
  s.referencePoint = referencePoint;
  s.baseType = baseType;
  const int32_t type = DeltaGetWord(o, kEntityTypeOffset);
  SetEntityReadTable(s, type);
  s.parentCleared = parentCleared;
  s.last = last;
  s.lastIndex = lastIndex;
  s.useBase = lastIndex <= 0 || type == s.baseType;
  DeltaFastReader fast(msg);
  if (secondPass) ReadEntitySecondPassChecked(s, fast, secondPassMask);
  else ReadEntityFieldsChecked(s, fast);
}

// One field on a cursor of its own (out of line: the field loop inlines its one copy of the
// readers), after skip bits at the position.
__attribute__((noinline)) EntityCursorPos ReadEntityFieldApart(NetMsg* msg, const uint8_t* data, EntityCursorPos pos,
                                                              int32_t skip, const EntityReadField& d,
                                                              const uint8_t* br, uint8_t* o, int32_t time,
                                                              const float* referencePoint) {
  EntityCursor r;
  r.Start(msg, data, pos);
  r.limit = msg->curSize - DELTA_FAST_ROOM;
  ReadEntityField(r, r.Window(), skip, d, br + d.offset, o + d.offset, time, referencePoint);
  return r.Pos();
}

// The second-pass fields of mask after the list, each on the fast cursor while the message
// has the room (the rest the general way); the record ends here.
__attribute__((noinline)) void ReadEntitySecondPass(EntityCursor r, uint64_t secondPass, int32_t time,
                                                    const uint8_t* br, uint8_t* o, const float* referencePoint,
                                                    int32_t baseType, const EntityReadRow* row,
                                                    int32_t parentCleared, int32_t last, int32_t lastIndex) {
  while (secondPass) {
    int32_t j = __builtin_ctzll(secondPass);
    secondPass &= secondPass - 1;
    const EntityReadField& d = row->fields[j];
    ReadEntityField(r, r.Window(), 0, d, br + d.offset, o + d.offset, time, referencePoint);
    if (r.count > r.limit) {
      r.Store();
      ReadEntityRestGeneral(r.msg, time, br, o, referencePoint, baseType, parentCleared, last, lastIndex, true,
                            secondPass);
      return;
    }
  }
  r.Store();
}

// The field list on the fast cursor (which has the room at the start), the room tested after
// each field: near the end of the message, once a value marked it corrupt (no bytes left), or
// when the type changed (the rest read against zero), the rest goes the general way.
void ReadEntityFieldsAmple(EntityCursor r, int32_t time, const uint8_t* br, uint8_t* o, const float* referencePoint,
                           int32_t baseType, const EntityReadRow* row, int32_t parentCleared, int32_t last) {
  const EntityReadField* const fields = row->fields;
  constexpr int32_t count = kEntityFieldCount;
  int32_t lastIndex = -1;
  uint64_t window = r.Window();
  // Field 0, the type, can only come first (its gap code is "1", or "0" and a chunk of 0): a
  // changed type chooses the table of the rest (read against zero), which the general way reads.
  int32_t skip = (window & 1u) ? 1 : ((window & 0xFu) == 0 ? 4 : 0);
  if (skip != 0) {
    lastIndex = 0;
    r.SetPos(ReadEntityFieldApart(r.msg, r.data, r.Pos(), skip, fields[0], br, o, time, referencePoint));
    if (DeltaGetWord(o, kEntityTypeOffset) != baseType || r.count > r.limit) {
      r.Store();
      ReadEntityRestGeneral(r.msg, time, br, o, referencePoint, baseType, parentCleared, last, 0, false, 0);
      return;
    }
    window = r.Window();
  }
  if (lastIndex < last) {
    // The list's place as the byte offset of the last field's record: the gap table gives the
    // step in bytes, so the record's address takes no scaling.
    constexpr intptr_t kSize = sizeof(EntityReadField);
    const uint8_t* const records = reinterpret_cast<const uint8_t*>(fields);
    const intptr_t lastAt = kSize * last;
    intptr_t at = kSize * lastIndex;
    for (;;) {
      const uint32_t peek = static_cast<uint32_t>(window) & 0xFFu;
      skip = s_entityGapDecodes.bits[peek];
      intptr_t next = at + s_entityGapDecodes.gapBytes[peek];
      if (__builtin_expect(next >= kSize * count, 0)) {
        const int32_t index = static_cast<int32_t>(at / kSize);
        EntityGapRead read = ReadEntityLongGap(r.msg, r.data, r.Pos(), window, count - 1 - index);
        r.SetPos(read.pos);
        if (read.gap < 0) {
          r.Store();
          Msg_MarkCorrupt(r.msg);
          return;
        }
        next = at + kSize * read.gap;
        skip = 0;
        window = r.Window();
      }
      at = next;
      const EntityReadField& d = *reinterpret_cast<const EntityReadField*>(records + at);
      ReadEntityField(r, window, skip, d, br + d.offset, o + d.offset, time, referencePoint);
      if (r.count > r.limit) {
        r.Store();
        ReadEntityRestGeneral(r.msg, time, br, o, referencePoint, baseType, parentCleared, last,
                              static_cast<int32_t>(at / kSize), false, 0);
        return;
      }
      if (at >= lastAt) break;
      window = r.Window();
    }
    lastIndex = static_cast<int32_t>(at / kSize);
  }
  const uint64_t secondPass = row->secondPass & ((1ull << lastIndex) - 1);
  if (secondPass) {
    ReadEntitySecondPass(r, secondPass, time, br, o, referencePoint, baseType, row, parentCleared, last, lastIndex);
    return;
  }
  r.Store();
}

// The record without the room for the fast cursor: the header's reads stop where the checked
// coders stop them.
__attribute__((noinline)) bool ReadEntityStateChecked(NetMsg* msg, int32_t time, const uint8_t* br, uint8_t* o,
                                                      int32_t index, const float* referencePoint) {
  DeltaMsgReader r{msg};
  if (r.Bit() != 0) return true;
  if (o != br) CopyEntityState(o, br);
  reinterpret_cast<EntityState*>(o)->entityNum = index;
  if (r.Bit() != 1) return false;
  int32_t parentCleared = r.Bit();
  int32_t last = r.Bits(6);
  const int32_t baseType = DeltaGetWord(br, kEntityTypeOffset);
  if (msg->overflowed || last < 0 || last >= 59) {
    Msg_MarkCorrupt(msg);
    return false;
  }
  ReadEntityRestGeneral(msg, time, br, o, referencePoint, baseType, parentCleared, last, -1, false, 0);
  return false;
}

}  // namespace

bool Msg_ReadEntityStateDelta(NetMsg* msg, int32_t time, const EntityState* base, EntityState* out, int32_t index,
                              const float* referencePoint) {
  const uint8_t* br = base ? reinterpret_cast<const uint8_t*>(base) : g_deltaZeroRecord;
  uint8_t* o = reinterpret_cast<uint8_t*>(out);
  // Room for the header and the field list in the main buffer (and the open byte in it): the
  // field reader tests the room after each field and hands the rest to the checked way near
  // the end.
  if (!(msg->readCount <= msg->curSize - DELTA_FAST_ROOM && ((msg->bit & 7) == 0 || (msg->bit >> 3) < msg->readCount))) {
    return ReadEntityStateChecked(msg, time, br, o, index, referencePoint);
  }
  EntityCursor r;
  r.Set(msg, msg->data, msg->readCount, msg->bit, msg->curSize - DELTA_FAST_ROOM);
  // "0" for present, "1" for changes, the parent flag and the 6-bit last index.
  const uint64_t window = r.Window();
  if (window & 1u) {
    r.Consume(window, 1);
    r.Store();
    return true;
  }
  if (o != br) CopyEntityState(o, br);
  out->entityNum = index;
  if (!(window & 2u)) {
    r.Consume(window, 2);
    r.Store();
    return false;
  }
  r.Consume(window, 9);
  const int32_t parentCleared = static_cast<int32_t>((window >> 2) & 1u);
  const int32_t last = static_cast<int32_t>((window >> 3) & 0x3Fu);
  if (msg->overflowed || last >= 59) {
    r.Store();
    Msg_MarkCorrupt(msg);
    return false;
  }
  const int32_t baseType = DeltaGetWord(br, kEntityTypeOffset);
  const EntityReadRow* row = &s_entityReadRows.rows[EntityRowOfType(baseType)];
  if ((parentCleared && row->parentRelative) || row->count != kEntityFieldCount) {
    r.Store();
    ReadEntityRestGeneral(msg, time, br, o, referencePoint, baseType, parentCleared, last, -1, false, 0);
    return false;
  }
  ReadEntityFieldsAmple(r, time, br, o, referencePoint, baseType, row, parentCleared, last);
  return false;
}


bool Msg_WriteEntityDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const CachedEntityState* base,
                          const CachedEntityState* cur, bool force) {
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_CACHED_ENTITY];
  return Msg_WriteDeltaRecord(context, msg, time, reinterpret_cast<const uint8_t*>(base),
                              reinterpret_cast<const uint8_t*>(cur), force, table.count, ENTITY_INDEX_BITS,
                              table.fields, false, kEntityChunkWidth, true) > 0;
}

bool Msg_ReadEntityDelta(NetMsg* msg, int32_t time, const CachedEntityState* base, CachedEntityState* out,
                         int32_t index, const float* referencePoint) {
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_CACHED_ENTITY];
  return Msg_ReadDeltaRecord(msg, time, reinterpret_cast<const uint8_t*>(base), reinterpret_cast<uint8_t*>(out),
                             sizeof(CachedEntityState), index, table.count, table.fields, kEntityChunkWidth, true,
                             referencePoint);
}

int32_t Msg_WriteClientStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const ClientState* base,
                                  const ClientState* cur, bool force) {
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_CLIENT_STATE];
  return Msg_WriteDeltaRecord(context, msg, time, reinterpret_cast<const uint8_t*>(base),
                              reinterpret_cast<const uint8_t*>(cur), force, table.count, CLIENT_INDEX_BITS,
                              table.fields, true, 1, false);
}

bool Msg_ReadClientStateDelta(NetMsg* msg, int32_t time, const ClientState* base, ClientState* out, int32_t index,
                              const float* referencePoint) {
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_CLIENT_STATE];
  return Msg_ReadDeltaRecord(msg, time, reinterpret_cast<const uint8_t*>(base), reinterpret_cast<uint8_t*>(out),
                             sizeof(ClientState), index, table.count, table.fields, 1, false, referencePoint);
}

int32_t Msg_WriteAgentStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const AgentState* base,
                                 const AgentState* cur, bool force) {
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_AGENT_STATE];
  return Msg_WriteDeltaRecord(context, msg, time, reinterpret_cast<const uint8_t*>(base),
                              reinterpret_cast<const uint8_t*>(cur), force, table.count, AGENT_INDEX_BITS,
                              table.fields, true, 1, false);
}

bool Msg_ReadAgentStateDelta(NetMsg* msg, int32_t time, const AgentState* base, AgentState* out, int32_t index,
                             const float* referencePoint) {
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_AGENT_STATE];
  return Msg_ReadDeltaRecord(msg, time, reinterpret_cast<const uint8_t*>(base), reinterpret_cast<uint8_t*>(out),
                             sizeof(AgentState), index, table.count, table.fields, 1, false, referencePoint);
}
