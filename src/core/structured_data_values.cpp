// Structured data values: typed reads and writes at a cursor's leaf, with change tracking.
// Multi-byte values are little-endian and handled byte by byte, so offsets need no alignment.
#include <cstdarg>
#include <cstring>

#include "core/structured_data.h"

namespace {

// Builds the number from its highest byte down: the bytes 34 12 (hex) give 0x12 and then 0x1234.
// The result is not sign-extended, so signed callers must cast. At most 4 bytes fit.
uint32_t ReadLittle(const uint8_t* data, uint32_t offset, int32_t bytes) {
  uint32_t value = 0;
  for (int32_t i = bytes - 1; i >= 0; --i) value = (value << 8) | data[offset + i];
  return value;
}

// Stores one byte when it differs and marks it; true when it changed.
bool StoreByte(uint8_t* data, StructuredDataChangeMask* mask, uint32_t offset, uint8_t value) {
  // An equal byte is neither written nor marked, so the mask shows real changes and not mere write
  // calls.
  if (data[offset] == value) return false;
  data[offset] = value;
  // The mask needs one byte for every eight buffer bytes, rounded up. A change at offset 10 sets
  // bit 2 of mask byte 1, which is the value 4.
  if (mask) mask[offset / 8] |= static_cast<uint8_t>(1u << (offset % 8));
  return true;
}

// Stores the lowest byte first, the reverse of ReadLittle. Changing 0x0101 to 0x0102 alters and
// marks only the first byte, yet the whole write reports a change.
int32_t StoreLittle(uint8_t* data, StructuredDataChangeMask* mask, uint32_t offset, uint32_t value, int32_t bytes) {
  bool changed = false;
  for (int32_t i = 0; i < bytes; ++i) {
    // The compound assignment always calls StoreByte. A short-circuiting "or" would skip the
    // remaining bytes after the first change.
    changed |= StoreByte(data, mask, offset + i, static_cast<uint8_t>(value >> (8 * i)));
  }
  return changed ? SD_WRITE_CHANGED : SD_WRITE_UNCHANGED;
}

// Valid only on an enum node, because for other kinds the type's index refers to something else.
const StructuredDataEnum* EnumOf(const StructuredDataCursor* cursor) {
  return &cursor->def->enums[cursor->type->index];
}

}  // namespace

// ---- Reads ----

int32_t StructuredData_ReadInt(const StructuredDataCursor* cursor, const uint8_t* const* buffer) {
  // Only an int takes four bytes. The other path reads one unsigned byte, so a byte node gives 0
  // to 255 and never a negative number.
  if (cursor->type->kind == DATA_INT) return static_cast<int32_t>(ReadLittle(*buffer, cursor->offset, 4));
  return (*buffer)[cursor->offset];
}

bool StructuredData_ReadBool(const StructuredDataCursor* cursor, const uint8_t* const* buffer) {
  // On a bool node the cursor's offset is already in bits. Offset 85 means byte 10, bit 5, counted
  // from the lowest bit.
  uint32_t bit = cursor->offset;
  return ((*buffer)[bit / 8] >> (bit % 8)) & 1;
}

int16_t StructuredData_ReadShort(const StructuredDataCursor* cursor, const uint8_t* const* buffer) {
  // The cast restores the sign that ReadLittle leaves out: the bytes FF FF are read as 65535 and
  // returned as -1.
  return static_cast<int16_t>(ReadLittle(*buffer, cursor->offset, 2));
}

float StructuredData_ReadFloat(const StructuredDataCursor* cursor, const uint8_t* const* buffer) {
  uint32_t bits = ReadLittle(*buffer, cursor->offset, 4);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

const StructuredDataEnumEntry* StructuredData_FindEnumEntryByIndex(const StructuredDataEnum* enumDef,
                                                                   uint32_t value) {
  // The table is sorted by name id, so a search by index has to go through the entries one by one.
  if (!enumDef->entries) return nullptr;
  for (int32_t i = 0; i < enumDef->entryCount; ++i) {
    if (enumDef->entries[i].index == value) return &enumDef->entries[i];
  }
  // A value that no entry carries falls back to the entry with index 0. If the indexes are 0 to 3,
  // a stored 9 reads as entry 0. Null is returned only when there is no such entry either.
  for (int32_t i = 0; i < enumDef->entryCount; ++i) {
    if (enumDef->entries[i].index == 0) return &enumDef->entries[i];
  }
  return nullptr;
}

// Enum values take two bytes in the buffer and hold the entry's index, as
// StructuredData_WriteString stores them.
const StructuredDataEnumEntry* StructuredData_ReadEnumEntry(const StructuredDataDef* def,
                                                            const StructuredDataType* type, uint32_t offset,
                                                            const uint8_t* const* buffer) {
  return StructuredData_FindEnumEntryByIndex(&def->enums[type->index], ReadLittle(*buffer, offset, 2));
}

// The result is not a copy. For a string node it points into the buffer, so it changes with later
// writes and must not be used after the buffer is gone.
const char* StructuredData_ReadString(const StructuredDataCursor* cursor, const uint8_t* const* buffer) {
  if (cursor->type->kind == DATA_ENUM) {
    const StructuredDataEnumEntry* entry =
        StructuredData_ReadEnumEntry(cursor->def, cursor->type, cursor->offset, buffer);
    const char* text = entry ? ScrStr_ToText(entry->name) : nullptr;
    return text ? text : "";
  }
  if (cursor->type->kind == DATA_STRING) {
    const char* field = reinterpret_cast<const char*>(*buffer + cursor->offset);
    // The field is returned only if a terminator lies within its own size. Otherwise a caller
    // would read on into the fields behind it, so such a field reads as empty.
    if (std::memchr(field, 0, cursor->type->index)) return field;
  }
  return "";
}

namespace {

// Every bool below an array node, or the node itself; false when the innermost element is not a bool.
bool AnyBitBelow(const StructuredDataCursor* cursor, const uint8_t* const* buffer, bool* anySet) {
  // Recurses through nested arrays down to single bools. Structs and other leaves are rejected.
  const StructuredDataDef* def = cursor->def;
  const StructuredDataType* type = cursor->type;
  int32_t count = 0;
  const StructuredDataType* element = nullptr;
  switch (type->kind) {
    case DATA_BOOL:
      *anySet = StructuredData_ReadBool(cursor, buffer);
      return true;
    case DATA_INDEXED_ARRAY:
      count = def->indexedArrays[type->index].count;
      element = &def->indexedArrays[type->index].elementType;
      break;
    case DATA_ENUM_ARRAY:
      count = def->enums[def->enumArrays[type->index].enumIndex].entryCount;
      element = &def->enumArrays[type->index].elementType;
      break;
    default:
      return false;
  }
  // Decide on the innermost element kind before reading anything.
  while (element->kind == DATA_INDEXED_ARRAY || element->kind == DATA_ENUM_ARRAY) {
    // Follows the element types through arrays of arrays without a cursor. This way an array of
    // the wrong kind is refused even when it has no elements, and anySet is still untouched at
    // that point.
    element = element->kind == DATA_INDEXED_ARRAY ? &def->indexedArrays[element->index].elementType
                                                  : &def->enumArrays[element->index].elementType;
  }
  if (element->kind != DATA_BOOL) return false;
  *anySet = false;
  // Stops at the first set bit. An array without elements succeeds with anySet false.
  for (int32_t i = 0; i < count && !*anySet; ++i) {
    // Each child starts from a fresh copy, because a step moves the cursor and a second step would
    // start from the element instead of the array.
    StructuredDataCursor child = *cursor;
    if (type->kind == DATA_INDEXED_ARRAY) {
      StructuredData_StepByIndex(&child, i);
    } else {
      StructuredData_StepByPosition(&child, i);
    }
    if (child.error) return false;
    bool childSet = false;
    if (!AnyBitBelow(&child, buffer, &childSet)) return false;
    *anySet = childSet;
  }
  return true;
}

}  // namespace

// A failed cursor still carries the type of its last good node, so it is refused before that type
// is used.
bool StructuredData_AnyBitSet(const StructuredDataCursor* cursor, const uint8_t* const* buffer, bool* anySet) {
  if (cursor->error) return false;
  return AnyBitBelow(cursor, buffer, anySet);
}

// This and the next helpers take a plain byte offset and consult no definition, so the caller must
// keep offset and width inside the buffer.
uint8_t StructuredData_ReadByteAt(uint32_t offset, const uint8_t* const* buffer) { return (*buffer)[offset]; }

int32_t StructuredData_ReadInt32At(uint32_t offset, const uint8_t* const* buffer) {
  return static_cast<int32_t>(ReadLittle(*buffer, offset, 4));
}

// Unlike the writes through a cursor, this has no dry run: the buffer must not be null. The mask
// may be.
int32_t StructuredData_WriteInt32At(uint32_t offset, uint8_t* const* buffer, StructuredDataChangeMask* mask,
                                    int32_t value) {
  return StoreLittle(*buffer, mask, offset, static_cast<uint32_t>(value), 4);
}

int32_t StructuredData_WriteByte(uint8_t* const* buffer, StructuredDataChangeMask* mask, uint32_t offset,
                                 uint8_t value) {
  return StoreByte(*buffer, mask, offset, value) ? SD_WRITE_CHANGED : SD_WRITE_UNCHANGED;
}

// Every buffer starts with its version as a 4-byte integer, which can be read before a definition
// has been chosen.
int32_t StructuredData_ReadBufferVersion(const uint8_t* const* buffer) { return StructuredData_ReadInt32At(0, buffer); }

// ---- Writes ----

int32_t StructuredData_WriteBool(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                 StructuredDataChangeMask* mask, bool value) {
  // The kind is checked before the buffer, so a dry run still tells the caller whether the write
  // would be accepted.
  if (cursor->type->kind != DATA_BOOL) return SD_WRITE_WRONG_KIND;
  if (!buffer) return SD_WRITE_UNCHANGED;
  uint32_t byte = cursor->offset / 8;
  uint8_t bit = static_cast<uint8_t>(1u << (cursor->offset % 8));
  uint8_t old = (*buffer)[byte];
  // The whole byte is rebuilt so that the seven neighbouring bools keep their values. For offset
  // 85 the bit is 0x20 in byte 10. The mask marks that byte and cannot tell which of its bits
  // changed.
  uint8_t now = value ? static_cast<uint8_t>(old | bit) : static_cast<uint8_t>(old & ~bit);
  return StoreByte(*buffer, mask, byte, now) ? SD_WRITE_CHANGED : SD_WRITE_UNCHANGED;
}

// Serves both int and byte nodes, the two kinds that StructuredData_ReadInt reads back. Shorts
// have their own function.
int32_t StructuredData_WriteInt(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                StructuredDataChangeMask* mask, int32_t value) {
  switch (cursor->type->kind) {
    case DATA_INT:
      if (!buffer) return SD_WRITE_UNCHANGED;
      return StoreLittle(*buffer, mask, cursor->offset, static_cast<uint32_t>(value), 4);
    case DATA_BYTE:
      // Compared unsigned, so negative values are refused too.
      if (static_cast<uint32_t>(value) > 255) return SD_WRITE_OUT_OF_RANGE;
      // Comes after the range check, so a dry run with 256 on a byte node reports out of range and
      // not unchanged.
      if (!buffer) return SD_WRITE_UNCHANGED;
      return StoreByte(*buffer, mask, cursor->offset, static_cast<uint8_t>(value)) ? SD_WRITE_CHANGED
                                                                                    : SD_WRITE_UNCHANGED;
    default:
      return SD_WRITE_WRONG_KIND;
  }
}

int32_t StructuredData_WriteShort(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                  StructuredDataChangeMask* mask, int32_t value) {
  if (cursor->type->kind != DATA_SHORT) return SD_WRITE_WRONG_KIND;
  if (!buffer) return SD_WRITE_UNCHANGED;
  // Only the low 16 bits are stored. -1 becomes the bytes FF FF, which StructuredData_ReadShort
  // turns back into -1.
  return StoreLittle(*buffer, mask, cursor->offset, static_cast<uint32_t>(value) & 0xFFFFu, 2);
}

int32_t StructuredData_WriteFloat(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                  StructuredDataChangeMask* mask, float value) {
  if (cursor->type->kind != DATA_FLOAT) return SD_WRITE_WRONG_KIND;
  if (!buffer) return SD_WRITE_UNCHANGED;
  uint32_t bits;
  // The comparison works on the bit pattern, not the number, so replacing 0.0 with -0.0 counts as
  // a change although the two compare equal.
  std::memcpy(&bits, &value, sizeof(bits));
  return StoreLittle(*buffer, mask, cursor->offset, bits, 4);
}

// Text for an enum node is the name of an entry, and its index is what gets stored. The value must
// not be null, since its length is taken directly.
int32_t StructuredData_WriteString(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                   StructuredDataChangeMask* mask, const char* value) {
  if (cursor->type->kind == DATA_STRING) {
    size_t length = std::strlen(value);
    // The terminator needs a byte too, so a field of size 8 takes at most 7 characters. Longer
    // text is refused whole, not cut.
    if (length + 1 > cursor->type->index) return SD_WRITE_TOO_LONG;
    if (!buffer) return SD_WRITE_UNCHANGED;
    bool changed = false;
    // Runs up to and including the terminator. Bytes behind it keep their old content: writing
    // "xy" over "abcd" leaves the d in place, which readers do not see because they stop at the
    // terminator.
    for (size_t i = 0; i <= length; ++i) {
      changed |= StoreByte(*buffer, mask, cursor->offset + static_cast<uint32_t>(i), static_cast<uint8_t>(value[i]));
    }
    return changed ? SD_WRITE_CHANGED : SD_WRITE_UNCHANGED;
  }
  if (cursor->type->kind == DATA_ENUM) {
    const StructuredDataEnum* en = EnumOf(cursor);
    // The id is needed only for comparing, so the reference is dropped right after the search. The
    // entry found belongs to the definition and does not depend on it.
    ScrStringId key = ScrStr_FromText(value, 0);
    const StructuredDataEnumEntry* found = nullptr;
    int32_t lo = 0;
    int32_t hi = en->entries ? en->entryCount : 0;
    // Relies on the order made by StructuredData_SortDefSet. In an unsorted table an existing name
    // could be missed and reported as unknown.
    while (lo < hi) {
      int32_t mid = (lo + hi) / 2;
      if (key < en->entries[mid].name) {
        hi = mid;
      } else if (key > en->entries[mid].name) {
        lo = mid + 1;
      } else {
        found = &en->entries[mid];
        break;
      }
    }
    ScrStr_ReleaseReference(key);
    if (!found) return SD_WRITE_UNKNOWN_ENUM;
    if (!buffer) return SD_WRITE_UNCHANGED;
    // Writes the entry's index, not its place in the table, so the stored value does not depend on
    // the order of the name ids.
    return StoreLittle(*buffer, mask, cursor->offset, found->index, 2);
  }
  return SD_WRITE_WRONG_KIND;
}

// The Set functions are the matching writes without a change mask. Result codes and the dry run
// with a null buffer stay the same.
int32_t StructuredData_SetBool(const StructuredDataCursor* cursor, uint8_t* const* buffer, bool value) {
  return StructuredData_WriteBool(cursor, buffer, nullptr, value);
}
int32_t StructuredData_SetInt(const StructuredDataCursor* cursor, uint8_t* const* buffer, int32_t value) {
  return StructuredData_WriteInt(cursor, buffer, nullptr, value);
}
int32_t StructuredData_SetShort(const StructuredDataCursor* cursor, uint8_t* const* buffer, int32_t value) {
  return StructuredData_WriteShort(cursor, buffer, nullptr, value);
}
int32_t StructuredData_SetFloat(const StructuredDataCursor* cursor, uint8_t* const* buffer, float value) {
  return StructuredData_WriteFloat(cursor, buffer, nullptr, value);
}
int32_t StructuredData_SetString(const StructuredDataCursor* cursor, uint8_t* const* buffer, const char* value) {
  return StructuredData_WriteString(cursor, buffer, nullptr, value);
}

// The node is examined before each key is fetched, so no argument is read once a leaf is reached
// and any further keys are ignored. If the keys end on a container, the closing 0 is what stops
// the reading of arguments.
bool StructuredData_ReadByPath(const StructuredDataDef* def, const uint8_t* const* buffer, void* out, ...) {
  StructuredDataCursor cursor;
  StructuredData_BeginPath(def, &cursor);
  va_list keys;
  va_start(keys, out);
  bool reached = false;
  for (;;) {
    int32_t kind = StructuredData_NodeKind(&cursor);
    if (kind == SD_NODE_FAILED) break;
    if (kind == SD_NODE_LEAF) {
      reached = true;
      break;
    }
    // Every key must be passed with the type ScrStringId, because va_arg cannot check or convert
    // what the caller supplied.
    ScrStringId key = va_arg(keys, ScrStringId);
    if (!key) break;
    StructuredData_StepByScriptKey(&cursor, key);
  }
  va_end(keys);
  if (!reached) return false;
  // The leaf's category decides how many bytes are written, so the caller must supply storage that
  // fits the kind at the end of the path.
  switch (StructuredData_ValueCategory(&cursor)) {
    case SD_VALUE_BOOL:
      *static_cast<uint8_t*>(out) = StructuredData_ReadBool(&cursor, buffer) ? 1 : 0;
      break;
    case SD_VALUE_TEXT:
      *static_cast<const char**>(out) = StructuredData_ReadString(&cursor, buffer);
      break;
    case SD_VALUE_FLOAT: {
      float value = StructuredData_ReadFloat(&cursor, buffer);
      std::memcpy(out, &value, sizeof(value));
      break;
    }
    case SD_VALUE_SHORT: {
      int16_t value = StructuredData_ReadShort(&cursor, buffer);
      std::memcpy(out, &value, sizeof(value));
      break;
    }
    default: {
      // A byte leaf is widened here and fills four bytes of out, not one.
      int32_t value = StructuredData_ReadInt(&cursor, buffer);
      std::memcpy(out, &value, sizeof(value));
      break;
    }
  }
  return true;
}
