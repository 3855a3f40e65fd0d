// Placeholders for effects services that are not built yet.
#include "fx/fx_scene_services.h"

// not built yet: no client has a view model.
int32_t FX_GetViewModelDObj(int32_t, void** out) {
  *out = nullptr;
  return 0;
}

// not built yet: no glass piece is near any mark.
bool FX_GatherGlassPiecesInSphere(const float*, float, uint16_t*, int32_t, int32_t* count) {
  *count = 0;
  return true;
}
// not built yet
const Material* FX_GetGlassPieceMaterial(uint32_t) { return nullptr; }
// not built yet
bool FX_GetGlassPieceTriangles(uint32_t, const float (*)[3], uint16_t*, uint32_t, float (*)[3], uint32_t, uint32_t*,
                               float*) {
  return false;
}
