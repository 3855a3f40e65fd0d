/*
 * Holds the world and frame pointers that the scene commands share, and the small services around
 * them: region lookup, rewinding the frame's pools, marking used lights, counting limit warnings
 * and overriding settings in tests. The world and frame belong to the caller and are stored as
 * plain pointers, so they have to be set before commands run. Light marks and warning counts are
 * atomic, so parallel commands can update them without losing a bit or a count.
 */
#include "renderer/scene/r_scene.h"

#include <cstring>

#include "renderer/backend/r_services.h"

// Indexed by region number, so the order is fixed. Entries 48 to 63 repeat the names of 0 to 15
// with "prepass" added, matching the draw lists they share.
const char* const g_drawRegionNames[R_REGION_COUNT + 1] = {
    "opaque", "lightmap", "lightmap", "lightmap", "lightmap", "lightmap", "lightmap", "lightmap", "lightmap",
    "lightmap", "lightmap", "lightmap", "lightmap", "opaque1", "decal", "trans", "depth hack", "motionblur",
    "glass opaque", "shadow map 0", "shadow map 1", "emissive", "spot shadow 0", "spot shadow 1", "spot shadow 2",
    "spot shadow 3", "spot shadow 0 cached", "spot shadow 1 cached", "spot shadow 2 cached", "spot shadow 3 cached",
    "sun 0 cached 0", "sun 0 cached 1", "sun 0 cached 2", "sun 0 cached 3", "sun 0 cached 4", "sun 0 cached 5",
    "sun 0 cached 6", "sun 0 cached 7", "sun 0 cached 8", "sun 1 cached 0", "sun 1 cached 1", "sun 1 cached 2",
    "sun 1 cached 3", "sun 1 cached 4", "sun 1 cached 5", "sun 1 cached 6", "sun 1 cached 7", "sun 1 cached 8",
    "opaque prepass", "lightmap prepass", "lightmap prepass", "lightmap prepass", "lightmap prepass",
    "lightmap prepass", "lightmap prepass", "lightmap prepass", "lightmap prepass", "lightmap prepass",
    "lightmap prepass", "lightmap prepass", "lightmap prepass", "opaque1 prepass", "decal prepass", "trans prepass",
    "other",
};

namespace {
SceneWorld* s_world;
FrameData* s_frame;
}  // namespace

RegionDrawList* R_RegionDrawList(SceneView* view, int32_t region) {
  if (region < 0 || region >= R_REGION_COUNT) return nullptr;
  // Region 50, for instance, uses record 2.
  return &view->regions[region >= R_REGION_LIST_COUNT ? region - R_REGION_LIST_COUNT : region];
}

SceneWorld* R_GetSceneWorld() { return s_world; }
FrameData* R_GetFrameData() { return s_frame; }
void R_SetSceneWorld(SceneWorld* world) { s_world = world; }
void R_SetFrameData(FrameData* frame) { s_frame = frame; }

// Rewinds the counters only; pool contents stay as they were until they are overwritten.
void R_ResetFramePools(FrameData* frame) {
  frame->runPoolUsed = 0;
  frame->smodelListUsed = 0;
  frame->smodelDrawUsed = 0;
  for (auto& word : frame->usedLightBits) word = 0;
  frame->reactiveSlotsUsed = 0;
  frame->sceneSurfaces.usedBytes = 0;
}

// An index below lightSetCount names a record of up to four lights; a higher one stands for a
// single light. With 100 sets and firstSingleLight 5, index 103 marks light 8.
void R_MarkLightSetLights(FrameData* frame, const SceneWorld* world, uint32_t lightSet) {
  auto mark = [frame](uint32_t light) {
    if (light >= static_cast<uint32_t>(R_MAX_LIGHTS)) return;
    // Light 37 is bit 5 of word 1, counted from the least significant bit, unlike the visibility
    // bits.
    frame->usedLightBits[light >> 5].fetch_or(1u << (light & 31), std::memory_order_relaxed);
  };
  if (lightSet < world->lightSetCount) {
    const LightSetRecord& r = world->lightSets[lightSet];
    const uint32_t n = r.count > 4 ? 4 : r.count;
    for (uint32_t i = 0; i < n; ++i) mark(r.lights[i]);
  } else {
    mark(world->firstSingleLight + lightSet - world->lightSetCount);
  }
}

namespace {
constexpr int32_t kWarningKinds = 95;
std::atomic<uint32_t> s_warningCounts[kWarningKinds];
}  // namespace

// A kind outside 0 to 94 is still passed to the warning service but not counted, and its count
// reads as 0.
void R_SceneLimitWarning(int32_t kind, int32_t arg) {
  if (kind >= 0 && kind < kWarningKinds) s_warningCounts[kind].fetch_add(1, std::memory_order_relaxed);
  R_ReportLimitWarning(kind, arg);
}
void R_SceneLimitWarningText(int32_t kind, const char* text, int32_t arg) {
  if (kind >= 0 && kind < kWarningKinds) s_warningCounts[kind].fetch_add(1, std::memory_order_relaxed);
  R_ReportLimitWarning(kind, text, arg);
}
void R_SceneLimitWarningNames(int32_t kind, const char* first, const char* second) {
  if (kind >= 0 && kind < kWarningKinds) s_warningCounts[kind].fetch_add(1, std::memory_order_relaxed);
  R_ReportLimitWarning(kind, first, second);
}
uint32_t R_GetSceneWarningCount(int32_t kind) {
  return kind >= 0 && kind < kWarningKinds ? s_warningCounts[kind].load(std::memory_order_relaxed) : 0;
}
void R_ResetSceneWarningCounts() {
  for (auto& c : s_warningCounts) c = 0;
}

namespace {
SceneSwitches s_switches;
bool s_switchesSet;
}  // namespace

// The values are copied, so the caller's struct may go away afterwards.
void R_SetSceneSwitchesForTest(const SceneSwitches* switches) {
  s_switchesSet = switches != nullptr;
  if (switches) s_switches = *switches;
}
const SceneSwitches* R_GetSceneSwitchesForTest() { return s_switchesSet ? &s_switches : nullptr; }
