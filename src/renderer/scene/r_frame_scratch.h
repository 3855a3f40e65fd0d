#pragma once
// The renderer's per-frame scratch record, cleared when the render thread is synced.
#include <cstdint>

constexpr int32_t R_FRAME_SCRATCH_SIZE = 184;

void R_ResetFrameScratch();
const uint8_t* R_GetFrameScratch();
uint32_t R_GetFrameScratchCount();
void R_SetFrameScratchForTest(uint8_t fill, uint32_t count);

// The skinning step that the hand-off calls (src/renderer/scene/r_skinning.cpp).
void R_EndSkinnedVertexWrites();
