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
        int32_t n = kEntityGapCodes.bits[g];
        if (n <= 8 && (static_cast<uint32_t>(peek) & ((1u << n) - 1u)) == kEntityGapCodes.code[g]) {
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
