/*
 * Declares the functions that load_table.cpp places in DB_XAssetStreamReaders, indexed by asset
 * type, along with the mark walks over the same kinds of asset. A reader fills a header in place
 * and follows its counts and pointers through the rest of the stream, so it must consume fields in
 * exactly the order they were laid down. The type's entry in DB_XAssetLinkSteps then either
 * registers the finished header or does nothing. Mark walks work on headers that are already in
 * memory and consume no stream data.
 */
#pragma once
// The stream readers of the asset header layouts, registered in DB_XAssetStreamReaders, one
// file per asset group (layout_<group>.cpp). Each reads its header record (when
// atStreamStart) and everything nested in it.
#include "database/asset_types.h"

// Models, animations and physics.
void Load_PhysPresetHeader(void* header, bool atStreamStart);
void Load_PhysCollmapHeader(void* header, bool atStreamStart);
void Load_XAnimHeader(void* header, bool atStreamStart);
void Load_XModelSurfsHeader(void* header, bool atStreamStart);
void Load_XModelHeader(void* header, bool atStreamStart);
// The reader table is filled by position, in asset type order, not in the order of these groups:
// this reader's slot comes after menu, far from the models. Moving a declaration here changes
// nothing, while moving a table entry pairs a type with the wrong layout.
void Load_AnimClassHeader(void* header, bool atStreamStart);

// Materials, shaders, images and related assets.
void Load_MaterialHeader(void* header, bool atStreamStart);
// Materials, shaders, vertex declarations and technique sets have DB_LinkNothing as their link
// step, so that step leaves the header pointer in the field as it is.
void Load_ComputeShaderHeader(void* header, bool atStreamStart);
void Load_VertexShaderHeader(void* header, bool atStreamStart);
void Load_HullShaderHeader(void* header, bool atStreamStart);
void Load_DomainShaderHeader(void* header, bool atStreamStart);
void Load_PixelShaderHeader(void* header, bool atStreamStart);
void Load_VertexDeclHeader(void* header, bool atStreamStart);
void Load_TechniqueSetHeader(void* header, bool atStreamStart);
// Images do go through DB_LinkLoadedAsset, which reads the name pointer at
// DB_XAssetNameOffsets[type] and raises a read error when it is null. The header's name must
// therefore be in place before the link step runs.
void Load_GfxImageHeader(void* header, bool atStreamStart);
void Load_GfxLightDefHeader(void* header, bool atStreamStart);
void Load_FontHeader(void* header, bool atStreamStart);
void Load_ColorizationHeader(void* header, bool atStreamStart);
void Load_ColorizationSetHeader(void* header, bool atStreamStart);
void Load_ToneMappingHeader(void* header, bool atStreamStart);

// Sounds.
void Load_SndAliasListHeader(void* header, bool atStreamStart);
void Load_SndCurveHeader(void* header, bool atStreamStart);
void Load_LpfCurveHeader(void* header, bool atStreamStart);
void Load_ReverbSendCurveHeader(void* header, bool atStreamStart);
void Load_LoadedSoundHeader(void* header, bool atStreamStart);
void Load_SndDriverGlobalsHeader(void* header, bool atStreamStart);
void Load_ReverbPresetHeader(void* header, bool atStreamStart);
void Load_EquipSoundTableHeader(void* header, bool atStreamStart);
void Load_DopplerPresetHeader(void* header, bool atStreamStart);

// Effects.
void Load_FxEffectDefHeader(void* header, bool atStreamStart);
void Load_FxImpactTableHeader(void* header, bool atStreamStart);
void Load_SurfaceFxTableHeader(void* header, bool atStreamStart);
void Load_TracerDefHeader(void* header, bool atStreamStart);
// DB_GetXAssetHeaderAlignment asks for 16 bytes here and 32 for the particle simulation below,
// against 4 for other types. From offset 36, which suits a 4-aligned header, the next fitting
// offsets are 48 and 64.
void Load_VectorFieldHeader(void* header, bool atStreamStart);
void Load_ParticleSimAnimationHeader(void* header, bool atStreamStart);

// Scripts, tables and other game data.
void Load_RawFileHeader(void* header, bool atStreamStart);
void Load_ScriptFileHeader(void* header, bool atStreamStart);
// Cells are read as one block of columns * rows records, then each cell's text in turn: 3 columns
// by 4 rows give 12 cells. The signs are tested before multiplying, since -1 by 0 gives a count of
// 0 and would pass for an empty table.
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
void Load_GfxMapHeader(void* header, bool atStreamStart);

// The reference marks' walks of these layouts (what each asset refers to), installed into
// DB_XAssetMarkWalks.
void DB_InstallLayoutMarkWalks();
// The helpers in load2_walk.h return 1 when a walk may go on, a null array included, and 0 at the
// first reference that cannot be marked. MarkSound is the exception: it drops the result, so a
// sound left unmarked does not end the walk.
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
int32_t Mark_GfxMap(XAssetHeader header);
int32_t Mark_XAnim(XAssetHeader header);
int32_t Mark_XModel(XAssetHeader header);
int32_t Mark_AnimClass(XAssetHeader header);
int32_t Mark_GfxLightDef(XAssetHeader header);
int32_t Mark_FxEffectDef(XAssetHeader header);
int32_t Mark_FxImpactTable(XAssetHeader header);
int32_t Mark_SurfaceFxTable(XAssetHeader header);
int32_t Mark_SndAliasList(XAssetHeader header);
int32_t Mark_EquipSoundTable(XAssetHeader header);
