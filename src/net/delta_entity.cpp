#include "net/delta_entity.h"

#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/shared/entity_state.h"
#include "net/delta_internal.h"
#include "net/delta_tables.h"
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

// Per entity table: the field of each word of the entity state (-1 when not coded; both
// words of an event field map to it) and the mask of its second-pass fields.
struct EntityTableIndex {
  int8_t fieldOfWord[64];
  uint64_t secondPass;
  uint64_t linked;   // linked position codes: unchanged while the entity has a parent
  uint64_t ruled;    // codes whose differing words may still code the same value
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
      std::memset(index.fieldOfWord, -1, sizeof(index.fieldOfWord));
      index.secondPass = 0;
      index.linked = 0;
      index.ruled = 0;
      const DeltaFieldTable& table = g_deltaFieldTables[row];
      for (int32_t i = 0; i < table.count && i < 64; ++i) {
        const DeltaField& f = table.fields[i];
        if (IsLinkedPositionCode(f.code)) index.linked |= 1ull << i;
        if (IsRuledCode(f.code)) index.ruled |= 1ull << i;
        for (int32_t w = f.offset / 4; w < (f.offset + DeltaFieldSize(&f)) / 4 && w < 64; ++w)
          index.fieldOfWord[w] = static_cast<int8_t>(i);
        if (f.hint == DH_SECOND_PASS) index.secondPass |= 1ull << i;
      }
    }
  }
};

const EntityTableIndex& EntityIndexOfRow(int32_t row) {
  static const EntityTableIndexes indexes;
  return indexes.rows[row];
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
      int32_t i = tableIndex.fieldOfWord[w];
      if (i < 0) continue;
      uint64_t fieldBit = 1ull << i;
      if (!(tableIndex.ruled & fieldBit) || !DeltaFieldsEqual(br, nr, &table.fields[i])) changed |= fieldBit;
    }
    if ((DeltaGetWord(nr, kEntityParentOffset) & 0x7FF) != 0) changed &= ~tableIndex.linked;
  }
  int32_t last = changed ? 63 - __builtin_clzll(changed) : -1;
  if (last < 0 && !force) return false;
  const bool typeChanged = bp->eType != newType;
  const int32_t number = np->number;
  const int32_t lastIndex = msg->lastEntityIndex;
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

bool Msg_ReadEntityStateDelta(NetMsg* msg, int32_t time, const EntityState* base, EntityState* out, int32_t index,
                              const float* referencePoint) {
  DeltaFastReader fast(msg);
  struct Header {
    int32_t removed, changes, parentCleared, last;
  };
  // The header's reads stop where the checked coders stop them.
  Header h = DeltaWithReader(fast, [&](auto& r) {
    Header v{r.Bit() != 0, 0, 0, 0};
    if (v.removed) return v;
    v.changes = r.Bit() == 1;
    if (!v.changes) return v;
    v.parentCleared = r.Bit();
    v.last = r.Bits(6);
    return v;
  });
  fast.Store();
  if (h.removed) return true;
  const uint8_t* br = base ? reinterpret_cast<const uint8_t*>(base) : g_deltaZeroRecord;
  uint8_t* o = reinterpret_cast<uint8_t*>(out);
  if (o != br) CopyEntityState(o, br);
  out->number = index;
  if (!h.changes) return false;
  const int32_t parentCleared = h.parentCleared;
  const int32_t last = h.last;
  if (msg->overflowed || last < 0 || last >= 59) {
    Msg_MarkCorrupt(msg);
    return false;
  }
  // Every entity table starts with the type: a changed type arrives first and chooses the
  // table of the rest.
  const int32_t baseType = DeltaGetWord(br, kEntityTypeOffset);
  const DeltaFieldTable* table = &Msg_GetEntityFieldTable(baseType);
  bool useBase = true;
  int32_t lastIndex = -1;
  fast.Load();
  for (;;) {
    int32_t gap = DeltaWithReader(fast, [&](auto& r) { return DeltaReadGap(r, kEntityChunkWidth, table->count - 1 - lastIndex); });
    bool ok = gap >= 0;
    if (ok) {
      lastIndex += gap;
      const DeltaField* field = &table->fields[lastIndex];
      if (lastIndex > 0) useBase = out->eType == baseType;
      bool zero = !useBase || (parentCleared == 1 && IsParentRelativeCode(field->code));
      const uint8_t* baseField = zero ? nullptr : br + field->offset;
      DeltaFieldWithReader(
          fast,
          [&](DeltaFastReader& r) {
            return DeltaFastReadValue(msg, r.data, r.Pos(), time, field->code, baseField, o + field->offset,
                                      referencePoint);
          },
          [&](DeltaMsgReader& r) { DeltaReadValue(r, time, field->code, baseField, o + field->offset, referencePoint); });
    }
    if (!ok) {
      fast.Store();
      Msg_MarkCorrupt(msg);
      return false;
    }
    if (lastIndex == 0) table = &Msg_GetEntityFieldTable(out->eType);
    if (lastIndex >= last) break;
  }
  const int32_t type = out->eType;
  const int32_t row = type < 0 ? 0 : (type < DELTA_ROW_EVENT_ENTITY ? type : DELTA_ROW_EVENT_ENTITY);
  uint64_t secondPass = EntityIndexOfRow(row).secondPass & ((1ull << lastIndex) - 1);
  while (secondPass) {
    int32_t j = __builtin_ctzll(secondPass);
    secondPass &= secondPass - 1;
    const DeltaField* field = &table->fields[j];
    bool zero = !useBase || (parentCleared == 1 && IsParentRelativeCode(field->code));
    const uint8_t* baseField = zero ? nullptr : br + field->offset;
    DeltaFieldWithReader(
        fast,
        [&](DeltaFastReader& r) {
          return DeltaFastReadValue(msg, r.data, r.Pos(), time, field->code, baseField, o + field->offset,
                                    referencePoint);
        },
        [&](DeltaMsgReader& r) { DeltaReadValue(r, time, field->code, baseField, o + field->offset, referencePoint); });
  }
  fast.Store();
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
