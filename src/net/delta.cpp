/*
 * Writes and reads records as differences from a base record, working through a field table. The
 * writer finds the last changed field, sends its index, then sends each changed field as a gap
 * from the previously sent one plus a value; second-pass fields follow without gaps. The reader
 * mirrors these steps exactly and fills skipped fields from the base, so any change to order or
 * widths must be made on both sides. Values go through a fast cursor when the message has ample
 * room and through a checked one otherwise. Entity indices are coded relative to
 * msg->lastEntityIndex, so records must be read in the order written.
 */
#include "net/delta.h"

#include <cstdlib>
#include <cstring>

#include "net/delta_internal.h"
#include "net/delta_values.h"
#include "net/msg.h"

// The width is not sent, so both ends need the same table: event 2 carries 6 bits, event 10 a full
// 32, and 0 means no parameter. Event numbers of 196 and up have no entry.
const uint8_t g_eventParmBits[DELTA_EVENT_COUNT] = {
    0,  0,  6,  14, 14, 0,  2,  2,  2,  2,  32, 32, 0,  0,  0,  0,  0,  0,  0,  0,  // 0-19
    0,  0,  0,  0,  0,  0,  0,  32, 32, 32, 0,  5,  5,  8,  0,  0,  5,  5,  0,  6,  // 20-39
    6,  6,  6,  5,  5,  5,  5,  0,  0,  0,  32, 32, 32, 3,  3,  0,  0,  0,  11, 5,  // 40-59
    5,  0,  5,  5,  8,  8,  8,  0,  0,  0,  8,  0,  0,  0,  8,  8,  8,  8,  8,  8,  // 60-79
    8,  8,  8,  0,  8,  8,  8,  8,  8,  8,  0,  8,  21, 21, 21, 21, 0,  0,  0,  0,  // 80-99
    0,  0,  32, 0,  0,  0,  0,  5,  5,  5,  5,  5,  0,  0,  8,  0,  0,  0,  0,  0,  // 100-119
    8,  0,  0,  13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 120-139
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 16,  // 140-159
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 160-179
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 28, 5,  5,  8,  0,  0,                  // 180-195
};

// The stream carries a 3-bit index into this table, so the order is part of the wire form. An
// angle moving by 182 units (about one degree) is sent as index 2.
const int32_t g_deltaAngleSteps[7] = {364, 546, 182, 1, 910, 1092, 729};

// Stands in for a missing base. It must be at least as large as the largest record, since field
// offsets index into it and Msg_ReadDeltaRecord copies recordSize bytes from it.
const uint8_t g_deltaZeroRecord[DELTA_ZERO_RECORD_SIZE] = {};

const AnimClassCounts* g_deltaAnimClassCounts;

// Only the pointer is kept, so the counts must outlive their use here. Field widths are derived
// from them, so writer and reader need equal counts.
void Msg_SetAnimClassCounts(const AnimClassCounts* counts) { g_deltaAnimClassCounts = counts; }
const AnimClassCounts* Msg_GetAnimClassCounts() { return g_deltaAnimClassCounts; }

using delta_values::WriteValue;
using delta_values::ReadValue;

// The cursor is copied to a local whose address never escapes, so that it stays in registers
// across the byte stores (which may alias anything in this build).
template <typename W>
void DeltaWriteValue(W& out, const DeltaWriteContext* context, int32_t time, int32_t code, const uint8_t* baseField,
                     const uint8_t* newField) {
  W w = out;
  WriteValue(w, context, time, code, baseField, newField);
  out = w;
}

template <typename W>
void DeltaWriteGapAndValue(W& out, int32_t gap, int32_t chunkWidth, const DeltaWriteContext* context, int32_t time,
                           int32_t code, const uint8_t* baseField, const uint8_t* newField) {
  W w = out;
  DeltaWriteGap(w, gap, chunkWidth);
  WriteValue(w, context, time, code, baseField, newField);
  out = w;
}

template <typename R>
void DeltaReadValue(R& in, int32_t time, int32_t code, const uint8_t* baseField, uint8_t* outField,
                    const float* referencePoint) {
  R r = in;
  ReadValue(r, time, code, baseField, outField, referencePoint);
  in = r;
}

// Takes and returns the position by value and makes no room test, so the caller must have checked
// the room and must store the result. A gap of 0 writes the value alone, as second-pass fields
// need.
DeltaPos DeltaFastWriteField(NetMsg* msg, uint8_t* data, DeltaPos pos, int32_t gap, int32_t chunkWidth,
                             const DeltaWriteContext* context, int32_t time, int32_t code, const uint8_t* baseField,
                             const uint8_t* newField) {
  DeltaFastWriter w(msg, data, pos);
  if (gap > 0) DeltaWriteGap(w, gap, chunkWidth);
  WriteValue(w, context, time, code, baseField, newField);
  return w.Pos();
}

DeltaPos DeltaFastReadValue(NetMsg* msg, const uint8_t* data, DeltaPos pos, int32_t time, int32_t code,
                            const uint8_t* baseField, uint8_t* outField, const float* referencePoint) {
  DeltaFastReader r(msg, data, pos);
  ReadValue(r, time, code, baseField, outField, referencePoint);
  return r.Pos();
}

// The templates are defined in this source file, so other files can link only to the cursor types
// instantiated here; a new cursor type needs its own lines.
template void DeltaWriteGapAndValue<DeltaMsgWriter>(DeltaMsgWriter&, int32_t, int32_t, const DeltaWriteContext*,
                                                    int32_t, int32_t, const uint8_t*, const uint8_t*);
template void DeltaWriteGapAndValue<DeltaFastWriter>(DeltaFastWriter&, int32_t, int32_t, const DeltaWriteContext*,
                                                     int32_t, int32_t, const uint8_t*, const uint8_t*);
template void DeltaWriteValue<DeltaMsgWriter>(DeltaMsgWriter&, const DeltaWriteContext*, int32_t, int32_t,
                                              const uint8_t*, const uint8_t*);
template void DeltaWriteValue<DeltaFastWriter>(DeltaFastWriter&, const DeltaWriteContext*, int32_t, int32_t,
                                               const uint8_t*, const uint8_t*);
template void DeltaReadValue<DeltaMsgReader>(DeltaMsgReader&, int32_t, int32_t, const uint8_t*, uint8_t*,
                                             const float*);
template void DeltaReadValue<DeltaFastReader>(DeltaFastReader&, int32_t, int32_t, const uint8_t*, uint8_t*,
                                              const float*);

void Msg_WriteDeltaValue(const DeltaWriteContext* context, NetMsg* msg, int32_t time, int32_t code,
                         const uint8_t* baseField, const uint8_t* newField) {
  // The fast writer does not check each byte, so it is used only with DELTA_FAST_ROOM bytes left;
  // closer to the end the checked writer takes over.
  if (msg->curSize <= msg->maxSize - DELTA_FAST_ROOM) {
    DeltaFastWriter w(msg);
    DeltaWriteValue(w, context, time, code, baseField, newField);
    // The fast cursor holds the position itself; without this the message would not advance past
    // the value.
    w.Store();
    return;
  }
  DeltaMsgWriter w{msg};
  DeltaWriteValue(w, context, time, code, baseField, newField);
}

void Msg_ReadDeltaValue(NetMsg* msg, int32_t time, int32_t code, const uint8_t* baseField, uint8_t* outField,
                        const float* referencePoint) {
  // When there is no room this cursor is dropped without Store, so the checked reader starts from
  // the unchanged message position.
  DeltaFastReader fast(msg);
  if (fast.HasRoom()) {
    DeltaReadValue(fast, time, code, baseField, outField, referencePoint);
    fast.Store();
    return;
  }
  DeltaMsgReader r{msg};
  DeltaReadValue(r, time, code, baseField, outField, referencePoint);
}

bool Msg_DeltaFieldUnchanged(int32_t baseWord, int32_t newWord, int32_t code) {
  return DeltaWordsUnchanged(baseWord, newWord, code);
}

bool Msg_FieldsEqual(const uint8_t* base, const uint8_t* cur, const DeltaField* field) {
  return DeltaFieldsEqual(base ? base : g_deltaZeroRecord, cur, field);
}



// With a gap, an unchanged and unforced field writes nothing and returns false; the caller then
// keeps lastWritten, and the next gap spans the skipped field. After field 3, a change in field 6
// has gap 3. Without a gap the value is written even if unchanged.
bool Msg_WriteDeltaField(const DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* base,
                         const uint8_t* cur, const DeltaField* field, int32_t index, bool force, bool useBase,
                         int32_t lastWritten, int32_t chunkWidth, bool withGap) {
  if (withGap) {
    if (!force && Msg_FieldsEqual(base, cur, field)) return false;
    Msg_WriteFieldGap(msg, index - lastWritten, chunkWidth);
  }
  const uint8_t* baseField = useBase && base ? base + field->offset : nullptr;
  Msg_WriteDeltaValue(context, msg, time, field->code, baseField, cur + field->offset);
  return true;
}

namespace {

// The range test relies on the linked codes being contiguous, from -83 (DF_LINKED_REL_X) up to
// -78; DF_LINKED_FLOAT lies apart at -108.
bool ForcedByParent(const DeltaWriteContext* context, int32_t code) {
  return context && context->parentCleared && (code == DF_LINKED_FLOAT || (code >= DF_LINKED_REL_X && code <= DF_LINKED_LONG_78));
}

}  // namespace

// A last that is not negative must be the index of a changed field, as Msg_LastChangedField
// returns: the reader goes on reading gaps until it reaches that index.
void Msg_WriteDeltaFields(DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* base,
                          const uint8_t* cur, bool force, int32_t last, int32_t count, const DeltaField* table,
                          int32_t chunkWidth, bool withParentFlag, bool typeCheck) {
  // A record without a changed field is always sent as "no changes"; a last index of -1
  // would not fit its field.
  if (last < 0) {
    Msg_WriteBit(msg, 0);
    return;
  }
  const uint8_t* realBase = base ? base : g_deltaZeroRecord;
  Msg_WriteBit(msg, 1);
  // Msg_ReadDeltaFields does not expect this bit; only a reader that takes it, such as
  // Msg_ReadEntityStateDelta, can follow it.
  if (withParentFlag) Msg_WriteBit(msg, context && context->parentCleared ? 1 : 0);
  Msg_WriteBits(msg, last, Msg_GetBitWidth(static_cast<uint32_t>(count)));
  // The reader takes the type from table[0].offset, so a table used with typeCheck must have its
  // field 0 at offset 4.
  bool typeChanged = typeCheck && DeltaGetWord(realBase, 4) != DeltaGetWord(cur, 4);
  int32_t lastWritten = -1;
  for (int32_t i = 0; i <= last; ++i) {
    const DeltaField* field = &table[i];
    // The last field is sent in this pass whatever its hint, because reaching it ends the reader's
    // gap loop.
    if (field->hint == DH_SECOND_PASS && i != last) continue;
    bool fieldForce = ForcedByParent(context, field->code);
    bool useBase = !(fieldForce || typeChanged);
    if (Msg_WriteDeltaField(context, msg, time, realBase, cur, field, i, fieldForce, useBase, lastWritten, chunkWidth,
                            true)) {
      lastWritten = i;
    }
  }
  // These values carry no gap, so each one below last is sent even when unchanged. If fields 1, 2
  // and 5 changed and 2 is second-pass, the stream has gap 2, field 1, gap 4, field 5, then field
  // 2.
  for (int32_t i = 0; i < last; ++i) {
    const DeltaField* field = &table[i];
    if (field->hint != DH_SECOND_PASS) continue;
    bool useBase = !(ForcedByParent(context, field->code) || typeChanged);
    Msg_WriteDeltaField(context, msg, time, realBase, cur, field, i, false, useBase, lastWritten, chunkWidth, false);
  }
}

void Msg_ReadDeltaFieldList(NetMsg* msg, int32_t time, const uint8_t* base, uint8_t* out, int32_t count,
                            const DeltaField* table, int32_t chunkWidth, int32_t last, bool typeCheck,
                            const float* referencePoint, DeltaAgainstZeroTest againstZero, const void* user) {
  if (!base) base = g_deltaZeroRecord;
  int32_t typeOffset = table[0].offset;
  bool useBase = true;
  int32_t index = -1;
  for (;;) {
    // The limit keeps index inside the table: at the start, with index -1, the largest gap is
    // count, which leads to the last entry.
    int32_t gap = Msg_ReadFieldGap(msg, chunkWidth, count - 1 - index);
    if (gap < 0) {
      // The stream ended, or the gap leads past the field table.
      Msg_MarkCorrupt(msg);
      return;
    }
    // Skipped fields are copied before the type test below, so that an unsent type in out already
    // equals the base's.
    for (int32_t j = index + 1; j < index + gap; ++j) DeltaCopyField(out, base, &table[j]);
    index += gap;
    // Field 0 is the type itself, so the comparison waits for a later field. Once the types
    // differ, the remaining sent fields are read against zero, while skipped ones still come from
    // the base.
    if (index > 0 && typeCheck) useBase = DeltaGetWord(out, typeOffset) == DeltaGetWord(base, typeOffset);
    const DeltaField* field = &table[index];
    bool zero = !useBase || (againstZero && againstZero(field, user));
    Msg_ReadDeltaValue(msg, time, field->code, zero ? nullptr : base + field->offset, out + field->offset,
                       referencePoint);
    if (index >= last) break;
  }
  for (int32_t j = 0; j < index; ++j) {
    const DeltaField* field = &table[j];
    if (field->hint != DH_SECOND_PASS) continue;
    bool zero = !useBase || (againstZero && againstZero(field, user));
    Msg_ReadDeltaValue(msg, time, field->code, zero ? nullptr : base + field->offset, out + field->offset,
                       referencePoint);
  }
  for (int32_t j = index + 1; j < count; ++j) DeltaCopyField(out, base, &table[j]);
}

void Msg_ReadDeltaFields(NetMsg* msg, int32_t time, const uint8_t* base, uint8_t* out, int32_t count,
                         const DeltaField* table, int32_t chunkWidth, bool typeCheck, const float* referencePoint) {
  if (!base) base = g_deltaZeroRecord;
  // A failed read also lands here, not only a 0 bit, and leaves the fields equal to the base.
  if (Msg_ReadBit(msg) != 1) {
    for (int32_t i = 0; i < count; ++i) DeltaCopyField(out, base, &table[i]);
    return;
  }
  int32_t last = Msg_ReadBits(msg, Msg_GetBitWidth(static_cast<uint32_t>(count)));
  // The bit width can hold more than the table has: 59 fields take 6 bits, which reach 63.
  if (last < 0 || last >= count) {
    Msg_MarkCorrupt(msg);
    return;
  }
  Msg_ReadDeltaFieldList(msg, time, base, out, count, table, chunkWidth, last, typeCheck, referencePoint, nullptr,
                         nullptr);
}

int32_t Msg_LastChangedField(const uint8_t* base, const uint8_t* cur, int32_t count, const DeltaField* table) {
  // Scanning from the end makes the first difference found the highest index.
  for (int32_t i = count - 1; i >= 0; --i) {
    if (!Msg_FieldsEqual(base, cur, &table[i])) return i;
  }
  return -1;
}

void Msg_WriteEntityIndex(NetMsg* msg, int32_t index, int32_t width) {
  DeltaFastWriter fast(msg);
  DeltaWithWriter(fast, [&](auto& w) { DeltaWriteEntityIndex(w, msg->lastEntityIndex, index, width); });
  fast.Store();
  // Updated only after the coding above, which needs the previous index; the reader does the same
  // to stay in step.
  msg->lastEntityIndex = index;
}

int32_t Msg_ReadEntityIndex(NetMsg* msg, int32_t width) {
  DeltaFastReader fast(msg);
  int32_t index = DeltaWithReader(fast, [&](auto& r) { return DeltaReadEntityIndex(r, msg->lastEntityIndex, width); });
  fast.Store();
  // After an overflow the decoded number is meaningless; callers get -1 and must not use it as an
  // index.
  if (msg->overflowed) index = -1;
  msg->lastEntityIndex = index;
  return index;
}

int32_t Msg_WriteDeltaRecord(DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* base,
                             const uint8_t* cur, bool force, int32_t count, int32_t indexWidth,
                             const DeltaField* table, bool moreBit, int32_t chunkWidth, bool typeCheck) {
  int32_t start = Msg_GetBitCount(msg);
  // A removed record is named by word 0 of its base, as cur is gone. With neither record there is
  // nothing to send.
  if (!cur) {
    if (!base) return 0;
    if (moreBit) Msg_WriteBit(msg, 1);
    Msg_WriteEntityIndex(msg, DeltaGetWord(base, 0), indexWidth);
    Msg_WriteBit(msg, 1);
    return Msg_GetBitCount(msg) - start;
  }
  int32_t last = Msg_LastChangedField(base, cur, count, table);
  // An unchanged record costs no bits unless forced; a forced one gets its index, a 0 for present
  // and a 0 for no changes.
  if (last < 0 && !force) return 0;
  if (moreBit) Msg_WriteBit(msg, 1);
  Msg_WriteEntityIndex(msg, DeltaGetWord(cur, 0), indexWidth);
  Msg_WriteBit(msg, 0);
  if (last < 0) Msg_WriteBit(msg, 0);
  else Msg_WriteDeltaFields(context, msg, time, base, cur, false, last, count, table, chunkWidth, false, typeCheck);
  return Msg_GetBitCount(msg) - start;
}

bool Msg_ReadDeltaRecord(NetMsg* msg, int32_t time, const uint8_t* base, uint8_t* out, int32_t recordSize,
                         int32_t index, int32_t count, const DeltaField* table, int32_t chunkWidth, bool typeCheck,
                         const float* referencePoint) {
  // A removed record leaves out untouched.
  if (Msg_ReadBit(msg) != 0) return true;
  if (!base) base = g_deltaZeroRecord;
  // The whole record is copied, so bytes that no table field covers also come from the base. The
  // test avoids a memcpy onto itself.
  if (out != base) std::memcpy(out, base, static_cast<size_t>(recordSize));
  // Must follow the copy, which would otherwise put the base's number back.
  DeltaSetWord(out, 0, index);
  Msg_ReadDeltaFields(msg, time, base, out, count, table, chunkWidth, typeCheck, referencePoint);
  return false;
}
