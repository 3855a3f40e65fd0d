#pragma once
// The jobs that other subsystems give the worker queue, one per command kind, and the tests
// of theirs that decide whether a queued command must still wait.
#include <cstdint>

// Physics (kind 0) and collision traces (kinds 7 and 8).
void Phys_RunWorldJob(const void* cmd);
void CM_RunTraceJob(const void* cmd);

// Renderer culling and surface jobs.
void R_CellDynBrushJob(const void* cmd);
void R_CellDynModelJob(const void* cmd);
void R_CellSceneEntJob(const void* cmd);
void R_DpvsEntJob(const void* cmd);
void R_BoundEntJob(const void* cmd);
void R_SpotShadowEntJob(const void* cmd);
void R_CellStaticJob(const void* cmd);
void R_AddBspJob(uint64_t value);
void R_AddStaticModelJob(uint64_t value);
void R_AddBspSunJob(uint64_t value);
void R_AddStaticModelSunJob(uint64_t value);
void R_SkinModelJob(const void* cmd);
void R_AddSceneEntJob(const void* cmd);
void R_GenDrawSurfsJob(const void* cmd);
void R_ReactiveMotionJob(uint64_t value);
void R_MacroClutJob(const void* cmd);
// The "draw" job: records one draw-list kind into its slot's deferred context.
void R_RecordDrawList(const void* cmd);

// Effects and glass jobs.
void FX_RunPass0(const void* cmd);
void FX_RunPass2(const void* cmd);
void Glass_RunFrame(uint32_t value);
void FX_RunPass4(const void* cmd);
void FX_RunPass5(const void* cmd);
void Glass_CellVisibilityJob(const void* cmd);
void Glass_LightAndSortJob(const void* cmd);
void Glass_VertsJob(const void* cmd);
void FX_GenerateMarkVerts(const void* cmd);
void FX_GenerateDynMarkVerts(const void* cmd);
void FX_GenerateVerts(const void* cmd);
// The effect passes' blocking tests: the ticket order and the kinds each pass waits for.
bool FX_Pass0Blocked(const void* cmd);
bool FX_Pass2Blocked(const void* cmd);
bool FX_Pass4Blocked(const void* cmd);
bool FX_Pass5Blocked(const void* cmd);
