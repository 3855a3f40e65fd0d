#pragma once
// What the renderer's scene code asks of the effects: the view-model instance and the effects'
// mark draw surfaces (the glass pieces that marks are cut out of are the shattered glass's own
// queries, fx/glass_shatter.h and fx/glass_draw.h).
#include <cstdint>

// 1 with the instance when the client has a view-model instance, else 0 (out null).
int32_t FX_GetViewModelDObj(int32_t localClient, void** out);

// Inside a mark writing pass: the effects' mark and glass meshes and their draw surfaces.
void FX_GenerateMarkDrawSurfs(int32_t localClient);

// The "gen drawsurfs" job's call once per client: the glass marks of the effects system seen from
// its camera; nothing while the client's effects system is not set up.
void FX_GenerateMarkDrawSurfs(int32_t localClient);
