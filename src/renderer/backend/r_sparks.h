#pragma once
// Spark surfaces: effects register up to 64 spark meshes a frame and write their vertices
// through the frame's spark mesh pool; the frontend lists them in sort-band order.
#include <atomic>
#include <cstdint>

struct Material;

constexpr uint32_t R_MAX_SPARK_SURFS = 64;
constexpr int32_t R_WARN_SPARK_SURFS = 27;
constexpr int32_t R_WARN_SPARK_MATERIAL = 30;
constexpr int32_t R_WARN_SPARK_VERTS = 52;
constexpr int32_t R_SPARK_POOL = 5;  // of the frame's dynamic mesh pools
constexpr int32_t R_SPARK_CRIT_SECT = 20;

struct SparkSurface {
  uint32_t triCount;
  const void* mesh;
  uint32_t value;
  uint32_t args[20];
};
struct SparkSortEntry {
  uint16_t sortIndex;
  uint16_t slot;
};

struct SparkState {
  SparkSurface surfs[R_MAX_SPARK_SURFS];
  SparkSortEntry sort[R_MAX_SPARK_SURFS];
  std::atomic<uint32_t> count;  // may pass 64; readers clamp
  int32_t beginCount;
  uint16_t lowerBound, upperBound;
};
SparkState* R_GetSparkState();
void R_ResetSparkFrame();
void R_SetSparkSortBounds(uint16_t lower, uint16_t upper);

void R_AddSparkSurf(const Material* material, const void* mesh, uint32_t vertexCount, uint32_t value,
                    const uint32_t* args);
void R_BeginSparkMesh();
void R_EndSparkMesh();
uint8_t* R_GetSparkMeshVertex(int32_t element);
bool R_ReserveSparkMeshVertices(int32_t count, int32_t* first);
uint32_t R_SortSparkSurfaces(SparkSortEntry* out, uint32_t count);
