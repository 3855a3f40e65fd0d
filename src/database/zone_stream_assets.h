#pragma once
// The head of the zone stream: the asset list with its script strings and resource table, and
// the dispatch of every listed asset to its type's stream reader and link step.
#include <cstdint>

#include "database/asset_types.h"
#include "database/zone_stream_blocks.h"

// Pointer fields hold the stream's pointer forms until they are read.
struct XAssetList {
  int32_t stringCount;
  uint32_t pad4;
  uint64_t strings;  // stringCount entries of 8 bytes; after loading, ids in the low halves
  int32_t assetCount;
  uint32_t pad20;
  uint64_t assets;     // assetCount XAsset entries
  uint64_t resources;  // one 8-byte pointer to a ZoneResourceTable
};
static_assert(sizeof(XAssetList) == 40, "asset list");

struct ZoneResourceTable {
  int32_t countA;
  int32_t countB;
  uint64_t dataA;   // countA x 8 bytes
  uint64_t dataB;   // countB x 4 bytes
  uint64_t slotsA;  // runtime: countA x 8 bytes
  uint64_t slotsB;  // runtime: countB x 8 bytes
  int32_t countC;
  int32_t countD;
  int32_t countE;
  uint32_t pad52;
  uint64_t dataC;  // counts x 4 bytes
  uint64_t dataD;
  uint64_t dataE;
  uint64_t slotsC;  // runtime: counts x 8 bytes
  uint64_t slotsD;
  uint64_t slotsE;
};
static_assert(sizeof(ZoneResourceTable) == 104, "zone resource table");

// The asset list of the zone being read (valid until the next load).
XAssetList* DB_GetZoneAssetList();

// Reads the whole stream body: header, blocks, asset list and every asset.
void DB_LoadZoneStream(const char* zoneName, ZoneBlockTable* blocks);

void DB_ReadScriptStringList();
void DB_ReadZoneResourceTable();
// One 16-byte XAsset entry in the stream (4-aligned, so handled bytewise).
void DB_ReadAssetListEntry(uint8_t* entry);
void DB_ReadAssetHeaderByType(XAssetType type, XAssetHeader* field);
// The asset-reference field shape: inline header (read, linked, optionally aliased), or a
// reference to an alias slot; inside its own entry of the temporary block.
void DB_ReadXAssetRef(XAssetType type, XAssetHeader* field);
