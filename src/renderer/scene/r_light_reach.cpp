// A primary light's reach, through the core's light-volume test. Kept apart because the core's
// light-volume record shares its name with the renderer's influence volumes.
#include "collision/cm_map.h"
#include "core/common_helpers.h"

bool R_PrimaryLightReachesPoint(const PrimaryLight* l, const float* point) {
  // The kind is the record's first byte; the cone is the outer cosine and the limit cosine.
  LightReachShape v{l->kind, {l->dir[0], l->dir[1], l->dir[2]}, {l->origin[0], l->origin[1], l->origin[2]},
                l->radius, l->cosHalfFovOuter, l->cosHalfFovLimit};
  return R_IsPointInLightVolume(&v, point);
}
