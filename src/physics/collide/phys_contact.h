#pragma once
// The contact record every collision routine writes, and the box contact routines.
#include <cstdint>

struct PhysContact {
  float position[3];
  float normal[3];  // from the second geometry towards the first
  float depth;
  uint32_t surfaceFlags;
};
static_assert(sizeof(PhysContact) == 32, "contact record layout");

// Contact flags word: low 16 bits the most contacts to write, high 16 bits the world number.
constexpr int32_t PHYS_CONTACT_COUNT_MASK = 0xffff;

inline PhysContact* Phys_ContactAt(PhysContact* buffer, int32_t index, int32_t stride) {
  return reinterpret_cast<PhysContact*>(reinterpret_cast<uint8_t*>(buffer) + static_cast<intptr_t>(index) * stride);
}

// Separating-axis test of two oriented boxes, then clipping of the incident face. Writes the
// position and depth of each contact; the normal (from box 1 towards box 2) is returned once.
int32_t Phys_BoxBoxTest(const float* p1, const float* R1, const float* side1, const float* p2, const float* R2,
                        const float* side2, float* normal, float* depth, int32_t* code, int32_t maxContacts,
                        PhysContact* contacts, int32_t stride);
// Chooses m of n 2D points spread around their centroid, starting with point i0.
void Phys_CullContactPoints(int32_t n, const float* points, int32_t m, int32_t i0, int32_t* out);

// Box against one triangle group: index triples into a vertex block of 3-float vertices.
// Normals point from the box into the triangles.
struct PhysClipPlane {
  float normal[3];
  float offset;
};
int32_t Phys_BoxTriangleContacts(const uint16_t* indices, const float* vertices, int32_t triangleCount,
                                 const float* boxRotation, const float* boxPosition, const float* halfSizes,
                                 const float* referencePoint, int32_t maxContacts, PhysContact* contacts,
                                 int32_t stride);
// Sutherland-Hodgman against one plane (keeps normal . p + offset >= 0); writes at most capacity points.
void Phys_ClipPolygonToPlane(const float (*in)[3], int32_t count, float (*out)[3], int32_t* countOut,
                             int32_t capacity, const PhysClipPlane* plane);
