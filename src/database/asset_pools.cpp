// The per-type asset pools: fixed arrays of header records in static storage, each with a
// free list threaded through the first 8 bytes of its free records.
#include "database/asset_pools.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/error.h"
#include "database/asset_lock.h"
#include "database/assets/effects.h"
#include "database/assets/game_data.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "database/assets/sounds.h"
#include "database/assets/ui.h"
#include "database/assets/weapons.h"
#include "database/assets/world.h"
#include "renderer/scene/r_asset_data.h"

namespace {

// A free-list head followed by the records; records with a wider alignment (vectorfield)
// start at their alignment.
template <class Record, int32_t Count>
struct XAssetPoolStorage {
  // The head sits at the very start of the storage, so the pool's address doubles as a link slot:
  // ReadLink and WriteLink treat the pool just like a free record. Static storage starts zeroed,
  // so until DB_InitPools has run the head is null and a pool of this kind looks exhausted.
  void* freeHead;
  // A record type must be at least 8 bytes long, because a free record keeps its link inside
  // itself.
  Record entries[Count];
};

// Meaningful only for a pool head or a free record; in a record that is in use the same 8 bytes
// are asset data. The copy through memcpy avoids reading a record of some other type through a
// void** pointer.
void* ReadLink(const void* record) {
  void* next;
  std::memcpy(&next, record, sizeof(next));
  return next;
}

// Destroys the first 8 bytes at record, so it may be used only on a pool head or on a record that
// is free or just being given back.
void WriteLink(void* record, void* next) { std::memcpy(record, &next, sizeof(next)); }

// Links the records in index order so that they are handed out from record 0 on.
template <class Record>
void InitPool(void* pool, int32_t count) {
  using Storage = XAssetPoolStorage<Record, 1>;
  // Where the first record starts depends on the record's alignment and not on the count, so a
  // storage type with one record gives the right offset for every pool size. With 8-byte alignment
  // the offset is 8, with 16-byte alignment it is 16.
  constexpr size_t start = offsetof(Storage, entries);
  char* first = static_cast<char*>(pool) + start;
  WriteLink(pool, first);
  // With a count of 3 this links record 0 to 1 and 1 to 2, and the line after ends the list at
  // record 2. With a count of 1 the loop does not run and record 0 is the end. The count must be
  // at least 1, or the last write would land in front of the first record.
  for (int32_t i = 0; i + 1 < count; ++i) WriteLink(first + sizeof(Record) * i, first + sizeof(Record) * (i + 1));
  WriteLink(first + sizeof(Record) * (count - 1), nullptr);
}

// Takes the first record off the free list. The record is not cleared: its first 8 bytes still
// hold the old link and the rest is whatever was left there, so the caller has to fill it in.
void* AllocPoolRecord(void* pool) {
  void* head = ReadLink(pool);
  // An empty list is reported as null, which DB_AllocXAssetHeader turns into a fatal error.
  if (!head) return nullptr;
  WriteLink(pool, ReadLink(head));
  return head;
}

// Puts the record at the front, so the one freed last is handed out first: with 4 and 5 free,
// giving back 2 makes the list 2, 4, 5. The header must be a record of this pool that is in use;
// given back twice in a row it would link to itself and the list would never end.
void FreePoolRecord(void* pool, void* header) {
  // The record takes over the old head before the head is replaced; in the other order the rest of
  // the list would be lost.
  WriteLink(header, ReadLink(pool));
  WriteLink(pool, header);
}

// Tells the renderer about the change before asking the pool, so the notice goes out even when no
// record is left.
void* AllocMaterialRecord(void* pool) {
  R_MarkMaterialsChanged();
  return AllocPoolRecord(pool);
}

// The notice comes before the link overwrites the start of the material.
void FreeMaterialRecord(void* pool, void* header) {
  R_MarkMaterialsChanged();
  FreePoolRecord(pool, header);
}

// The map types keep one record: a second asset of the type goes into the same record.
void* AllocSingleRecord(void* pool) { return pool; }
// There is no list to return to: the record keeps its contents until something writes over it.
void FreeSingleRecord(void*, void*) {}
// These records have no head in front of them, so threading links here would overwrite their own
// fields.
void InitSingleRecord(void*, int32_t) {}

// Each count is repeated as a plain number in DB_XAssetPoolSizes, and that number is what InitPool
// and HoldsPoolRecord go by, so change both together. A larger number there would link records
// past the end of the array; a smaller one would leave the last records never handed out.
XAssetPoolStorage<PhysPreset, 128> s_pool_physpreset;
XAssetPoolStorage<PhysCollmap, 256> s_pool_phys_collmap;
XAssetPoolStorage<XAnim, 4160> s_pool_xanim;
XAssetPoolStorage<XModelSurfs, 4096> s_pool_xmodelsurfs;
XAssetPoolStorage<XModel, 2208> s_pool_xmodel;
XAssetPoolStorage<Material, 128> s_pool_material;
// A one-record pool still uses the free list, so a second allocation fails while the first record
// is in use. That differs from the bare map records below, which are handed out again each time.
XAssetPoolStorage<ComputeShader, 1> s_pool_computeshader;
XAssetPoolStorage<VertexShader, 1> s_pool_vertexshader;
XAssetPoolStorage<HullShader, 1> s_pool_hullshader;
XAssetPoolStorage<DomainShader, 1> s_pool_domainshader;
XAssetPoolStorage<PixelShader, 1> s_pool_pixelshader;
XAssetPoolStorage<VertexDecl, 1> s_pool_vertexdecl;
XAssetPoolStorage<TechniqueSet, 1> s_pool_techset;
XAssetPoolStorage<GfxImage, 5952> s_pool_image;
XAssetPoolStorage<SndAliasList, 16000> s_pool_sound;
XAssetPoolStorage<SndCurve, 64> s_pool_sndcurve;
XAssetPoolStorage<LpfCurve, 64> s_pool_lpfcurve;
XAssetPoolStorage<ReverbSendCurve, 64> s_pool_reverbsendcurve;
XAssetPoolStorage<LoadedSound, 2500> s_pool_loaded_sound;
// A bare record without a head: the pool's address is the header's address, which
// AllocSingleRecord and HoldsSingleRecord depend on. Types stored this way need the single-record
// handler in each of the handler tables.
ClipMap s_pool_col_map_mp;
ComWorld s_pool_com_map;
GlassWorld s_pool_glass_map;
PathData s_pool_aipaths;
VehicleTrack s_pool_vehicle_track;
XAssetPoolStorage<MapEnts, 2> s_pool_map_ents;
FxWorld s_pool_fx_map;
GfxMap s_pool_gfx_map;
XAssetPoolStorage<GfxLightDef, 32> s_pool_lightdef;
XAssetPoolStorage<Font, 16> s_pool_font;
XAssetPoolStorage<MenuList, 64> s_pool_menufile;
XAssetPoolStorage<menuDef, 256> s_pool_menu;
XAssetPoolStorage<AnimClass, 8> s_pool_animclass;
XAssetPoolStorage<LocalizeEntry, 8800> s_pool_localize;
XAssetPoolStorage<AttachmentDef, 96> s_pool_attachment;
XAssetPoolStorage<WeaponCompleteDef, 160> s_pool_weapon;
XAssetPoolStorage<SndDriverGlobals, 1> s_pool_snddriverglobals;
XAssetPoolStorage<FxEffectDef, 2048> s_pool_fx;
XAssetPoolStorage<FxImpactTable, 4> s_pool_impactfx;
XAssetPoolStorage<SurfaceFxTable, 6> s_pool_surfacefx;
XAssetPoolStorage<RawFile, 1024> s_pool_rawfile;
XAssetPoolStorage<ScriptFile, 768> s_pool_scriptfile;
XAssetPoolStorage<StringTable, 400> s_pool_stringtable;
XAssetPoolStorage<LeaderboardDef, 128> s_pool_leaderboarddef;
XAssetPoolStorage<StructuredDataDefSet, 24> s_pool_structureddatadef;
XAssetPoolStorage<TracerDef, 32> s_pool_tracer;
XAssetPoolStorage<VehicleDef, 32> s_pool_vehicle;
XAssetPoolStorage<AddonMapEnts, 1> s_pool_addon_map_ents;
XAssetPoolStorage<NetConstStrings, 128> s_pool_netconststrings;
XAssetPoolStorage<ReverbPreset, 64> s_pool_reverbpreset;
XAssetPoolStorage<LuaFile, 256> s_pool_luafile;
XAssetPoolStorage<ScriptableDef, 128> s_pool_scriptable;
XAssetPoolStorage<Colorization, 256> s_pool_colorization;
XAssetPoolStorage<ColorizationSet, 128> s_pool_colorizationset;
XAssetPoolStorage<ToneMapping, 128> s_pool_tonemapping;
XAssetPoolStorage<EquipSoundTable, 1> s_pool_equipsndtable;
XAssetPoolStorage<VectorField, 128> s_pool_vectorfield;
XAssetPoolStorage<DopplerPreset, 64> s_pool_dopplerpreset;
XAssetPoolStorage<ParticleSimAnimation, 32> s_pool_particlesimanimation;

}  // namespace

// Indexed by XAssetType, as are the tables that follow. Rows are matched by position alone, so a
// new type needs its row at the same place in all of them. A 0 stands for a type without a pool
// (28 and 40 to 43), and the other tables hold null there.
const int32_t DB_XAssetPoolSizes[ASSET_TYPE_COUNT] = {
    128,
    256,
    4160,
    4096,
    2208,
    128,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    5952,
    16000,
    64,
    64,
    64,
    2500,
    1,
    1,
    1,
    1,
    1,
    2,
    1,
    1,
    32,
    0,
    16,
    64,
    256,
    8,
    8800,
    96,
    160,
    1,
    2048,
    4,
    6,
    0,
    0,
    0,
    0,
    1024,
    768,
    400,
    128,
    24,
    32,
    32,
    1,
    128,
    64,
    256,
    128,
    256,
    128,
    128,
    1,
    128,
    64,
    32,
};

// The pointers are untyped, so the compiler cannot notice a row that is out of step with the
// handlers or the size of its type.
void* const DB_XAssetPools[ASSET_TYPE_COUNT] = {
    &s_pool_physpreset,
    &s_pool_phys_collmap,
    &s_pool_xanim,
    &s_pool_xmodelsurfs,
    &s_pool_xmodel,
    &s_pool_material,
    &s_pool_computeshader,
    &s_pool_vertexshader,
    &s_pool_hullshader,
    &s_pool_domainshader,
    &s_pool_pixelshader,
    &s_pool_vertexdecl,
    &s_pool_techset,
    &s_pool_image,
    &s_pool_sound,
    &s_pool_sndcurve,
    &s_pool_lpfcurve,
    &s_pool_reverbsendcurve,
    &s_pool_loaded_sound,
    &s_pool_col_map_mp,
    &s_pool_com_map,
    &s_pool_glass_map,
    &s_pool_aipaths,
    &s_pool_vehicle_track,
    &s_pool_map_ents,
    &s_pool_fx_map,
    &s_pool_gfx_map,
    &s_pool_lightdef,
    nullptr,
    &s_pool_font,
    &s_pool_menufile,
    &s_pool_menu,
    &s_pool_animclass,
    &s_pool_localize,
    &s_pool_attachment,
    &s_pool_weapon,
    &s_pool_snddriverglobals,
    &s_pool_fx,
    &s_pool_impactfx,
    &s_pool_surfacefx,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &s_pool_rawfile,
    &s_pool_scriptfile,
    &s_pool_stringtable,
    &s_pool_leaderboarddef,
    &s_pool_structureddatadef,
    &s_pool_tracer,
    &s_pool_vehicle,
    &s_pool_addon_map_ents,
    &s_pool_netconststrings,
    &s_pool_reverbpreset,
    &s_pool_luafile,
    &s_pool_scriptable,
    &s_pool_colorization,
    &s_pool_colorizationset,
    &s_pool_tonemapping,
    &s_pool_equipsndtable,
    &s_pool_vectorfield,
    &s_pool_dopplerpreset,
    &s_pool_particlesimanimation,
};

// The handler must suit the storage. AllocPoolRecord on a bare record such as s_pool_col_map_mp
// would take the record's first 8 bytes for the head of a free list.
const XAssetAllocFunc DB_XAssetAllocFuncs[ASSET_TYPE_COUNT] = {
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocMaterialRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocSingleRecord,
    &AllocSingleRecord,
    &AllocSingleRecord,
    &AllocSingleRecord,
    &AllocSingleRecord,
    &AllocPoolRecord,
    &AllocSingleRecord,
    &AllocSingleRecord,
    &AllocPoolRecord,
    nullptr,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
    &AllocPoolRecord,
};

// Each row pairs with the same row of DB_XAssetAllocFuncs: pool with pool, material with material,
// single with single.
const XAssetFreeFunc DB_XAssetFreeFuncs[ASSET_TYPE_COUNT] = {
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreeMaterialRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreeSingleRecord,
    &FreeSingleRecord,
    &FreeSingleRecord,
    &FreeSingleRecord,
    &FreeSingleRecord,
    &FreePoolRecord,
    &FreeSingleRecord,
    &FreeSingleRecord,
    &FreePoolRecord,
    nullptr,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
    &FreePoolRecord,
};

// The template argument must be the record type of the storage in the same row, because
// sizeof(Record) sets the distance between the links. A wrong type would still compile and would
// thread the list through the middle of records.
const XAssetPoolInitFunc DB_XAssetPoolInitFuncs[ASSET_TYPE_COUNT] = {
    &InitPool<PhysPreset>,
    &InitPool<PhysCollmap>,
    &InitPool<XAnim>,
    &InitPool<XModelSurfs>,
    &InitPool<XModel>,
    &InitPool<Material>,
    &InitPool<ComputeShader>,
    &InitPool<VertexShader>,
    &InitPool<HullShader>,
    &InitPool<DomainShader>,
    &InitPool<PixelShader>,
    &InitPool<VertexDecl>,
    &InitPool<TechniqueSet>,
    &InitPool<GfxImage>,
    &InitPool<SndAliasList>,
    &InitPool<SndCurve>,
    &InitPool<LpfCurve>,
    &InitPool<ReverbSendCurve>,
    &InitPool<LoadedSound>,
    &InitSingleRecord,
    &InitSingleRecord,
    &InitSingleRecord,
    &InitSingleRecord,
    &InitSingleRecord,
    &InitPool<MapEnts>,
    &InitSingleRecord,
    &InitSingleRecord,
    &InitPool<GfxLightDef>,
    nullptr,
    &InitPool<Font>,
    &InitPool<MenuList>,
    &InitPool<menuDef>,
    &InitPool<AnimClass>,
    &InitPool<LocalizeEntry>,
    &InitPool<AttachmentDef>,
    &InitPool<WeaponCompleteDef>,
    &InitPool<SndDriverGlobals>,
    &InitPool<FxEffectDef>,
    &InitPool<FxImpactTable>,
    &InitPool<SurfaceFxTable>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &InitPool<RawFile>,
    &InitPool<ScriptFile>,
    &InitPool<StringTable>,
    &InitPool<LeaderboardDef>,
    &InitPool<StructuredDataDefSet>,
    &InitPool<TracerDef>,
    &InitPool<VehicleDef>,
    &InitPool<AddonMapEnts>,
    &InitPool<NetConstStrings>,
    &InitPool<ReverbPreset>,
    &InitPool<LuaFile>,
    &InitPool<ScriptableDef>,
    &InitPool<Colorization>,
    &InitPool<ColorizationSet>,
    &InitPool<ToneMapping>,
    &InitPool<EquipSoundTable>,
    &InitPool<VectorField>,
    &InitPool<DopplerPreset>,
    &InitPool<ParticleSimAnimation>,
};

namespace {

using PoolHoldsFunc = bool (*)(const void* pool, int32_t count, const void* header);

// Decides by address arithmetic alone, using the same start and stride as InitPool. It neither
// reads the record nor walks the free list, so any pointer value may be passed and the cost does
// not grow with the pool.
template <class Record>
bool HoldsPoolRecord(const void* pool, int32_t count, const void* header) {
  using Storage = XAssetPoolStorage<Record, 1>;
  uintptr_t first = reinterpret_cast<uintptr_t>(pool) + offsetof(Storage, entries);
  uintptr_t at = reinterpret_cast<uintptr_t>(header);
  // Without this test the unsigned subtraction below would wrap round to a huge offset for a
  // pointer in front of the records.
  if (at < first) return false;
  uintptr_t offset = at - first;
  // The remainder rejects pointers into the middle of a record, the quotient those past the end.
  // With 16-byte records and a count of 4, offset 32 is record 2 and passes, offset 40 leaves a
  // remainder of 8 and fails, and offset 64 would be record 4 and fails.
  return offset % sizeof(Record) == 0 && offset / sizeof(Record) < static_cast<uintptr_t>(count);
}

// The bare record is its own pool, so only its exact address matches.
bool HoldsSingleRecord(const void* pool, int32_t, const void* header) { return header == pool; }

// Per type: whether a pointer is the start of one of its pool's records.
const PoolHoldsFunc s_poolHolds[ASSET_TYPE_COUNT] = {
    &HoldsPoolRecord<PhysPreset>,
    &HoldsPoolRecord<PhysCollmap>,
    &HoldsPoolRecord<XAnim>,
    &HoldsPoolRecord<XModelSurfs>,
    &HoldsPoolRecord<XModel>,
    &HoldsPoolRecord<Material>,
    &HoldsPoolRecord<ComputeShader>,
    &HoldsPoolRecord<VertexShader>,
    &HoldsPoolRecord<HullShader>,
    &HoldsPoolRecord<DomainShader>,
    &HoldsPoolRecord<PixelShader>,
    &HoldsPoolRecord<VertexDecl>,
    &HoldsPoolRecord<TechniqueSet>,
    &HoldsPoolRecord<GfxImage>,
    &HoldsPoolRecord<SndAliasList>,
    &HoldsPoolRecord<SndCurve>,
    &HoldsPoolRecord<LpfCurve>,
    &HoldsPoolRecord<ReverbSendCurve>,
    &HoldsPoolRecord<LoadedSound>,
    &HoldsSingleRecord,
    &HoldsSingleRecord,
    &HoldsSingleRecord,
    &HoldsSingleRecord,
    &HoldsSingleRecord,
    &HoldsPoolRecord<MapEnts>,
    &HoldsSingleRecord,
    &HoldsSingleRecord,
    &HoldsPoolRecord<GfxLightDef>,
    nullptr,
    &HoldsPoolRecord<Font>,
    &HoldsPoolRecord<MenuList>,
    &HoldsPoolRecord<menuDef>,
    &HoldsPoolRecord<AnimClass>,
    &HoldsPoolRecord<LocalizeEntry>,
    &HoldsPoolRecord<AttachmentDef>,
    &HoldsPoolRecord<WeaponCompleteDef>,
    &HoldsPoolRecord<SndDriverGlobals>,
    &HoldsPoolRecord<FxEffectDef>,
    &HoldsPoolRecord<FxImpactTable>,
    &HoldsPoolRecord<SurfaceFxTable>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &HoldsPoolRecord<RawFile>,
    &HoldsPoolRecord<ScriptFile>,
    &HoldsPoolRecord<StringTable>,
    &HoldsPoolRecord<LeaderboardDef>,
    &HoldsPoolRecord<StructuredDataDefSet>,
    &HoldsPoolRecord<TracerDef>,
    &HoldsPoolRecord<VehicleDef>,
    &HoldsPoolRecord<AddonMapEnts>,
    &HoldsPoolRecord<NetConstStrings>,
    &HoldsPoolRecord<ReverbPreset>,
    &HoldsPoolRecord<LuaFile>,
    &HoldsPoolRecord<ScriptableDef>,
    &HoldsPoolRecord<Colorization>,
    &HoldsPoolRecord<ColorizationSet>,
    &HoldsPoolRecord<ToneMapping>,
    &HoldsPoolRecord<EquipSoundTable>,
    &HoldsPoolRecord<VectorField>,
    &HoldsPoolRecord<DopplerPreset>,
    &HoldsPoolRecord<ParticleSimAnimation>,
};

}  // namespace


// Has to run before the first DB_AllocXAssetHeader. Running it again would put every pooled record
// back on its free list, including those still in use.
void DB_InitPools() {
  for (int32_t type = 0; type < static_cast<int32_t>(ASSET_TYPE_COUNT); ++type) {
    // Types without a pool have a null handler and are passed over.
    if (DB_XAssetPoolInitFuncs[type]) DB_XAssetPoolInitFuncs[type](DB_XAssetPools[type], DB_XAssetPoolSizes[type]);
  }
}

// The type must be one that has a pool, as its handler is called without a test for null. For a
// map type the result is the same record each time, so an asset already there is overwritten by
// whatever the caller writes next.
XAssetHeader DB_AllocXAssetHeader(XAssetType type) {
  XAssetHeader header;
  header.data = DB_XAssetAllocFuncs[type](DB_XAssetPools[type]);
  if (!header.data) {
    // Only ever called under the writer lock: let the other threads go before the exit.
    DB_UnlockWrite();
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Exceeded limit of %d '%s' assets.\n", DB_XAssetPoolSizes[type],
                   DB_XAssetTypeNames[type]);
  }
  return header;
}

// The header must have come from this same type's pool; it is not checked. For the map types
// nothing happens.
void DB_FreeXAssetHeader(XAssetType type, XAssetHeader header) {
  DB_XAssetFreeFuncs[type](DB_XAssetPools[type], header.data);
}

// Looks only at the position and not at the free list, so the record may be a free one whose first
// 8 bytes are a link. Valid indices run from 0 to 127.
Material* DB_GetMaterialByIndex(int32_t index) { return &s_pool_material.entries[index]; }

// The subtraction counts in whole records, so the header of the third record gives 2. It means
// something only for a header from the sound pool.
int32_t DB_GetSoundPoolIndex(XAssetHeader header) {
  return static_cast<int32_t>(header.sound - s_pool_sound.entries);
}

bool DB_IsXAssetPoolRecord(XAssetType type, const void* header) {
  const PoolHoldsFunc holds = s_poolHolds[type];
  // Types without a pool have no test and yield false, as does a null header.
  return holds && header && holds(DB_XAssetPools[type], DB_XAssetPoolSizes[type], header);
}
