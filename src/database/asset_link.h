#pragma once
// Entering loaded assets into the hash, overrides of one version by another and header swaps.
// Everything here runs under the writer lock.
#include "database/asset_hash.h"

// Hands a loaded header over to the hash and returns the entry whose header the caller uses.
// *loaded is rewritten: null for a dropped duplicate and for a ',' reference whose entry
// exists, the existing header after an immediate override, else the created entry's header.
XAssetEntry* DB_LinkXAssetEntry(XAssetType type, XAssetHeader* loaded);
// The new version's contents go into the existing entry's header (which never moves).
void DB_OverrideXAssetEntry(XAssetEntry* added, XAssetEntry* existing);
void DB_SwapXAssetHeaders(XAssetEntry* a, XAssetEntry* b);
