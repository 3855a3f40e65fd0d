#pragma once
// The stream readers of the asset header layouts of scripts, tables and other game data,
// menus and localised strings, weapons and vehicles, and the map's world assets, registered
// in DB_XAssetStreamReaders. Each reads its header record (when atStreamStart) and everything
// nested in it.

#include "database/asset_types.h"

// Scripts, tables and other game data.
void Load_RawFileHeader(void* header, bool atStreamStart);
void Load_ScriptFileHeader(void* header, bool atStreamStart);
void Load_StringTableHeader(void* header, bool atStreamStart);
void Load_LeaderboardDefHeader(void* header, bool atStreamStart);
void Load_StructuredDataDefSetHeader(void* header, bool atStreamStart);
void Load_NetConstStringsHeader(void* header, bool atStreamStart);
void Load_ScriptableDefHeader(void* header, bool atStreamStart);

// Menus, localised strings and UI scripts.
void Load_MenuListHeader(void* header, bool atStreamStart);
void Load_MenuHeader(void* header, bool atStreamStart);
void Load_LocalizeEntryHeader(void* header, bool atStreamStart);
void Load_LuaFileHeader(void* header, bool atStreamStart);

// Weapons, attachments and vehicles.
void Load_WeaponCompleteDefHeader(void* header, bool atStreamStart);
void Load_AttachmentDefHeader(void* header, bool atStreamStart);
void Load_VehicleDefHeader(void* header, bool atStreamStart);

// The map's world, collision, path and entity assets.
void Load_MapEntsHeader(void* header, bool atStreamStart);
void Load_AddonMapEntsHeader(void* header, bool atStreamStart);
void Load_ClipMapHeader(void* header, bool atStreamStart);
void Load_ComWorldHeader(void* header, bool atStreamStart);
void Load_GlassWorldHeader(void* header, bool atStreamStart);
void Load_PathDataHeader(void* header, bool atStreamStart);
void Load_VehicleTrackHeader(void* header, bool atStreamStart);
void Load_FxWorldHeader(void* header, bool atStreamStart);
void Load_GfxWorldHeader(void* header, bool atStreamStart);

// The reference marks' walks of these layouts (what each asset refers to), installed into
// DB_XAssetMarkWalks.
void DB_InstallLayoutMarkWalks();
int32_t Mark_StructuredDataDefSet(XAssetHeader header);
int32_t Mark_ScriptableDef(XAssetHeader header);
int32_t Mark_MenuList(XAssetHeader header);
int32_t Mark_Menu(XAssetHeader header);
int32_t Mark_WeaponCompleteDef(XAssetHeader header);
int32_t Mark_AttachmentDef(XAssetHeader header);
int32_t Mark_VehicleDef(XAssetHeader header);
int32_t Mark_ClipMap(XAssetHeader header);
int32_t Mark_GlassWorld(XAssetHeader header);
int32_t Mark_PathData(XAssetHeader header);
int32_t Mark_MapEnts(XAssetHeader header);
int32_t Mark_FxWorld(XAssetHeader header);
int32_t Mark_GfxWorld(XAssetHeader header);
