#pragma once
// Taking and giving back header records of the per-type pools. Callers hold the asset-hash
// writer lock (start-up, before the database thread exists, is the only exception).
#include <cstdint>

#include "database/asset_types.h"

struct Material;

void DB_InitPools();
// A free record of the type's pool; an exhausted pool is fatal.
XAssetHeader DB_AllocXAssetHeader(XAssetType type);
void DB_FreeXAssetHeader(XAssetType type, XAssetHeader header);
// Record `index` of the material pool (not checked).
Material* DB_GetMaterialByIndex(int32_t index);
// True when header is the start of a record of the type's pool (whether in use or free):
// every header the asset hash holds is one.
bool DB_IsXAssetPoolRecord(XAssetType type, const void* header);
// Index of a sound header within the sound pool.
int32_t DB_GetSoundPoolIndex(XAssetHeader header);
