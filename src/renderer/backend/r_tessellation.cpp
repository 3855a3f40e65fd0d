/*
 * Chooses a tessellation level from 0 to 3 for a box, a placed box or a sphere, and tests spheres
 * against planes. Each level function moves the centre relative to the eye, finds the smallest
 * clip w the volume can reach and passes it to LevelFor, so the nearest point decides. Placed
 * boxes are first turned into axis-aligned ones. The dvars are read on each call, with fallbacks
 * when they are not registered.
 */
#include "renderer/backend/r_tessellation.h"

#include <algorithm>
#include <cmath>

#include "core/dvar.h"
#include "core/math.h"
#include "renderer/backend/r_dvars.h"

namespace {
constexpr int32_t kInstances[4] = {1, 4, 9, 12};

int32_t Limit() { return r_subdomainLimit ? std::clamp(r_subdomainLimit->current.integer, 0, 3) : 3; }

int32_t LevelFor(float w, const float (*size)[4], float scale) {
  const int32_t limit = Limit();
  // At or behind the eye the division would blow up or change sign, so the highest allowed level
  // is used.
  if (w < 0.001f) return limit;
  const float factor = r_tessellationFactor ? r_tessellationFactor->current.value : 60.0f;
  const float subdomain = r_subdomainScale ? r_subdomainScale->current.value : 1.0f;
  // With size[1][1] 1, scale 8, factor 60 and subdomain 1, a w of 3 gives 2.5, so level 2; a w of
  // 8 gives 0.94, so level 0.
  const float level = std::floor(size[1][1] / w * (scale * factor) * subdomain * (1.0f / 64.0f));
  if (!(level > 0.0f)) return 0;  // also catches NaN
  // Compared as floats first, since converting a huge value to an integer is undefined.
  return level >= static_cast<float>(limit) ? limit : static_cast<int32_t>(level);
}

// The w of the box centre minus the most the half-size can take off it, which equals the smallest
// w among the corners.
float NearestW(const float (*m)[4], const float* c, const float* h) {
  return m[0][3] * c[0] + m[1][3] * c[1] + m[2][3] * c[2] + m[3][3] -
         (std::fabs(m[0][3] * h[0]) + std::fabs(m[1][3] * h[1]) + std::fabs(m[2][3] * h[2]));
}
}  // namespace

// True only if the sphere lies wholly behind one plane; touching counts as inside. Normals must be
// unit length for the radius to compare.
bool R_SphereOutsidePlanes(const TessPlane* planes, int32_t count, const float* centre, float radius) {
  for (int32_t i = 0; i < count; ++i) {
    const float* n = planes[i].normal;
    if (centre[0] * n[0] + centre[1] * n[1] + centre[2] * n[2] + planes[i].dist < -radius) return true;
  }
  return false;
}

int32_t R_GetInstanceCountForLevel(int32_t level) { return kInstances[std::clamp(level, 0, 3)]; }

int32_t R_GetTessellationLevelForBox(const float (*matrix)[4], const float (*size)[4], const float* eye,
                                     const float* box, float scale) {
  const float c[3] = {box[0] - eye[0], box[1] - eye[1], box[2] - eye[2]};
  return LevelFor(NearestW(matrix, c, box + 3), size, scale);
}

int32_t R_GetTessellationLevelForPlacedBox(const float* placement, const float (*matrix)[4], const float (*size)[4],
                                           const float* eye, const float* box, float scale) {
  Axis3 axis;
  Math_QuatToAxis(placement, axis);
  float placed[6];
  for (int32_t k = 0; k < 3; ++k) {
    placed[k] = placement[4 + k] + box[0] * axis[0][k] + box[1] * axis[1][k] + box[2] * axis[2][k];
    // Absolute values give the enclosing axis-aligned box: half-size (4, 1, 1) turned 90 degrees
    // about z becomes (1, 4, 1).
    placed[3 + k] = std::fabs(box[3] * axis[0][k]) + std::fabs(box[4] * axis[1][k]) + std::fabs(box[5] * axis[2][k]);
  }
  return R_GetTessellationLevelForBox(matrix, size, eye, placed, scale);
}

int32_t R_GetTessellationLevelForSphere(const float (*matrix)[4], const float (*size)[4], const float* eye,
                                        const float* centre, float radius, float scale) {
  const float c[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
  const float w = c[0] * matrix[0][3] + c[1] * matrix[1][3] + c[2] * matrix[2][3] + matrix[3][3] - radius * size[2][3];
  return LevelFor(w, size, scale);
}
