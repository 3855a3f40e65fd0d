#include "net/delta_entity.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

void ApplyTimeShift(EntityState* es, int32_t shift) {
  if (shift == 0) return;
  uint8_t* r = reinterpret_cast<uint8_t*>(es);
  for (int32_t offset : {16, 52, 116}) {
    int32_t v = DeltaGetWord(r, offset);
    if (v != 0) DeltaSetWord(r, offset, static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(shift)));
  }
  int32_t type = es->kind;
  int32_t v = DeltaGetWord(r, 84);
  if (v != 0 && (type == 0 || type == 4 || type == 105))
    DeltaSetWord(r, 84, static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(shift)));
}


// Msg_EntityFieldChanged, inline for the change scan.
inline bool EntityFieldChanged(const DeltaWriteContext* context, const uint8_t* base, const uint8_t* cur,
                               const DeltaField* field) {
  int32_t code = field->code;
  if (context->parentCleared) {
    if (IsLinkedPositionCode(code)) return true;
    if ((code == DF_LINKED_LONG_80 || code == DF_LINKED_LONG_78) && DeltaGetWord(cur, kEntityTypeOffset) != 2)
      return true;
  }
  if (IsLinkedPositionCode(code) && (DeltaGetWord(cur, kEntityParentOffset) & 0x7FF) != 0) return false;
  return !DeltaFieldsEqual(base, cur, field);
}


// Bit w set for each of words 1..63 that differs between the records.
uint64_t DifferingWords(const uint8_t* a, const uint8_t* b) {
  uint64_t differing = 0;
#if defined(__SSE2__)
  // 16 words at a time: the compare masks packed to one byte per word (saturating packs
  // keep 0 and -1) and taken with one byte mask.
  for (int32_t w = 0; w < 64; w += 16) {
    __m128i e[4];
    for (int32_t k = 0; k < 4; ++k) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * (w + 4 * k)));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * (w + 4 * k)));
      e[k] = _mm_cmpeq_epi32(x, y);
    }
    __m128i packed = _mm_packs_epi16(_mm_packs_epi32(e[0], e[1]), _mm_packs_epi32(e[2], e[3]));
    uint32_t equal = static_cast<uint32_t>(_mm_movemask_epi8(packed));
    differing |= static_cast<uint64_t>(~equal & 0xFFFFu) << w;
  }
#else
  for (int32_t w = 0; w < 64; ++w) differing |= static_cast<uint64_t>(DeltaGetWord(a, 4 * w) != DeltaGetWord(b, 4 * w)) << w;
#endif
  return differing & ~1ull;
}


// More than one entity state's code can take (59 fields of at most 12 bytes each, the index
// and header, and the 8-byte scratch stores of the record writer): with this room left the
// whole record is coded without a test per field.
constexpr int32_t kEntityAmpleRoom = 1024;


// ---- the record writer with room to spare ----
// Bits fill the open byte; when it is full the next bit opens a byte at the end of the
// stream, and whole bytes are appended at the end. A field is coded as one run of bits (its
// gap code and the value's bits before any whole byte), its whole bytes, and a second run of
// bits after them: consecutive bit writes land where one longer write of them puts them.
struct EntityEmitter {
  uint8_t* out;    // curSize
  uint8_t* open;   // the open byte (some byte of the buffer while none was opened yet)
  uint32_t taken;  // bits of the open byte taken less one, 0..7 (7: the next bit opens a byte at out)

  EntityEmitter() = default;
  explicit EntityEmitter(const NetMsg* msg) : out(msg->data + msg->curSize) {
    int32_t bit = msg->bit;
    SetBit(msg->data, bit > 0 ? bit : 8 * msg->curSize + 8);
  }
  DELTA_INLINE int32_t Bit(const uint8_t* data) const { return static_cast<int32_t>(8 * (open - data) + taken + 1); }
  // From a stream position with bit > 0 (so after any bit written).
  DELTA_INLINE void SetBit(uint8_t* data, int32_t bit) {
    int32_t index = (bit - 1) >> 3;
    open = data + index;
    taken = static_cast<uint32_t>(bit - 1 - 8 * index);
  }
  void Store(NetMsg* msg) const {
    msg->curSize = static_cast<int32_t>(out - msg->data);
    msg->bit = Bit(msg->data);
  }

  // n (0..57) bits of v, nothing above them set; a run of no bits writes nothing. The bytes
  // past the ones opened are scratch until the stream reaches them.
  DELTA_INLINE void Run(uint64_t v, uint32_t n) {
    uint64_t shifted = v << taken;  // the open byte's free bits start at taken + 1
    *open = static_cast<uint8_t>(*open | static_cast<uint8_t>(shifted << 1));
    uint64_t high = shifted >> 7;
    std::memcpy(out, &high, 8);
    uint32_t last = n + taken;
    uint32_t opened = last >> 3;
    taken = last & 7;
    open = DeltaMoveIfNonzero(opened, out + opened - 1, open);
    out += opened;
  }
  // Any n (0..64) bits.
  DELTA_INLINE void LongRun(uint64_t v, uint32_t n) {
    if (__builtin_expect(n > 57, 0)) {
      Run(v & 0xFFFFFFFFu, 32);
      Run(v >> 32, n - 32);
      return;
    }
    Run(v, n);
  }
  // count (0..4) whole bytes of x, low byte first.
  DELTA_INLINE void Whole(uint64_t x, uint32_t count) {
    std::memcpy(out, &x, 8);
    out += count;
  }
};

// How a field is written: the integer codes and the common other codes each by a form of
// their own (branch-free where the value decides), the rest by the value coders.
enum EntityWriteClass : uint8_t {
  EW_INTEGER,  // integers with low bits before their whole bytes
  EW_BYTES,    // integers of whole bytes only (8, 16, 24 or 32 bits)
  EW_LONG,     // no flag bit, the whole bytes: longs, the type byte and the xor of floats
  EW_TIME,
  EW_EVENT,
  EW_ANGLE,
  EW_RELATIVE,
  EW_FLOAT,
  EW_FLAGS29,
  EW_INCREMENT,
  EW_SMALL_DELTA,
  EW_ENTITY_NUMBER,
  EW_SPLIT11,
  EW_OTHER,
};
static_assert(EW_OTHER < 14, "the classes fit the field writer's switch");

struct EntityFieldWrite {
  uint8_t offset;
  uint8_t cls;
  uint8_t low;       // EW_INTEGER: bits before the whole bytes; EW_RELATIVE: the axis
  uint8_t bytes;     // EW_INTEGER, EW_BYTES, EW_LONG: whole bytes
  uint8_t lowMask;   // EW_INTEGER
  uint8_t unused;
  int16_t code;
  uint32_t mask;     // EW_INTEGER, EW_BYTES, EW_LONG: the bits coded
  uint32_t xorMask;  // the base bits the value is coded against
};
static_assert(sizeof(EntityFieldWrite) == 16);
static_assert(sizeof(EntityState) <= 256 + 8, "field offsets fit a byte");

struct EntityWriteTables {
  EntityFieldWrite rows[DELTA_ROW_EVENT_ENTITY + 1][64];
  // The fields whose rule the record loop tests itself (angles, relative positions, flags).
  uint64_t loopRuled[DELTA_ROW_EVENT_ENTITY + 1];
  EntityWriteTables() {
    for (int32_t row = 0; row <= DELTA_ROW_EVENT_ENTITY; ++row) {
      const DeltaFieldTable& table = g_deltaFieldTables[row];
      loopRuled[row] = 0;
      for (int32_t i = 0; i < table.count && i < 64; ++i) {
        const DeltaField& f = table.fields[i];
        EntityFieldWrite& d = rows[row][i];
        d = EntityFieldWrite{};
        d.offset = static_cast<uint8_t>(f.offset);
        d.code = static_cast<int16_t>(f.code);
        d.cls = EW_OTHER;
        int32_t bits = f.code >= 1 && f.code <= 32 ? f.code : (f.code <= -1 && f.code >= -32 ? -f.code : 0);
        if (bits > 0) {
          d.cls = (bits & 7) == 0 ? EW_BYTES : EW_INTEGER;
          d.low = static_cast<uint8_t>(bits & 7);
          d.bytes = static_cast<uint8_t>(bits >> 3);
          d.mask = DeltaMask(bits);
          d.xorMask = d.mask;
        }
        // Whole bytes without a flag bit, coded against the base bits of xorMask.
        auto wholeBytes = [&d](uint8_t bytes, uint32_t mask, uint32_t xorMask) {
          d.cls = EW_LONG;
          d.bytes = bytes;
          d.mask = mask;
          d.xorMask = xorMask;
        };
        switch (f.code) {
          case DF_LONG: case DF_LINKED_LONG_80: case DF_LINKED_LONG_78: wholeBytes(4, 0xFFFFFFFFu, 0); break;
          case DF_FLOAT_XOR: wholeBytes(4, 0xFFFFFFFFu, 0xFFFFFFFFu); break;
          case DF_TYPE_BYTE: wholeBytes(1, 0xFFu, 0); break;
          case DF_TIME: case DF_TIME_72: case DF_TIME_74: case DF_EVENT_TIME: d.cls = EW_TIME; break;
          case DF_EVENT: d.cls = EW_EVENT; break;
          case DF_ANGLE: case DF_LINKED_ANGLE: d.cls = EW_ANGLE; break;
          case DF_REL_X: case DF_REL_Y: case DF_REL_Z:
          case DF_LINKED_REL_X: case DF_LINKED_REL_Y: case DF_LINKED_REL_Z:
            d.cls = EW_RELATIVE;
            d.low = static_cast<uint8_t>(delta_values::AxisOf(f.code));
            break;
          case DF_FLOAT: case DF_LINKED_FLOAT: d.cls = EW_FLOAT; break;
          case DF_FLAGS29: d.cls = EW_FLAGS29; break;
          case DF_INCREMENT: d.cls = EW_INCREMENT; break;
          case DF_SMALL_DELTA: d.cls = EW_SMALL_DELTA; break;
          case DF_ENTITY_NUMBER: d.cls = EW_ENTITY_NUMBER; break;
          case DF_SPLIT11: d.cls = EW_SPLIT11; break;
          default: break;
        }
        d.lowMask = static_cast<uint8_t>((1u << d.low) - 1u);
        if (d.cls == EW_ANGLE || d.cls == EW_RELATIVE || d.cls == EW_FLAGS29) loopRuled[row] |= 1ull << i;
      }
    }
  }
};

// Built at start-up from the constant tables.
const EntityWriteTables g_entityWriteTables;

// Index into the step table of the angle code by the low 4 bits of the step (distinct for
// the seven steps), 7 for none.
struct AngleStepIndex {
  uint8_t index[16];
  int32_t step[8];
  AngleStepIndex() {
    for (uint8_t& k : index) k = 7;
    for (int32_t k = 0; k < 7; ++k) {
      index[g_deltaAngleSteps[k] & 15] = static_cast<uint8_t>(k);
      step[k] = g_deltaAngleSteps[k];
    }
    step[7] = -1;
  }
};
const AngleStepIndex g_angleStepIndex;

// The entity index code and the header after it ("0" for present, then "0" for no changes or
// "1", the parent flag and the last index), as one run of bits: consecutive bit writes land
// where the single ones would.
DELTA_INLINE void WriteEntityHeader(EntityEmitter& w, int32_t lastIndex, int32_t number, int32_t last,
                                    int32_t parentCleared) {
  int64_t step = static_cast<int64_t>(number) - lastIndex;
  uint32_t index = static_cast<uint32_t>(number) & 0x7FFu;
  uint32_t code;
  uint32_t bits;
  if (step == 1) {
    code = 1;
    bits = 1;
  } else if (step > 0 && step < 512) {
    code = static_cast<uint32_t>(step) << 2;
    bits = 11;
  } else {
    code = 2u | (index << 2);
    bits = 13;
  }
  if (last < 0) {
    w.Run(code, bits + 2);
    return;
  }
  uint32_t header = 2u | (static_cast<uint32_t>(parentCleared & 1) << 2) | (static_cast<uint32_t>(last & 0x3F) << 3);
  w.Run(code | (static_cast<uint64_t>(header) << bits), bits + 9);
}


// What the record writer with room to spare needs of the record.
struct EntityAmpleRecord {
  NetMsg* msg;
  const DeltaWriteContext* context;
  const EntityFieldWrite* fields;
  uint64_t firstPass;   // in table order with gap codes
  uint64_t secondPass;  // then these without
  uint64_t zero;        // the fields coded against zero
  const uint8_t* base;
  const uint8_t* cur;
  int32_t time;
  int32_t lastIndex;
  int32_t number;
  int32_t last;
};

// The codes without a form of their own: the value coders on the fast cursor, out of line
// (the position goes in and out by value, so the emitter stays in registers).
__attribute__((noinline)) DeltaPos WriteEntityOther(const EntityAmpleRecord& r, DeltaPos pos, int32_t code,
                                                    const uint8_t* baseField, const uint8_t* newField) {
  DeltaFastWriter fast(r.msg, r.msg->data, pos);
  delta_values::WriteValue(fast, r.context, r.time, code, baseField, newField);
  return fast.Pos();
}

// One field after its gap code (gapBits 0: none): base is the record it is coded against.
// With kSkipRuled (base is the record's own base) a field whose words differ but whose value
// codes the same under its code's rule is not written: 1 is returned.
template <bool kSkipRuled>
DELTA_INLINE uint32_t WriteEntityField(EntityEmitter& w, const EntityAmpleRecord& r, const EntityFieldWrite& d,
                                   uint32_t gapCode, uint32_t gapBits, const uint8_t* base, const uint8_t* cur) {
  const uint8_t* baseField = base + d.offset;
  const uint8_t* newField = cur + d.offset;
  uint32_t b = static_cast<uint32_t>(DeltaGetWord(baseField, 0));
  uint32_t n = static_cast<uint32_t>(DeltaGetWord(newField, 0));
  uint64_t value;    // the bits after the gap code
  uint32_t valueBits;
  uint64_t whole = 0;  // and the whole bytes after them
  uint32_t wholeBytes = 0;
  uint32_t cls = d.cls;
  // All 16 values have a case: the jump table needs no range test.
  switch (cls & 15) {
    // A flag bit ("0": zero, "1": the low bits and whole bytes follow), by masks: whether
    // the value is zero is as good as random.
    case EW_INTEGER: {
      uint32_t x = (n ^ b) & d.mask;
      uint32_t presentMask = 0u - static_cast<uint32_t>(n != 0);
      value = ((static_cast<uint64_t>(x & d.lowMask) << 1) | 1u) & presentMask;
      w.Run(gapCode | (value << gapBits), gapBits + 1 + (d.low & presentMask));
      w.Whole(x >> d.low, d.bytes & presentMask);
      return 0;
    }
    case EW_BYTES: {
      uint32_t x = (n ^ b) & d.mask;
      uint32_t present = n != 0;
      w.Run(gapCode | (static_cast<uint64_t>(present) << gapBits), gapBits + 1);
      // No low bits: their write of no bits opens a byte when the flag filled the last.
      uint32_t pad = present & static_cast<uint32_t>(w.taken == 7);
      w.open = DeltaMoveIfNonzero(pad, w.out - 1, w.open);
      w.Whole(static_cast<uint64_t>(x) << (8 * pad), (d.bytes & (0u - present)) + pad);
      return 0;
    }
    case EW_LONG:
      w.Run(gapCode, gapBits);
      w.Whole((n ^ (b & d.xorMask)) & d.mask, d.bytes);
      return 0;
    case EW_TIME: {
      uint64_t back = static_cast<uint64_t>(static_cast<int64_t>(r.time) - static_cast<int32_t>(n));
      bool small = back <= 255;
      value = DeltaPick64(small, back << 1, 1);
      valueBits = small ? 9 : 1;
      whole = n;
      wholeBytes = small ? 0 : 4;
      break;
    }
    case EW_EVENT: {
      int32_t event = static_cast<int32_t>(n);
      uint32_t parm = static_cast<uint32_t>(DeltaGetWord(newField, 4));
      uint32_t baseParm = static_cast<uint32_t>(DeltaGetWord(baseField, 4));
      uint32_t width = static_cast<uint32_t>(delta_values::EventParmBits(event));
      if (width == 32) goto other;
      uint32_t parmBits = parm & ((1u << width) - 1u);
      bool same = n == b;
      bool parmChanged = ((parm ^ baseParm) & ((1u << width) - 1u)) != 0;
      value = DeltaPick64(same, static_cast<uint64_t>(parmBits) << 1, 1);
      valueBits = 1 + (same ? width : 0);
      whole = n & 0xFFu;
      wholeBytes = same ? 0 : 1;
      // "0" for the base's parameter, or "1" and the new one; none after the same event.
      uint64_t tail = DeltaPick64(parmChanged && !same, 1u | (static_cast<uint64_t>(parmBits) << 1), 0);
      uint32_t tailBits = same || width == 0 ? 0 : (parmChanged ? 1 + width : 1);
      w.LongRun(gapCode | (value << gapBits), gapBits + valueBits);
      w.Whole(whole, wholeBytes);
      w.LongRun(tail, tailBits);
      return 0;
    }
    case EW_ANGLE: {
      int32_t angle = Msg_AngleToShort(DeltaBitsFloat(n));
      int32_t a = static_cast<int16_t>(Msg_AngleToShort(DeltaBitsFloat(b)));
      int32_t v = static_cast<int16_t>(angle);
      int32_t f = std::abs(v - a);
      if (kSkipRuled && f == 0) return 1;
      uint32_t k = g_angleStepIndex.index[f & 15];
      bool stepped = g_angleStepIndex.step[k] == f;
      uint32_t negative = v < a;
      bool full = f == 0 || f >= 4096;
      uint64_t fine = 2u | (negative << 2) | (static_cast<uint64_t>(f & 0xFFF) << 3);
      value = DeltaPick64(stepped, 1u | (negative << 1) | (k << 2), full ? 0 : fine);
      valueBits = stepped ? 5 : (full ? 2 : 15);
      whole = static_cast<uint32_t>(angle);
      wholeBytes = !stepped && full ? 2 : 0;
      break;
    }
    case EW_RELATIVE: {
      int32_t dv = Msg_RoundToInt(DeltaBitsFloat(n));
      int32_t e = Msg_RoundToInt(DeltaBitsFloat(b));
      if (kSkipRuled && dv == e) return 1;
      int64_t small = static_cast<int64_t>(dv) - e + 64;
      bool near = small >= 0 && small <= 127;
      uint32_t g = static_cast<uint32_t>(Msg_RoundToInt(r.context->referencePoint[d.low]));
      uint32_t x = ((static_cast<uint32_t>(e) - g + 32768u) ^ (static_cast<uint32_t>(dv) - g + 32768u)) & 0xFFFFu;
      value = DeltaPick64(near, static_cast<uint64_t>(small & 0x7F) << 1, 1u | (static_cast<uint64_t>(x) << 1));
      valueBits = near ? 8 : 17;
      break;
    }
    case EW_FLOAT: {
      float value_f = DeltaBitsFloat(n);
      int32_t v;
      if (n == 0 || n == 0x80000000u) {
        value = n >> 30;  // "0" then the sign
        valueBits = 2;
      } else if (delta_values::IsSmallInteger(value_f, -4096, 4095, false, &v) &&
                 delta_values::BaseInShortRange(DeltaBitsFloat(b), 4096)) {
        uint32_t x = static_cast<uint32_t>(v + 4096) ^ static_cast<uint32_t>(Msg_TruncToInt(DeltaBitsFloat(b)) + 4096);
        value = 1u | (static_cast<uint64_t>(x & 31u) << 2);
        valueBits = 7;
        whole = (x >> 5) & 0xFFu;
        wholeBytes = 1;
      } else {
        value = 3;
        valueBits = 2;
        whole = b ^ n;
        wholeBytes = 4;
      }
      break;
    }
    case EW_FLAGS29: {
      uint32_t x = (b ^ n) & 0x1FFFFFFFu;
      if (kSkipRuled && x == 0) return 1;
      bool single = x != 0 && (x & (x - 1)) == 0;
      value = DeltaPick64(single, static_cast<uint64_t>(__builtin_ctz(x | 0x80000000u)) << 1,
                     1u | (static_cast<uint64_t>(n & 0x1FFFFFFFu) << 1));
      valueBits = single ? 6 : 30;
      w.LongRun(gapCode | (value << gapBits), gapBits + valueBits);
      return 0;
    }
    case EW_INCREMENT: {
      uint64_t step = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(n)) - static_cast<int32_t>(b) - 1);
      bool counted = step <= 15;
      value = DeltaPick64(counted, 1u | (step << 1), 0);
      valueBits = counted ? 6 : 1;
      whole = (b ^ n) & 0xFFu;
      wholeBytes = counted ? 0 : 1;
      break;
    }
    case EW_SMALL_DELTA: {
      uint64_t step = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(n)) - static_cast<int32_t>(b) + 7);
      bool near = step <= 14;
      value = DeltaPick64(near, 1u | ((step + 1) << 1), 0);
      valueBits = near ? 5 : 1;
      whole = (b ^ n) & 0xFFu;
      wholeBytes = near ? 0 : 1;
      break;
    }
    case EW_ENTITY_NUMBER: {
      bool none = n == 2046;
      bool zero = n == 0;
      value = none ? 1 : (zero ? 2 : static_cast<uint64_t>(n & 7u) << 2);
      valueBits = none ? 1 : (zero ? 2 : 5);
      whole = (n >> 3) & 0xFFu;
      wholeBytes = none || zero ? 0 : 1;
      break;
    }
    case EW_SPLIT11: {
      bool lowChanged = ((b ^ n) & 0x3Fu) != 0;
      bool highChanged = ((b ^ n) & 0x7C0u) != 0;
      uint64_t first = DeltaPick64(lowChanged, 1u | (static_cast<uint64_t>(n & 0x3Fu) << 1), 0);
      uint32_t firstBits = lowChanged ? 7 : 1;
      uint64_t second = DeltaPick64(highChanged, 1u | (static_cast<uint64_t>((n >> 6) & 0x1Fu) << 1), 0);
      value = first | (second << firstBits);
      valueBits = firstBits + (highChanged ? 6 : 1);
      break;
    }
    case EW_OTHER:
    case 14:
    case 15:
    other: {
      w.Run(gapCode, gapBits);
      uint8_t* data = r.msg->data;
      DeltaPos pos = WriteEntityOther(r, DeltaPos{static_cast<int32_t>(w.out - data), w.Bit(data)}, d.code,
                                      baseField, newField);
      w.out = data + pos.bytes;
      w.SetBit(data, pos.bit);
      return 0;
    }
  }
  // Here no more than 17 bits after a gap code of at most 28.
  w.Run(gapCode | (value << gapBits), gapBits + valueBits);
  w.Whole(whole, wholeBytes);
  return 0;
}

// The header and the changed fields on the emitter, out of line: the loop keeps its state in
// registers.
template <bool kAgainstZero, bool kSkipRuled>
__attribute__((noinline)) void WriteEntityAmple(const EntityAmpleRecord& r) {
  EntityEmitter w(r.msg);
  WriteEntityHeader(w, r.lastIndex, r.number, r.last, r.context->parentCleared);
  const EntityFieldWrite* fields = r.fields;
  const uint8_t* br = r.base;
  const uint8_t* nr = r.cur;
  uint64_t firstPass = r.firstPass;
  uint64_t lastWritten = ~0ull;
  while (firstPass) {
    uint64_t i = static_cast<uint64_t>(__builtin_ctzll(firstPass));
    firstPass &= firstPass - 1;
    uint64_t gap = i - lastWritten;
    const uint8_t* base = br;
    if constexpr (kAgainstZero) base = (r.zero >> i) & 1u ? g_deltaZeroRecord : br;
    uint32_t skipped = WriteEntityField<kSkipRuled>(w, r, fields[i], kEntityGapCodes.code[gap],
                                                    kEntityGapCodes.bits[gap], base, nr);
    if constexpr (kSkipRuled) {
      lastWritten = skipped ? lastWritten : i;
    } else {
      (void)skipped;
      lastWritten = i;
    }
  }
  uint64_t secondPass = r.secondPass;
  while (secondPass) {
    uint64_t i = static_cast<uint64_t>(__builtin_ctzll(secondPass));
    secondPass &= secondPass - 1;
    const uint8_t* base = br;
    if constexpr (kAgainstZero) base = (r.zero >> i) & 1u ? g_deltaZeroRecord : br;
    WriteEntityField<false>(w, r, fields[i], 0, 0, base, nr);
  }
  w.Store(r.msg);
}

}  // namespace

bool Msg_EntityFieldChanged(const DeltaWriteContext* context, const uint8_t* base, const uint8_t* cur,
                            const DeltaField* field) {
  return EntityFieldChanged(context, base ? base : g_deltaZeroRecord, cur, field);
}

bool Msg_WriteEntityStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t baseTimeShift, int32_t newTimeShift,
                               int32_t time, const EntityState* base, const EntityState* cur, bool force) {
  if (cur) {
    const uint8_t* n = reinterpret_cast<const uint8_t*>(cur);
    context->absolutePosition =
        (cur->kind == 1 || cur->kind == 18) && (DeltaGetWord(n, kEntityPositionFlagsOffset) & 1) != 0;
    context->skipMarked = (DeltaGetWord(n, kEntityFlagsOffset) >> 29) & 1;
  } else {
    context->absolutePosition = 0;
    context->skipMarked = 0;
  }
  if (context->hasBase && context->skipMarked) return false;
  if (!cur) {
    if (!base) return false;
    Msg_WriteEntityIndex(msg, base->entityNum, ENTITY_INDEX_BITS);
    Msg_WriteBit(msg, 1);
    return true;
  }
  // Copies only when a time shift changes them.
  EntityState shiftedBase, shiftedCur;
  const EntityState* bp = base;
  if (!bp) {
    std::memset(&shiftedBase, 0, sizeof(shiftedBase));
    bp = &shiftedBase;
  }
  if (baseTimeShift != 0) {
    if (bp != &shiftedBase) shiftedBase = *bp;
    ApplyTimeShift(&shiftedBase, baseTimeShift);
    bp = &shiftedBase;
  }
  const EntityState* np = cur;
  if (newTimeShift != 0) {
    shiftedCur = *cur;
    ApplyTimeShift(&shiftedCur, newTimeShift);
    np = &shiftedCur;
  }
  const uint8_t* br = reinterpret_cast<const uint8_t*>(bp);
  const uint8_t* nr = reinterpret_cast<const uint8_t*>(np);
  const int32_t newType = np->kind;
  context->parentCleared =
      (DeltaGetWord(nr, kEntityParentOffset) & 0x7FF) == 0 && (DeltaGetWord(br, kEntityParentOffset) & 0x7FF) != 0;

  const int32_t row = newType < 0 ? 0 : (newType < DELTA_ROW_EVENT_ENTITY ? newType : DELTA_ROW_EVENT_ENTITY);
  const DeltaFieldTable& table = g_deltaFieldTables[row];
  const EntityTableIndex& tableIndex = EntityIndexOfRow(row);
  uint64_t changed = 0;
  const bool typeChanged = bp->kind != newType;
  const bool ample = msg->curSize <= msg->maxSize - kEntityAmpleRoom;
  // On the ample path a record coded against its own base leaves rules to the record loop.
  const bool skipRuled = ample && !typeChanged && !context->parentCleared;
  if (context->parentCleared) {
    for (int32_t i = 0; i < table.count; ++i) {
      if (EntityFieldChanged(context, br, nr, &table.fields[i])) changed |= 1ull << i;
    }
  } else {
    // Equal words are equal under every rule: only the fields of differing words are tested
    // (and a record without differing coded words is not sent unless forced).
    // Linked position fields of an entity with a parent count as unchanged; a differing word
    // of any other code is a change unless the code's rule says otherwise.
    uint64_t differing = DifferingWords(br, nr);
    while (differing) {
      int32_t w = __builtin_ctzll(differing);
      differing &= differing - 1;
      changed |= tableIndex.fieldBitOfWord[w];
    }
    if ((DeltaGetWord(nr, kEntityParentOffset) & 0x7FF) != 0) changed &= ~tableIndex.linked;
    // The record loop skips the fields of its own rules on the ample path.
    const uint64_t loopRuled = skipRuled ? g_entityWriteTables.loopRuled[row] : 0;
    uint64_t ruled = changed & tableIndex.ruled & ~loopRuled;
    while (ruled) {
      int32_t i = __builtin_ctzll(ruled);
      ruled &= ruled - 1;
      if (DeltaFieldsEqual(br, nr, &table.fields[i])) changed &= ~(1ull << i);
    }
    // The last changed field is needed for the header before the loop.
    while (changed) {
      int32_t i = 63 - __builtin_clzll(changed);
      if (!((loopRuled >> i) & 1u) || !DeltaFieldsEqual(br, nr, &table.fields[i])) break;
      changed &= ~(1ull << i);
    }
  }
  int32_t last = changed ? 63 - __builtin_clzll(changed) : -1;
  if (last < 0 && !force) return false;
  const int32_t number = np->entityNum;
  const int32_t lastIndex = msg->lastEntityIndex;
  if (ample) {
    // Second-pass fields go in the first pass only when they are the last.
    EntityAmpleRecord record;
    record.msg = msg;
    record.context = context;
    record.fields = g_entityWriteTables.rows[row];
    record.firstPass = last < 0 ? 0 : changed & ~(tableIndex.secondPass & ~(1ull << last));
    record.secondPass = last < 0 ? 0 : tableIndex.secondPass & ((1ull << last) - 1);
    record.zero = context->parentCleared ? tableIndex.parentRelative : 0;
    // A changed type codes every field against zero.
    record.base = typeChanged ? g_deltaZeroRecord : br;
    record.cur = nr;
    record.time = time;
    record.lastIndex = lastIndex;
    record.number = number;
    record.last = last;
    if (skipRuled) {
      WriteEntityAmple<false, true>(record);
    } else if (record.zero != 0 && !typeChanged) {
      WriteEntityAmple<true, false>(record);
    } else {
      WriteEntityAmple<false, false>(record);
    }
    msg->lastEntityIndex = number;
    return true;
  }
  DeltaFastWriter fast(msg);
  DeltaWithWriter(fast, [&](auto& w) {
    DeltaWriteEntityIndex(w, lastIndex, number, ENTITY_INDEX_BITS);
    w.Bit(0);
    if (last < 0) {
      w.Bit(0);
      return;
    }
    w.Bit(1);
    w.Bit(context->parentCleared);
    w.Bits(last, Msg_GetBitWidth(static_cast<uint32_t>(table.count)));
  });
  msg->lastEntityIndex = number;
  if (last >= 0) {
    int32_t lastWritten = -1;
    // Second-pass fields go in the first pass only when they are the last.
    uint64_t firstPass = changed & ~(tableIndex.secondPass & ~(1ull << last));
    while (firstPass) {
      int32_t i = __builtin_ctzll(firstPass);
      firstPass &= firstPass - 1;
      const DeltaField* field = &table.fields[i];
      bool zero = typeChanged || (context->parentCleared && IsParentRelativeCode(field->code));
      const uint8_t* baseField = zero ? nullptr : br + field->offset;
      const int32_t gap = i - lastWritten;
      DeltaFieldWithWriter(
          fast,
          [&](DeltaFastWriter& w) {
            return DeltaFastWriteField(msg, w.data, w.Pos(), gap, kEntityChunkWidth, context, time, field->code,
                                       baseField, nr + field->offset);
          },
          [&](DeltaMsgWriter& w) {
            DeltaWriteGapAndValue(w, gap, kEntityChunkWidth, context, time, field->code, baseField,
                                  nr + field->offset);
          });
      lastWritten = i;
    }
    uint64_t secondPass = tableIndex.secondPass & ((1ull << last) - 1);
    while (secondPass) {
      int32_t i = __builtin_ctzll(secondPass);
      secondPass &= secondPass - 1;
      const DeltaField* field = &table.fields[i];
      bool zero = typeChanged || (context->parentCleared && IsParentRelativeCode(field->code));
      const uint8_t* baseField = zero ? nullptr : br + field->offset;
      DeltaFieldWithWriter(
          fast,
          [&](DeltaFastWriter& w) {
            return DeltaFastWriteField(msg, w.data, w.Pos(), 0, kEntityChunkWidth, context, time, field->code,
                                       baseField, nr + field->offset);
          },
          [&](DeltaMsgWriter& w) { DeltaWriteValue(w, context, time, field->code, baseField, nr + field->offset); });
    }
  }
  fast.Store();
  return true;
}

