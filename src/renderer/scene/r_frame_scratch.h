#pragma once
// The renderer's per-frame scratch record, cleared when the render thread is synced.
#include <cstdint>

constexpr int32_t R_FRAME_SCRATCH_SIZE = 184;

void R_ResetFrameScratch();
const uint8_t* R_GetFrameScratch();
uint32_t R_GetFrameScratchCount();
void R_SetFrameScratchForTest(uint8_t fill, uint32_t count);

// Scene steps that the hand-off calls and that are not built yet.
void R_EndSkinnedVertexWrites();
// How many indices the world in use covers in a frame's index bit set (0 without a world).
uint32_t R_WorldMarkedIndexCount();
