#pragma once
// The mark pass: records in the hash entries that an asset, and everything it refers to, is in
// use by a caller (mark bits 1) or referenced by a loaded zone's asset (mark bits 2). Runs only
// under the writer lock; not reentrant.
#include <cstdint>

#include "database/asset_hash.h"

// Walks one type's references from its header record: the reference marks of what it refers
// to. 0 stops the pass. Leaf types have none.
using XAssetMarkWalk = int32_t (*)(XAssetHeader header);
extern XAssetMarkWalk DB_XAssetMarkWalks[ASSET_TYPE_COUNT];

// State read by the pass, written by the caller before each pass.
extern uint8_t g_markBits;
extern int32_t g_markWhileIdle;
extern XAssetEntry* g_markingEntry;

// The hash side of one mark: a check with mark 0, a set with mark 1.
int32_t DB_MarkAssetEntry(XAssetType type, XAssetHeader header, int32_t mark);
// The reference mark of a type on a field holding one of its headers.
int32_t DB_MarkXAssetReference(XAssetType type, XAssetHeader* field);
// Marks the asset of g_markingEntry and what it refers to; 1 when every step succeeded.
int32_t DB_MarkXAsset();
// Sets the pass's state and runs it from an entry.
int32_t DB_RunMarkPass(XAssetEntry* entry, uint8_t markBits, int32_t markWhileIdle);
