#pragma once
// Tessellation levels: how many extra subdivision levels (and instances) a surface gets from
// its size on screen, and the sphere-against-planes cull the scene code uses.
#include <cstdint>

struct TessPlane {
  float normal[3];
  float dist;
};

bool R_SphereOutsidePlanes(const TessPlane* planes, int32_t count, const float* centre, float radius);
int32_t R_GetInstanceCountForLevel(int32_t level);
// matrix: the view-projection rows; size: its size matrix; box: centre, half-size.
int32_t R_GetTessellationLevelForBox(const float (*matrix)[4], const float (*size)[4], const float* eye,
                                     const float* box, float scale);
// placement: quaternion, origin.
int32_t R_GetTessellationLevelForPlacedBox(const float* placement, const float (*matrix)[4], const float (*size)[4],
                                           const float* eye, const float* box, float scale);
int32_t R_GetTessellationLevelForSphere(const float (*matrix)[4], const float (*size)[4], const float* eye,
                                        const float* centre, float radius, float scale);
