// Placeholders for the renderer's scene and world side, which is not built yet.
#include "renderer/scene/r_scene_ents.h"
#include "renderer/scene/r_scene_passes.h"
#include "renderer/scene/r_scene_pending.h"

namespace {
// not built yet: no thing is lit or drawn.
bool NoModelLighting(SceneModel*) { return false; }
bool NoEntityLight(SceneEntity*, uint32_t, uint8_t*, uint16_t*) { return false; }
bool NoModelLight(const XModel*, const ScenePlacement*, uint8_t*, uint16_t*) { return false; }
}  // namespace

// not built yet
ScenePassServices R_DefaultScenePassServices() {
  ScenePassServices s{};
  s.modelLighting = NoModelLighting;
  s.lightEntity = NoEntityLight;
  s.lightModel = NoModelLight;
  return s;
}

#include "renderer/scene/r_dyn_lights.h"

// not built yet: scene and dynamic models add no surfaces for a light.
SceneDrawSurf* R_AddLightModelSurfaces(const XModel*, const void*, int32_t, SceneDrawSurf* cursor, SceneDrawSurf*) {
  return cursor;
}

#include "renderer/scene/r_mark_pending.h"

// not built yet: no material may be marked, and models have no mark data.
const MarkMaterialInfo* R_MarkMaterialInfo(const Material*) { return nullptr; }
const MarkModelInfo* R_MarkModelInfo(const XModel*) { return nullptr; }
// not built yet
bool R_MarkVisitModelTriangles(const XModel*, uint32_t, uint32_t, const float*, const float*, MarkTriangleVisitor,
                               void*) {
  return true;
}
// not built yet: brush models have no surfaces to mark.
void R_MarkBrushSurfaces(const void*, uint32_t* first, uint32_t* count) { *first = *count = 0; }

#include "renderer/scene/r_gen_drawsurfs.h"

// not built yet: the view's scene entities are not handed to the "add scene ent" job.
void R_GenAddSceneEnts(GenDrawScene*, uint32_t, uint32_t) {}

// not built yet: the test whether any light of a view's light list is linked to an entity.
// Where a view keeps its light list and its count is laid out nowhere, and nothing asks the
// question; the link bit itself is R_IsEntityLinkedToLight.
