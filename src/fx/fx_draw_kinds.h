#pragma once
// The drawing of trails, beams, light volumes, billboards and the frame's lights, called by the
// draw jobs.
#include <cstdint>

struct CodeMeshRegion;
struct FlareBuildState;
struct FxElemDrawContext;
struct FxSystem;
struct FxTrail;

void FX_DrawTrail(FxElemDrawContext* context, FxTrail* trail);
void FX_DrawBeams(CodeMeshRegion* codeMesh, FxSystem* system, void* beams, const float* cameraOrigin,
                  const float* cameraForward);
void FX_DrawPostLightVolumes(CodeMeshRegion* codeMesh, FxSystem* system, void* volumes);
void FX_DrawBillboards(CodeMeshRegion* codeMesh, FxSystem* system, void* billboards);
// The renderer's per-frame list of added lights starts over.
void FX_PrepareFrameLights();
// The flare mesh open for this draw, or null.
void FX_SetFlareBuild(FlareBuildState* state);
FlareBuildState* FX_GetFlareBuild();
