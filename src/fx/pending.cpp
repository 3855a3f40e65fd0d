// Placeholders for effects parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"

// not built yet: the worker jobs of the effects system do nothing.
void FX_CellGlassJob(const void* cmd) {}
// not built yet
void FX_GlassLightJob(const void* cmd) {}
// not built yet
void FX_GlassVertsJob(const void* cmd) {}
// not built yet
void FX_MarkVertsJob(const void* cmd) {}
// not built yet
void FX_DynMarkVertsJob(const void* cmd) {}


#include "fx/fx_runtime.h"

// not built yet: no marks.
void FX_SpawnImpactMark(FxEffect*, const FxElemDef*, const FxFrame*, uint32_t) {}

#include "fx/fx_entity_effects.h"

// not built yet: no client effect system runs, so no effect is bound to an entity.
void FX_KillEntityEffects(int32_t localClient, int32_t entityNumber) {}

#include "fx/fx_draw.h"
#include "fx/fx_draw_kinds.h"

// not built yet: these element kinds draw nothing.
void FX_DrawFlare(FxElemDrawContext*) {}
void FX_DrawParticleSimElem(FxElemDrawContext*) {}
void FX_DrawParticleCloud(FxElemDrawContext*) {}
void FX_DrawSparkCloud(FxElemDrawContext*) {}
void FX_DrawModelElem(FxElemDrawContext*) {}
void FX_DrawOmniLightElem(FxElemDrawContext*) {}
void FX_DrawSpotLightElem(FxElemDrawContext*) {}
// not built yet: beams, light volumes and billboards draw nothing.
void FX_DrawBeams(CodeMeshRegion*, FxSystem*, void*, const float*, const float*) {}
void FX_DrawPostLightVolumes(CodeMeshRegion*, FxSystem*, void*) {}
void FX_DrawBillboards(CodeMeshRegion*, FxSystem*, void*) {}
// not built yet: no light is added by the effects.
void FX_PrepareFrameLights() {}
