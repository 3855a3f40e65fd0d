// Placeholders for effects services that are not built yet.
#include "fx/fx_scene_services.h"

// not built yet: no client has a view model.
int32_t FX_GetViewModelDObj(int32_t, void** out) {
  *out = nullptr;
  return 0;
}
