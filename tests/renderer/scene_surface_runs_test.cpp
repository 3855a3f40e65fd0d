// World surface run lists decoded back to surface ranges for the emitter variants, with the
// pool and window limits.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/scene/r_surface_runs.h"
#include "scene_test_world.h"

namespace {

struct RunEntry {
  uint32_t first, length, keyChange, cls;
  bool operator==(const RunEntry&) const = default;
};
void PrintTo(const RunEntry& r, std::ostream* os) {
  *os << "{" << r.first << "," << r.length << "," << r.keyChange << "," << r.cls << "}";
}

// Reads a list back; the header's word count must cover the entries and the terminator.
std::vector<RunEntry> Decode(const SurfaceRunSlot& slot) {
  std::vector<RunEntry> runs;
  if (!slot.words) return runs;
  uint32_t i = 0;
  while (slot.words[i] != R_RUN_TERMINATOR) {
    const uint32_t w = slot.words[i];
    EXPECT_EQ(w >> 20, 0u);
    runs.push_back({slot.words[i + 1], (w & 0xFFFF) + 1, (w >> 16) & 1, (w >> 17) & 7});
    i += 2;
  }
  EXPECT_EQ(slot.wordCount, i + 1);
  return runs;
}

TEST(SceneSurfaceRuns, CameraListsSplitBySunVisibility) {
  SceneTestWorld w(12, 1);
  // 0-3 material 1 contiguous; 4-5 material 2 contiguous after them; 6 and 7 material 2, each
  // after a gap; 8 zero triangles, invisible; 9 continues 7's range; 10-11 material 3.
  w.SetSurfaceRun(0, 4, 1, 0);
  w.SetSurfaceRun(4, 2, 2, 24);
  w.SetSurface(6, 2, 100, 2);
  w.SetSurface(7, 2, 120, 2);
  w.SetSurface(8, 2, 126, 0);
  w.SetSurface(9, 2, 126, 2);
  w.SetSurfaceRun(10, 2, 3, 200);
  for (uint32_t s : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 11u}) w.SetSurfaceVisible(0, s);
  for (uint32_t s : {10u, 11u}) w.SetSurfaceVisible(1, s);
  w.SetSurfaceVisible(2, 3);
  w.dpvs.decalBegin = w.dpvs.decalEnd = w.dpvs.transBegin = w.dpvs.transEnd = 12;

  // The command asks 13,312 words per list of a 128-word pool: the second reservation fails, so
  // it writes nothing; the shared emitter is read with windows that fit.
  R_AddWorldSurfacesCamera(&w.view);
  for (int r : {0, 1, 14, 15}) EXPECT_EQ(w.view.regions[r].runs[0].words, nullptr);
  // A failed reservation returns before the second one is asked.
  EXPECT_EQ(w.frame->runPoolUsed.load(), 2u * 13312 + 2 * 4096);
  R_ResetFramePools(w.frame.get());
  R_EmitCameraSurfaceLists(0, 12, 40, &w.view.regions[0].runs[0], &w.view.regions[1].runs[0]);
  // The run of 7 and 9 is written as its end (10) minus its length (2).
  const std::vector<RunEntry> notSun = {{0, 3, 0, 0}, {4, 2, 1, 0}, {6, 1, 0, 0}, {8, 2, 0, 0}};
  EXPECT_EQ(Decode(w.view.regions[1].runs[0]), notSun);
  const std::vector<RunEntry> sun = {{3, 1, 0, 0}, {10, 2, 1, 0}};
  EXPECT_EQ(Decode(w.view.regions[0].runs[0]), sun);
  // An empty range leaves its headers alone.
  SurfaceRunSlot a{7, nullptr}, b{9, nullptr};
  R_EmitCameraSurfaceLists(8, 9, 20, &a, &b);
  EXPECT_EQ(a.wordCount, 7u);
  EXPECT_EQ(b.wordCount, 9u);
}

TEST(SceneSurfaceRuns, RangeListAndPoolWindows) {
  SceneTestWorld w(40, 1);
  for (uint32_t s = 0; s < 40; ++s) {
    // Every surface its own key: one run each.
    w.SetSurface(s, s % 8, 1000 * s, 1);
    w.SetSurfaceVisible(0, s);
  }
  const struct {
    uint32_t poolStart;
    uint32_t capacity;
    uint32_t entries;  // runs written
    uint32_t warnings;
  } cases[] = {
      {0, 200, 40, 0},   // 81 words fit in a window of 128
      {0, 20, 9, 1},     // window 20: a run is refused once 4 or fewer words are free
      {120, 50, 3, 1},   // window 8
      {126, 10, 0, 1},   // window 2: the first run start hits the limit
      {128, 10, 0, 0},   // pool exhausted: nothing, no warning
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.poolStart);
    R_ResetFramePools(w.frame.get());
    R_ResetSceneWarningCounts();
    w.frame->runPoolUsed = c.poolStart;
    SurfaceRunSlot slot{};
    R_AddWorldSurfacesRange(0, 40, {c.capacity, &slot});
    EXPECT_EQ(Decode(slot).size(), c.entries);
    EXPECT_EQ(R_GetSceneWarningCount(20), c.warnings);
    if (c.entries) {
      EXPECT_EQ(slot.words, w.frame->runPool + c.poolStart);
    }
    EXPECT_EQ(w.frame->runPoolUsed.load(), c.poolStart + c.capacity) << "never given back";
  }
}

TEST(SceneSurfaceRuns, ClassThreeByModeAndList) {
  SceneTestWorld w(4, 1);
  for (uint32_t s = 0; s < 4; ++s) {
    w.SetSurface(s, 1, 0, 1, 3);
    w.SetSurfaceVisible(0, s);
    w.SetSurfaceVisible(1, s);
  }
  // Different key bytes keep one run per surface.
  for (uint32_t s = 0; s < 4; ++s) w.keys[s].low |= static_cast<uint64_t>(s) << 16;
  SceneTestWorld::SetBit(w.classBits, 1);
  const struct {
    int32_t mode;
    uint32_t camera[4];
    uint32_t sun[4];
  } cases[] = {
      {0, {2, 2, 2, 2}, {2, 2, 2, 2}},
      {1, {1, 2, 1, 1}, {1, 1, 1, 1}},
      {2, {1, 2, 1, 1}, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    R_ResetFramePools(w.frame.get());
    w.frame->surfaceClassMode = c.mode;
    w.view = SceneView{};
    SurfaceRunSlot camera{};
    R_AddWorldSurfacesRange(0, 4, {64, &camera});
    auto runs = Decode(camera);
    ASSERT_EQ(runs.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(runs[i].cls, c.camera[i]);
    R_AddWorldSurfacesSun(&w.view);
    runs = Decode(w.view.regions[19].runs[0]);
    ASSERT_EQ(runs.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(runs[i].cls, c.sun[i]);
  }
}

TEST(SceneSurfaceRuns, SunVariantsFilterSurfaces) {
  SceneTestWorld w(6, 1);
  for (uint32_t s = 0; s < 6; ++s) {
    w.SetSurface(s, s, 0, 1, 0, 0, 1, 0, s == 2 ? 0 : 1);  // surface 2: shadow field zero
    w.SetSurfaceVisible(1, s);
    w.SetSurfaceVisible(2, s);
  }
  w.SetMaterialShadowCached(4, true);
  w.SetMaterialShadowCached(5, true);
  w.dpvs.sunCasterEnd = 6;
  // Plain sun list: shadow field non-zero.
  R_AddWorldSurfacesSun(&w.view);
  auto firsts = [](const std::vector<RunEntry>& runs) {
    std::vector<uint32_t> out;
    for (const RunEntry& r : runs) out.push_back(r.first);
    return out;
  };
  EXPECT_EQ(firsts(Decode(w.view.regions[19].runs[0])), (std::vector<uint32_t>{0, 1, 3, 4, 5}));
  // Set 2 asks its 12,288 words after set 1's 6,144: past the pool, so nothing.
  EXPECT_EQ(w.view.regions[20].runs[0].words, nullptr);

  // Cached view: partition 0 of sun 0 and partition 1 of sun 1 are updated; the view lists take
  // the flagged materials, the partitions the others.
  R_ResetFramePools(w.frame.get());
  w.view = SceneView{};
  w.view.cachedSun = 1;
  w.frame->cachedPartitionCount[0] = 2;
  w.frame->cachedPartitionCount[1] = 2;
  w.frame->partitionUpdate[0][0] = 1;
  w.frame->partitionUpdate[1][1] = 1;
  for (uint32_t s = 0; s < 6; ++s) {
    SceneTestWorld::SetBit(w.vis[R_VIS_SET_COUNT + 3], s);
    SceneTestWorld::SetBit(w.vis[R_VIS_SET_COUNT + 13], s);
    SceneTestWorld::SetBit(w.vis[R_VIS_SET_COUNT + 4], s);
  }
  R_AddWorldSurfacesSun(&w.view);
  EXPECT_EQ(firsts(Decode(w.view.regions[19].runs[0])), (std::vector<uint32_t>{4, 5}));
  for (int r = 30; r < 48; ++r) EXPECT_EQ(w.view.regions[r].runs[0].words, nullptr);
}

TEST(SceneSurfaceRuns, FastSunVariantsFollowTheCasterBits) {
  SceneTestWorld w(8, 1);
  for (uint32_t s = 0; s < 8; ++s) {
    w.SetSurface(s, s, 0, 1, 0, 0, 1, 0, 0);  // shadow field zero: the plain sun list takes none
    w.SetSurfaceVisible(1, s);
  }
  for (uint32_t s : {1u, 2u, 5u, 6u}) w.SetCaster(s);
  w.SetMaterialShadowCached(2, true);
  w.SetMaterialShadowCached(3, true);
  // Optimisation rows (caster bits per level, least-significant first): level 2's row.
  const uint32_t rows[3] = {0x0u, (1u << 0) | (1u << 3) | (1u << 7), 0xFFu};
  w.dpvs.shadowOptRows = rows;
  w.dpvs.shadowOptLevels = 3;
  w.dpvs.shadowOptRowWords = 1;
  w.world.shadowOptLevelLimit = 2;
  auto firsts = [](const SurfaceRunSlot& slot) {
    std::vector<uint32_t> out;
    for (const RunEntry& r : Decode(slot)) out.push_back(r.first);
    return out;
  };
  const struct {
    bool fast, geomOpt;
    uint32_t sunMode, cachedSun;
    uint8_t level;
    std::vector<uint32_t> expected;
  } cases[] = {
      {false, false, 0, 0, 0, {}},
      {true, false, 0, 0, 0, {1, 2, 5, 6}},
      {true, false, 1, 0, 0, {}},                // a sun-shadow mode word turns the fast lists off
      {true, false, 0, 1, 0, {2}},               // cached view: caster and flagged material
      {true, true, 0, 0, 2, {0, 3, 7}},          // the view's level picks row 2 - 1
      {true, true, 0, 0, 3, {1, 2, 5, 6}},       // past the world's limit: the plain caster bits
      {true, false, 0, 0, 2, {1, 2, 5, 6}},      // rows unused while the setting is off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.expected));
    R_ResetFramePools(w.frame.get());
    w.SetSwitches({c.geomOpt, c.fast, true, 2});
    w.view = SceneView{};
    w.view.cachedSun = c.cachedSun;
    w.view.shadowOptLevel = c.level;
    w.frame->sunShadowMode = c.sunMode;
    w.frame->cachedPartitionCount[0] = c.cachedSun;
    R_AddWorldSurfacesSun(&w.view);
    EXPECT_EQ(firsts(w.view.regions[19].runs[0]), c.expected);
  }
}

TEST(SceneSurfaceRuns, PointerListSortsInPlace) {
  SceneTestWorld w(8, 1);
  w.SetSurfaceRun(0, 8, 1, 0);
  const WorldSurface* list[] = {&w.surfaces[5], &w.surfaces[2], &w.surfaces[3], &w.surfaces[7], &w.surfaces[4]};
  SurfaceRunSlot slot{};
  R_AddSurfacePointerList(list, 5, {32, &slot});
  EXPECT_EQ(list[0], &w.surfaces[2]);
  EXPECT_EQ(list[4], &w.surfaces[7]);
  const std::vector<RunEntry> expected = {{2, 4, 0, 0}, {7, 1, 0, 0}};
  EXPECT_EQ(Decode(slot), expected);
}

TEST(SceneSurfaceRuns, SpotListsByCacheState) {
  SceneTestWorld w(6, 1);
  for (uint32_t s = 0; s < 6; ++s) w.SetSurface(s, s, 10 * s, 1);
  w.SetMaterialShadowCached(1, true);
  w.SetMaterialShadowCached(4, true);
  const uint32_t casters[] = {0, 1, 4, 5};
  ShadowCasterRecord rec[2] = {};
  rec[1].surfaceCount = 4;
  rec[1].surfaces = casters;
  w.world.casters = rec;
  auto firsts = [](const SurfaceRunSlot& slot) {
    std::vector<uint32_t> out;
    for (const RunEntry& r : Decode(slot)) out.push_back(r.first);
    return out;
  };
  const struct {
    uint32_t viewCache;
    uint8_t enabled, fullRedraw;
    std::vector<uint32_t> perFrame, cached;
  } cases[] = {
      {0, 1, 1, {0, 1, 4, 5}, {}},
      {1, 0, 0, {0, 1, 4, 5}, {}},
      {1, 1, 0, {1, 4}, {}},
      {1, 1, 1, {}, {0, 5}},  // the cached list reserves first; the second request is past the pool
  };
  for (const auto& c : cases) {
    R_ResetFramePools(w.frame.get());
    w.view = SceneView{};
    w.view.spotShadowCache = c.viewCache;
    w.frame->spots[2].enabled = c.enabled;
    w.frame->spots[2].fullRedraw = c.fullRedraw;
    R_AddSpotShadowSurfaces(&w.view, 2, 1);
    EXPECT_EQ(firsts(w.view.regions[24].runs[0]), c.perFrame);
    EXPECT_EQ(firsts(w.view.regions[28].runs[0]), c.cached);
  }
}

TEST(SceneSurfaceRuns, CameraMarksLightsOfEachRun) {
  SceneTestWorld w(3, 1);
  w.SetLightSets({LightSetRecord{}, LightSetRecord{{3, 40, 0, 0}, 2, 0}}, 100);
  w.SetSurface(0, 1, 0, 1, 0, 1);
  w.SetSurface(1, 1, 3, 1, 0, 1);  // continues the run: no new marks needed
  w.SetSurface(2, 2, 50, 1, 0, 4);  // beyond the 2 records: single light 100 + 4 - 2
  for (uint32_t s = 0; s < 3; ++s) w.SetSurfaceVisible(0, s);
  R_EmitCameraSurfaceLists(0, 3, 32, &w.view.regions[0].runs[0], &w.view.regions[1].runs[0]);
  const auto& bits = w.frame->usedLightBits;
  EXPECT_EQ(bits[0].load(), 1u << 3);
  EXPECT_EQ(bits[1].load(), 1u << 8);
  EXPECT_EQ(bits[3].load(), 1u << 6);  // light 102
}

}  // namespace
