// Placeholders for the models' data that is not laid out yet.
#include "anim/xmodel.h"

// not built yet: the model record lays out no reactive-motion control points or extent.
uint32_t XModel_GetReactiveMotionPoints(const XModel*, const float (**points)[4], float* extent) {
  *points = nullptr;
  for (int i = 0; i < 4; ++i) extent[i] = 0;
  return 0;
}
