/*
 * Carries a freshly loaded asset from the zone stream into the asset database and does the extra
 * work some types need. DB_InstallLinkSteps puts DB_LinkLoadedAssetStep into the table of link
 * steps, and that step runs Before, links the entry under the write lock, runs UnderLock, releases
 * the lock and ends with After. The caller's field is rewritten on the way to point at the entry's
 * header. Records are handled as raw bytes at fixed offsets. The remaining functions are fixups
 * for model surfaces, images, effects and collision bounds.
 */
#include "database/db_link.h"

#include <cstring>

#include "ai/bots/bot_path_data.h"
#include "core/structured_data.h"
#include "database/asset_hash.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_models.h"
#include "database/db_shm.h"
#include "database/db_thread.h"
#include "database/fastfile.h"
#include "database/load/load_table.h"
#include "game/shared/bg_db_services.h"
#include "game/world/g_db_services.h"
#include "renderer/backend/r_db_services.h"
#include "renderer/backend/r_loading_hooks.h"

namespace {
// Field places in the header records (byte offsets), as the zone stream lays them out.
constexpr size_t kXModelLodCount = 457;
constexpr size_t kXModelFlags = 459;
constexpr size_t kXModelSurfaceCount = 10;
constexpr size_t kXModelLods = 120;
constexpr size_t kXModelLodSize = 56;
// Six records of 56 bytes from 120 end at 456, just short of the count byte at 457.
constexpr int32_t kXModelMaxLods = 6;
constexpr uint8_t kXModelDefaultSurfaces = 2;
constexpr size_t kMenuItemCount = 184;
constexpr size_t kMenuItems = 192;
constexpr size_t kItemOwnerMenu = 256;
constexpr size_t kClipMapLinked = 8;
constexpr size_t kImageMipReduction = 28;

// Copying bytes allows reads from addresses not aligned for T and avoids aliasing trouble. T must
// be trivially copyable.
template <class T>
T Load(const void* at) {
  T value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

template <class T>
void Store(void* at, T value) {
  std::memcpy(at, &value, sizeof(value));
}

uint8_t* Bytes(XAssetHeader header) { return static_cast<uint8_t*>(header.data); }

// Copies a level of detail's surface information from its surfaces header.
void CopySurfaceWords(const uint8_t* surfaces, uint8_t* lod) {
  // The two copies leave bytes 0 to 15 of the level alone, which hold its surfaces pointer at 8
  // and the counts at 4 and 6.
  std::memcpy(lod + 16, surfaces + 20, 32);
  std::memcpy(lod + 48, surfaces + 8, 8);
}

// Runs before the lock is taken and before the entry is linked, so these changes are already in
// the header that DB_LinkXAssetEntry receives.
void Before(XAssetType type, XAssetHeader loaded) {
  if (type == ASSET_TYPE_XANIM) {
    DB_FixupXAnimShmData(loaded.xanim);
  } else if (type == ASSET_TYPE_COL_MAP_MP) {
    Store<uint32_t>(Bytes(loaded) + kClipMapLinked, 1);
  }
}

void UnderLock(XAssetType type, XAssetHeader linked, const XAssetHeader* field) {
  if (!linked.data) return;
  if (type == ASSET_TYPE_XMODEL) {
    DB_UpdateXModelLodSurfaces(linked.model);
  } else if (type == ASSET_TYPE_MENU) {
    uint32_t count = Load<uint32_t>(Bytes(linked) + kMenuItemCount);
    auto* items = Load<uint8_t**>(Bytes(linked) + kMenuItems);
    if (!items) return;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* item = Load<uint8_t*>(&items[i]);
      // The owner comes from field, which the caller fills from the linked entry; empty item slots
      // are skipped.
      if (item) Store<void*>(item + kItemOwnerMenu, field->data);
    }
  }
}

// Runs once the write lock is released, so these calls do not hold it.
void After(XAssetType type, XAssetHeader linked, XAssetHeader* field) {
  switch (type) {
    case ASSET_TYPE_COL_MAP_MP:
      // Bounds are patched first, so the scriptable instances are set up with the swapped boxes in
      // place.
      DB_PatchClipMapModelBounds(field);
      G_ScriptableInitInstances();
      break;
    case ASSET_TYPE_COM_MAP:
      R_ClearPerMapSlots();
      R_ClearPerMapRings();
      break;
    case ASSET_TYPE_AIPATHS:
      if (BG_BotsOrAgentsEnabled()) Bot_AllocPathData();
      break;
    case ASSET_TYPE_STRUCTUREDDATADEF:
      if (linked.data) StructuredData_SortDefSet(linked.structuredDataDefSet);
      break;
    default:
      break;
  }
}

bool AllEqual(const uint8_t* at, const float (&expected)[6]) {
  for (int32_t i = 0; i < 6; ++i) {
    // Exact comparison is intended, and the negated form makes a NaN count as a mismatch.
    if (!(Load<float>(at + 4 * i) == expected[i])) return false;
  }
  return true;
}

void SwapFloats(uint8_t* a, uint8_t* b) {
  float x = Load<float>(a);
  Store<float>(a, Load<float>(b));
  Store<float>(b, x);
}
}  // namespace

void DB_InstallLinkSteps() {
  for (uint32_t t = 0; t < ASSET_TYPE_COUNT; ++t) {
    // Only slots still holding the default step are replaced, so a type with its own step keeps
    // it.
    if (DB_XAssetLinkSteps[t] == &DB_LinkLoadedAsset) DB_XAssetLinkSteps[t] = &DB_LinkLoadedAssetStep;
  }
}

void DB_LinkLoadedAssetStep(XAssetType type, XAssetHeader* field) {
  // The field sits in a stream record that may be only 4-aligned.
  XAssetHeader loaded = Load<XAssetHeader>(field);
  // The hash reads the name: a header without one is a damaged stream.
  if (!Load<const char*>(Bytes(loaded) + DB_XAssetNameOffsets[type])) DB_FastFileReadError();
  Before(type, loaded);
  DB_LockWrite();  // runs at normal priority at least until it is released
  XAssetEntry* entry = DB_LinkXAssetEntry(type, &loaded);
  Store<XAssetHeader>(field, entry->header);
  // An aligned local copy, because UnderLock reads field->data directly while the stream field may
  // be only 4-aligned.
  XAssetHeader stored = Load<XAssetHeader>(field);
  UnderLock(type, loaded, &stored);
  DB_UnlockWrite();
  DB_PauseBetweenAssets();
  After(type, loaded, field);
}

// Rebuilds each level's surface count and first surface index, then the model's total. Levels with
// 3 and 2 surfaces get first indexes 0 and 3, and the total is 5.
void DB_UpdateXModelLodSurfaces(XModel* model) {
  auto* h = reinterpret_cast<uint8_t*>(model);
  // Cleared first, so the flag ends up set only if some level uses the default surfaces now.
  h[kXModelFlags] &= static_cast<uint8_t>(~kXModelDefaultSurfaces);
  // Read as signed: a negative count makes the loop run zero times.
  int32_t lods = static_cast<int8_t>(h[kXModelLodCount]);
  if (lods > kXModelMaxLods) lods = kXModelMaxLods;
  uint32_t surfaceCount = 0;
  void* defaultSurfaces = DB_GetDefaultModelSurfaces();
  for (int32_t i = 0; i < lods; ++i) {
    uint8_t* lod = h + kXModelLods + kXModelLodSize * static_cast<size_t>(i);
    const uint8_t* surfaces = Load<const uint8_t*>(lod + 8);
    // A level without surfaces keeps its old words and adds nothing to the total.
    if (!surfaces) continue;
    CopySurfaceWords(surfaces, lod);
    uint16_t count = Load<uint16_t>(surfaces + 16);
    Store<uint16_t>(lod + 4, count);
    Store<uint16_t>(lod + 6, static_cast<uint16_t>(surfaceCount));
    if (Load<void*>(surfaces + 8) == defaultSurfaces) h[kXModelFlags] |= kXModelDefaultSurfaces;
    surfaceCount += count;
  }
  // Stored in one byte, so the total has to stay at or below 255.
  h[kXModelSurfaceCount] = static_cast<uint8_t>(surfaceCount);
}

// Copies the surface information only; counts, first indexes and the default flag are left to
// DB_UpdateXModelLodSurfaces.
void DB_CopyLodSurfaceInfo(XAssetHeader* surfacesField, uint8_t* lod) {
  const auto* surfaces = Load<const uint8_t*>(surfacesField);
  if (surfaces) CopySurfaceWords(surfaces, lod);
}

void DB_SetImageMipReduction(void* image) {
  R_SetImagePicmip(image, static_cast<uint8_t*>(image) + kImageMipReduction);
}

// On entry the field holds a name pointer, on return the effect's header, so it must be run once
// per field. A null name leaves the field as it is.
void DB_ResolveFxByName(XAssetHeader* field) {
  const char* name = Load<const char*>(field);
  if (!name) return;
  Store<XAssetHeader>(field, DB_FindAssetHeader(ASSET_TYPE_FX, name, 1));
}

// Swaps the fourth and fifth floats of one particular box in the three places it is kept: at 0 and
// 52 in the model and in the bounds of its first brush. Swapped values no longer match, so a
// second run leaves them alone.
void DB_PatchClipMapModelBounds(XAssetHeader* field) {
  if (!field) return;
  uint8_t* h = Load<uint8_t*>(field);
  if (!h) return;
  static const float kModelBounds[6] = {-0.25f, 1.0f, 0.0f, 17.75f, 30.0f, 16.0f};
  static const float kModelBounds52[6] = {-0.25f, 1.0f, 0.0f, 16.875f, 29.125f, 15.125f};
  static const float kBrushBounds[6] = {-0.25f, 1.0f, 0.0f, 16.75f, 29.0f, 15.0f};
  for (uint32_t i = 0; i < Load<uint32_t>(h + 288); ++i) {
    uint8_t* models = Load<uint8_t*>(h + 296);
    if (!models) return;
    uint8_t* m = models + 80 * static_cast<size_t>(i);
    if (!AllEqual(m, kModelBounds) || !AllEqual(m + 52, kModelBounds52)) continue;
    int32_t n = Load<int32_t>(m + 76);
    // The leaf index comes from the map data and is checked against the count at 80 before it
    // selects a 24-byte record.
    if (n < 0 || static_cast<uint32_t>(n) >= Load<uint32_t>(h + 80)) continue;
    const uint8_t* leafBrushes = Load<const uint8_t*>(h + 88);
    if (!leafBrushes) continue;
    const uint8_t* brushIndex = Load<const uint8_t*>(leafBrushes + 24 * static_cast<size_t>(n) + 8);
    if (!brushIndex) continue;
    uint16_t b = Load<uint16_t>(brushIndex);
    if (b >= Load<uint32_t>(h + 96)) continue;
    uint8_t* brushBounds = Load<uint8_t*>(h + 128);
    if (!brushBounds) continue;
    uint8_t* bounds = brushBounds + 24 * static_cast<size_t>(b);
    // All three boxes must match before anything is written, so a partial match changes nothing.
    if (!AllEqual(bounds, kBrushBounds)) continue;
    // 17.75, 30 becomes 30, 17.75 here; the next two swaps turn 16.875, 29.125 and 16.75, 29 round
    // in the same way.
    SwapFloats(m + 12, m + 16);
    SwapFloats(m + 64, m + 68);
    SwapFloats(bounds + 12, bounds + 16);
  }
}
