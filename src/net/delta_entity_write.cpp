#include "net/delta_entity.h"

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
  int32_t type = es->eType;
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
    w.Bits(static_cast<int32_t>(kEntityGapCodes.code[gap]), kEntityGapCodes.bits[gap]);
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

