#include "net/delta_entity.h"

#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/shared/entity_state.h"
#include "net/delta_internal.h"
#include "net/delta_tables.h"
#include "net/delta_values.h"
#include "net/msg.h"
#include "server/agent_state.h"
#include "server/cached_entity_state.h"
#include "server/client_state.h"

namespace {

constexpr int32_t kEntityTypeOffset = 4;
constexpr int32_t kEntityFlagsOffset = 8;
constexpr int32_t kEntityParentOffset = 220;
constexpr int32_t kEntityPositionFlagsOffset = 112;
constexpr int32_t kEntityChunkWidth = 3;

bool IsLinkedPositionCode(int32_t code) {
  return code == DF_LINKED_FLOAT || code == DF_LINKED_REL_X || code == DF_LINKED_REL_Y || code == DF_LINKED_REL_Z ||
         code == DF_LINKED_ANGLE;
}

// Fields coded against zero when the entity lost its parent.
bool IsParentRelativeCode(int32_t code) {
  return code == DF_LINKED_FLOAT || (code >= DF_LINKED_REL_X && code <= DF_LINKED_LONG_78);
}

void ApplyTimeShift(EntityState* es, int32_t shift) {
  if (shift == 0) return;
  uint8_t* r = reinterpret_cast<uint8_t*>(es);
  for (int32_t offset : {16, 52, 116}) {
    int32_t v = DeltaGetWord(r, offset);
    if (v != 0) DeltaSetWord(r, offset, static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(shift)));
  }
  int32_t type = es->eType;
  int32_t v = DeltaGetWord(r, 84);
  if (v != 0 && (type == 0 || type == 4 || type == 105))
    DeltaSetWord(r, 84, static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(shift)));
}

// How the record reader reads a field: integers and longs by the branch-free readers below
// (the field order is as good as random, so tests of the code's width would not be
// predicted), the rest by the value coders' switch.
enum EntityFieldKind : uint8_t { EK_INTEGER, EK_LONG, EK_OTHER };

struct EntityFieldCode {
  uint8_t kind;
  uint8_t width;      // EK_INTEGER: bits; EK_LONG: 32
  uint8_t signShift;  // EK_INTEGER: 32 - bits for signed codes, else 0
  uint8_t isLong;     // EK_LONG: 1 (no flag bit, the word itself in 4 bytes), else 0
};

// Per entity table: the bit of the field of each word of the entity state (0 when not coded;
// both words of an event field map to it) and masks of fields by their codes.
struct EntityTableIndex {
  uint64_t fieldBitOfWord[64];  // the bit of the field of each word (none when not coded)
  uint64_t secondPass;
  uint64_t linked;   // linked position codes: unchanged while the entity has a parent
  uint64_t ruled;    // codes whose differing words may still code the same value
  uint64_t parentRelative;  // coded against zero when the entity lost its parent
  EntityFieldCode codes[64];
};

// Codes for which differing words can be equal under Msg_DeltaFieldUnchanged.
bool IsRuledCode(int32_t code) {
  switch (code) {
    case DF_ANGLE: case DF_LINKED_ANGLE: case DF_ANGLE_FULL:
    case DF_REL_X: case DF_REL_Y: case DF_REL_Z:
    case DF_LINKED_REL_X: case DF_LINKED_REL_Y: case DF_LINKED_REL_Z:
    case DF_FLAGS29: case DF_HUNDREDS: case DF_TENTHS: case DF_COLOR: case DF_BITS7:
      return true;
    default:
      return false;
  }
}

struct EntityTableIndexes {
  EntityTableIndex rows[DELTA_ROW_EVENT_ENTITY + 1];
  EntityTableIndexes() {
    for (int32_t row = 0; row <= DELTA_ROW_EVENT_ENTITY; ++row) {
      EntityTableIndex& index = rows[row];
      std::memset(index.fieldBitOfWord, 0, sizeof(index.fieldBitOfWord));
      index.secondPass = 0;
      index.linked = 0;
      index.ruled = 0;
      index.parentRelative = 0;
      const DeltaFieldTable& table = g_deltaFieldTables[row];
      for (int32_t i = 0; i < table.count && i < 64; ++i) {
        const DeltaField& f = table.fields[i];
        if (IsLinkedPositionCode(f.code)) index.linked |= 1ull << i;
        if (IsRuledCode(f.code)) index.ruled |= 1ull << i;
        if (IsParentRelativeCode(f.code)) index.parentRelative |= 1ull << i;
        EntityFieldCode& c = index.codes[i];
        c = {EK_OTHER, 0, 0, 0};
        if (f.code >= 1 && f.code <= 32) c = {EK_INTEGER, static_cast<uint8_t>(f.code), 0, 0};
        if (f.code <= -1 && f.code >= -32)
          c = {EK_INTEGER, static_cast<uint8_t>(-f.code), static_cast<uint8_t>(32 + f.code), 0};
        if (f.code == DF_LONG || f.code == DF_LINKED_LONG_80 || f.code == DF_LINKED_LONG_78) c = {EK_LONG, 32, 0, 1};
        for (int32_t w = f.offset / 4; w < (f.offset + DeltaFieldSize(&f)) / 4 && w < 64; ++w) {
          index.fieldBitOfWord[w] = 1ull << i;
        }
        if (f.hint == DH_SECOND_PASS) index.secondPass |= 1ull << i;
      }
    }
  }
};

// Built at start-up from the constant tables (no guard to test on every record).
const EntityTableIndexes s_entityTableIndexes;

inline const EntityTableIndex& EntityIndexOfRow(int32_t row) { return s_entityTableIndexes.rows[row]; }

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

// Bit w set for each of words 1..63 that differs between the records.
uint64_t DifferingWords(const uint8_t* a, const uint8_t* b) {
  uint64_t differing = 0;
#if defined(__SSE2__)
  for (int32_t w = 0; w < 64; w += 4) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * w));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * w));
    uint32_t equal = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, y))));
    differing |= static_cast<uint64_t>(~equal & 15u) << w;
  }
#else
  for (int32_t w = 0; w < 64; ++w) differing |= static_cast<uint64_t>(DeltaGetWord(a, 4 * w) != DeltaGetWord(b, 4 * w)) << w;
#endif
  return differing & ~1ull;
}

// More than one entity state's code can take (59 fields of at most 12 bytes each, the index
// and header, and the 4-byte scratch stores of the fast cursor): with this room left the
// whole record is coded on the fast cursor without a test per field.
constexpr int32_t kEntityAmpleRoom = 1024;

// The gap codes of chunk width 3 for gaps 1..63: "1", or "0", the full chunks and the rest.
struct EntityGapCodes {
  uint32_t code[64];
  uint8_t bits[64];
  EntityGapCodes() {
    code[0] = 0;
    bits[0] = 0;
    for (int32_t gap = 1; gap < 64; ++gap) {
      int32_t rest = gap - 1;
      int32_t fullChunks = rest / 7;
      if (gap == 1) {
        code[gap] = 1;
        bits[gap] = 1;
        continue;
      }
      uint32_t ones = (1u << (3 * fullChunks)) - 1u;
      code[gap] = (ones << 1) | (static_cast<uint32_t>(rest - 7 * fullChunks) << (1 + 3 * fullChunks));
      bits[gap] = static_cast<uint8_t>(1 + 3 * (fullChunks + 1));
    }
  }
};
const EntityGapCodes s_entityGapCodes;

// The entity index code and the header after it ("0" for present, then "0" for no changes or
// "1", the parent flag and the last index), as one run of bits: consecutive bit writes land
// where the single ones would.
DELTA_INLINE void WriteEntityHeader(DeltaFastWriter& w, int32_t lastIndex, int32_t number, int32_t last,
                                    int32_t parentCleared) {
  int64_t step = static_cast<int64_t>(number) - lastIndex;
  uint32_t index = static_cast<uint32_t>(number) & 0x7FFu;
  uint32_t code;
  int32_t bits;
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
    w.Bits(static_cast<int32_t>(code), bits + 2);
    return;
  }
  uint32_t header = 2u | (static_cast<uint32_t>(parentCleared & 1) << 2) | (static_cast<uint32_t>(last & 0x3F) << 3);
  w.Bits(static_cast<int32_t>(code | (header << bits)), bits + 9);
}

// The changed fields on the fast cursor: the first pass in table order with gap codes, then
// the second-pass fields without. zero marks the fields coded against zero.
DELTA_INLINE void WriteEntityFieldsAmple(DeltaFastWriter& w, const DeltaWriteContext* context, int32_t time,
                                         const DeltaField* fields, uint64_t firstPass, uint64_t secondPass,
                                         uint64_t zero, const uint8_t* br, const uint8_t* nr) {
  int32_t lastWritten = -1;
  while (firstPass) {
    int32_t i = __builtin_ctzll(firstPass);
    firstPass &= firstPass - 1;
    const DeltaField* field = &fields[i];
    int32_t gap = i - lastWritten;
    w.Bits(static_cast<int32_t>(s_entityGapCodes.code[gap]), s_entityGapCodes.bits[gap]);
    const uint8_t* baseField = (zero >> i) & 1u ? nullptr : br + field->offset;
    delta_values::WriteValue(w, context, time, field->code, baseField, nr + field->offset);
    lastWritten = i;
  }
  while (secondPass) {
    int32_t i = __builtin_ctzll(secondPass);
    secondPass &= secondPass - 1;
    const DeltaField* field = &fields[i];
    const uint8_t* baseField = (zero >> i) & 1u ? nullptr : br + field->offset;
    delta_values::WriteValue(w, context, time, field->code, baseField, nr + field->offset);
  }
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
        (cur->eType == 1 || cur->eType == 18) && (DeltaGetWord(n, kEntityPositionFlagsOffset) & 1) != 0;
    context->skipMarked = (DeltaGetWord(n, kEntityFlagsOffset) >> 29) & 1;
  } else {
    context->absolutePosition = 0;
    context->skipMarked = 0;
  }
  if (context->hasBase && context->skipMarked) return false;
  if (!cur) {
    if (!base) return false;
    Msg_WriteEntityIndex(msg, base->number, ENTITY_INDEX_BITS);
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
  const int32_t newType = np->eType;
  context->parentCleared =
      (DeltaGetWord(nr, kEntityParentOffset) & 0x7FF) == 0 && (DeltaGetWord(br, kEntityParentOffset) & 0x7FF) != 0;

  const int32_t row = newType < 0 ? 0 : (newType < DELTA_ROW_EVENT_ENTITY ? newType : DELTA_ROW_EVENT_ENTITY);
  const DeltaFieldTable& table = g_deltaFieldTables[row];
  const EntityTableIndex& tableIndex = EntityIndexOfRow(row);
  uint64_t changed = 0;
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
    uint64_t ruled = changed & tableIndex.ruled;
    while (ruled) {
      int32_t i = __builtin_ctzll(ruled);
      ruled &= ruled - 1;
      if (DeltaFieldsEqual(br, nr, &table.fields[i])) changed &= ~(1ull << i);
    }
    if ((DeltaGetWord(nr, kEntityParentOffset) & 0x7FF) != 0) changed &= ~tableIndex.linked;
  }
  int32_t last = changed ? 63 - __builtin_clzll(changed) : -1;
  if (last < 0 && !force) return false;
  const bool typeChanged = bp->eType != newType;
  const int32_t number = np->number;
  const int32_t lastIndex = msg->lastEntityIndex;
  if (msg->curSize <= msg->maxSize - kEntityAmpleRoom) {
    // Second-pass fields go in the first pass only when they are the last.
    uint64_t firstPass = last < 0 ? 0 : changed & ~(tableIndex.secondPass & ~(1ull << last));
    uint64_t secondPass = last < 0 ? 0 : tableIndex.secondPass & ((1ull << last) - 1);
    uint64_t zero = typeChanged ? ~0ull : (context->parentCleared ? tableIndex.parentRelative : 0);
    DeltaFastWriter w(msg);
    WriteEntityHeader(w, lastIndex, number, last, context->parentCleared);
    WriteEntityFieldsAmple(w, context, time, table.fields, firstPass, secondPass, zero, br, nr);
    w.Store();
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

namespace {

// Where a record's field list stands while it is read.
struct EntityReadState {
  NetMsg* msg;
  int32_t time;
  const uint8_t* br;
  uint8_t* o;
  const float* referencePoint;
  const DeltaFieldTable* table;
  const EntityFieldCode* codes;  // of table
  int32_t baseType;
  int32_t parentCleared;
  int32_t last;
  int32_t lastIndex;
  bool useBase;
};

void SetEntityReadTable(EntityReadState& s, int32_t type) {
  const int32_t row = type < 0 ? 0 : (type < DELTA_ROW_EVENT_ENTITY ? type : DELTA_ROW_EVENT_ENTITY);
  s.table = &g_deltaFieldTables[row];
  s.codes = EntityIndexOfRow(row).codes;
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

// The gap code of chunk width 3 from the next 25 bits: "1", or "0", full chunks of 7 and the
// chunk that ends the code. Codes that do not end within the bits, or that lead past the
// table, go the way of the general reader.
DELTA_INLINE int32_t ReadEntityLongGap(DeltaWindowReader& r, uint64_t window, int32_t maxGap) {
  uint32_t peek = static_cast<uint32_t>(window);
  uint32_t one = peek & 1u;
  uint32_t chunks = peek >> 1;
  uint32_t zeros = ~chunks & 0x00FFFFFFu;
  // A chunk ends the code when any of its three bits is zero.
  uint32_t endMask = (zeros | (zeros >> 1) | (zeros >> 2)) & 0x00249249u;
  int32_t at = __builtin_ctz(endMask | 0x01000000u);  // 3 * the full chunks before the last one
  int32_t longGap = 7 * (at / 3) + static_cast<int32_t>((chunks >> at) & 7u) + 1;
  int32_t gap = DeltaPick(static_cast<int32_t>(one), 1, longGap);
  if (((one | endMask) == 0) | (gap > maxGap)) return DeltaReadGap(r, kEntityChunkWidth, maxGap);
  r.Consume(window, DeltaPick(static_cast<int32_t>(one), 1, at + 4));
  return gap;
}

// The gap codes that end within 8 bits (gaps 1..14), by those 8 bits: the gap and the code's
// length (0: the code is longer).
struct EntityGapDecodes {
  uint8_t gap[256];
  uint8_t bits[256];
  EntityGapDecodes() {
    for (int32_t peek = 0; peek < 256; ++peek) {
      gap[peek] = 0;
      bits[peek] = 0;
      for (int32_t g = 1; g < 64; ++g) {
        int32_t n = s_entityGapCodes.bits[g];
        if (n <= 8 && (static_cast<uint32_t>(peek) & ((1u << n) - 1u)) == s_entityGapCodes.code[g]) {
          gap[peek] = static_cast<uint8_t>(g);
          bits[peek] = static_cast<uint8_t>(n);
        }
      }
    }
  }
};
const EntityGapDecodes s_entityGapDecodes;

// The gap code at the front of window (the value of Window() here). A short code is left in
// window, its length in pending, for the field's read to take with its own bits; a long one is
// taken and window read anew (pending 0).
DELTA_INLINE int32_t PeekEntityGap(DeltaWindowReader& r, uint64_t& window, int32_t maxGap, int32_t& pending) {
  uint32_t peek = static_cast<uint32_t>(window) & 0xFFu;
  int32_t gap = s_entityGapDecodes.gap[peek];
  int32_t bits = s_entityGapDecodes.bits[peek];
  if (bits == 0 || gap > maxGap) {
    pending = 0;
    gap = ReadEntityLongGap(r, window, maxGap);
    window = r.Window();
    return gap;
  }
  pending = bits;
  return gap;
}

// The reader of an integer or long field's value, branch-free: the flag and the low bits
// peeked at once; a long has no flag and its 4 bytes as they are.
// window is Window() at the position, with skip bits (the gap code) before the value.
DELTA_INLINE uint32_t ReadEntityInteger(DeltaWindowReader& r, uint64_t window, int32_t skip, uint32_t b,
                                        EntityFieldCode c) {
  int32_t isLong = c.isLong;
  int32_t isInteger = isLong ^ 1;
  int32_t bits = c.width;
  int32_t low = bits & 7;
  uint32_t p = static_cast<uint32_t>(window >> skip) & ((2u << low) - 1u);
  uint32_t flag = p & 1u;
  uint32_t nonzero = flag | static_cast<uint32_t>(isLong);
  r.Consume(window, skip + ((1 + (low & -static_cast<int32_t>(flag))) & -isInteger));
  int32_t opens = static_cast<int32_t>(flag) & isInteger & (low == 0) & (r.openBits == 0);
  r.bit = DeltaPick(opens, 8 * r.count, r.bit);
  r.count += opens;
  uint32_t word;
  std::memcpy(&word, r.data + r.count, 4);
  int32_t bytes = bits >> 3;
  r.count += bytes & -static_cast<int32_t>(nonzero);
  uint32_t x = ((p >> 1) & (0u - static_cast<uint32_t>(isInteger))) | ((word & DeltaLowMask(8 * bytes)) << low);
  uint32_t v = (x ^ (b & (0u - static_cast<uint32_t>(isInteger)))) & DeltaLowMask(bits);
  v = static_cast<uint32_t>(static_cast<int32_t>(v << c.signShift) >> c.signShift);
  return v & (0u - nonzero);
}

// The field after skip bits of window (Window() at the position).
DELTA_INLINE void ReadEntityField(DeltaWindowReader& r, uint64_t window, int32_t skip, int32_t time,
                                  const DeltaField* field, EntityFieldCode c, const uint8_t* baseField,
                                  uint8_t* outField, const float* referencePoint) {
  if (c.kind != EK_OTHER) {
    uint32_t b = baseField ? static_cast<uint32_t>(DeltaGetWord(baseField, 0)) : 0u;
    DeltaSetWord(outField, 0, static_cast<int32_t>(ReadEntityInteger(r, window, skip, b, c)));
  } else {
    r.Consume(window, skip);
    delta_values::ReadValue(r, time, field->code, baseField, outField, referencePoint);
  }
}

// The field list on the fast cursor, the room tested after each field: near the end of the
// message, or once a value marked it corrupt (no bytes left), the rest goes the checked way.
void ReadEntityFieldsAmple(EntityReadState& s, DeltaFastReader& fast) {
  // The cursor and the list's place in locals whose addresses never escape: the field stores
  // through s.o (which may alias anything in this build) then leave them in registers.
  DeltaWindowReader r(s.msg, fast.data, fast.count, fast.bit, fast.limit);
  const uint8_t* const br = s.br;
  uint8_t* const o = s.o;
  const int32_t time = s.time;
  const float* const referencePoint = s.referencePoint;
  const int32_t baseType = s.baseType;
  const int32_t last = s.last;
  const bool parentCleared = s.parentCleared == 1;
  const DeltaField* fields = s.table->fields;
  int32_t count = s.table->count;
  const EntityFieldCode* codes = s.codes;
  int32_t lastIndex = s.lastIndex;
  bool useBase = s.useBase;
  auto hand = [&] {
    fast.count = r.count;
    fast.bit = r.bit;
    fast.limit = r.limit;
    s.lastIndex = lastIndex;
    s.useBase = useBase;
  };
  for (;;) {
    uint64_t window = r.Window();
    int32_t pending;
    int32_t gap = PeekEntityGap(r, window, count - 1 - lastIndex, pending);
    if (gap < 0) {
      r.Store();
      Msg_MarkCorrupt(s.msg);
      return;
    }
    lastIndex += gap;
    const DeltaField* field = &fields[lastIndex];
    if (lastIndex > 0) useBase = DeltaGetWord(o, kEntityTypeOffset) == baseType;
    bool zero = !useBase || (parentCleared && IsParentRelativeCode(field->code));
    const uint8_t* baseField = zero ? nullptr : br + field->offset;
    ReadEntityField(r, window, pending, time, field, codes[lastIndex], baseField, o + field->offset, referencePoint);
    if (lastIndex == 0) {
      SetEntityReadTable(s, DeltaGetWord(o, kEntityTypeOffset));
      fields = s.table->fields;
      count = s.table->count;
      codes = s.codes;
    }
    if (r.count > r.limit) {
      hand();
      ReadEntityFieldsChecked(s, fast);
      return;
    }
    if (lastIndex >= last) break;
  }
  hand();
  uint64_t secondPass = EntitySecondPass(s);
  while (secondPass) {
    int32_t j = __builtin_ctzll(secondPass);
    secondPass &= secondPass - 1;
    const DeltaField* field = &fields[j];
    bool zero = !useBase || (parentCleared && IsParentRelativeCode(field->code));
    const uint8_t* baseField = zero ? nullptr : br + field->offset;
    ReadEntityField(r, r.Window(), 0, time, field, codes[j], baseField, o + field->offset, referencePoint);
    if (r.count > r.limit) {
      hand();
      ReadEntitySecondPassChecked(s, fast, secondPass);
      return;
    }
  }
  r.Store();
}

}  // namespace

bool Msg_ReadEntityStateDelta(NetMsg* msg, int32_t time, const EntityState* base, EntityState* out, int32_t index,
                              const float* referencePoint) {
  DeltaFastReader fast(msg);
  // Room for the header in the main buffer (and the open byte in it): the field reader tests
  // the room after each field and hands the rest to the checked way near the end.
  const bool ample = fast.HasRoom();
  struct Header {
    int32_t removed, changes, parentCleared, last;
  };
  Header h{0, 0, 0, 0};
  if (ample) {
    // "0" for present, "1" for changes, the parent flag and the 6-bit last index.
    uint32_t p = fast.Peek(9);
    h.removed = p & 1u;
    h.changes = (p >> 1) & 1u;
    if (h.removed) {
      fast.Skip(1);
    } else if (!h.changes) {
      fast.Skip(2);
    } else {
      fast.Skip(9);
      h.parentCleared = (p >> 2) & 1u;
      h.last = (p >> 3) & 0x3Fu;
    }
  } else {
    // The header's reads stop where the checked coders stop them.
    h = DeltaWithReader(fast, [&](auto& r) {
      Header v{r.Bit() != 0, 0, 0, 0};
      if (v.removed) return v;
      v.changes = r.Bit() == 1;
      if (!v.changes) return v;
      v.parentCleared = r.Bit();
      v.last = r.Bits(6);
      return v;
    });
  }
  fast.Store();
  if (h.removed) return true;
  const uint8_t* br = base ? reinterpret_cast<const uint8_t*>(base) : g_deltaZeroRecord;
  uint8_t* o = reinterpret_cast<uint8_t*>(out);
  if (o != br) CopyEntityState(o, br);
  out->number = index;
  if (!h.changes) return false;
  if (msg->overflowed || h.last < 0 || h.last >= 59) {
    Msg_MarkCorrupt(msg);
    return false;
  }
  // Every entity table starts with the type: a changed type arrives first and chooses the
  // table of the rest.
  EntityReadState s;
  s.msg = msg;
  s.time = time;
  s.br = br;
  s.o = o;
  s.referencePoint = referencePoint;
  s.baseType = DeltaGetWord(br, kEntityTypeOffset);
  SetEntityReadTable(s, s.baseType);
  s.parentCleared = h.parentCleared;
  s.last = h.last;
  s.lastIndex = -1;
  s.useBase = true;
  fast.Load();
  if (ample) ReadEntityFieldsAmple(s, fast);
  else ReadEntityFieldsChecked(s, fast);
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
