// The per-type clone and release handlers.
#include <algorithm>
#include <cstring>

#include "collision/cm_release.h"
#include "database/asset_types.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "database/assets/ui.h"
#include "database/assets/world.h"
#include "game/world/g_db_services.h"
#include "renderer/scene/r_asset_data.h"
#include "renderer/scene/r_world.h"

namespace {

// Run-time state of a live menu that survives a copy of another menu over it: a word of the
// menu data record, a word of the window record and a word of each item.
constexpr size_t MENU_DATA_STATE_OFFSET = 168;
constexpr size_t MENU_WINDOW_STATE_OFFSET = 88;
constexpr size_t MENU_ITEM_STATE_OFFSET = 80;

void CopyWord(const void* from, void* to) { std::memcpy(to, from, sizeof(uint32_t)); }

int32_t CloneMenu(XAssetHeader source, XAssetHeader destination, int32_t reason) {
  if (reason != DB_CLONE_RESTORE_OVERRIDDEN && reason != DB_CLONE_SWAP) return 1;
  menuDef* from = destination.menu;
  menuDef* to = source.menu;
  if (from->data && to->data) {
    CopyWord(static_cast<char*>(from->data) + MENU_DATA_STATE_OFFSET,
             static_cast<char*>(to->data) + MENU_DATA_STATE_OFFSET);
  }
  CopyWord(reinterpret_cast<char*>(from) + MENU_WINDOW_STATE_OFFSET, reinterpret_cast<char*>(to) + MENU_WINDOW_STATE_OFFSET);
  int32_t items = std::min(from->itemCount, to->itemCount);
  for (int32_t i = 0; i < items; ++i) {
    if (from->items[i] && to->items[i]) {
      CopyWord(static_cast<char*>(from->items[i]) + MENU_ITEM_STATE_OFFSET,
               static_cast<char*>(to->items[i]) + MENU_ITEM_STATE_OFFSET);
    }
  }
  return 1;
}

int32_t CloneWeapon(XAssetHeader, XAssetHeader, int32_t) { return 1; }

void ReleaseNothing(XAssetHeader) {}
void ReleaseModelSurfaces(XAssetHeader header) {
  auto* surfaces = static_cast<XSurface*>(header.modelSurfs->surfs);
  if (!surfaces) return;
  for (uint32_t i = 0; i < header.modelSurfs->numsurfs; ++i) R_ReleaseXModelSurfsSurface(&surfaces[i]);
}
void ReleaseMaterial(XAssetHeader header) { R_ReleaseMaterialAsset(header.material); }
void ReleaseShader(XAssetHeader header) { R_ReleaseShaderObject(header.data); }
void ReleaseVertexDecl(XAssetHeader header) { R_ReleaseVertexDeclAsset(header.vertexDecl); }
void ReleaseClipMap(XAssetHeader header) {
  CM_ReleaseClipMap(&header.clipMap);
  CG_FreeScriptables();
}
void ReleaseComWorld(XAssetHeader header) { header.comWorld->isInUse = 0; }
void ReleaseGfxMap(XAssetHeader header) { R_ReleaseGfxMapAsset(header.gfxMap); }

}  // namespace

const XAssetCloneFunc DB_XAssetCloneFuncs[ASSET_TYPE_COUNT] = {
    nullptr,  // physpreset
    nullptr,  // phys_collmap
    nullptr,  // xanim
    nullptr,  // xmodelsurfs
    nullptr,  // xmodel
    nullptr,  // material
    nullptr,  // computeshader
    nullptr,  // vertexshader
    nullptr,  // hullshader
    nullptr,  // domainshader
    nullptr,  // pixelshader
    nullptr,  // vertexdecl
    nullptr,  // techset
    nullptr,  // image
    nullptr,  // sound
    nullptr,  // sndcurve
    nullptr,  // lpfcurve
    nullptr,  // reverbsendcurve
    nullptr,  // loaded_sound
    nullptr,  // col_map_mp
    nullptr,  // com_map
    nullptr,  // glass_map
    nullptr,  // aipaths
    nullptr,  // vehicle_track
    nullptr,  // map_ents
    nullptr,  // fx_map
    nullptr,  // gfx_map
    nullptr,  // lightdef
    nullptr,  // ui_map
    nullptr,  // font
    nullptr,  // menufile
    &CloneMenu,  // menu
    nullptr,  // animclass
    nullptr,  // localize
    nullptr,  // attachment
    &CloneWeapon,  // weapon
    nullptr,  // snddriverglobals
    nullptr,  // fx
    nullptr,  // impactfx
    nullptr,  // surfacefx
    nullptr,  // aitype
    nullptr,  // mptype
    nullptr,  // character
    nullptr,  // xmodelalias
    nullptr,  // rawfile
    nullptr,  // scriptfile
    nullptr,  // stringtable
    nullptr,  // leaderboarddef
    nullptr,  // structureddatadef
    nullptr,  // tracer
    nullptr,  // vehicle
    nullptr,  // addon_map_ents
    nullptr,  // netconststrings
    nullptr,  // reverbpreset
    nullptr,  // luafile
    nullptr,  // scriptable
    nullptr,  // colorization
    nullptr,  // colorizationset
    nullptr,  // tonemapping
    nullptr,  // equipsndtable
    nullptr,  // vectorfield
    nullptr,  // dopplerpreset
    nullptr,  // particlesimanimation
};

const XAssetReleaseFunc DB_XAssetReleaseFuncs[ASSET_TYPE_COUNT] = {
    nullptr,  // physpreset
    nullptr,  // phys_collmap
    nullptr,  // xanim
    &ReleaseModelSurfaces,  // xmodelsurfs
    nullptr,  // xmodel
    &ReleaseMaterial,  // material
    &ReleaseShader,  // computeshader
    &ReleaseShader,  // vertexshader
    &ReleaseShader,  // hullshader
    &ReleaseShader,  // domainshader
    &ReleaseShader,  // pixelshader
    &ReleaseVertexDecl,  // vertexdecl
    nullptr,  // techset
    &ReleaseNothing,  // image
    nullptr,  // sound
    nullptr,  // sndcurve
    nullptr,  // lpfcurve
    nullptr,  // reverbsendcurve
    &ReleaseNothing,  // loaded_sound
    &ReleaseClipMap,  // col_map_mp
    &ReleaseComWorld,  // com_map
    nullptr,  // glass_map
    nullptr,  // aipaths
    nullptr,  // vehicle_track
    nullptr,  // map_ents
    nullptr,  // fx_map
    &ReleaseGfxMap,  // gfx_map
    nullptr,  // lightdef
    nullptr,  // ui_map
    nullptr,  // font
    nullptr,  // menufile
    nullptr,  // menu
    nullptr,  // animclass
    nullptr,  // localize
    nullptr,  // attachment
    nullptr,  // weapon
    nullptr,  // snddriverglobals
    nullptr,  // fx
    nullptr,  // impactfx
    nullptr,  // surfacefx
    nullptr,  // aitype
    nullptr,  // mptype
    nullptr,  // character
    nullptr,  // xmodelalias
    nullptr,  // rawfile
    nullptr,  // scriptfile
    nullptr,  // stringtable
    nullptr,  // leaderboarddef
    nullptr,  // structureddatadef
    nullptr,  // tracer
    nullptr,  // vehicle
    nullptr,  // addon_map_ents
    nullptr,  // netconststrings
    nullptr,  // reverbpreset
    &ReleaseNothing,  // luafile
    nullptr,  // scriptable
    nullptr,  // colorization
    nullptr,  // colorizationset
    nullptr,  // tonemapping
    nullptr,  // equipsndtable
    nullptr,  // vectorfield
    nullptr,  // dopplerpreset
    nullptr,  // particlesimanimation
};
