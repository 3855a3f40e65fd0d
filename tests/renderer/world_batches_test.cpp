// World-surface runs and static-model batches against the recording device: the streams, index
// buffers, instance constants and draws one batch puts on the device.
#include <gtest/gtest.h>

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
#include "renderer/backend/r_constant_buffers.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_limit_warnings.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_world_batches.h"
#include "renderer/scene/r_scene.h"

namespace {

using Calls = std::vector<std::string>;

// Writes the raw bytes of value at byte offset at, growing the vector first when it is too short.
// Bytes skipped over become zero, and a vector that is already long enough keeps its size. Passing
// v.size() as the offset appends. The memcpy lets a field sit at an unaligned offset.
template <typename T>
void Put(std::vector<uint8_t>& v, size_t at, T value) {
  if (v.size() < at + sizeof value) v.resize(at + sizeof value);
  std::memcpy(&v[at], &value, sizeof value);
}

// World surface: layer offset, first vertex, triangle count, first index, lightmap, probe.
struct Surf {
  // layer is a byte offset that reaches the device as it stands (96 stays 96), while vertex counts
  // vertices and is scaled by the 44-byte stride (100 becomes 4400).
  uint32_t layer, vertex;
  uint16_t tris;
  uint32_t index;
  uint8_t lightmap, probe;
};

// Run pairs {header, first surface}; bit 16 of a header starts a batch; the terminator follows.
std::vector<uint8_t> Runs(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
  // The low bits of a header count the surfaces after the first, so 0x10000 | 2 with first surface
  // 0 covers surfaces 0 to 2. A pair takes 8 bytes. The 4-byte terminator carries bit 16 itself,
  // so looking one header ahead from the last run finds the start of another batch.
  std::vector<uint8_t> v;
  for (size_t i = 0; i < pairs.size(); ++i) {
    Put(v, i * 8, pairs[i].first);
    Put(v, i * 8 + 4, pairs[i].second);
  }
  Put<uint32_t>(v, pairs.size() * 8, 0x10000);
  return v;
}

// Gives each test a fresh constant source, state cache and world on top of the fake device. Tests
// fill the world with Surfaces, draw through DrawRuns and compare fake_.calls or the fields of
// state_. The world borrows its arrays, so the surface bytes and image tables live in the fixture
// for as long as it does.
class WorldBatches : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    // The fake has to be in place before the constant buffers are made, since they become objects
    // of the fake device, and before r_dx.immediateContext is copied into the state cache below.
    fake_.Install();
    R_InitConstantBuffers();
    R_ResetLimitWarningsForTest();
    source_ = std::make_unique<CodeConstantSource>();
    R_InitCodeConstantSource(source_.get(), R_GetDefaultCodeConstants(), 0);
    state_ = std::make_unique<DeviceStateCache>();
    state_->context = r_dx.immediateContext;
    R_ResetDeviceState(state_.get());
    // An empty stream cache matches no real buffer, so the first bind of a test reaches the device
    // instead of being skipped as already set.
    for (DeviceObject*& b : state_->streamBuffers) b = nullptr;
    std::memset(&pass_, 0, sizeof pass_);
    state_->pass = &pass_;
    world_ = {};
    world_.vertexBuffer = Obj("world vb");
    world_.layerVertexBuffer = Obj("layer vb");
    world_.indexBuffer = Obj("world ib");
    // The twelve images fall into three groups: 0 to 3 are probes, 4 to 7 the first lightmap set,
    // 8 to 11 the second. They share one name, so tests tell them apart by address.
    for (int i = 0; i < 4; ++i) {
      images_[i].name = "image";
      probes_[i] = &images_[i];
      maps2_[i] = &images_[4 + i];
      maps3_[i] = &images_[8 + i];
    }
    world_.probeImages = probes_;
    world_.probeCount = 4;
    world_.lightmaps2 = maps2_;
    world_.lightmaps3 = maps3_;
    world_.lightmapCount = 4;
    R_SetWorldRenderData(&world_);
    // Drops the calls made during set-up, so that an expected list starts with the first draw.
    fake_.calls.clear();
  }
  void TearDown() override {
    // The renderer lets go of world_ before that member dies, and the constant buffers are
    // released while the fake that made them is still installed.
    R_SetWorldRenderData(nullptr);
    R_ReleaseConstantBuffers();
    fake_.Uninstall();
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  DeviceObject* Obj(const std::string& name) { return &fake_.NewObject(name)->base; }
  // Builds 40-byte surface records and 28-byte bounds by offset; bytes not written stay zero,
  // which makes each box a point at the origin. A new call replaces the whole table, and the
  // pointers in world_ are renewed because assign may move the storage.
  void Surfaces(const std::vector<Surf>& list) {
    surfaces_.assign(list.size() * 40, 0);
    bounds_.assign(list.size() * 28, 0);
    for (size_t i = 0; i < list.size(); ++i) {
      const Surf& s = list[i];
      Put(surfaces_, i * 40, s.layer);
      Put(surfaces_, i * 40 + 4, s.vertex);
      Put(surfaces_, i * 40 + 8, 1.0f);
      Put(surfaces_, i * 40 + 14, s.tris);
      Put(surfaces_, i * 40 + 16, s.index);
      Put(surfaces_, i * 40 + 32, s.lightmap);
      Put(surfaces_, i * 40 + 33, s.probe);
    }
    world_.surfaces = surfaces_.data();
    world_.surfaceBounds = bounds_.data();
    world_.surfaceCount = static_cast<uint32_t>(list.size());
  }
  // Draws one batch from the start of the runs; where the cursor stopped.
  ptrdiff_t DrawRuns(const std::vector<uint8_t>& runs, bool lit = false) {
    // The end lies 4 bytes before the end of the vector, which leaves the terminator outside the
    // range. The draw moves b.next forward by 8 bytes for each run it consumes, so a result of 16
    // means two runs.
    SubListBounds b{runs.data(), runs.data() + runs.size() - 4, nullptr};
    const DrawContext c{source_.get(), state_.get()};
    if (lit)
      RB_DrawLitWorldRuns(&b, c);
    else
      RB_DrawWorldRuns(&b, c);
    return b.next - runs.data();
  }
  FakeRenderDevice fake_;
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<DeviceStateCache> state_;
  MaterialPass pass_;
  WorldRenderData world_;
  std::vector<uint8_t> surfaces_, bounds_;
  RenderImage images_[12] = {};
  RenderImage* probes_[4];
  RenderImage* maps2_[4];
  RenderImage* maps3_[4];
};

// Stream strings read name/stride/offset, and draw strings read index count, first index, base
// vertex. Surface 3 starts at vertex 100 with 3 triangles from index 300: offset 100 * 44 = 4400
// and "drawIndexed 9 300 0". The base vertex stays 0 because the stream offset already carries the
// first vertex.
TEST_F(WorldBatches, RunsDrawTheirSurfacesInOneCallAndRebindOnlyOnANewFirstVertex) {
  // Surfaces 0..2 share vertex 0 and lie end to end in the index buffer; 3 starts vertex 100.
  Surfaces({{0, 0, 4, 0, 0, 0}, {0, 0, 2, 12, 0, 0}, {0, 0, 5, 18, 0, 0}, {0, 100, 3, 300, 0, 0}, {0, 0, 1, 600, 0, 0}});
  struct Case {
    const char* name;
    std::vector<uint8_t> runs;
    ptrdiff_t stop;
    Calls want;
  };
  // Surface 4 shares first vertex 0 with surface 0, so its run draws without a new bind. In the
  // last case, header 0x10000 | 1 at surface 4 also names surface 5, which a table of five does
  // not have; the whole run is dropped, yet its 8 bytes are consumed.
  const Case cases[] = {
      {"one surface", Runs({{0x10000, 3}}), 8, {"setVertexBuffers 0 1 world vb/44/4400", "drawIndexed 9 300 0"}},
      // Surfaces 0..2 in one run: (18 + 15 - 0) / 3 triangles.
      {"three surfaces in one run", Runs({{0x10000 | 2, 0}}), 8,
       {"setVertexBuffers 0 1 world vb/44/0", "drawIndexed 33 0 0"}},
      {"same first vertex keeps the streams", Runs({{0x10000, 0}, {0, 4}}), 16,
       {"setVertexBuffers 0 1 world vb/44/0", "drawIndexed 12 0 0", "drawIndexed 3 600 0"}},
      {"the next batch is left alone", Runs({{0x10000, 3}, {0x10000, 0}}), 8,
       {"setVertexBuffers 0 1 world vb/44/4400", "drawIndexed 9 300 0"}},
      // A run naming surfaces past the table is stepped over.
      {"run past the table", Runs({{0x10000 | 1, 4}, {0, 3}}), 16,
       {"setVertexBuffers 0 1 world vb/44/4400", "drawIndexed 9 300 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->topology = R_TOPOLOGY_TRIANGLE_LIST;
    // The second and third cases both bind offset 0. Without clearing the cached streams, the
    // third would find them in place and its expected setVertexBuffers would be missing.
    std::memset(state_->streamBuffers, 0, sizeof state_->streamBuffers);
    std::memset(state_->streamOffsets, 0, sizeof state_->streamOffsets);
    std::memset(state_->streamStrides, 0, sizeof state_->streamStrides);
    fake_.calls.clear();
    EXPECT_EQ(DrawRuns(c.runs), c.stop);
    EXPECT_EQ(fake_.calls, c.want);
  }
}

// Kind 6 is the plain world kind with a single stream; a layered kind adds the layer buffer as a
// second stream in the same call. Vertex 2 gives 2 * 44 = 88 for the first, while the layer offset
// 96 is passed through unscaled.
TEST_F(WorldBatches, LayeredVertexKindsBindTheLayerStream) {
  Surfaces({{96, 2, 1, 0, 0, 0}});
  state_->topology = R_TOPOLOGY_TRIANGLE_LIST;
  state_->vertexKind = 6 + 2;  // layer format 2: 12-byte records
  DrawRuns(Runs({{0x10000, 0}}));
  EXPECT_EQ(fake_.calls, (Calls{"setVertexBuffers 0 2 world vb/44/88 layer vb/12/96", "drawIndexed 3 0 0"}));
}

// The same two triangles, 6 indexes, are drawn three times. A limit of 2 gives nine instances; a
// limit of 0 or a factor of 0 falls back to the ordinary draw. The comparison is narrowed to draw
// calls because the first round also binds the streams.
TEST_F(WorldBatches, TessellatedRunsDrawInstancedOnlyWithSubdomainsAllowed) {
  Surfaces({{0, 0, 2, 0, 0, 0}});
  HullShader hull{};
  pass_.hullShader = &hull;
  state_->topology = R_TOPOLOGY_PATCH_3;
  // A box at the eye is as near as can be: the highest level the limit allows.
  Dvar_SetInt(r_subdomainLimit, 2);
  DrawRuns(Runs({{0x10000, 0}}));
  EXPECT_EQ(fake_.CallsStartingWith("draw"), (Calls{"drawIndexedInstanced 6 9 0 0 0"}));
  fake_.calls.clear();
  Dvar_SetInt(r_subdomainLimit, 0);
  DrawRuns(Runs({{0x10000, 0}}));
  EXPECT_EQ(fake_.CallsStartingWith("draw"), (Calls{"drawIndexed 6 0 0"}));
  fake_.calls.clear();
  // The limit goes back up so that the factor of 0 is the one thing left that can cause the plain
  // draw.
  Dvar_SetInt(r_subdomainLimit, 2);
  Dvar_SetFloat(r_tessellationFactor, 0.0f);
  DrawRuns(Runs({{0x10000, 0}}));
  EXPECT_EQ(fake_.CallsStartingWith("draw"), (Calls{"drawIndexed 6 0 0"}));
}

// Bit 0 of the flags asks for the probe, bits 1 and 2 for the two lightmap images, and they land
// in pixel slots 1 to 3. The last run decides what stays there: surface 1, with probe 0 and
// lightmap 3.
TEST_F(WorldBatches, LitRunsTrackTheirLightingImagesIntoTheCache) {
  // Surface 0: lightmap 1, probe 2; surface 1 (another vertex range): lightmap 3, probe 0.
  Surfaces({{0, 0, 1, 0, 1, 2}, {0, 50, 1, 3, 3, 0}});
  PassArguments args = R_GetPassArguments(&pass_);
  struct Case {
    const char* name;
    uint8_t flags;
    RenderImage* want[3];
  };
  const Case cases[] = {
      {"probe only", 1, {probes_[0], nullptr, nullptr}},
      {"both lightmaps", 6, {nullptr, maps2_[3], maps3_[3]}},
      {"all three", 7, {probes_[0], maps2_[3], maps3_[3]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    args.flags = c.flags;
    R_SetPassArguments(&pass_, args);
    RenderImage before;
    // Each slot is preset to a foreign image, so a null expected below has to be written by the
    // draw and cannot be a leftover.
    for (int i = 1; i <= 3; ++i) state_->resources[STATE_STAGE_PIXEL][i] = &before;
    DrawRuns(Runs({{0x10000, 0}, {0, 1}}), true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][1 + i], c.want[i]) << i;
  }
  // A pass that asks for none of them leaves none, and no sampler reaches the device.
  args.flags = 0;
  R_SetPassArguments(&pass_, args);
  RenderImage before;
  state_->resources[STATE_STAGE_PIXEL][2] = &before;
  fake_.calls.clear();
  DrawRuns(Runs({{0x10000, 0}}), true);
  EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][2], nullptr);
  EXPECT_TRUE(fake_.CallsStartingWith("setSamplers").empty());
}

// Draws one batch twice through the same state cache. The topology changes to patches for the hull
// shader and back to triangles at the end, so both of those calls recur in each round, while the
// other state calls appear in the first round alone.
TEST_F(WorldBatches, TheRunBatchSetsItsStateAndLeavesATriangleList) {
  Surfaces({{0, 0, 2, 0, 0, 0}});
  VertexDecl decl{};
  // The batch sets vertex kind 6 itself, so this is the layout entry it looks up.
  decl.layouts[6] = Obj("layout 6");
  pass_.vertexDecl = &decl;
  HullShader hull{};
  pass_.hullShader = &hull;
  Dvar_SetInt(r_subdomainLimit, 0);
  state_->topology = R_TOPOLOGY_TRIANGLE_LIST;
  // A kind other than the -1 that the batch leaves behind makes the first round send a viewport;
  // the second round finds -1 and sends none.
  state_->depthRangeKind = 3;
  const BatchBlock block{4, nullptr, {}, 0};
  const BatchDrawArgs args{{source_.get(), state_.get()}, &block, 4};
  const std::vector<uint8_t> runs = Runs({{0x10000, 0}});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    fake_.calls.clear();
    SubListBounds b{runs.data(), runs.data() + 8, nullptr};
    RB_DrawWorldRunBatch(&args, &b, 0);
    EXPECT_EQ(b.next, runs.data() + 8);
    // The second round finds the layout, index buffer, streams and identity placement in place.
    Calls want = {"setPrimitiveTopology 35"};
    if (round == 0) want.insert(want.end(), {"setInputLayout layout 6", "setViewport 0 0 0 0 depth 0 1",
                                              "setIndexBuffer world ib 57 0", "setVertexBuffers 0 1 world vb/44/0"});
    want.insert(want.end(), {"drawIndexed 6 0 0", "setPrimitiveTopology 4"});
    EXPECT_EQ(fake_.calls, want);
    EXPECT_EQ(state_->vertexKind, 6);
    EXPECT_EQ(state_->depthRangeKind, -1);
    EXPECT_NE(source_->lastWorldPlacement[0], nullptr);
  }
}

// Static models: a model of two surfaces, instances in the world, a stream of headers.
class StaticModelBatches : public WorldBatches {
 protected:
  // The base set-up has to run first: it clears world_ and pass_, which the rest of this method
  // then fills in.
  void SetUp() override {
    WorldBatches::SetUp();
    for (int i = 0; i < 2; ++i) {
      std::memset(&surfs_[i], 0, sizeof surfs_[i]);
      // 10 and 11 triangles give 30 and 33 indexes, so the index count in a draw call tells which
      // surface was drawn.
      surfs_[i].triCount = static_cast<uint16_t>(10 + i);
      surfs_[i].vb0 = Obj("model vb " + std::to_string(i));
      surfs_[i].indexBuffer = Obj("model ib " + std::to_string(i));
    }
    // Surface 1 alone gets the data that modes 4 and 5 read. Byte 64 points to a record whose
    // bytes 24 to 31 hold the lightmap-coordinate buffer, and byte 160 holds the first colour
    // vertex, 7, which becomes stream offset 7 * 20 = 140.
    lmapRecord_.assign(32, 0);
    DeviceObject* lmap = Obj("lmap vb");
    std::memcpy(&lmapRecord_[24], &lmap, sizeof lmap);
    const uint8_t* rec = lmapRecord_.data();
    std::memcpy(reinterpret_cast<uint8_t*>(&surfs_[1]) + 64, &rec, sizeof rec);
    const uint32_t firstColour = 7;
    std::memcpy(reinterpret_cast<uint8_t*>(&surfs_[1]) + 160, &firstColour, 4);
    // 140 instances are more than the 128 that fit one instance buffer, so a single group can be
    // made large enough to be split.
    insts_.assign(140, StaticModelInst{});
    for (size_t i = 0; i < insts_.size(); ++i) {
      StaticModelInst& s = insts_[i];
      s.origin[0] = static_cast<float>(i);
      s.origin[1] = 2.0f;
      s.origin[2] = 3.0f;
      for (int a = 0; a < 3; ++a) s.axis[a][a] = 1.0f;
      // One off-diagonal value makes the axes asymmetric, so a matrix written with rows and
      // columns swapped would not compare equal.
      s.axis[0][1] = 0.5f;
      s.scale = 2.0f;
      s.probe = static_cast<uint8_t>(i % 2);
      s.lightingSlot = 0;
      // Modes read different parts of the lighting bytes: four floats at 0, the colour buffer
      // pointer at 24, the lightmap index at 56. The parts do not overlap, so one instance serves
      // all the modes. The fourth float is the instance number, which shows the order of writing.
      const float value[4] = {0.25f, 0.5f, 0.75f, static_cast<float>(i)};
      std::memcpy(s.lighting, value, 16);
      const uint32_t lightmap = 2;
      std::memcpy(s.lighting + 56, &lightmap, 4);
      buffersA_.push_back(Obj("A" + std::to_string(i)));
      buffersB_.push_back(Obj("B" + std::to_string(i)));
    }
    vertexColours_ = Obj("colours");
    for (StaticModelInst& s : insts_) std::memcpy(s.lighting + 24, &vertexColours_, sizeof vertexColours_);
    own_ = Obj("own lighting");
    // Each instance names slot 0, the single entry of instanceLightingBuffers.
    ownSlots_.assign(insts_.size(), 0);
    world_.smodels = insts_.data();
    world_.smodelCount = static_cast<uint32_t>(insts_.size());
    world_.smodelBuffersA = buffersA_.data();
    world_.smodelBuffersB = buffersB_.data();
    world_.instanceLightingBuffers = &own_;
    world_.instanceLightingBufferCount = 1;
    world_.instanceLightingSlot = ownSlots_.data();
    R_SetPassStaticModelMode(&pass_, 2);
    fake_.calls.clear();
  }
  // A group record of the model's surfaces with these instances; its group word for a surface.
  uint16_t Group(std::vector<uint16_t> instances, uint32_t surface) {
    // A record is an 8-byte surface pointer, a 16-bit count and 16-bit instance numbers. The
    // returned word holds the surface in its low 4 bits and the record's offset, in units of 4
    // bytes, above them. Two instances take 14 bytes, padded to 16, so a next record for surface 1
    // gets 16 / 4 << 4 | 1 = 0x41. The surface must be below 16 and the offset below 16384 to fit.
    const size_t at = records_.size();
    const XSurface* surfs = surfs_;
    Put(records_, at, surfs);
    Put(records_, at + 8, static_cast<uint16_t>(instances.size()));
    for (size_t i = 0; i < instances.size(); ++i) Put(records_, at + 10 + 2 * i, instances[i]);
    // The padding keeps the next record's offset a multiple of 4; the division by 4 would
    // otherwise lose its low bits.
    records_.resize((records_.size() + 3) & ~size_t{3});
    return static_cast<uint16_t>((at / 4) << 4 | surface);
  }
  // One header with its group words.
  static std::vector<uint8_t> Header(std::vector<uint16_t> groups) {
    // Byte 6 holds the number of groups less one, so the list must have at least one entry and at
    // most 256. The 2-byte words follow the 8-byte header: one group makes a 10-byte stream, two
    // make 12.
    std::vector<uint8_t> v(8, 0);
    v[6] = static_cast<uint8_t>(groups.size() - 1);
    for (uint16_t g : groups) Put(v, v.size(), g);
    return v;
  }
  ptrdiff_t Draw(const std::vector<uint8_t>& stream, bool instanced, bool lit = false) {
    // Group words are offsets from records_.data(). It is read here, after the caller's groups
    // have been built, because Group may move the storage as it grows.
    SubListBounds b{stream.data(), stream.data() + stream.size(), records_.data()};
    const DrawContext c{source_.get(), state_.get()};
    if (instanced)
      (lit ? RB_DrawLitInstancedStaticModels : RB_DrawInstancedStaticModels)(&b, c);
    else
      (lit ? RB_DrawLitStaticModels : RB_DrawStaticModels)(&b, c);
    return b.next - stream.data();
  }
  std::vector<float> Buffer(const char* name, size_t floats) {
    // The first object with the name is used, and an unknown name gives an empty vector, which
    // fails the comparison. The caller must not ask for more floats than the object's memory
    // holds.
    for (const auto& o : fake_.objects())
      if (o->name == name) return std::vector<float>(reinterpret_cast<const float*>(o->memory.data()),
                                                     reinterpret_cast<const float*>(o->memory.data()) + floats);
    return {};
  }
  XSurface surfs_[2];
  std::vector<uint8_t> lmapRecord_;
  std::vector<StaticModelInst> insts_;
  std::vector<DeviceObject*> buffersA_, buffersB_;
  DeviceObject* vertexColours_ = nullptr;
  DeviceObject* own_ = nullptr;
  std::vector<uint16_t> ownSlots_;
  std::vector<uint8_t> records_;
  ScaledPlacement placement_{};
};

// Each group maps the matrix buffer again and writes from its start, so afterwards the second
// group's one matrix lies at the front. The cursor stops at 12: an 8-byte header and two 2-byte
// group words.
TEST_F(StaticModelBatches, InstancedGroupsWriteTheirMatricesAndDrawOnce) {
  const std::vector<uint8_t> stream = Header({Group({3, 4}, 0), Group({5}, 1)});
  EXPECT_EQ(Draw(stream, true), 12);
  EXPECT_EQ(fake_.calls, (Calls{"setVertexBuffers 0 1 model vb 0/32/0", "setIndexBuffer model ib 0 57 0",
                                "map buffer 8192 4", "unmap buffer 8192", "drawIndexedInstanced 30 2 0 0 0",
                                "setVertexBuffers 0 1 model vb 1/32/0", "setIndexBuffer model ib 1 57 0",
                                "map buffer 8192 4", "unmap buffer 8192", "drawIndexedInstanced 33 1 0 0 0"}));
  // The last map holds instance 5: axis columns times the scale, then the origin.
  const std::vector<float> m = Buffer("buffer 8192", 16);
  // The second row starts with axis[0][1] times the scale, 0.5 * 2 = 1, and ends with the y
  // origin, 2.
  const std::vector<float> want = {2, 0, 0, 5, 1, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
  EXPECT_EQ(m, want);
}

// The instance order 2, 4, 3, 5 gives probes 0, 0, 1, 1 and so a single cut into two draws. A
// probe change cuts the draw only when the flags ask for the probe; with flags 0 all four
// instances go out together.
TEST_F(StaticModelBatches, InstancedModeOneCutsTheDrawWhereTheProbeChanges) {
  R_SetPassStaticModelMode(&pass_, 1);
  PassArguments args = R_GetPassArguments(&pass_);
  const std::vector<uint8_t> stream = Header({Group({2, 4, 3, 5}, 0)});
  // Instances 2 and 4 share probe 0, 3 and 5 share probe 1.
  args.flags = 1;
  R_SetPassArguments(&pass_, args);
  Draw(stream, true, true);
  EXPECT_EQ(fake_.CallsStartingWith("drawIndexed"),
            (Calls{"drawIndexedInstanced 30 2 0 0 0", "drawIndexedInstanced 30 2 0 0 0"}));
  // The second piece was drawn last, so its probe is the one left in the slot.
  EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][1], probes_[1]);
  fake_.calls.clear();
  args.flags = 0;
  R_SetPassArguments(&pass_, args);
  Draw(stream, true, true);
  EXPECT_EQ(fake_.CallsStartingWith("drawIndexed"), (Calls{"drawIndexedInstanced 30 4 0 0 0"}));
  EXPECT_EQ(fake_.CallsStartingWith("map"), (Calls{"map buffer 8192 4", "map buffer 2048 4"}));
}

// Each instance contributes the first 16 bytes of its lighting. The fourth values, 6 and 7, show
// that the buffer follows the order of the group.
TEST_F(StaticModelBatches, InstancedModeThreeWritesTheLightingValues) {
  R_SetPassStaticModelMode(&pass_, 3);
  Draw(Header({Group({6, 7}, 0)}), true);
  const std::vector<float> v = Buffer("buffer 2048", 8);
  EXPECT_EQ(v, (std::vector<float>{0.25f, 0.5f, 0.75f, 6, 0.25f, 0.5f, 0.75f, 7}));
}

// The 8192-byte buffer holds 8192 / 64 = 128 matrices, so 130 instances are drawn as 128 and then
// 2.
TEST_F(StaticModelBatches, AGroupPastTheInstanceBuffersRoomIsDrawnInPieces) {
  std::vector<uint16_t> many;
  for (uint16_t i = 0; i < 130; ++i) many.push_back(i);
  Draw(Header({Group(many, 0)}), true);
  EXPECT_EQ(fake_.CallsStartingWith("drawIndexed"),
            (Calls{"drawIndexedInstanced 30 128 0 0 0", "drawIndexedInstanced 30 2 0 0 0"}));
}

TEST_F(StaticModelBatches, PerInstanceModesBindTheirBuffersAndStreams) {
  // The flag gives instance 9 its own lighting buffer, bound at slot 9 before its draw in modes 2
  // and 3. Instance 8 lacks the flag and gets no such bind, and the lists for modes 4 and 5 have
  // none even for instance 9.
  insts_[9].flags = 0x400;
  struct Case {
    const char* name;
    uint8_t mode;
    uint32_t surface;
    Calls want;
  };
  const Case cases[] = {
      {"mode 2: array A", 2, 0,
       {"setVertexBuffers 0 1 model vb 0/32/0", "setIndexBuffer model ib 0 57 0", "setConstantBuffers 0 0 1 A8",
        "drawIndexed 30 0 0", "setConstantBuffers 0 9 1 own lighting", "setConstantBuffers 0 0 1 A9",
        "drawIndexed 30 0 0"}},
      {"mode 3: array B", 3, 0,
       {"setVertexBuffers 0 1 model vb 0/32/0", "setIndexBuffer model ib 0 57 0", "setConstantBuffers 0 0 1 B8",
        "drawIndexed 30 0 0", "setConstantBuffers 0 9 1 own lighting", "setConstantBuffers 0 0 1 B9",
        "drawIndexed 30 0 0"}},
      // Per-vertex colours from the surface's first lighting-colour vertex; stream 2 is left unbound.
      {"mode 4: vertex colours", 4, 1,
       {"setVertexBuffers 0 1 model vb 1/32/0", "setIndexBuffer model ib 1 57 0",
        "setVertexBuffers 2 1 colours/20/140", "setConstantBuffers 0 0 1 A8", "drawIndexed 33 0 0",
        "setVertexBuffers 2 1 colours/20/140", "setConstantBuffers 0 0 1 A9", "drawIndexed 33 0 0",
        "setVertexBuffers 2 1 null/0/0"}},
      {"mode 5: lightmap coordinates once per group", 5, 1,
       {"setVertexBuffers 0 1 model vb 1/32/0", "setIndexBuffer model ib 1 57 0", "setVertexBuffers 2 1 lmap vb/8/0",
        "setConstantBuffers 0 0 1 A8", "drawIndexed 33 0 0", "setConstantBuffers 0 0 1 A9", "drawIndexed 33 0 0",
        "setVertexBuffers 2 1 null/0/0"}},
      {"mode 6 draws nothing", 6, 0, {"setVertexBuffers 0 1 model vb 0/32/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_SetPassStaticModelMode(&pass_, c.mode);
    records_.clear();
    // The first two cases draw the same surface. Without emptying the cached streams and index
    // buffer, the second would skip the first two calls it expects.
    std::memset(state_->streamBuffers, 0, sizeof state_->streamBuffers);
    std::memset(state_->streamStrides, 0, sizeof state_->streamStrides);
    std::memset(state_->streamOffsets, 0, sizeof state_->streamOffsets);
    state_->indexBuffer = nullptr;
    fake_.calls.clear();
    Draw(Header({Group({8, 9}, c.surface)}), false);
    EXPECT_EQ(fake_.calls, c.want);
    EXPECT_EQ(state_->streamBuffers[2], nullptr);
    // The lists hold no call that unbinds slot 0, so the device keeps the last instance's buffer.
    // The cache forgets it all the same, and the next user of the slot has to bind its own.
    EXPECT_EQ(state_->groupBuffersVertexPixel[0], nullptr);
  }
}

// Instance 9 is drawn last, so its probe, 9 % 2 = 1, and its lightmap, 2, are what remain in the
// pixel slots.
TEST_F(StaticModelBatches, LitPerInstanceLightmapModeTracksItsImages) {
  R_SetPassStaticModelMode(&pass_, 5);
  PassArguments args = R_GetPassArguments(&pass_);
  args.flags = 7;
  R_SetPassArguments(&pass_, args);
  // Preset to a nonzero value so that the zeros checked below must come from the draw.
  for (int r = 0; r < 8; ++r) state_->constantKeys[r] = 55;
  Draw(Header({Group({8, 9}, 1)}), false, true);
  EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][1], probes_[1]);
  EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][2], maps2_[2]);
  EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][3], maps3_[2]);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(state_->constantKeys[r], 0u);
  EXPECT_EQ(state_->constantKeys[8], 0u);
}

// With mode 0 nothing is drawn, but the cursor still passes the 8-byte header and the 2-byte group
// word. Technique type 4 adds one composed warning; type 99 adds none.
TEST_F(StaticModelBatches, AnUnassignedModeWarnsUnlessForcedAndDrawsNothing) {
  Material material{};
  material.name = "mtl_rock";
  auto technique = std::make_unique<uint8_t[]>(sizeof(MaterialTechnique));
  auto* t = reinterpret_cast<MaterialTechnique*>(technique.get());
  std::memset(t, 0, sizeof(MaterialTechnique));
  t->name = "lit";
  VertexShader vs{};
  vs.name = "vs_rock";
  pass_.vertexShader = &vs;
  state_->material = &material;
  state_->technique = t;
  R_SetPassStaticModelMode(&pass_, 0);
  const std::vector<uint8_t> stream = Header({Group({1}, 0)});
  for (const int32_t type : {4, 99}) {
    SCOPED_TRACE(type);
    // Starting the warnings over in each round keeps the zero for type 99 from being an effect of
    // the warning already given for type 4.
    R_ResetLimitWarningsForTest();
    R_SetFrameCountForTest(1000);
    state_->techniqueType = type;
    fake_.calls.clear();
    const uint32_t before = R_GetComposedWarningCount();
    EXPECT_EQ(Draw(stream, false), 10);
    EXPECT_EQ(R_GetComposedWarningCount() - before, type == 99 ? 0u : 1u);
    EXPECT_TRUE(fake_.CallsStartingWith("draw").empty());
  }
  // vs is a local that dies with the test body, before TearDown runs, so the pass must not keep
  // its address.
  pass_.vertexShader = nullptr;
}

// The pass mode picks the vertex kind, and the kind picks the layout: 2 gives 1, 4 gives 3, 5
// gives 4, and instanced mode 3 gives 1. That is why layouts 1, 3 and 4 are filled in.
TEST_F(StaticModelBatches, TheBatchRoutinesSetTheVertexKindOfThePassMode) {
  VertexDecl decl{};
  for (int k : {1, 3, 4}) decl.layouts[k] = Obj("layout " + std::to_string(k));
  pass_.vertexDecl = &decl;
  const BatchBlock block{4, nullptr, {}, 0};
  const BatchDrawArgs args{{source_.get(), state_.get()}, &block, 4};
  struct Case {
    uint8_t mode;
    bool instanced;
    int32_t kind;
  };
  const Case cases[] = {{2, false, 1}, {4, false, 3}, {5, false, 4}, {3, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    R_SetPassStaticModelMode(&pass_, c.mode);
    // A placement is planted so that the null expected below has to come from the batch. The world
    // run batch differs here: it leaves its identity placement recorded.
    source_->lastWorldPlacement[0] = &placement_;
    const std::vector<uint8_t> stream = Header({Group({1}, 0)});
    SubListBounds b{stream.data(), stream.data() + stream.size(), records_.data()};
    (c.instanced ? RB_DrawInstancedStaticModelBatch : RB_DrawStaticModelBatch)(&args, &b);
    EXPECT_EQ(state_->vertexKind, c.kind);
    EXPECT_EQ(source_->lastWorldPlacement[0], nullptr);
    EXPECT_EQ(b.next, b.end);
    EXPECT_EQ(fake_.CallsStartingWith("draw").size(), 1u);
    fake_.calls.clear();
  }
}

}  // namespace
