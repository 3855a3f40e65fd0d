// Model draw-surface batches against the recording device: cached model surfaces through the
// code constants and through the per-primitive buffer, brush models and processor-skinned
// surfaces, with the batch boundaries their keys and lighting records give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "common/render_device_fake.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "renderer/backend/r_batches.h"
#include "renderer/backend/r_cached_surfaces.h"
#include "renderer/backend/r_constant_buffers.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_world_batches.h"

namespace {

using Calls = std::vector<std::string>;

template <typename T>
void Put(std::vector<uint8_t>& v, size_t at, T value) {
  if (v.size() < at + sizeof value) v.resize(at + sizeof value);
  std::memcpy(&v[at], &value, sizeof value);
}

// One part of a cached entry: rotation, origin and triangles.
struct Part {
  float q[4];
  float o[3];
  uint16_t firstTri, tris;
};

class ModelBatches : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    fake_.Install();
    R_InitConstantBuffers();
    R_KeepPerPrimConstantBuffer();
    perPrim_ = static_cast<DeviceObject*>(R_GetPerPrimConstantBuffer());
    source_ = std::make_unique<CodeConstantSource>();
    R_InitCodeConstantSource(source_.get(), R_GetDefaultCodeConstants(), 0);
    state_ = std::make_unique<DeviceStateCache>();
    state_->context = r_dx.immediateContext;
    R_ResetDeviceState(state_.get());
    for (DeviceObject*& b : state_->streamBuffers) b = nullptr;
    std::memset(&pass_, 0, sizeof pass_);
    for (int k = 0; k < 8; ++k) decl_.layouts[k] = Obj("layout " + std::to_string(k));
    pass_.vertexDecl = &decl_;
    state_->pass = &pass_;
    std::memset(&surf_, 0, sizeof surf_);
    surf_.triCount = 7;
    surf_.vb0 = Obj("model vb");
    surf_.indexBuffer = Obj("model ib");
    for (int i = 0; i < 4; ++i) {
      images_[i].view = Obj("probe view");
      probes_[i] = &images_[i];
    }
    world_ = {};
    world_.probeImages = probes_;
    world_.probeCount = 4;
    R_SetWorldRenderData(&world_);
    scene_.assign(4096, 0);
    records_.assign(12 * 8, 0);
    frame_ = {scene_.data(), records_.data(), 8, blur_.data(), Obj("skinned vb")};
    R_SetBackendFrameData(&frame_);
    fake_.calls.clear();
  }
  void TearDown() override {
    R_SetBackendFrameData(nullptr);
    R_SetWorldRenderData(nullptr);
    R_ForgetPerPrimConstantBuffer();
    R_ReleaseConstantBuffers();
    fake_.Uninstall();
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  DeviceObject* Obj(const std::string& name) { return &fake_.NewObject(name)->base; }

  // A cached entry at a word index of the scene data area.
  void Cached(uint32_t word, std::vector<Part> parts, uint16_t handle = 0, uint16_t blur = 0xFFFF, float scale = 1.0f,
              uint16_t slot = 0) {
    const size_t at = 4 * static_cast<size_t>(word);
    Put<int32_t>(scene_, at, -3 - static_cast<int32_t>(parts.size()));
    Put(scene_, at + 4, handle);
    Put(scene_, at + 6, slot);
    for (int i = 0; i < 4; ++i) Put(scene_, at + 20 + 4 * i, 0.5f + static_cast<float>(i));
    Put(scene_, at + 36, blur);
    const XSurface* s = &surf_;
    Put(scene_, at + 40, s);
    Put(scene_, at + 48, scale);
    for (size_t i = 0; i < parts.size(); ++i) {
      const size_t p = at + 52 + 32 * i;
      for (int k = 0; k < 4; ++k) Put(scene_, p + 4 * k, parts[i].q[k]);
      for (int k = 0; k < 3; ++k) Put(scene_, p + 16 + 4 * k, parts[i].o[k]);
      Put(scene_, p + 28, parts[i].firstTri);
      Put(scene_, p + 30, parts[i].tris);
    }
  }
  void Record(uint32_t handle, uint32_t flags, float value, int32_t id) {
    Put(records_, 12 * handle, flags);
    Put(records_, 12 * handle + 4, value);
    Put(records_, 12 * handle + 8, id);
  }
  // Draw surfaces {object word, data word}.
  static std::vector<uint8_t> Surfs(std::vector<std::pair<uint64_t, uint64_t>> list) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < list.size(); ++i) {
      Put(v, 16 * i, list[i].first);
      Put(v, 16 * i + 8, list[i].second);
    }
    return v;
  }
  // Runs a routine over the list from its start; how many draw surfaces it took.
  template <typename F>
  size_t Run(F routine, const std::vector<uint8_t>& surfs, int32_t type, uint32_t records) {
    block_ = {type, nullptr, {}, 0, records};
    args_ = {{source_.get(), state_.get()}, &block_, type};
    SubListBounds b{surfs.data(), surfs.data() + surfs.size(), nullptr};
    routine(&args_, &b);
    return static_cast<size_t>(b.next - surfs.data()) / 16;
  }
  size_t RunCached(const std::vector<uint8_t>& surfs, int32_t type, uint32_t records, uint8_t mode) {
    R_SetPassStaticModelMode(&pass_, mode);
    return Run(RB_DrawCachedModelSurfaces, surfs, type, records);
  }
  std::vector<float> PerPrim() {
    const auto* f = reinterpret_cast<const float*>(FakeRenderDevice::Of(perPrim_)->memory.data());
    return std::vector<float>(f, f + 20);
  }
  std::vector<float> World0() {
    const float* m = &source_->matrices[4 * CODE_MATRIX_WORLD_0].m[0][0];
    return std::vector<float>(m, m + 16);
  }
  std::vector<float> Placement() {
    const float* m = &source_->matrices[4 * CODE_MATRIX_PLACEMENT].m[0][0];
    return std::vector<float>(m, m + 16);
  }

  FakeRenderDevice fake_;
  DeviceObject* perPrim_ = nullptr;
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<DeviceStateCache> state_;
  MaterialPass pass_;
  VertexDecl decl_{};
  XSurface surf_;
  RenderImage images_[4] = {};
  RenderImage* probes_[4];
  WorldRenderData world_;
  std::vector<uint8_t> scene_, records_, blur_ = std::vector<uint8_t>(256, 0);
  BackendFrameData frame_;
  BatchBlock block_{};
  BatchDrawArgs args_{};
};

const Part kHalfTurn = {{0, 0, 1, 0}, {10, 20, 30}, 4, 2};  // 180 degrees about z
const Part kIdentity = {{0, 0, 0, 1}, {1, 2, 3}, 0, 5};

TEST_F(ModelBatches, CachedPartsGoThroughTheConstantsOrThePerPrimitiveBuffer) {
  ASSERT_NE(perPrim_, nullptr);
  Cached(0, {kIdentity, kHalfTurn}, 0, 0xFFFF, 2.0f);
  const std::vector<uint8_t> surfs = Surfs({{0, 7 << 17}});
  // Mode 0: the world matrix of set 0 holds the last part, scaled; row 3 is the origin.
  EXPECT_EQ(RunCached(surfs, 4, 0, 0), 1u);
  EXPECT_EQ(fake_.CallsStartingWith("draw"), (Calls{"drawIndexed 15 0 0", "drawIndexed 6 12 0"}));
  EXPECT_EQ(World0(), (std::vector<float>{-2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1}));
  EXPECT_EQ(state_->indexBuffer, surf_.indexBuffer);
  EXPECT_EQ(state_->streamBuffers[0], surf_.vb0);
  // Mode 2: each part maps the buffer and writes the transposed rows; row 4 is zeros, whatever
  // an earlier draw left there.
  std::memset(FakeRenderDevice::Of(perPrim_)->memory.data(), 0x7F, 80);
  fake_.calls.clear();
  EXPECT_EQ(RunCached(surfs, 4, 0, 2), 1u);
  EXPECT_EQ(fake_.CallsStartingWith("map").size(), 2u);
  EXPECT_EQ(PerPrim(), (std::vector<float>{-2, 0, 0, 10, 0, -2, 0, 20, 0, 0, 2, 30, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(fake_.CallsStartingWith("setConstantBuffers 0 0"), (Calls{"setConstantBuffers 0 0 1 " +
                                                                       FakeRenderDevice::Of(perPrim_)->name}));
}

TEST_F(ModelBatches, AnEntryWithoutPartsBindsItsBuffersAndDrawsNothing) {
  Cached(0, {});
  RunCached(Surfs({{0, 7 << 17}}), 4, 0, 0);
  EXPECT_EQ(fake_.CallsStartingWith("draw"), Calls{});
  EXPECT_EQ(fake_.CallsStartingWith("setIndexBuffer"), (Calls{"setIndexBuffer model ib 57 0"}));
  EXPECT_EQ(fake_.CallsStartingWith("setVertexBuffers"), (Calls{"setVertexBuffers 0 1 model vb/32/0"}));
}

TEST_F(ModelBatches, TheMembersMasksAndLightingChecksEndTheirBatches) {
  Cached(0, {kIdentity}, 1);
  Cached(40, {kIdentity}, 2);
  Record(1, 0, 0.5f, 9);
  const uint64_t d = 7 << 17;
  const uint64_t bit24 = 1ull << 24;
  struct Case {
    const char* name;
    uint64_t second;  // the second surface's object word
    float value2;     // its record's lighting value
    uint32_t records;
    uint8_t mode;
    size_t taken;
  };
  const Case cases[] = {
      // Bits 25..29 are outside the plain members' mask but inside the others'.
      {"plain constants, bit 26", 40 | 1ull << 26, 0.5f, 0, 0, 2},
      {"plain buffer, bit 26", 40 | 1ull << 26, 0.5f, 0, 2, 2},
      {"lit buffer, bit 26", 40 | 1ull << 26, 0.5f, 1, 2, 1},
      {"plain members, bit 30", 40 | 1ull << 30, 0.5f, 0, 0, 1},
      // Records: another handle whose record differs only in value ends the batch...
      {"lit buffer, other value", 40 | bit24, 0.75f, 1, 2, 1},
      {"lit buffer, same record", 40 | bit24, 0.5f, 1, 2, 2},
      // ...and a NaN value never matches; without bit 24 the record is not compared.
      {"lit buffer, NaN", 40 | bit24, std::nanf(""), 1, 2, 1},
      {"lit buffer, no bit 24", 40, 0.75f, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record(2, 0, c.value2, 9);
    fake_.calls.clear();
    // Both surfaces agree in bit 24, which every member's mask holds.
    EXPECT_EQ(RunCached(Surfs({{c.second & bit24, d}, {c.second, d}}), 4, c.records, c.mode), c.taken);
    EXPECT_EQ(fake_.CallsStartingWith("draw").size(), c.taken);
  }
}

TEST_F(ModelBatches, MotionBlurWritesThePreviousPlacementAndStepsOverSurfacesWithoutOne) {
  Cached(0, {kIdentity}, 0, 4);
  Cached(40, {kIdentity}, 0, 0xFFFF);
  // The motion-blur record at 4-byte unit 4: previous scale 3, previous part at the half turn.
  Put(blur_, 16, 3.0f);
  for (int k = 0; k < 4; ++k) Put(blur_, 16 + 4 + 4 * k, kHalfTurn.q[k]);
  for (int k = 0; k < 3; ++k) Put(blur_, 16 + 20 + 4 * k, kHalfTurn.o[k]);
  const uint64_t d = 7 << 17;
  EXPECT_EQ(RunCached(Surfs({{0, d}, {40, d}}), 100, 1, 0), 2u);
  EXPECT_EQ(fake_.CallsStartingWith("draw"), (Calls{"drawIndexed 15 0 0"}));
  EXPECT_EQ(World0(), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
  EXPECT_EQ(Placement(), (std::vector<float>{-3, 0, 0, 0, 0, -3, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1}));
}

TEST_F(ModelBatches, TechniqueSevenProbeBufferWritesTheAtlasRowAndLeavesTheProbe) {
  Cached(0, {kIdentity}, 0, 0xFFFF, 1.0f, 3);
  PassArguments args = R_GetPassArguments(&pass_);
  args.flags = 1;
  R_SetPassArguments(&pass_, args);
  for (int r = 0; r < 8; ++r) state_->constantKeys[r] = 77;
  // Probe 2 from bits 16..23 of the object word.
  RunCached(Surfs({{2ull << 16, 7 << 17}}), 7, 1, 1);
  EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][1], probes_[2]);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(state_->constantKeys[r], 0u);
  const std::vector<float> row = PerPrim();
  // Slot field 3 (slot 2): the atlas coordinates are not all zero.
  EXPECT_FALSE(row[16] == 0 && row[17] == 0 && row[18] == 0 && row[19] == 0);
  // The record buffer member (mode 3) writes the entry's lighting record as row 4.
  RunCached(Surfs({{0, 7 << 17}}), 7, 1, 3);
  const std::vector<float> rec = PerPrim();
  EXPECT_EQ(std::vector<float>(rec.begin() + 16, rec.end()), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
}

TEST_F(ModelBatches, ALightingRecordChoosesTheProjectionOverrideAndDepthRange) {
  Cached(0, {kIdentity}, 1);
  struct Case {
    const char* name;
    uint32_t flags;
    uint8_t techniqueFlags;
    uint32_t records;
    bool override;
    int32_t depth;
  };
  const Case cases[] = {
      {"override", 1, 0, 1, true, 1},
      {"override, technique flag set", 1, 4, 1, true, 0},
      {"no override", 0, 0, 1, false, 0},
      {"list without records", 1, 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record(1, c.flags, 0.25f, 5);
    state_->techniqueFlags = c.techniqueFlags;
    RunCached(Surfs({{1ull << 24, 7 << 17}}), 4, c.records, 0);
    EXPECT_EQ((source_->flags & 1) != 0, c.override);
    EXPECT_EQ(state_->depthRangeKind, c.depth);
    EXPECT_EQ(state_->vertexKind, 1);
    if (c.records) {
      EXPECT_EQ(source_->modelLightingId, 5);
    }
  }
}

// Brush models: entries {placement, world surface, previous placement} in the scene data area.
TEST_F(ModelBatches, BrushModelsSetThePlacementOncePerChangeAndLeaveATriangleList) {
  std::vector<uint8_t> surfaces(80, 0);
  Put<uint32_t>(surfaces, 4, 3);        // first vertex 3
  Put<uint16_t>(surfaces, 14, 6);       // 6 triangles
  Put<uint32_t>(surfaces, 16, 30);      // from index 30
  Put<uint32_t>(surfaces, 40 + 4, 3);
  Put<uint16_t>(surfaces, 40 + 14, 2);
  Put<uint32_t>(surfaces, 40 + 16, 90);
  world_.surfaces = surfaces.data();
  world_.surfaceCount = 2;
  world_.vertexBuffer = Obj("world vb");
  world_.indexBuffer = Obj("world ib");
  ScaledPlacement placement{{0, 0, 0, 1}, {5, 6, 7}, 1};
  auto entry = [&](uint32_t word, const uint8_t* surface) {
    const ScaledPlacement* p = &placement;
    Put(scene_, 4 * word, p);
    Put(scene_, 4 * word + 8, surface);
  };
  entry(0, surfaces.data());
  entry(6, surfaces.data() + 40);
  HullShader hull{};
  pass_.hullShader = &hull;
  Dvar_SetInt(r_subdomainLimit, 0);
  PassArguments args = R_GetPassArguments(&pass_);
  args.flags = 1;
  R_SetPassArguments(&pass_, args);
  const std::vector<uint8_t> surfs = Surfs({{0 | 1ull << 16, 6 << 17}, {6 | 1ull << 16, 6 << 17}});
  EXPECT_EQ(Run(RB_DrawBrushModelSurfaces, surfs, 7, 0), 2u);
  EXPECT_EQ(fake_.CallsStartingWith("draw"), (Calls{"drawIndexed 18 30 0", "drawIndexed 6 90 0"}));
  EXPECT_EQ(fake_.CallsStartingWith("setPrimitiveTopology"),
            (Calls{"setPrimitiveTopology 35", "setPrimitiveTopology 4"}));
  // One probe for the batch: its object and data words above bit 16 do not change.
  EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][1], probes_[1]);
  EXPECT_EQ(source_->lastWorldPlacement[0], &placement);
  EXPECT_EQ(World0()[12], 5.0f);
  EXPECT_EQ(fake_.CallsStartingWith("setVertexBuffers"), (Calls{"setVertexBuffers 0 1 world vb/44/132"}));
}

// Processor-skinned entries: vertex offset, lighting-record index, slot, ..., model surface.
TEST_F(ModelBatches, SkinnedSurfacesDrawFromTheSkinnedBufferWithTheirRecordsLighting) {
  auto entry = [&](uint32_t word, uint32_t offset, uint16_t record) {
    Put(scene_, 4 * word, offset);
    Put(scene_, 4 * word + 4, record);
    const XSurface* s = &surf_;
    Put(scene_, 4 * word + 40, s);
  };
  entry(0, 3200, 0);
  entry(12, 6400, 2);
  Record(2, 1, 0.75f, 4);
  const uint64_t d = 8 << 17;
  source_->modelLightingValue = 9.0f;
  source_->modelLightingId = 9;
  // The first entry has no record: value 0 and id 0 although the list carries records; the
  // second has another record (bit 24), which ends the batch.
  EXPECT_EQ(Run(RB_DrawSkinnedModelSurfaces, Surfs({{0, d}, {12 | 1ull << 24, d}}), 4, 1), 1u);
  EXPECT_EQ(source_->modelLightingValue, 0.0f);
  EXPECT_EQ(source_->modelLightingId, 0);
  EXPECT_EQ(fake_.CallsStartingWith("setVertexBuffers"), (Calls{"setVertexBuffers 0 1 skinned vb/32/3200"}));
  EXPECT_EQ(fake_.CallsStartingWith("draw"), (Calls{"drawIndexed 21 0 0"}));
  EXPECT_EQ(source_->lastWorldPlacement[0], &source_->offsetPlacements[0]);
  // Without bit 24 the next entry joins, and both draw.
  for (DeviceObject*& b : state_->streamBuffers) b = nullptr;
  fake_.calls.clear();
  EXPECT_EQ(Run(RB_DrawSkinnedModelSurfaces, Surfs({{0, d}, {12, d}}), 4, 1), 2u);
  EXPECT_EQ(fake_.CallsStartingWith("setVertexBuffers"), (Calls{"setVertexBuffers 0 1 skinned vb/32/3200",
                                                               "setVertexBuffers 0 1 skinned vb/32/6400"}));
}

}  // namespace
