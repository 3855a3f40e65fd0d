#pragma once
// The per-type tables of the zone stream loader: one stream reader per asset type (its header
// record and everything nested in it) and one link step per type (the hand-over of the loaded
// header to the asset hash). A type whose reader is null cannot be loaded: a zone that holds
// one fails its load.
#include <cstdint>

#include "database/asset_types.h"

// Reads the header record at header (the stream position; with atStreamStart the record's
// bytes come from the stream, else they came with an enclosing record) and walks its fields.
using XAssetStreamReader = void (*)(void* header, bool atStreamStart);
// Turns the temporary header that *field points at into the permanent one and leaves that in
// *field.
using XAssetLinkStep = void (*)(XAssetType type, XAssetHeader* field);

extern XAssetStreamReader DB_XAssetStreamReaders[ASSET_TYPE_COUNT];
extern XAssetLinkStep DB_XAssetLinkSteps[ASSET_TYPE_COUNT];

// Alignment of a header that follows inline (4; 16 vectorfield, 32 particlesimanimation).
uint32_t DB_GetXAssetHeaderAlignment(XAssetType type);
// The types that have no reader in this program at all (ui_map, aitype, mptype, character,
// xmodelalias): their asset-list entries are passed over without reading anything.
bool DB_IsXAssetTypeWithoutReader(XAssetType type);

// The common link step: the loaded header goes into the hash and its pool under the writer
// lock; *field becomes the header that every reference to the asset uses.
void DB_LinkLoadedAsset(XAssetType type, XAssetHeader* field);
// The link step of the types whose headers are not kept (shaders, materials and the like).
void DB_LinkNothing(XAssetType type, XAssetHeader* field);
