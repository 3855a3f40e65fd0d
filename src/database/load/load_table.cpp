#include "database/load/load_table.h"

#include <cstring>

#include "core/threads.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/fastfile.h"
#include "database/load/layouts.h"

// The stream layouts are added type by type; a null entry cannot be read yet.
XAssetStreamReader DB_XAssetStreamReaders[ASSET_TYPE_COUNT] = {
    Load_PhysPresetHeader,            // physpreset
    Load_PhysCollmapHeader,           // phys_collmap
    Load_XAnimHeader,                 // xanim
    Load_XModelSurfsHeader,           // xmodelsurfs
    Load_XModelHeader,                // xmodel
    Load_MaterialHeader,              // material
    Load_ComputeShaderHeader,         // computeshader
    Load_VertexShaderHeader,          // vertexshader
    Load_HullShaderHeader,            // hullshader
    Load_DomainShaderHeader,          // domainshader
    Load_PixelShaderHeader,           // pixelshader
    Load_VertexDeclHeader,            // vertexdecl
    Load_TechniqueSetHeader,          // techset
    Load_GfxImageHeader,              // image
    Load_SndAliasListHeader,          // sound
    Load_SndCurveHeader,              // sndcurve
    Load_LpfCurveHeader,              // lpfcurve
    Load_ReverbSendCurveHeader,       // reverbsendcurve
    Load_LoadedSoundHeader,           // loaded_sound
    Load_ClipMapHeader,               // col_map_mp
    Load_ComWorldHeader,              // com_map
    Load_GlassWorldHeader,            // glass_map
    Load_PathDataHeader,              // aipaths
    Load_VehicleTrackHeader,          // vehicle_track
    Load_MapEntsHeader,               // map_ents
    Load_FxWorldHeader,               // fx_map
    Load_GfxMapHeader,              // gfx_map
    Load_GfxLightDefHeader,           // lightdef
    nullptr,                          // ui_map
    Load_FontHeader,                  // font
    Load_MenuListHeader,              // menufile
    Load_MenuHeader,                  // menu
    Load_AnimClassHeader,             // animclass
    Load_LocalizeEntryHeader,         // localize
    Load_AttachmentDefHeader,         // attachment
    Load_WeaponCompleteDefHeader,     // weapon
    Load_SndDriverGlobalsHeader,      // snddriverglobals
    Load_FxEffectDefHeader,           // fx
    Load_FxImpactTableHeader,         // impactfx
    Load_SurfaceFxTableHeader,        // surfacefx
    nullptr,                          // aitype
    nullptr,                          // mptype
    nullptr,                          // character
    nullptr,                          // xmodelalias
    Load_RawFileHeader,               // rawfile
    Load_ScriptFileHeader,            // scriptfile
    Load_StringTableHeader,           // stringtable
    Load_LeaderboardDefHeader,        // leaderboarddef
    Load_StructuredDataDefSetHeader,  // structureddatadef
    Load_TracerDefHeader,             // tracer
    Load_VehicleDefHeader,            // vehicle
    Load_AddonMapEntsHeader,          // addon_map_ents
    Load_NetConstStringsHeader,       // netconststrings
    Load_ReverbPresetHeader,          // reverbpreset
    Load_LuaFileHeader,               // luafile
    Load_ScriptableDefHeader,         // scriptable
    Load_ColorizationHeader,          // colorization
    Load_ColorizationSetHeader,       // colorizationset
    Load_ToneMappingHeader,           // tonemapping
    Load_EquipSoundTableHeader,       // equipsndtable
    Load_VectorFieldHeader,           // vectorfield
    Load_DopplerPresetHeader,         // dopplerpreset
    Load_ParticleSimAnimationHeader,  // particlesimanimation
};

XAssetLinkStep DB_XAssetLinkSteps[ASSET_TYPE_COUNT] = {
    DB_LinkLoadedAsset,  // physpreset
    DB_LinkLoadedAsset,  // phys_collmap
    DB_LinkLoadedAsset,  // xanim
    DB_LinkLoadedAsset,  // xmodelsurfs
    DB_LinkLoadedAsset,  // xmodel
    DB_LinkNothing,      // material
    DB_LinkNothing,      // computeshader
    DB_LinkNothing,      // vertexshader
    DB_LinkNothing,      // hullshader
    DB_LinkNothing,      // domainshader
    DB_LinkNothing,      // pixelshader
    DB_LinkNothing,      // vertexdecl
    DB_LinkNothing,      // techset
    DB_LinkLoadedAsset,  // image
    DB_LinkLoadedAsset,  // sound
    DB_LinkLoadedAsset,  // sndcurve
    DB_LinkLoadedAsset,  // lpfcurve
    DB_LinkLoadedAsset,  // reverbsendcurve
    DB_LinkLoadedAsset,  // loaded_sound
    DB_LinkLoadedAsset,  // col_map_mp
    DB_LinkLoadedAsset,  // com_map
    DB_LinkLoadedAsset,  // glass_map
    DB_LinkLoadedAsset,  // aipaths
    DB_LinkLoadedAsset,  // vehicle_track
    DB_LinkLoadedAsset,  // map_ents
    DB_LinkLoadedAsset,  // fx_map
    DB_LinkLoadedAsset,  // gfx_map
    DB_LinkLoadedAsset,  // lightdef
    DB_LinkNothing,      // ui_map (never read)
    DB_LinkLoadedAsset,  // font
    DB_LinkLoadedAsset,  // menufile
    DB_LinkLoadedAsset,  // menu
    DB_LinkLoadedAsset,  // animclass
    DB_LinkLoadedAsset,  // localize
    DB_LinkLoadedAsset,  // attachment
    DB_LinkLoadedAsset,  // weapon
    DB_LinkLoadedAsset,  // snddriverglobals
    DB_LinkLoadedAsset,  // fx
    DB_LinkLoadedAsset,  // impactfx
    DB_LinkLoadedAsset,  // surfacefx
    DB_LinkNothing,      // aitype (never read)
    DB_LinkNothing,      // mptype (never read)
    DB_LinkNothing,      // character (never read)
    DB_LinkNothing,      // xmodelalias (never read)
    DB_LinkLoadedAsset,  // rawfile
    DB_LinkLoadedAsset,  // scriptfile
    DB_LinkLoadedAsset,  // stringtable
    DB_LinkLoadedAsset,  // leaderboarddef
    DB_LinkLoadedAsset,  // structureddatadef
    DB_LinkLoadedAsset,  // tracer
    DB_LinkLoadedAsset,  // vehicle
    DB_LinkLoadedAsset,  // addon_map_ents
    DB_LinkLoadedAsset,  // netconststrings
    DB_LinkLoadedAsset,  // reverbpreset
    DB_LinkLoadedAsset,  // luafile
    DB_LinkLoadedAsset,  // scriptable
    DB_LinkNothing,      // colorization
    DB_LinkNothing,      // colorizationset
    DB_LinkNothing,      // tonemapping
    DB_LinkLoadedAsset,  // equipsndtable
    DB_LinkLoadedAsset,  // vectorfield
    DB_LinkLoadedAsset,  // dopplerpreset
    DB_LinkLoadedAsset,  // particlesimanimation
};

uint32_t DB_GetXAssetHeaderAlignment(XAssetType type) {
  if (type == ASSET_TYPE_VECTORFIELD) return 16;
  if (type == ASSET_TYPE_PARTICLESIMANIMATION) return 32;
  return 4;
}

bool DB_IsXAssetTypeWithoutReader(XAssetType type) {
  return type == ASSET_TYPE_UI_MAP || type == ASSET_TYPE_AITYPE || type == ASSET_TYPE_MPTYPE ||
         type == ASSET_TYPE_CHARACTER || type == ASSET_TYPE_XMODELALIAS;
}

void DB_LinkLoadedAsset(XAssetType type, XAssetHeader* field) {
  // The field sits in a stream record that may be only 4-aligned.
  XAssetHeader loaded;
  std::memcpy(&loaded, field, sizeof(loaded));
  // The hash reads the name: a header without one is a damaged stream.
  const void* name;
  std::memcpy(&name, static_cast<const uint8_t*>(loaded.data) + DB_XAssetNameOffsets[type], sizeof(name));
  if (!name) DB_FastFileReadError();
  DB_LockWrite();
  XAssetEntry* entry = DB_LinkXAssetEntry(type, &loaded);
  std::memcpy(field, &entry->header, sizeof(entry->header));
  DB_UnlockWrite();
}

void DB_LinkNothing(XAssetType, XAssetHeader*) {}
