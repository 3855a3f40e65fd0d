// The effects' spark streaks go through the frame's spark mesh: their vertices are reserved in
// its pool, and each fountain's streaks become one spark surface.
#include <cstdint>
#include <climits>

#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_sparks.h"
#include "renderer/scene/r_fx_services.h"

namespace {
constexpr uint32_t kIndicesPerSpark = 18;  // three quads
}  // namespace

uint8_t* R_ReserveDynamicVerts(uint32_t count, uint32_t stride, uint32_t* base) {
  *base = 0;
  DynamicMeshPool* pool = &R_GetFrameMeshPools()[R_SPARK_POOL];
  // The pool's vertices have one layout; a caller writing another would corrupt them.
  if (count == 0 || count > INT32_MAX || pool->stride <= 0 || stride != static_cast<uint32_t>(pool->stride))
    return nullptr;
  R_BeginSparkMesh();
  int32_t first = 0;
  uint8_t* at = nullptr;
  if (R_ReserveSparkMeshVertices(static_cast<int32_t>(count), &first)) at = R_GetSparkMeshVertex(first);
  R_EndSparkMesh();  // the pool stays mapped for the rest of the frame
  if (!at) return nullptr;
  *base = static_cast<uint32_t>(first);
  return at;
}

void R_AddSparkSurf(const Material* material, uint32_t firstVertex, uint32_t sparkCount) {
  if (!sparkCount) return;
  // The surface's count is of indices: its triangle count is a third of it.
  R_AddSparkSurf(material, &R_GetFrameMeshPools()[R_SPARK_POOL], sparkCount * kIndicesPerSpark, firstVertex, nullptr);
}
