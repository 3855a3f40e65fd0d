// Shadow recordings against the recording device: cached spot-shadow slots and the sun cascades
// with their tiles clear, copy back their caches and draw world and moving geometry as the
// frame's flags say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "common/render_device_fake.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_cached_surfaces.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_draw_lists.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_sublist_ops.h"

namespace {

const Material* g_material;
const Material* BySort(uint32_t) { return g_material; }
bool NoDefaultDepth(const Material*) { return false; }
uint8_t FirstPass(const Material*, int32_t) { return 0; }
bool PassDraws(const Material*, uint32_t) { return true; }
const TechniqueServices kServices = {BySort, NoDefaultDepth, FirstPass, PassDraws, nullptr, false};

// The moving geometry of every list: one particle cloud (6,144 indices), which the world-only
// sequential draw leaves out.
const char* const kCloud = "drawIndexed 6144 0 0";
// Two tile quads: four triangles.
const char* const kTwoQuads = "drawIndexed 12 0 0";

class ShadowRecordings : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    fake_.Install();
    fake_.boundRenderTarget = &fake_.NewObject("rtv")->base;
    fake_.boundDepthStencil = &fake_.NewObject("dsv")->base;
    for (DeviceObject*& l : decl_.layouts) l = &layout_;
    technique_ = std::make_unique<uint8_t[]>(sizeof(MaterialTechnique) + 72);
    auto* t = reinterpret_cast<MaterialTechnique*>(technique_.get());
    t->passCount = 1;
    t->passes[0].vertexDecl = &decl_;
    material_.techniqueSet = &set_;
    for (MaterialTechnique*& slot : set_.techniques) slot = t;
    g_material = &material_;
    R_SetTechniqueServicesForTest(&kServices);
    R_SetShadowMaterials(&material_, &material_);
    std::memset(clouds_, 0, sizeof clouds_);
    frame_ = {};
    frame_.clouds = clouds_;
    R_SetBackendFrameData(&frame_);
    shadow_ = std::make_unique<ViewShadowData>();
    view_ = std::make_unique<ViewDrawData>();
    view_->shadow = shadow_.get();
    view_->cascadeMapTarget = 21;
    view_->cascadeSize = 512;
    view_->shadowMapSize = 1024;
    for (SurfaceList& l : view_->lists) {
      l.data[SUBLIST_WORDS] = &cloudWord_;
      l.count[SUBLIST_WORDS] = 1;
    }
    scene_ = std::make_unique<GenDrawScene>();
    scene_->drawData = view_.get();
    slots_ = R_GetDrawListSlots();
    for (int32_t k = 0; k < R_DRAW_LIST_KINDS; ++k) slots_[k].context = r_dx.immediateContext;
    // The quad pools the copies write into.
    for (int32_t i = 0; i < 24; ++i) Pool(R_GetQuadBatchPool(i), saved_[i]);
    for (int32_t i = 0; i < 36; ++i) Pool(R_GetLargeQuadPool(i), savedLarge_[i]);
  }
  void TearDown() override {
    for (int32_t k = 0; k < R_DRAW_LIST_KINDS; ++k) slots_[k] = {};
    // The recordings map quads of pools set up before this test (the sun tiles' quad meshes,
    // the clear quads), which then make their buffers on this device: give those back while it
    // is still here, or a later device shutdown releases them after the device is gone.
    R_ShutdownDynamicMesh();
    for (int32_t i = 0; i < 24; ++i) *R_GetQuadBatchPool(i) = saved_[i];
    for (int32_t i = 0; i < 36; ++i) *R_GetLargeQuadPool(i) = savedLarge_[i];
    R_SetShadowMaterials(nullptr, nullptr);
    R_SetBackendFrameData(nullptr);
    R_SetTechniqueServicesForTest(nullptr);
    fake_.Uninstall();
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  void Pool(DynamicMeshPool* pool, DynamicMeshPool& saved) {
    saved = *pool;
    *pool = {};
    FakeRenderDevice::Object* vb = fake_.NewObject("quad vb", 8192);
    vb->memory.assign(8192, 0);
    pool->vertexBuffer = &vb->base;
    pool->capacity = 8192;
    pool->indexBuffer = &fake_.NewObject("quad ib")->base;
    pool->stride = 32;
  }
  // Records one kind; the draws and clears it put on the device.
  std::vector<std::string> Record(int32_t kind) {
    fake_.calls.clear();
    const DrawJobCmd job{nullptr, scene_.get(), kind, 0};
    R_RecordDrawList(&job);
    std::vector<std::string> out;
    for (const std::string& c : fake_.calls)
      if (c.rfind("drawIndexed", 0) == 0 || c.rfind("clearRenderTargetView", 0) == 0 ||
          c.rfind("finishCommandList", 0) == 0)
        out.push_back(c.rfind("clear", 0) == 0 ? "clear" : c);
    return out;
  }
  const float* QuadVertex(const DynamicMeshPool* pool, int32_t quad, int32_t vertex) {
    const auto& memory = FakeRenderDevice::Of(pool->vertexBuffer)->memory;
    return reinterpret_cast<const float*>(memory.data() + (4 * quad + vertex) * 32);
  }

  FakeRenderDevice fake_;
  VertexDecl decl_{};
  DeviceObject layout_{};
  std::unique_ptr<uint8_t[]> technique_;
  TechniqueSet set_{};
  Material material_{};
  uint8_t clouds_[80 * 32];
  BackendFrameData frame_{};
  const uint32_t cloudWord_ = 0x00000007;
  std::unique_ptr<ViewShadowData> shadow_;
  std::unique_ptr<ViewDrawData> view_;
  std::unique_ptr<GenDrawScene> scene_;
  DrawListSlot* slots_ = nullptr;
  DynamicMeshPool saved_[24];
  DynamicMeshPool savedLarge_[36];
};

using Calls = std::vector<std::string>;

TEST_F(ShadowRecordings, CachedSpotSlotsClearCopyAndDrawAsTheirWordsSay) {
  struct Case {
    const char* name;
    int32_t kind;  // 22..25 group 0, 26..29 group 1
    int32_t cacheSwitch;
    int32_t clear, world, refresh, restore;
    uint32_t tiles;
    Calls want;
  };
  const Case cases[] = {
      // Group 0 never uses the cache; it clears only while the cache switch is off.
      {"group 0", 22, 1, 1, 1, 1, 1, 2, {kCloud, "finishCommandList 0"}},
      {"group 0, cache off", 22, 0, 1, 0, 0, 0, 0, {"clear", kCloud, "finishCommandList 0"}},
      // Group 1 with a cached world part: copy the tiles, draw the moving geometry, nothing more.
      {"restore", 27, 1, 1, 1, 0, 1, 2, {kTwoQuads, kCloud, "finishCommandList 0"}},
      {"restore without tiles", 27, 1, 1, 1, 0, 1, 0, {kCloud, "finishCommandList 0"}},
      // A refresh redraws the world-only cache and the full cache (world, then moving geometry).
      {"refresh", 27, 1, 1, 1, 1, 0, 0, {"clear", "clear", kCloud, "finishCommandList 0"}},
      // Without a cached world part group 1 draws its whole list after the refresh.
      {"no world part", 27, 1, 1, 0, 1, 0, 0, {"clear", kCloud, "finishCommandList 0"}},
      // A cached world part keeps group 1 from drawing its list even with the switch off.
      {"group 1, cache off", 26, 0, 1, 1, 1, 1, 2, {"clear", "finishCommandList 0"}},
      {"group 1, cache off, no world part", 26, 0, 1, 0, 1, 1, 2, {"clear", kCloud, "finishCommandList 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->spotCacheSwitch = c.cacheSwitch;
    CachedShadowSlot& slot = shadow_->spots[(c.kind - 22) % 4];
    slot = {};
    slot.target = 23;
    slot.viewport = {0, 0, 256, 128};
    slot.clear = c.clear;
    slot.world = c.world;
    slot.refresh = c.refresh;
    slot.restore = c.restore;
    slot.tileCount = c.tiles;
    slot.tiles[0][0] = 16;
    slot.tiles[0][1] = 48;
    slot.tiles[0][2] = 8;
    slot.tiles[0][3] = 40;
    EXPECT_EQ(Record(c.kind), c.want);
    EXPECT_EQ(slots_[c.kind].pending, 0u);
  }
}

TEST_F(ShadowRecordings, TheSmallShadowMapHalvesTheTileCoordinates) {
  view_->spotCacheSwitch = 1;
  shadow_->parity = 1;
  for (const int32_t target : {23, 22}) {
    SCOPED_TRACE(target);
    CachedShadowSlot& slot = shadow_->spots[1];
    slot = {};
    slot.target = target;
    slot.viewport = {0, 0, 256, 128};
    slot.world = 1;
    slot.restore = 1;
    slot.tileCount = 1;
    slot.tiles[0][0] = 64;   // x0
    slot.tiles[0][1] = 128;  // x1
    slot.tiles[0][2] = 32;   // y0
    slot.tiles[0][3] = 96;   // y1
    Record(27);
    // Parity 1, slot 1: pool 5. Its second vertex is (x1, y0) with s = x1 / (W e), t = y0 / (H e).
    const float* v = QuadVertex(R_GetQuadBatchPool(5), 0, 1);
    const float e = target == 22 ? 2.0f : 1.0f;
    EXPECT_EQ(v[0], 128.0f);
    EXPECT_EQ(v[1], 32.0f);
    EXPECT_FLOAT_EQ(v[5], 128.0f / (256.0f * e));
    EXPECT_FLOAT_EQ(v[6], 32.0f / (128.0f * e));
  }
}

TEST_F(ShadowRecordings, SunCascadesClearCopyOrClearByQuad) {
  shadow_->cascades[0].rect = {0, 0, 512, 512};
  shadow_->cascades[1].rect = {0, 0, 512, 512};
  for (int32_t a = 0; a < 2; ++a)
    for (int32_t t = 0; t < 2; ++t) shadow_->cascades[a].tiles[t].rect = {t * 256, 0, 256, 256};
  struct Case {
    const char* name;
    int32_t kind;
    int32_t cacheCopy, clearByQuad;
    uint32_t tiles0, tiles1;
    Calls want;
  };
  const Case cases[] = {
      {"cascade 0 clears", 19, 0, 0, 2, 2, {"clear", kCloud, "finishCommandList 0"}},
      {"cascade 1 never clears", 20, 0, 0, 2, 2, {kCloud, "finishCommandList 0"}},
      // One quad per tile of the cascade, each two triangles.
      {"cascade 1 copies its tiles", 20, 1, 0, 2, 1, {"drawIndexed 6 0 0", kCloud, "finishCommandList 0"}},
      {"no copies while cascade 0 has no tiles", 19, 1, 0, 0, 2, {"clear", kCloud, "finishCommandList 0"}},
      {"clear by quad", 20, 0, 1, 2, 2, {"drawIndexed 6 0 0", kCloud, "finishCommandList 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->cacheCopy = c.cacheCopy;
    view_->clearByQuad = c.clearByQuad;
    shadow_->cascades[0].tileCount = c.tiles0;
    shadow_->cascades[1].tileCount = c.tiles1;
    EXPECT_EQ(Record(c.kind), c.want);
  }
}

TEST_F(ShadowRecordings, SunTilesRedrawTheirCacheOrCopyItBack) {
  SunTileView tileView{};
  tileView.cacheSlot = 3;
  struct Case {
    const char* name;
    uint8_t refresh;
    uint32_t rects;
    Calls want;
  };
  const Case cases[] = {
      // World-only cache and full target both cleared and drawn with the world, then the moving
      // geometry into the full target.
      {"refresh", 1, 2, {"clear", "clear", kCloud, "finishCommandList 0"}},
      {"copy back", 0, 2, {kTwoQuads, kCloud, "finishCommandList 0"}},
      // Nothing cached and nothing to refresh: not even the moving geometry.
      {"nothing cached", 0, 0, {"finishCommandList 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SunShadowTile& tile = shadow_->cascades[1].tiles[4];
    tile = {};
    tile.view = &tileView;
    tile.refresh = c.refresh;
    tile.rectCount = c.rects;
    tile.rect = {0, 0, 128, 64};
    tile.rects[1][0] = 32;
    tile.rects[1][1] = 64;
    tile.rects[1][2] = 16;
    tile.rects[1][3] = 48;
    EXPECT_EQ(Record(39 + 4), c.want);
  }
  // The copied rectangle 1: texture coordinates are its texels over the tile's size.
  const float* v = QuadVertex(R_GetLargeQuadPool(9 + 4), 1, 2);
  EXPECT_EQ(v[0], 64.0f);
  EXPECT_EQ(v[1], 48.0f);
  EXPECT_FLOAT_EQ(v[5], 64.0f / 128.0f);
  EXPECT_FLOAT_EQ(v[6], 48.0f / 64.0f);
}

}  // namespace
