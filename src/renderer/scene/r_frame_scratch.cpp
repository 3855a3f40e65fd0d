// The per-frame scratch record.
#include "renderer/scene/r_frame_scratch.h"

#include <cstring>

namespace {
uint8_t s_frameScratch[R_FRAME_SCRATCH_SIZE];
uint32_t s_frameScratchCount;
}  // namespace

// Clears the bytes and the count together. Pointers from R_GetFrameScratch stay valid, since the
// array is static, but what they point at is zero from here on.
void R_ResetFrameScratch() {
  std::memset(s_frameScratch, 0, sizeof s_frameScratch);
  s_frameScratchCount = 0;
}

const uint8_t* R_GetFrameScratch() { return s_frameScratch; }
uint32_t R_GetFrameScratchCount() { return s_frameScratchCount; }

void R_SetFrameScratchForTest(uint8_t fill, uint32_t count) {
  std::memset(s_frameScratch, fill, sizeof s_frameScratch);
  s_frameScratchCount = count;
}
