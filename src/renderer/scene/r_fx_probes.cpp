// The effects' lighting probes are slots of the occlusion-query table.
#include <cstdint>

#include "renderer/backend/r_occlusion_queries.h"
#include "renderer/scene/r_fx_services.h"

namespace {
constexpr uint8_t kProbeKind = 1;
bool Valid(int32_t probe) { return probe >= 0 && probe < R_OCCLUSION_SLOTS; }
}  // namespace

int32_t R_OpenLightingProbe(int32_t localClient, float parameter) {
  const uint16_t slot = R_AllocOcclusionQuery(localClient, nullptr, kProbeKind, parameter);
  return slot == R_OCCLUSION_NONE ? -1 : slot;
}

void R_CloseLightingProbe(int32_t probe) {
  if (Valid(probe)) R_FreeOcclusionQuery(static_cast<uint16_t>(probe));
}

float R_LightingProbeVisibility(int32_t probe, const float* origin) {
  // A handle that names no slot sees nothing hide it.
  if (!Valid(probe)) return 1.0f;
  R_SetOcclusionQueryOrigin(static_cast<uint16_t>(probe), origin);
  return R_GetOcclusionVisibility(static_cast<uint16_t>(probe));
}
