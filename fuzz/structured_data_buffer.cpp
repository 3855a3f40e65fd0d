// Feeds arbitrary stored buffers to the structured-data upgrade (a two-version definition) and
// reads every leaf of the result, as a buffer from the back end would be handled.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/scratch.h"
#include "core/structured_data.h"
#include "core/structured_data_version.h"
#include "core/threads.h"

namespace {

constexpr uint32_t kSize = 64;

std::vector<ScrStringId>* g_names;

// Each reference taken here is dropped again when the program ends.
ScrStringId Name(const char* text) {
  ScrStringId id = ScrStr_FromText(text, 0);
  g_names->push_back(id);
  return id;
}

void ReleaseNames() {
  for (ScrStringId id : *g_names) ScrStr_ReleaseReference(id);
  g_names->clear();
}

struct Versions {
  StructuredDataEnumEntry oldRanks[3];
  StructuredDataEnumEntry newRanks[3];
  StructuredDataEnum enums[2];
  StructuredDataIndexedArray indexed[4];
  StructuredDataEnumArray enumArrays[2];
  StructuredDataMember oldMembers[6];
  StructuredDataMember newMembers[7];
  StructuredDataStruct structs[2];
  StructuredDataDef defs[2];
  StructuredDataDefSet set;

  Versions() {
    std::memset(this, 0, sizeof(*this));
    oldRanks[0] = {Name("private"), 0, 0};
    oldRanks[1] = {Name("captain"), 1, 0};
    oldRanks[2] = {Name("major"), 2, 0};
    newRanks[0] = {Name("captain"), 0, 0};
    newRanks[1] = {Name("private"), 1, 0};
    newRanks[2] = {Name("general"), 5, 0};
    enums[0] = {3, 3, oldRanks};
    enums[1] = {3, 6, newRanks};
    indexed[0] = {3, {DATA_INT, 0}, 4};    // old arr
    indexed[1] = {10, {DATA_BOOL, 0}, 1};  // old flags
    indexed[2] = {2, {DATA_INT, 0}, 4};    // new arr
    indexed[3] = {12, {DATA_BOOL, 0}, 1};  // new flags
    enumArrays[0] = {0, {DATA_BYTE, 0}, 1};
    enumArrays[1] = {1, {DATA_BYTE, 0}, 1};
    oldMembers[0] = {Name("a"), {DATA_INT, 0}, 8, 0};
    oldMembers[1] = {Name("s"), {DATA_STRING, 8}, 12, 0};
    oldMembers[2] = {Name("e"), {DATA_ENUM, 0}, 20, 0};
    oldMembers[3] = {Name("arr"), {DATA_INDEXED_ARRAY, 0}, 22, 0};
    oldMembers[4] = {Name("flags"), {DATA_INDEXED_ARRAY, 1}, 34, 0};
    oldMembers[5] = {Name("per"), {DATA_ENUM_ARRAY, 0}, 36, 0};
    newMembers[0] = {Name("a"), {DATA_INT, 0}, 40, 0};
    newMembers[1] = {Name("s"), {DATA_STRING, 4}, 8, 0};
    newMembers[2] = {Name("e"), {DATA_ENUM, 1}, 12, 0};
    newMembers[3] = {Name("arr"), {DATA_INDEXED_ARRAY, 2}, 14, 0};
    newMembers[4] = {Name("flags"), {DATA_INDEXED_ARRAY, 3}, 22, 0};
    newMembers[5] = {Name("per"), {DATA_ENUM_ARRAY, 1}, 24, 0};
    newMembers[6] = {Name("t"), {DATA_STRING, 16}, 48, 0};
    structs[0] = {6, 0, oldMembers, static_cast<int32_t>(kSize), 0};
    structs[1] = {7, 0, newMembers, static_cast<int32_t>(kSize), 0};
    StructuredDataDef& cur = defs[0];
    cur.version = 2;
    cur.formatChecksum = 0x2222;
    cur.enumCount = 2;
    cur.enums = enums;
    cur.structCount = 2;
    cur.structs = structs;
    cur.indexedArrayCount = 4;
    cur.indexedArrays = indexed;
    cur.enumArrayCount = 2;
    cur.enumArrays = enumArrays;
    cur.rootType = {DATA_STRUCT, 1};
    cur.size = kSize;
    defs[1] = cur;
    defs[1].version = 1;
    defs[1].formatChecksum = 0x1111;
    defs[1].rootType = {DATA_STRUCT, 0};
    set.name = "fuzz.def";
    set.defCount = 2;
    set.defs = defs;
    StructuredData_SortDefSet(&set);
  }
};

void ReadAll(const StructuredDataCursor& cursor, const uint8_t* const* data, uint64_t* sink) {
  switch (StructuredData_NodeKind(&cursor)) {
    case SD_NODE_LEAF:
      switch (StructuredData_ValueCategory(&cursor)) {
        case SD_VALUE_BOOL:
          *sink += StructuredData_ReadBool(&cursor, data);
          break;
        case SD_VALUE_TEXT:
          *sink += std::strlen(StructuredData_ReadString(&cursor, data));
          break;
        case SD_VALUE_FLOAT:
          *sink += static_cast<uint64_t>(StructuredData_ReadFloat(&cursor, data) != 0.0f);
          break;
        case SD_VALUE_SHORT:
          *sink += static_cast<uint16_t>(StructuredData_ReadShort(&cursor, data));
          break;
        default:
          *sink += static_cast<uint32_t>(StructuredData_ReadInt(&cursor, data));
          break;
      }
      return;
    case SD_NODE_CONTAINER:
      for (int32_t i = 0; i < 64; ++i) {
        StructuredDataCursor child = cursor;
        if (StructuredData_ChildrenByName(&child)) {
          StructuredData_StepByPosition(&child, i);
        } else {
          StructuredData_StepByIndex(&child, i);
        }
        if (child.error) return;
        ReadAll(child, data, sink);
      }
      return;
    default:
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Versions* versions = [] {
    Sys_InitMainThread();
    Hunk_ScratchInit();
    g_names = new std::vector<ScrStringId>();
    std::atexit([] {
      ReleaseNames();
      delete g_names;
    });
    return new Versions();
  }();
  std::vector<uint8_t> bytes(kSize, 0);
  std::memcpy(bytes.data(), data, size < kSize ? size : kSize);
  StructuredDataBuffer buffer{bytes.data(), kSize};
  Com_RunWithRecovery([&] { StructuredData_UpgradeBuffer(&versions->set, &buffer); });
  Com_ResetErrorStateForTest();
  const uint8_t* view = bytes.data();
  if (StructuredData_ReadBufferVersion(&view) != 2) __builtin_trap();
  StructuredDataCursor cursor;
  StructuredData_BeginPath(&versions->defs[0], &cursor);
  uint64_t sink = 0;
  ReadAll(cursor, &view, &sink);
  static const ScrStringId flagsName = Name("flags");
  bool any = false;
  StructuredDataCursor flags = cursor;
  StructuredData_StepByScriptKey(&flags, flagsName);
  if (flags.error || !StructuredData_AnyBitSet(&flags, &view, &any)) __builtin_trap();
  (void)sink;
  return 0;
}
