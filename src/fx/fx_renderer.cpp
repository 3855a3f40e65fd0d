// The renderer table the effects drawing calls through.
#include "fx/fx_renderer.h"

#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_reactive_zones.h"

namespace {

// Entries are matched to the struct's members by position alone. Several neighbours share a
// signature, such as the code mesh vertex and argument lookups, so swapping them would still
// compile and call the wrong function.
const FxRendererServices kRenderer = {
    R_BeginCodeMeshRegion, R_ReserveCodeMesh,  R_ReserveCodeMeshIndices, R_ReserveCodeMeshVerts,
    R_ReleaseCodeMeshVerts, R_GetCodeMeshVerts, R_GetCodeMeshArgs, R_AddCodeMeshDrawSurf,    R_EndCodeMeshRegion,
    R_BeginFlares,          R_ReserveFlareGeometry, R_GetFlareVertex,     R_PushFlareElement,
    R_EndFlares,            R_AllocReactiveSource, R_AddReactiveSource,  R_LightingProbeVisibility,
    R_ReserveDynamicVerts,  R_AddSparkSurf,        R_ReserveParticleClouds, R_AddEffectSceneModel,
    R_AddEffectDynamicLight, R_SetEffectSpotLight, R_PrepareEffectLights, R_ClipMarkFragments,
    R_BeginMarkSurfs,       R_ReserveMarkGeometry, R_AddMarkMeshDrawSurf, R_EndMarkSurfs,
    R_BeginGlassMesh,       R_ReserveGlassVerts,   R_ReserveGlassIndices, R_ReleaseGlassGeometry,
    R_AddGlassSurf,         R_EndGlassMesh,        R_LightingAtPoint,     R_GlassPieceState,
    R_OpenLightingProbe,    R_CloseLightingProbe,
};

// Never null, so callers can use the table without a test.
const FxRendererServices* s_renderer = &kRenderer;

}  // namespace

const FxRendererServices* FX_Renderer() { return s_renderer; }

// Only the pointer is kept, so a replacement table must outlive its use.
void FX_SetRendererForTest(const FxRendererServices* services) { s_renderer = services ? services : &kRenderer; }
