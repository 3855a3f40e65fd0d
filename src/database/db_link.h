#pragma once
// The per-type link steps: a loaded header is handed over to the asset hash under the
// writer lock, and each type's extra work runs before, during or after the hand-over.
#include <cstdint>

#include "database/asset_types.h"

// Points the loader's per-type link hook at these steps.
void DB_InstallLinkSteps();
// The link step of every type that keeps its assets.
void DB_LinkLoadedAssetStep(XAssetType type, XAssetHeader* field);

// The xmodel layout's hook after each level of detail's surfaces were read and linked.
void DB_CopyLodSurfaceInfo(XAssetHeader* surfacesField, uint8_t* lod);
// The image layout's hook at the end of the image header.
void DB_SetImageMipReduction(void* image);
// An effect named by text: the field becomes the effect's header (a default when unknown).
void DB_ResolveFxByName(XAssetHeader* field);
// The collision map's after-work: swaps two bounds of one known damaged inline model.
void DB_PatchClipMapModelBounds(XAssetHeader* field);
