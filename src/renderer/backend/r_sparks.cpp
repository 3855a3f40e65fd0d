#include "renderer/backend/r_sparks.h"

#include <algorithm>
#include <cstring>

#include "core/threads.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/scene/r_code_mesh.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_scene.h"

namespace {
SparkState s_sparks;

bool HasCodeMeshTechnique(const Material* m) {
  const int32_t t = R_GetCodeMeshTechniqueType();
  const TechniqueSet* set = m ? m->techniqueSet : nullptr;
  return set && t >= 0 && t < TECHNIQUE_SET_SLOT_COUNT && set->techniques[t] != nullptr;
}

// Stable insertion by sort index: after every entry with an equal or smaller index.
void InsertSorted(SparkSortEntry* out, uint32_t* n, const SparkSortEntry& e) {
  uint32_t at = *n;
  while (at > 0 && out[at - 1].sortIndex > e.sortIndex) {
    out[at] = out[at - 1];
    --at;
  }
  out[at] = e;
  ++*n;
}
}  // namespace

SparkState* R_GetSparkState() { return &s_sparks; }
void R_ResetSparkFrame() { s_sparks.count.store(0, std::memory_order_relaxed); }
void R_SetSparkSortBounds(uint16_t lower, uint16_t upper) {
  s_sparks.lowerBound = lower;
  s_sparks.upperBound = std::max(lower, upper);
}

void R_AddSparkSurf(const Material* material, const void* mesh, uint32_t vertexCount, uint32_t value,
                    const uint32_t* args) {
  if (!HasCodeMeshTechnique(material) || (R_MaterialFlags(material) & 0x2)) {
    R_SceneLimitWarningNames(R_WARN_SPARK_MATERIAL, material && material->name ? material->name : "", "<sparksurf>");
    return;
  }
  const uint32_t slot = s_sparks.count.fetch_add(1, std::memory_order_relaxed);
  if (slot >= R_MAX_SPARK_SURFS) {
    R_SceneLimitWarning(R_WARN_SPARK_SURFS);
    return;
  }
  SparkSurface& s = s_sparks.surfs[slot];
  s.triCount = vertexCount / 3;
  s.mesh = mesh;
  s.value = value;
  if (args)
    std::memcpy(s.args, args, sizeof s.args);
  else
    std::memset(s.args, 0, sizeof s.args);
  s_sparks.sort[slot] = {static_cast<uint16_t>(R_MaterialSortIndex(material)), static_cast<uint16_t>(slot)};
}

void R_BeginSparkMesh() {
  Sys_EnterCritSect(R_SPARK_CRIT_SECT);
  if (s_sparks.beginCount == 0) R_MapDynamicMesh(&R_GetFrameMeshPools()[R_SPARK_POOL]);
  ++s_sparks.beginCount;
  Sys_LeaveCritSect(R_SPARK_CRIT_SECT);
}

void R_EndSparkMesh() {
  Sys_EnterCritSect(R_SPARK_CRIT_SECT);
  --s_sparks.beginCount;
  Sys_LeaveCritSect(R_SPARK_CRIT_SECT);
}

uint8_t* R_GetSparkMeshVertex(int32_t element) {
  return R_GetDynamicMeshElement(&R_GetFrameMeshPools()[R_SPARK_POOL], element);
}

bool R_ReserveSparkMeshVertices(int32_t count, int32_t* first) {
  if (R_ReserveDynamicMeshElements(&R_GetFrameMeshPools()[R_SPARK_POOL], count, first)) return true;
  R_SceneLimitWarning(R_WARN_SPARK_VERTS);
  return false;
}

uint32_t R_SortSparkSurfaces(SparkSortEntry* out, uint32_t count) {
  const uint32_t n = std::min({count, s_sparks.count.load(std::memory_order_acquire), R_MAX_SPARK_SURFS});
  const uint16_t L = s_sparks.lowerBound, U = s_sparks.upperBound;
  uint32_t written = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (s_sparks.sort[i].sortIndex < L) InsertSorted(out, &written, s_sparks.sort[i]);
  for (uint32_t i = 0; i < n; ++i)
    if (s_sparks.sort[i].sortIndex >= L && s_sparks.sort[i].sortIndex < U) out[written++] = s_sparks.sort[i];
  for (uint32_t i = 0; i < n; ++i)
    if (s_sparks.sort[i].sortIndex >= U && s_sparks.sort[i].sortIndex < 128) InsertSorted(out, &written, s_sparks.sort[i]);
  return written;
}
