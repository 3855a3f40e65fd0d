// Structured data versions: stamping the header, recognising an older version and translating a
// buffer into another layout by member and enum entry names.
#include "core/structured_data_version.h"

#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "core/print.h"
#include "core/scratch.h"

namespace {

constexpr int32_t kTranslateChannel = 0x8000 | CON_CHANNEL_CLIENT;

void TranslateNode(const StructuredDataCursor& source, const StructuredDataCursor& dest, const uint8_t* sourceData,
                   uint8_t* destData);

// Copies one value when both leaves belong to the same category. On a mismatch it returns without
// writing, and the new value keeps the zero that StructuredData_Translate put there.
void TranslateLeaf(const StructuredDataCursor& source, const StructuredDataCursor& dest, const uint8_t* const* from,
                   uint8_t* const* to) {
  int32_t category = StructuredData_ValueCategory(&dest);
  if (StructuredData_ValueCategory(&source) != category) return;
  // A value that does not fit its new place is refused by the writer and stays zero.
  switch (category) {
    case SD_VALUE_BOOL:
      StructuredData_WriteBool(&dest, to, nullptr, StructuredData_ReadBool(&source, from));
      break;
    case SD_VALUE_TEXT:
      StructuredData_WriteString(&dest, to, nullptr, StructuredData_ReadString(&source, from));
      break;
    case SD_VALUE_FLOAT:
      StructuredData_WriteFloat(&dest, to, nullptr, StructuredData_ReadFloat(&source, from));
      break;
    case SD_VALUE_SHORT:
      StructuredData_WriteShort(&dest, to, nullptr, StructuredData_ReadShort(&source, from));
      break;
    // Value categories other than the four above travel as integers.
    default:
      StructuredData_WriteInt(&dest, to, nullptr, StructuredData_ReadInt(&source, from));
      break;
  }
}

// Walks both layouts in step, one recursion per level, and takes names and counts from the new
// one. The two data pointers stay at the start of their buffers all the way down; the cursors
// carry the position. Wherever the layouts disagree, the branch ends and the new bytes stay zero.
void TranslateNode(const StructuredDataCursor& source, const StructuredDataCursor& dest, const uint8_t* sourceData,
                   uint8_t* destData) {
  // A failed step in either cursor ends the branch here, which is why the loops below step without
  // checking for errors.
  if (source.error || dest.error) return;
  int32_t kind = StructuredData_NodeKind(&dest);
  if (StructuredData_NodeKind(&source) != kind) return;
  if (kind == SD_NODE_LEAF) {
    TranslateLeaf(source, dest, &sourceData, &destData);
    return;
  }
  // Two nodes can both be containers and still differ, such as a struct that became an array;
  // nothing below them is matched.
  if (source.type->kind != dest.type->kind) return;
  const StructuredDataDef* newDef = dest.def;
  switch (dest.type->kind) {
    case DATA_STRUCT: {
      const StructuredDataStruct& st = newDef->structs[dest.type->index];
      // Going through the new members by name lets a member change its place. One that exists only
      // in the old struct is never visited, so its value is dropped.
      for (int32_t p = 0; p < st.memberCount; ++p) {
        // Stepping changes a cursor in place, so each child starts from fresh copies of the
        // parent's cursors.
        StructuredDataCursor from = source;
        StructuredDataCursor to = dest;
        StructuredData_StepByScriptKey(&from, st.members[p].name);
        StructuredData_StepByScriptKey(&to, st.members[p].name);
        TranslateNode(from, to, sourceData, destData);
      }
      return;
    }
    case DATA_INDEXED_ARRAY: {
      // The smaller count bounds both sides. With 10 old and 6 new elements, 0 to 5 are copied;
      // with 6 old and 10 new, elements 6 to 9 stay zero.
      int32_t count = std::min(newDef->indexedArrays[dest.type->index].count,
                               source.def->indexedArrays[source.type->index].count);
      for (int32_t i = 0; i < count; ++i) {
        StructuredDataCursor from = source;
        StructuredDataCursor to = dest;
        StructuredData_StepByIndex(&from, i);
        StructuredData_StepByIndex(&to, i);
        TranslateNode(from, to, sourceData, destData);
      }
      return;
    }
    case DATA_ENUM_ARRAY: {
      const StructuredDataEnum& en = newDef->enums[newDef->enumArrays[dest.type->index].enumIndex];
      // Elements are paired by entry name, not by number: an entry that was third in the old enum
      // and is fifth in the new one still keeps its value.
      for (int32_t i = 0; i < en.entryCount; ++i) {
        StructuredDataCursor from = source;
        StructuredDataCursor to = dest;
        StructuredData_StepByScriptKey(&from, en.entries[i].name);
        StructuredData_StepByScriptKey(&to, en.entries[i].name);
        TranslateNode(from, to, sourceData, destData);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Relies on the version and checksum being the first 8 bytes of StructuredDataDef; a field placed
// before them would be stamped instead.
void StructuredData_StampVersion(const StructuredDataDef* def, uint8_t* buffer) { std::memcpy(buffer, def, 8); }

// Both size checks come before the first write, so a refusal leaves the buffer as it was.
bool StructuredData_Translate(const StructuredDataDef* oldDef, const StructuredDataDef* newDef,
                              StructuredDataBuffer* buffer) {
  if (buffer->size > SD_TRANSLATION_BUFFER_BYTES) {
    Com_PrintToChannel(kTranslateChannel,
                       "Warning: Unable to translate structured data between different versions because the buffer "
                       "is size %i and we only have room for sizeof(StructuredDataTranslationBuffer) = %i.\n",
                       static_cast<int32_t>(buffer->size), static_cast<int32_t>(SD_TRANSLATION_BUFFER_BYTES));
    return false;
  }
  // Either layout reaching past the buffer would read or write beyond it.
  if (oldDef->size > buffer->size || newDef->size > buffer->size) {
    Com_PrintToChannel(kTranslateChannel,
                       "Warning: Unable to translate structured data from version %i to %i because the buffer is "
                       "size %i and the versions need %i and %i bytes.\n",
                       oldDef->version, newDef->version, static_cast<int32_t>(buffer->size),
                       static_cast<int32_t>(oldDef->size), static_cast<int32_t>(newDef->size));
    return false;
  }
  ScratchHandle scratch{};
  Hunk_ScratchPush(&scratch, SD_TRANSLATION_BUFFER_BYTES);
  uint8_t* copy = static_cast<uint8_t*>(Hunk_ScratchGetPointer(&scratch));
  Com_PrintToChannel(kTranslateChannel, "Translating structured data from version %i to %i...\n", oldDef->version,
                     newDef->version);
  // The copy must be taken before the clear, since it becomes the source of the walk. Clearing the
  // whole buffer gives every unmatched value its zero and also wipes the header, which
  // StructuredData_UpgradeBuffer stamps afterwards.
  std::memcpy(copy, buffer->data, buffer->size);
  std::memset(buffer->data, 0, buffer->size);
  StructuredDataCursor source;
  StructuredDataCursor dest;
  StructuredData_BeginPath(oldDef, &source);
  StructuredData_BeginPath(newDef, &dest);
  TranslateNode(source, dest, copy, buffer->data);
  Hunk_ScratchPop(&scratch);
  return true;
}

// Expects the current definition at index 0 and older ones after it.
bool StructuredData_UpgradeBuffer(const StructuredDataDefSet* set, StructuredDataBuffer* buffer) {
  if (!set->defCount || !set->defs) {
    Com_RaiseError(ERR_DROP, "Structured data (%s) has no definition.", set->name);
    return false;
  }
  const StructuredDataDef* current = &set->defs[0];
  // The header alone takes 8 bytes, so that much is needed even for a smaller definition.
  if (buffer->size < current->size || buffer->size < 8) {
    Com_RaiseError(ERR_DROP, "Structured data (%s) requires %d bytes but only %d are available.", set->name,
                   static_cast<int32_t>(current->size), static_cast<int32_t>(buffer->size));
    return false;
  }
  const uint8_t* data = buffer->data;
  int32_t stored = StructuredData_ReadBufferVersion(&data);
  if (stored == current->version) return true;
  bool translated = false;
  for (uint32_t i = 1; i < set->defCount; ++i) {
    if (set->defs[i].version != stored) continue;
    translated = StructuredData_Translate(&set->defs[i], current, buffer);
    break;
  }
  // Reached with no translation when the version is unknown or the translation was refused. With
  // definitions 7, 6 and 5 and a stored 3, the buffer is zeroed, stamped 7 and false is returned.
  if (!translated) std::memset(buffer->data, 0, buffer->size);
  StructuredData_StampVersion(current, buffer->data);
  return translated;
}
