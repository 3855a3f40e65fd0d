#pragma once
// The stream readers of the asset header layouts of scripts, tables and other game data,
// menus and localised strings, weapons and vehicles, and the map's world assets, registered
// in DB_XAssetStreamReaders. Each reads its header record (when atStreamStart) and everything
// nested in it.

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
