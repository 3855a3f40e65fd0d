#pragma once
// Visiting the loaded assets of one type.
#include <cstdint>

#include "database/asset_types.h"

using XAssetEnumCallback = void (*)(XAssetHeader header, void* userData);

// Under the reader lock: every entry of the type, bucket by bucket, and with includeOverridden
// also the versions kept aside in each entry's override list.
void DB_EnumXAssets(XAssetType type, XAssetEnumCallback callback, void* userData, int32_t includeOverridden);
// Under the reader lock: the number of live entries of the type, written into headers when
// given (versions kept aside are not counted).
int32_t DB_GetAllXAssetOfType(XAssetType type, XAssetHeader* headers);

// Calls function on every asset of the type (versions kept aside included) after the reader
// lock has been released, so that function may look assets up itself. Not reentrant.
void Com_ForEachAssetOfKind(XAssetType type, void (*function)(XAssetHeader header, void* userData), void* userData);
int32_t Com_GetAllAssetsOfKind(XAssetType type, XAssetHeader* headers, int32_t unused = 0);
