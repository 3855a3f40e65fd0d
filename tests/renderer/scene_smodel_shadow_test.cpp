// Static models in the sun, spot and light lists, with the sun change rectangles and the spot
// dirty rectangles followed over several frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/assets/models.h"
#include "renderer/scene/r_smodel_shadow.h"
#include "scene_test_world.h"

namespace {

struct Group {
  uint64_t key;
  std::vector<uint16_t> values;
};

std::vector<Group> DecodeGroups(const SmodelListSlot& slot) {
  std::vector<Group> out;
  const uint8_t* p = slot.list;
  const uint8_t* end = p + slot.byteCount;
  while (p && p < end) {
    uint8_t header[8];
    std::memcpy(header, p, 8);
    const uint32_t count = header[6] + 1u;
    header[6] = 0;
    Group g;
    std::memcpy(&g.key, header, 8);
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t v;
      std::memcpy(&v, p + 8 + 2 * i, 2);
      g.values.push_back(v);
    }
    p += 8 + 2 * count;
    out.push_back(g);
  }
  return out;
}

// The static models a list draws, in list order (each value's record, its instances).
std::vector<uint16_t> Instances(const SmodelListSlot& slot) {
  std::vector<uint16_t> out;
  for (const Group& g : DecodeGroups(slot)) {
    for (uint16_t v : g.values) {
      const uint8_t* rec = slot.drawPool + v / 4;
      uint16_t count;
      std::memcpy(&count, rec + 8, 2);
      for (uint16_t i = 0; i < count; ++i) {
        uint16_t n;
        std::memcpy(&n, rec + 10 + 2 * i, 2);
        out.push_back(n);
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

class SmodelShadow : public ::testing::Test {
 protected:
  static constexpr uint32_t kModels = 1100;
  SceneTestWorld w{1, kModels};
  XModel model{};
  Material* handles[3];

  void SetUp() override {
    // Surface 0: sort 5, casts with the default shadow material; surface 1: sort 3, casts with
    // its own; surface 2: sort 9, casts nothing.
    handles[0] = w.MaterialAt(5);
    handles[1] = w.MaterialAt(3);
    handles[2] = w.MaterialAt(9);
    w.SetMaterialShadow(5, 0x40);
    w.SetMaterialShadow(3, 0x80);
    w.SetMaterialShadow(9, 0);
    model.numLods = 2;
    model.lodInfo[0] = {50.0f, 3, 0, nullptr, {}, nullptr};
    model.lodInfo[1] = {1000.0f, 3, 0, nullptr, {}, nullptr};
    model.materialHandles = handles;
    model.boundsHalfSize[0] = model.boundsHalfSize[1] = model.boundsHalfSize[2] = 1.0f;
    w.frame->lod = {{0, 0, 0}, 1.0f, 0.0f, 1.0f};
    w.frame->defaultShadowSortIndex = 11;
  }

  StaticModelInst& Place(uint32_t n, float x, float y, float scale = 1.0f) {
    StaticModelInst& inst = w.insts[n];
    inst = StaticModelInst{};
    inst.origin[0] = x;
    inst.origin[1] = y;
    inst.axis[0][0] = inst.axis[1][1] = inst.axis[2][2] = 1.0f;
    inst.scale = scale;
    inst.model = &model;
    inst.instanceWord2 = 0;
    return inst;
  }
};

TEST_F(SmodelShadow, SunPartitionFiltersAndKeys) {
  Place(0, 10, 0);
  Place(1, 20, 0).flags = SMODEL_FLAG_NO_SHADOW;
  Place(2, 30, 0).cullDist = 25;  // beyond: its partition bit is cleared
  Place(3, 40, 0).shadowOptMask = 0;
  Place(4, 60, 0);
  for (uint32_t n = 0; n < 5; ++n) w.SetSmodelVisible(1, n);
  // Optimisation level 0: no instance is filtered by its mask byte.
  R_AddStaticModelsSunPartition(&w.view, 0);
  EXPECT_FALSE(w.SmodelVisible(1, 2));
  EXPECT_TRUE(w.SmodelVisible(1, 1));
  EXPECT_EQ(Instances(w.view.regions[19].smodels[0]), (std::vector<uint16_t>{0, 3, 4}));
  // Default key for the 0x40 surfaces of both records, then the delayed own-material surfaces.
  auto groups = DecodeGroups(w.view.regions[19].smodels[0]);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].key, (11ull << 32) | 0xFF00);
  EXPECT_EQ(groups[0].values.size(), 2u);  // level 0 {0, 3} and level 1 {4}
  EXPECT_EQ(groups[1].key, (3ull << 32) | 0xFF00);

  // With an optimisation level, the instances lacking the level's bit drop out.
  R_ResetFramePools(w.frame.get());
  w.view = SceneView{};
  uint32_t rows[2] = {0, 0};
  w.dpvs.shadowOptRows = rows;
  w.dpvs.shadowOptLevels = 3;
  w.view.shadowOptLevel = 2;
  w.view.shadowOptEnable = 1;
  w.insts[0].shadowOptMask = 2;
  w.insts[4].shadowOptMask = 1;
  R_AddStaticModelsSunPartition(&w.view, 0);
  EXPECT_EQ(Instances(w.view.regions[19].smodels[0]), (std::vector<uint16_t>{0}));

  // A cached view keeps only the never-cached instances in the per-frame list.
  R_ResetFramePools(w.frame.get());
  w.view = SceneView{};
  w.view.cachedSun = 1;
  w.frame->cachedPartitionCount[0] = 1;
  w.insts[4].flags = SMODEL_FLAG_NEVER_CACHED;
  R_AddStaticModelsSunPartition(&w.view, 0);
  EXPECT_EQ(Instances(w.view.regions[19].smodels[0]), (std::vector<uint16_t>{4}));
}

TEST_F(SmodelShadow, CachedSunPartitionOverFrames) {
  // Light space is world x, y; a 2048 map gives size 1024, texel = v * 512 + 512 (y flipped).
  std::vector<SunCacheEntry> entries(kModels);
  SunCacheTable table{};
  table.basis[0][0] = 1;
  table.basis[1][1] = 1;
  table.capacity = kModels;
  table.entries = entries.data();
  w.frame->sunShadowMapSize = 2048;
  SunPartitionCache& cache = w.frame->sunCache[0][2];
  cache.table = &table;
  cache.rebuild = 1;
  w.frame->cachedPartitionCount[0] = 3;
  w.view.cachedSun = 1;
  Place(0, -0.5f, 0, 0.01f);       // rectangle 250..262 in x
  Place(1, -0.495f, 0, 0.02f);     // overlaps 0; its level stays
  Place(2, 0, 0.5f, 0.01f);        // far from both
  Place(3, -0.5f, 0.001f, 0.01f);  // overlaps 0 but no sun partition sees it: never drawn
  Place(4, 0.2f, 0, 0.01f).flags = SMODEL_FLAG_NEVER_CACHED;  // not in the table
  for (uint32_t n = 0; n < 5; ++n) w.SetSmodelVisible(3 + 2, n);  // set of sun 0, partition 2
  for (uint32_t n : {0u, 1u, 2u, 4u}) w.SetSmodelVisible(1, n);

  auto frameList = [&](float lodX) {
    R_ResetFramePools(w.frame.get());
    w.view = SceneView{};
    w.view.cachedSun = 1;
    w.frame->lod.origin[0] = lodX;
    R_AddStaticModelsSunCached(&w.view, 0, 2);
    cache.rebuild = 0;
    return Instances(w.view.regions[32].smodels[0]);
  };
  // Frame 1: every entry leaves level 15: all that a partition sees are drawn.
  EXPECT_EQ(frameList(-0.5f), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(table.entryCount, 4u);
  EXPECT_EQ(cache.changeCount, 3u);
  EXPECT_EQ(entries[0].levelX0 & 0xFFF, 250u);
  EXPECT_EQ(entries[0].changedX1 & 0x7FFF, 262u);
  // Frame 2: nothing changed: nothing redrawn.
  EXPECT_EQ(frameList(-0.5f), (std::vector<uint16_t>{}));
  EXPECT_EQ(cache.changeCount, 0u);
  // Frame 3: model 0 goes to level 1; model 1 overlaps its rectangle and is redrawn with it.
  EXPECT_EQ(frameList(0.5f), (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(cache.changeCount, 1u);
  EXPECT_EQ(entries[0].levelX0 >> 12, 1u);
  EXPECT_EQ(entries[3].levelX0 >> 12, 15u);
}

TEST_F(SmodelShadow, SpotDirtyRectanglesOverFrames) {
  // Identity projection: texel x = x * 512 + 512, y = -y * 512 + 512 on a 1024 map.
  SpotCacheState& spot = w.frame->spots[1];
  for (int i = 0; i < 4; ++i) spot.viewProj[i][i] = 1;
  spot.width = spot.height = 1024;
  spot.enabled = 1;
  std::vector<uint8_t> levels(kModels, 0);
  w.frame->spotLevels[1] = levels.data();
  std::vector<uint16_t> casters = {0, 1, 2, 3};
  ShadowCasterRecord rec[1] = {};
  rec[0].smodelCount = 4;
  rec[0].smodels = casters.data();
  w.world.casters = rec;
  Place(0, 0, 0, 0.125f);       // texels 448..576 in x
  Place(1, 0.25f, 0, 0.125f);   // 576..704: touches 0's edge only
  Place(2, 0.1f, 0.1f, 0.125f);  // overlaps 0
  Place(3, 0.6f, 0, 0.125f).flags = SMODEL_FLAG_NEVER_CACHED;

  // Static models do not move; the test lifts model 0 along z (which the projection ignores)
  // to change its level of detail between frames.
  auto frame = [&]() {
    R_ResetFramePools(w.frame.get());
    w.view = SceneView{};
    w.view.spotShadowCache = 1;
    spot.dirty = 0;  // the spot set-up clears it each frame
    R_SpotCacheTrackLods(1, 0);
    R_AddStaticModelsSpotCached(&w.view, 1, 0);
    return Instances(w.view.regions[27].smodels[0]);
  };
  // Frame 1: every remembered level is 0 already: no dirty rectangle, only the per-frame list.
  EXPECT_EQ(frame(), (std::vector<uint16_t>{}));
  EXPECT_EQ(spot.dirtyCount, 0u);
  EXPECT_EQ(Instances(w.view.regions[23].smodels[0]), (std::vector<uint16_t>{3}));
  // Frame 2: model 0 goes to level 1: its rectangle is dirty; model 2 overlaps it, model 1 only
  // touches its edge.
  w.insts[0].origin[2] = 100;
  EXPECT_EQ(frame(), (std::vector<uint16_t>{0, 2}));
  ASSERT_EQ(spot.dirtyCount, 1u);
  EXPECT_EQ(spot.dirtyRects[0][0], 448.0f);
  EXPECT_EQ(spot.dirtyRects[0][1], 576.0f);
  EXPECT_EQ(levels[0], 1);
  // Frame 3: no level changed: nothing is redrawn.
  EXPECT_EQ(frame(), (std::vector<uint16_t>{}));
  // Beyond its cull distance it remembers 255 and dirties its rectangle once.
  w.insts[0].cullDist = 50;
  EXPECT_EQ(frame(), (std::vector<uint16_t>{2}));
  EXPECT_EQ(levels[0], 255);
  EXPECT_EQ(frame(), (std::vector<uint16_t>{}));
}

TEST_F(SmodelShadow, SpotSwitchesToFullRedraw) {
  SpotCacheState& spot = w.frame->spots[0];
  for (int i = 0; i < 4; ++i) spot.viewProj[i][i] = 1;
  spot.width = spot.height = 1024;
  std::vector<uint8_t> levels(kModels, 0);
  w.frame->spotLevels[0] = levels.data();
  std::vector<uint16_t> casters;
  // Tiny instances far away: the LOD scales bring them to level 1.
  w.frame->lod.scale = 0.001f;
  w.frame->lod.distScale = 0.001f;
  for (uint16_t n = 0; n < 1025; ++n) {
    Place(n, -0.9f + 0.0017f * n, 0, 0.001f).origin[2] = 100;  // all at level 1 now
    casters.push_back(n);
  }
  ShadowCasterRecord rec[1] = {};
  rec[0].smodelCount = 1025;
  rec[0].smodels = casters.data();
  w.world.casters = rec;
  R_SpotCacheTrackLods(0, 0);
  EXPECT_EQ(spot.dirtyCount, 1024u);
  EXPECT_EQ(spot.fullRedraw, 1);
  EXPECT_EQ(spot.dirty, 0);
  w.view.spotShadowCache = 1;
  R_AddStaticModelsSpotCached(&w.view, 0, 0);
  EXPECT_EQ(Instances(w.view.regions[26].smodels[0]).size(), 1025u);
  // The plain spot list takes every caster that passes the common tests.
  R_ResetFramePools(w.frame.get());
  w.insts[7].flags = SMODEL_FLAG_NO_SHADOW;
  R_AddStaticModelsSpot(&w.view, 0, 0);
  EXPECT_EQ(Instances(w.view.regions[22].smodels[0]).size(), 1024u);
}

TEST_F(SmodelShadow, LightListsLitAndShadowSets) {
  Place(0, 10, 0).lightSet = 4;
  Place(1, 11, 0).lightSet = 4;
  Place(2, 12, 0).flags = SMODEL_FLAG_NO_SHADOW;  // no flag tests for lights
  w.insts[2].lightSet = 4;
  const uint16_t list[] = {0, 1, 2};
  w.frame->shadowingLight[9] = 1;
  R_AddStaticModelsLight(9, list, 3);
  const LightDrawLists& l = w.frame->lights[9];
  EXPECT_EQ(Instances(l.lit[0]), (std::vector<uint16_t>{0, 1, 2}));
  auto lit = DecodeGroups(l.lit[0]);
  ASSERT_EQ(lit.size(), 3u);  // sorts 3 and 9 delayed, then appended in key order after 5
  EXPECT_EQ(lit[0].key, (5ull << 32) | (4ull << 16));
  EXPECT_EQ(lit[1].key, (3ull << 32) | (4ull << 16));
  EXPECT_EQ(lit[2].key, (9ull << 32) | (4ull << 16));
  auto shadow = DecodeGroups(l.shadow[0]);
  ASSERT_EQ(shadow.size(), 2u);  // default shadow material directly, own material delayed
  EXPECT_EQ(shadow[0].key, (11ull << 32) | (4ull << 16));
  EXPECT_EQ(shadow[1].key, (3ull << 32) | (4ull << 16));
  // A light of the other kind gets no shadow lists.
  R_AddStaticModelsLight(10, list, 3);
  EXPECT_EQ(w.frame->lights[10].shadow[0].list, nullptr);
}

}  // namespace
