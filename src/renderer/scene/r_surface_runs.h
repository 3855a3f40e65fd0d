#pragma once
// World surface run lists: runs of consecutive visible surfaces that share a sort key and whose
// triangles are contiguous in the world's index buffer, two words per run and a terminator.
#include <cstdint>

#include "renderer/scene/r_scene.h"

constexpr uint32_t R_RUN_TERMINATOR = 0xFFFFFFFFu;
constexpr uint64_t R_SURF_KEY_RUN_MASK = 0x3fffc0ff0000ull;

struct SurfaceRunRequest {
  uint32_t capacity;  // words
  SurfaceRunSlot* header;
};

// Which surfaces a list takes, and its class rule.
enum SurfaceRunVariant : int32_t {
  RUNS_CAMERA_TWO_LIST,
  RUNS_CAMERA_RANGE,
  RUNS_POINTER_LIST,
  RUNS_SPOT_PLAIN,
  RUNS_SPOT_PER_FRAME,
  RUNS_SPOT_CACHED,
  RUNS_SUN_FAST,
  RUNS_SUN_FAST_CACHED_VIEW,
  RUNS_SUN_FAST_CACHED_PARTITION,
  RUNS_SUN,
  RUNS_SUN_CACHED_VIEW,
  RUNS_SUN_CACHED_PARTITION,
};

bool R_SurfKeysEqual(const SurfSortKey& a, const SurfSortKey& b);
// The key's class with class 3 resolved for a camera list (setNumber < 0) or a numbered list.
uint32_t R_AdjustSurfaceClass(uint64_t low, uint32_t surface, int32_t setNumber);

void R_AddWorldSurfacesCamera(const SceneView* view);
// The camera's two lists over [first, end) of the set-0 bits, each asking for `capacity` words:
// surfaces that a sun partition also sees, and the others. Marks the lights of every run.
void R_EmitCameraSurfaceLists(uint32_t first, uint32_t end, uint32_t capacity, SurfaceRunSlot* sunSeen,
                              SurfaceRunSlot* notSunSeen);
void R_AddWorldSurfacesSun(const SceneView* view);
void R_AddWorldSurfacesRange(uint32_t first, uint32_t end, const SurfaceRunRequest& out);
void R_AddSurfacePointerList(const WorldSurface** surfaces, uint32_t count, const SurfaceRunRequest& out);
void R_AddSpotShadowSurfaces(const SceneView* view, int32_t spot, uint32_t primaryLight);

// The switches the sun and spot lists read (r_useShadowGeomOpt, sm_fastSunShadow; false until
// the renderer's settings exist).
bool R_UseShadowGeomOpt();
bool R_FastSunShadow();
