#pragma once
// Test support: structured-data definitions built in memory, as a zone load would leave them
// after linking (names as script strings, members and entries sorted), and assets entered into
// the asset database by hand.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/structured_data.h"
#include "database/asset_hash.h"
#include "database/asset_lock.h"
#include "database/asset_link.h"
#include "database/db_state.h"
#include "database/zone_table.h"
#include "script/scr_string.h"

// The tests' names and keys are held by one script-string user, released when the program ends.
constexpr uint32_t kSdTestStringUser = 0x40;
inline ScrStringId SdKey(const char* text) { return ScrStr_FromText(text, kSdTestStringUser); }

class SdStringEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { ScrStr_ReleaseUser(kSdTestStringUser); }
};
inline ::testing::Environment* const g_sdStringEnvironment =
    ::testing::AddGlobalTestEnvironment(new SdStringEnvironment);

namespace sdtype {
inline StructuredDataType Int() { return {DATA_INT, 0}; }
inline StructuredDataType Byte() { return {DATA_BYTE, 0}; }
inline StructuredDataType Bool() { return {DATA_BOOL, 0}; }
inline StructuredDataType Str(uint32_t capacity) { return {DATA_STRING, capacity}; }
inline StructuredDataType Enum(uint32_t index) { return {DATA_ENUM, index}; }
inline StructuredDataType Struct(uint32_t index) { return {DATA_STRUCT, index}; }
inline StructuredDataType Indexed(uint32_t index) { return {DATA_INDEXED_ARRAY, index}; }
inline StructuredDataType EnumArray(uint32_t index) { return {DATA_ENUM_ARRAY, index}; }
inline StructuredDataType Float() { return {DATA_FLOAT, 0}; }
inline StructuredDataType Short() { return {DATA_SHORT, 0}; }
}  // namespace sdtype

struct SdMemberSpec {
  const char* name;
  StructuredDataType type;
  uint32_t offset;  // bits for a bool
  int32_t validation = 0;
};

// Builds one definition version. The builder owns every list the definition points into and
// must outlive it.
class SdDefBuilder {
 public:
  uint32_t AddEnum(std::vector<std::pair<const char*, uint16_t>> entries, int32_t slotCount) {
    auto& list = entries_.emplace_back();
    for (auto& [name, index] : entries) list.push_back({SdKey(name), index, 0});
    enums_.push_back({static_cast<int32_t>(list.size()), slotCount, list.data()});
    return static_cast<uint32_t>(enums_.size() - 1);
  }
  uint32_t AddStruct(std::vector<SdMemberSpec> members, int32_t size) {
    auto& list = members_.emplace_back();
    for (auto& m : members) list.push_back({SdKey(m.name), m.type, m.offset, m.validation});
    structs_.push_back({static_cast<int32_t>(list.size()), 0, list.data(), size, 0});
    return static_cast<uint32_t>(structs_.size() - 1);
  }
  uint32_t AddIndexedArray(int32_t count, StructuredDataType element, uint32_t elementSize) {
    indexed_.push_back({count, element, elementSize});
    return static_cast<uint32_t>(indexed_.size() - 1);
  }
  uint32_t AddEnumArray(int32_t enumIndex, StructuredDataType element, uint32_t elementSize) {
    enumArrays_.push_back({enumIndex, element, elementSize});
    return static_cast<uint32_t>(enumArrays_.size() - 1);
  }
  // Lists must all be added before this; the definition points into them.
  StructuredDataDef Build(int32_t version, uint32_t checksum, StructuredDataType root, uint32_t size) {
    StructuredDataDef def{};
    def.version = version;
    def.formatChecksum = checksum;
    def.enumCount = static_cast<int32_t>(enums_.size());
    def.enums = enums_.data();
    def.structCount = static_cast<int32_t>(structs_.size());
    def.structs = structs_.data();
    def.indexedArrayCount = static_cast<int32_t>(indexed_.size());
    def.indexedArrays = indexed_.data();
    def.enumArrayCount = static_cast<int32_t>(enumArrays_.size());
    def.enumArrays = enumArrays_.data();
    def.rootType = root;
    def.size = size;
    return def;
  }

 private:
  std::deque<std::vector<StructuredDataEnumEntry>> entries_;
  std::deque<std::vector<StructuredDataMember>> members_;
  std::vector<StructuredDataEnum> enums_;
  std::vector<StructuredDataStruct> structs_;
  std::vector<StructuredDataIndexedArray> indexed_;
  std::vector<StructuredDataEnumArray> enumArrays_;
};

// A definition set over versions (current first), sorted as the link step leaves it.
struct SdDefSet {
  std::string name;
  std::vector<StructuredDataDef> defs;
  StructuredDataDefSet set{};

  SdDefSet(const char* setName, std::vector<StructuredDataDef> versions) : name(setName), defs(std::move(versions)) {
    set.name = name.c_str();
    set.defCount = static_cast<uint32_t>(defs.size());
    set.defs = defs.data();
    StructuredData_SortDefSet(&set);
  }
};

// Enters a header record of a zone into the asset database as a zone load would.
inline XAssetEntry* SdLinkAsset(XAssetType type, void* record, uint32_t zone = 1) {
  XAssetHeader loaded{record};
  g_loadingZoneIndex = zone;
  DB_LockWrite();
  XAssetEntry* entry = DB_LinkXAssetEntry(type, &loaded);
  DB_UnlockWrite();
  return entry;
}

// Cursor at the end of a path of key texts from the root.
inline StructuredDataCursor SdWalk(const StructuredDataDef* def, std::vector<const char*> path) {
  StructuredDataCursor cursor;
  StructuredData_BeginPath(def, &cursor);
  for (const char* key : path) StructuredData_StepByScriptKey(&cursor, SdKey(key));
  return cursor;
}

// One definition holding every member kind, shared by the cursor and value tests:
//   kills int @8, level byte @12, flag bool @bit 107 (byte 13 bit 3), name string[8] @16,
//   rank enum @24, ratio float @28, streak short @32, scores int[4] @40,
//   weapons int[weapon] @56 (3 entries, 4 slots), medals bool[12] @72, perks bool[weapon] @74,
//   grid bool[2][10] @84 (2 bytes per row), sub struct @100 {deep bool @bit 3, count int @4},
//   pad string[10] @190 (the last bytes).
struct SdSampleDef {
  SdDefBuilder builder;
  StructuredDataDef def;
  std::unique_ptr<SdDefSet> set;

  explicit SdSampleDef(const char* name = "mp/sample.def", uint32_t size = 200) {
    uint32_t rank = builder.AddEnum({{"private", 0}, {"corporal", 1}, {"sergeant", 2}}, 3);
    uint32_t weapon = builder.AddEnum({{"ak", 0}, {"m4", 1}, {"pistol", 2}}, 4);
    uint32_t scores = builder.AddIndexedArray(4, sdtype::Int(), 4);
    uint32_t medals = builder.AddIndexedArray(12, sdtype::Bool(), 1);
    uint32_t row = builder.AddIndexedArray(10, sdtype::Bool(), 1);
    uint32_t grid = builder.AddIndexedArray(2, sdtype::Indexed(row), 2);
    uint32_t weapons = builder.AddEnumArray(static_cast<int32_t>(weapon), sdtype::Int(), 4);
    uint32_t perks = builder.AddEnumArray(static_cast<int32_t>(weapon), sdtype::Bool(), 1);
    uint32_t root = builder.AddStruct({{"kills", sdtype::Int(), 8},
                                       {"level", sdtype::Byte(), 12},
                                       {"flag", sdtype::Bool(), 107},
                                       {"name", sdtype::Str(8), 16},
                                       {"rank", sdtype::Enum(rank), 24},
                                       {"ratio", sdtype::Float(), 28},
                                       {"streak", sdtype::Short(), 32},
                                       {"scores", sdtype::Indexed(scores), 40},
                                       {"weapons", sdtype::EnumArray(weapons), 56},
                                       {"medals", sdtype::Indexed(medals), 72},
                                       {"perks", sdtype::EnumArray(perks), 74},
                                       {"grid", sdtype::Indexed(grid), 84},
                                       {"sub", sdtype::Struct(1), 100},
                                       {"pad", sdtype::Str(10), 190}},
                                      200);
    builder.AddStruct({{"deep", sdtype::Bool(), 3}, {"count", sdtype::Int(), 4}}, 80);
    def = builder.Build(7, 0xC0FFEE01u, sdtype::Struct(root), size);
    set = std::make_unique<SdDefSet>(name, std::vector<StructuredDataDef>{def});
  }
  const StructuredDataDef* Def() const { return &set->defs[0]; }
};
