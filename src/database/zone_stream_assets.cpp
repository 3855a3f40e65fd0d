/*
 * Drives a zone load from the stream header to the last listed asset. The blocks are allocated and
 * the cursor started before anything is placed, and the script strings come before the assets so
 * that asset fields can be remapped to ids. Each listed asset goes through its type's reader and
 * then its link step; DB_ReadXAssetRef does this for references nested in other assets too. The
 * asset list and zone name are static, so one zone is loaded at a time.
 */
#include "database/zone_stream_assets.h"

#include <cstddef>
#include <cstring>

#include "core/error.h"
#include "database/fastfile.h"
#include "database/load/load_table.h"
#include "database/zone_stream.h"

namespace {
// Its pointer fields are overwritten with addresses in the zone's blocks as the parts are read.
XAssetList s_assetList;
const char* s_zoneName = "";

[[noreturn]] void Damaged() { DB_FastFileReadError(); }

// Stream records are often only 4-aligned: their 8-byte fields are read and written bytewise.
uint64_t LoadField(const void* field) {
  uint64_t value;
  std::memcpy(&value, field, sizeof(value));
  return value;
}

void StoreField(void* field, uint64_t value) { std::memcpy(field, &value, sizeof(value)); }

int32_t LoadCount(const void* field) {
  int32_t value;
  std::memcpy(&value, field, sizeof(value));
  return value;
}

// Points the field at the aligned position and returns it.
uint8_t* SetToPosition(void* field, uint32_t alignment) {
  uint8_t* position = DB_StreamAlign(alignment);
  StoreField(field, reinterpret_cast<uintptr_t>(position));
  return position;
}

// An always-inline array of count elements at alignment 4.
void ReadInlineArray(uint8_t* field, int32_t count, uint64_t elementSize) {
  if (!LoadField(field)) return;
  uint8_t* data = SetToPosition(field, 4);
  DB_StreamRead(true, data, DB_StreamArraySize(count, elementSize));
}

// A slot array the stream does not carry: zero-filled room in the runtime block.
void ReadSlotArray(uint8_t* field, int32_t count) {
  if (!LoadField(field)) return;
  // In the runtime block the read below only clears memory, so a count of 3 takes 24 bytes of room
  // there and no stream data.
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  ReadInlineArray(field, count, 8);
  DB_StreamLeaveBlock();
}

[[noreturn]] void NoReader(XAssetType type) {
  Com_RaiseError(ERR_FATAL, ERR_LITERAL "Zone '%s' holds an asset of type '%s', which this program cannot read",
                 s_zoneName, DB_GetXAssetTypeName(type));
  Sys_Error("Zone '%s' holds an asset of type '%s', which this program cannot read", s_zoneName,
            DB_GetXAssetTypeName(type));
}
}  // namespace

XAssetList* DB_GetZoneAssetList() { return &s_assetList; }

void DB_ReadScriptStringList() {
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  int32_t count = s_assetList.stringCount;
  // Computed even when the list is null, so a negative count fails the load either way.
  uint64_t size = DB_StreamArraySize(count, 8);
  if (s_assetList.strings) {
    auto* entries = reinterpret_cast<uint64_t*>(SetToPosition(&s_assetList.strings, 8));
    DB_StreamRead(true, entries, size);
    // The texts follow the whole array in entry order. A zero entry has no text and stays 0, so
    // remapping to it gives id 0.
    for (int32_t i = 0; i < count; ++i) {
      if (entries[i] == 0) continue;
      // Entries are texts that follow inline; a reference elsewhere would not give an id.
      if (entries[i] != STREAM_FOLLOWS) Damaged();
      DB_StreamReadScriptString(&entries[i]);
    }
    // Set only after the loop, when the entries hold ids instead of stream markers.
    DB_StreamSetScriptStringList(entries, count);
  } else {
    DB_StreamSetScriptStringList(nullptr, 0);
  }
  DB_StreamLeaveBlock();
}

void DB_ReadZoneResourceTable() {
  if (!s_assetList.resources) return;
  // Two pointers are followed: the list's field leads to an 8-byte pointer, and that one to the
  // table. Both go into the block the caller has entered.
  uint8_t* tablePointer = SetToPosition(&s_assetList.resources, 4);
  DB_StreamRead(true, tablePointer, 8);
  if (!LoadField(tablePointer)) return;
  auto* table = SetToPosition(tablePointer, 4);
  DB_StreamRead(true, table, sizeof(ZoneResourceTable));
  int32_t countA = LoadCount(table + offsetof(ZoneResourceTable, countA));
  int32_t countB = LoadCount(table + offsetof(ZoneResourceTable, countB));
  int32_t countC = LoadCount(table + offsetof(ZoneResourceTable, countC));
  int32_t countD = LoadCount(table + offsetof(ZoneResourceTable, countD));
  int32_t countE = LoadCount(table + offsetof(ZoneResourceTable, countE));
  // The inline arrays must be read in this order because their bytes follow one another in the
  // stream.
  ReadInlineArray(table + offsetof(ZoneResourceTable, dataA), countA, 8);
  ReadInlineArray(table + offsetof(ZoneResourceTable, dataB), countB, 4);
  ReadSlotArray(table + offsetof(ZoneResourceTable, slotsA), countA);
  ReadSlotArray(table + offsetof(ZoneResourceTable, slotsB), countB);
  ReadInlineArray(table + offsetof(ZoneResourceTable, dataC), countC, 4);
  ReadInlineArray(table + offsetof(ZoneResourceTable, dataD), countD, 4);
  ReadInlineArray(table + offsetof(ZoneResourceTable, dataE), countE, 4);
  ReadSlotArray(table + offsetof(ZoneResourceTable, slotsC), countC);
  ReadSlotArray(table + offsetof(ZoneResourceTable, slotsD), countD);
  ReadSlotArray(table + offsetof(ZoneResourceTable, slotsE), countE);
}

void DB_ReadXAssetRef(XAssetType type, XAssetHeader* field) {
  DB_StreamEnterBlock(ZONE_BLOCK_TEMP);
  uint64_t value;
  std::memcpy(&value, field, sizeof(value));
  if (value == STREAM_FOLLOWS || value == STREAM_FOLLOWS_SHARED) {
    // The type indexes the tables unchecked here, so callers must pass one below ASSET_TYPE_COUNT.
    XAssetStreamReader reader = DB_XAssetStreamReaders[type];
    if (!reader) NoReader(type);
    // The slot must be reserved before the reader runs. Records the reader places in the main
    // block would otherwise shift the slot's offset, and packed references to it would no longer
    // match.
    uint64_t* slot = value == STREAM_FOLLOWS_SHARED ? DB_StreamReserveAliasSlot() : nullptr;
    void* header = DB_StreamAlign(DB_GetXAssetHeaderAlignment(type));
    std::memcpy(field, &header, sizeof(header));
    reader(header, true);
    DB_XAssetLinkSteps[type](type, field);
    // Copied after the link step, so later references get the permanent header and not the
    // temporary one, whose room is given up on leaving the block.
    if (slot) std::memcpy(slot, field, sizeof(*slot));
  } else if (value != 0) {
    DB_StreamResolveAlias(field);
  }
  DB_StreamLeaveBlock();
}

void DB_ReadAssetHeaderByType(XAssetType type, XAssetHeader* field) {
  // This check guards the table lookups in DB_ReadXAssetRef, as the type comes straight from the
  // stream.
  if (type >= ASSET_TYPE_COUNT) Damaged();
  // These types have no reader: nothing of theirs is read.
  if (DB_IsXAssetTypeWithoutReader(type)) return;
  DB_ReadXAssetRef(type, field);
}

void DB_ReadAssetListEntry(uint8_t* entry) {
  uint32_t type;
  std::memcpy(&type, entry + offsetof(XAsset, type), sizeof(type));
  DB_ReadAssetHeaderByType(static_cast<XAssetType>(type), reinterpret_cast<XAssetHeader*>(entry + offsetof(XAsset, header)));
}

void DB_LoadZoneStream(const char* zoneName, ZoneBlockTable* blocks) {
  s_zoneName = zoneName;
  ZoneStreamHeader header;
  DB_ReadZoneData(&header, sizeof(header));
  DB_AllocZoneBlocks(&header, zoneName, blocks);
  DB_StreamBegin(blocks);

  // Read straight into the static list and not through the cursor, so it takes no room in a block.
  DB_ReadZoneData(&s_assetList, sizeof(s_assetList));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_ReadScriptStringList();
  DB_ReadZoneResourceTable();
  DB_StreamLeaveBlock();

  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  if (s_assetList.assets) {
    uint8_t* assets = SetToPosition(&s_assetList.assets, 4);
    int32_t count = s_assetList.assetCount;
    DB_StreamRead(true, assets, DB_StreamArraySize(count, sizeof(XAsset)));
    // All entries are in place before the first asset is read: 3 entries take 48 bytes, and the
    // data of entry 0 comes next in the stream. The loop must keep list order, since each asset
    // starts where the one before it ended.
    for (int32_t i = 0; i < count; ++i) DB_ReadAssetListEntry(assets + sizeof(XAsset) * static_cast<size_t>(i));
  }
  DB_StreamLeaveBlock();
}
