// Structured data definitions: the asset, its link-time sort and the cursor that walks a buffer
// by keys.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/structured_data.h"
#include "database/asset_hash.h"

// Finds structured data definitions and moves a cursor from a definition's root to one value,
// without touching any data buffer. StructuredData_SortDefSet must run first, because name steps
// use binary search over the tables it sorts. StructuredData_BeginPath then resets the cursor, and
// each step replaces its type and offset or records an error that blocks further steps. The two
// walk functions repeat name steps until they meet a leaf, whose type and offset the typed reads
// and writes then use.
StructuredDataDefSet* StructuredData_LookupAsset(const char* name) {
  return DB_FindAssetHeader(ASSET_TYPE_STRUCTUREDDATADEF, name, 1).structuredDataDefSet;
}

StructuredDataDefSet* StructuredData_FindDefSet(const char* name) { return StructuredData_LookupAsset(name); }

// The first definition in the set is taken as the current version. Its size is the least number of
// bytes the caller's buffer must have.
const StructuredDataDef* StructuredData_GetDefChecked(const char* name, uint32_t available) {
  const StructuredDataDefSet* set = StructuredData_FindDefSet(name);
  // A set without any version would leave every caller reading through a null definition.
  if (!set || !set->defCount || !set->defs) {
    Com_RaiseError(ERR_DROP, "Structured data (%s) has no definition.", name);
    return nullptr;
  }
  const StructuredDataDef* def = &set->defs[0];
  if (available < def->size) {
    Com_RaiseError(ERR_DROP, "Structured data (%s) requires %d bytes but only %d are available.", name,
                   static_cast<int32_t>(def->size), static_cast<int32_t>(available));
  }
  return def;
}

uint32_t StructuredData_GetBufferSize(const char* name) {
  const StructuredDataDefSet* set = StructuredData_FindDefSet(name);
  if (!set || !set->defCount || !set->defs) return 0;
  // The first four bytes of a buffer are what StructuredData_ReadBufferVersion reads, so a
  // definition no larger than that counts as having no data and gives 0, like a missing set.
  return set->defs[0].size > 4 ? set->defs[0].size : 0;
}

// Orders by numeric string id, not alphabetically, because FindByName and
// StructuredData_WriteString compare ids. The order holds only while the ids stay the same.
// Sorting in place also fixes the order in which StructuredData_StepByPosition counts struct
// members.
void StructuredData_SortDefSet(StructuredDataDefSet* set) {
  if (!set || !set->defs) return;
  for (uint32_t d = 0; d < set->defCount; ++d) {
    StructuredDataDef& def = set->defs[d];
    for (int32_t s = 0; s < def.structCount; ++s) {
      StructuredDataStruct& st = def.structs[s];
      if (st.memberCount > 0 && st.members) {
        std::sort(st.members, st.members + st.memberCount,
                  [](const StructuredDataMember& a, const StructuredDataMember& b) { return a.name < b.name; });
      }
    }
    for (int32_t e = 0; e < def.enumCount; ++e) {
      StructuredDataEnum& en = def.enums[e];
      if (en.entryCount > 0 && en.entries) {
        std::sort(en.entries, en.entries + en.entryCount,
                  [](const StructuredDataEnumEntry& a, const StructuredDataEnumEntry& b) { return a.name < b.name; });
      }
    }
  }
}

// The record must have at least 8 bytes. Copying with memcpy means it needs no particular
// alignment.
int32_t Com_ReadInt32At4(const void* record) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + 4, sizeof(value));
  return value;
}

// The cursor keeps pointers into the definition, so the definition must outlive it. Calling this
// again is also how a failed cursor is made usable, since the steps never clear an error.
void StructuredData_BeginPath(const StructuredDataDef* def, StructuredDataCursor* cursor) {
  cursor->def = def;
  cursor->type = &def->rootType;
  cursor->offset = 0;
  cursor->error = SD_ERROR_NONE;
}

namespace {

// Only the error is set. Type and offset still describe the node where the step failed, so callers
// must check the error before using them.
void Fail(StructuredDataCursor* cursor, int32_t error) { cursor->error = error; }

void MoveToElement(StructuredDataCursor* cursor, const StructuredDataType* elementType, uint32_t elementSize,
                   uint32_t n) {
  // For a bool array at byte 10 with an element size of 1 bit, element 5 gets offset 10 * 8 + 5 =
  // 85, which is bit 5 of byte 10. For 4-byte elements the same step gives byte 10 + 20 = 30.
  cursor->type = elementType;
  if (elementType->kind == DATA_BOOL) {
    // The array sits at a byte offset; its elements are addressed by bit.
    cursor->offset = cursor->offset * 8 + n * elementSize;
  } else {
    cursor->offset += n * elementSize;
  }
}

void MoveToMember(StructuredDataCursor* cursor, const StructuredDataMember* member) {
  // A bool member's own offset counts bits from the start of its struct, other members' offsets
  // count bytes. In a struct at byte 12, a bool member with offset 35 ends at bit 96 + 35 = 131,
  // which is bit 3 of byte 16.
  cursor->type = &member->type;
  if (member->type.kind == DATA_BOOL) {
    cursor->offset = cursor->offset * 8 + member->offset;
  } else {
    cursor->offset += member->offset;
  }
}

// Binary search of records sorted by their leading name id.
template <class Record>
const Record* FindByName(const Record* records, int32_t count, ScrStringId key) {
  if (!records) return nullptr;
  int32_t lo = 0;
  int32_t hi = count;
  // The key, if present, lies in the half-open range from lo up to but not including hi. An empty
  // table starts with lo equal to hi and finds nothing.
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    uint32_t name = records[mid].name;
    if (key < name) {
      hi = mid;
    } else if (key > name) {
      lo = mid + 1;
    } else {
      return &records[mid];
    }
  }
  return nullptr;
}

}  // namespace

// Moves one level down by name. An earlier error makes this do nothing, so a chain of steps can be
// checked once at its end and still reports the first failure.
void StructuredData_StepByScriptKey(StructuredDataCursor* cursor, ScrStringId key) {
  if (cursor->error) return;
  const StructuredDataDef* def = cursor->def;
  const StructuredDataType* type = cursor->type;
  switch (type->kind) {
    case DATA_INDEXED_ARRAY: {
      const StructuredDataIndexedArray& array = def->indexedArrays[type->index];
      const char* text = ScrStr_ToText(key);
      // Array numbers arrive as text, so the key "12" selects element 12. A key without text
      // becomes -1 and fails the range check below.
      int32_t n = text ? std::atoi(text) : -1;
      if (n < 0 || n >= array.count) {
        Fail(cursor, SD_ERROR_RANGE);
        return;
      }
      MoveToElement(cursor, &array.elementType, array.elementSize, static_cast<uint32_t>(n));
      return;
    }
    case DATA_ENUM_ARRAY: {
      const StructuredDataEnumArray& array = def->enumArrays[type->index];
      const StructuredDataEnum& en = def->enums[array.enumIndex];
      const StructuredDataEnumEntry* entry = FindByName(en.entries, en.entryCount, key);
      if (!entry) {
        Fail(cursor, SD_ERROR_NO_ENUM_ENTRY);
        return;
      }
      // The slot comes from the entry's index, not from its place in the table, which sorting by
      // name has changed. An entry at place 0 with index 7 selects slot 7.
      MoveToElement(cursor, &array.elementType, array.elementSize, entry->index);
      return;
    }
    case DATA_STRUCT: {
      const StructuredDataStruct& st = def->structs[type->index];
      const StructuredDataMember* member = FindByName(st.members, st.memberCount, key);
      if (!member) {
        Fail(cursor, SD_ERROR_NO_MEMBER);
        return;
      }
      MoveToMember(cursor, member);
      return;
    }
    default:
      // A leaf has no members; its index means something else and is not looked up.
      Fail(cursor, SD_ERROR_NO_MEMBER);
      return;
  }
}

// Takes a number directly, with no string id involved. Enum arrays are refused here even though
// their slots are numbered too.
void StructuredData_StepByIndex(StructuredDataCursor* cursor, int32_t index) {
  if (cursor->error) return;
  if (cursor->type->kind != DATA_INDEXED_ARRAY) {
    Fail(cursor, SD_ERROR_NOT_INDEXED);
    return;
  }
  const StructuredDataIndexedArray& array = cursor->def->indexedArrays[cursor->type->index];
  if (index < 0 || index >= array.count) {
    Fail(cursor, SD_ERROR_RANGE);
    return;
  }
  MoveToElement(cursor, &array.elementType, array.elementSize, static_cast<uint32_t>(index));
}

// Steps by ordinal, which lets a caller visit the children of a struct or enum array without
// knowing their names. Indexed arrays are left to StructuredData_StepByIndex.
void StructuredData_StepByPosition(StructuredDataCursor* cursor, int32_t position) {
  if (cursor->error) return;
  const StructuredDataDef* def = cursor->def;
  const StructuredDataType* type = cursor->type;
  switch (type->kind) {
    case DATA_INDEXED_ARRAY:
      Fail(cursor, SD_ERROR_NOT_INDEXED);
      return;
    case DATA_ENUM_ARRAY: {
      const StructuredDataEnumArray& array = def->enumArrays[type->index];
      const StructuredDataEnum& en = def->enums[array.enumIndex];
      if (position < 0 || position >= en.entryCount) {
        Fail(cursor, SD_ERROR_RANGE);
        return;
      }
      // Here the position itself is the slot number, whereas a step by name goes through the
      // entry's index.
      MoveToElement(cursor, &array.elementType, array.elementSize, static_cast<uint32_t>(position));
      return;
    }
    case DATA_STRUCT: {
      const StructuredDataStruct& st = def->structs[type->index];
      if (position < 0 || position >= st.memberCount) {
        Fail(cursor, SD_ERROR_NO_MEMBER);
        return;
      }
      // Positions follow the member table as sorted by name id, which need not match the order of
      // the members' offsets.
      MoveToMember(cursor, &st.members[position]);
      return;
    }
    default:
      Fail(cursor, SD_ERROR_NO_MEMBER);
      return;
  }
}

int32_t StructuredData_NodeKind(const StructuredDataCursor* cursor) {
  // The error must be tested first, because after a failed step the type still names the last node
  // reached and would look valid.
  if (cursor->error) return SD_NODE_FAILED;
  switch (cursor->type->kind) {
    case DATA_STRUCT:
    case DATA_INDEXED_ARRAY:
    case DATA_ENUM_ARRAY:
      return SD_NODE_CONTAINER;
    default:
      return SD_NODE_LEAF;
  }
}

// Does not look at the cursor's error, so call it only after StructuredData_NodeKind has reported
// a leaf.
int32_t StructuredData_ValueCategory(const StructuredDataCursor* cursor) {
  switch (cursor->type->kind) {
    case DATA_BOOL:
      return SD_VALUE_BOOL;
    case DATA_STRING:
    case DATA_ENUM:
      return SD_VALUE_TEXT;
    case DATA_FLOAT:
      return SD_VALUE_FLOAT;
    case DATA_SHORT:
      return SD_VALUE_SHORT;
    default:
      return SD_VALUE_INT;
  }
}

bool StructuredData_ChildrenByName(const StructuredDataCursor* cursor) {
  return cursor->type->kind != DATA_INDEXED_ARRAY;
}

// Gives the space a node takes in the buffer, computed from the definition alone. Kinds not listed
// give 0.
uint32_t StructuredData_GetTypeSize(const StructuredDataDef* def, const StructuredDataType* type) {
  switch (type->kind) {
    case DATA_INT:
    case DATA_FLOAT:
      return 4;
    case DATA_BYTE:
    case DATA_BOOL:
      return 1;
    case DATA_STRING:
      // For a string the type's index is no table index but the field's size in bytes, terminator
      // included.
      return type->index;
    case DATA_ENUM:
    case DATA_SHORT:
      return 2;
    case DATA_STRUCT:
      return static_cast<uint32_t>(def->structs[type->index].size);
    case DATA_INDEXED_ARRAY: {
      const StructuredDataIndexedArray& array = def->indexedArrays[type->index];
      uint32_t total = static_cast<uint32_t>(array.count) * array.elementSize;
      // The element size of a bool array counts bits, so the total is rounded up to whole bytes:
      // 10 bools of 1 bit give (10 + 7) / 8 = 2.
      return array.elementType.kind == DATA_BOOL ? (total + 7) / 8 : total;
    }
    case DATA_ENUM_ARRAY: {
      const StructuredDataEnumArray& array = def->enumArrays[type->index];
      // The space depends on the enum's slot count, not on how many entries it has.
      uint32_t total = static_cast<uint32_t>(def->enums[array.enumIndex].slotCount) * array.elementSize;
      return array.elementType.kind == DATA_BOOL ? (total + 7) / 8 : total;
    }
    default:
      return 0;
  }
}

uint32_t StructuredData_GetSize(const StructuredDataCursor* cursor) {
  return StructuredData_GetTypeSize(cursor->def, cursor->type);
}

// Starts from wherever the cursor stands and takes only as many keys as it needs. A cursor already
// on a leaf succeeds with 0 consumed, and keys beyond the leaf are left for the caller. On failure
// the count covers the steps that worked, so it is also the place of the key that failed, if there
// was one.
bool StructuredData_WalkPath(StructuredDataCursor* cursor, const ScrStringId* keys, int32_t keyCount,
                             int32_t* consumed) {
  int32_t used = 0;
  for (;;) {
    int32_t kind = StructuredData_NodeKind(cursor);
    if (kind == SD_NODE_FAILED) break;
    if (kind == SD_NODE_LEAF) {
      *consumed = used;
      return true;
    }
    // The keys ran out on a container. This ends the walk without setting an error in the cursor.
    if (used >= keyCount) break;
    StructuredData_StepByScriptKey(cursor, keys[used]);
    if (cursor->error) break;
    ++used;
  }
  *consumed = used;
  return false;
}

// Argument 0 is skipped and the rest are tried as keys. With the arguments "cmd a b 5" and a leaf
// at a, b, two keys are used and valueIndex becomes 3, the place of "5". With only "cmd a b" it is
// also 3, which equals the argument count, so callers must check that a value is there.
bool StructuredData_WalkCommandArgs(const StructuredDataDef* def, StructuredDataArgCountFn argCount,
                                    StructuredDataArgTextFn argText, StructuredDataCursor* cursor,
                                    int32_t* valueIndex) {
  int32_t keyCount = argCount() - 1;
  // The limit matches the keys array below and counts the value as well, since it is not yet known
  // where the path ends. The cursor has not been set up when this returns.
  if (keyCount > SD_MAX_COMMAND_KEYS) return false;
  if (keyCount < 0) keyCount = 0;
  ScrStringId keys[SD_MAX_COMMAND_KEYS];
  for (int32_t i = 0; i < keyCount; ++i) {
    const char* text = argText(i + 1);
    keys[i] = ScrStr_FromText(text ? text : "", 0);
  }
  StructuredData_BeginPath(def, cursor);
  int32_t used = 0;
  bool reached = StructuredData_WalkPath(cursor, keys, keyCount, &used);
  // Each id obtained above is given back whether or not a leaf was reached. This has to follow the
  // walk, because array steps read the text behind the id.
  for (int32_t i = 0; i < keyCount; ++i) ScrStr_ReleaseReference(keys[i]);
  if (reached) *valueIndex = used + 1;
  return reached;
}
