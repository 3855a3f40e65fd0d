// Effect surface batches against the recording device: code meshes, glass and marks merge index
// runs that lie back to back in their pool, particle clouds and sparks draw from the particle
// buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "common/render_device_fake.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_batches.h"
#include "renderer/backend/r_cached_surfaces.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_world_batches.h"

namespace {

using Calls = std::vector<std::string>;

template <typename T>
void Put(std::vector<uint8_t>& v, size_t at, T value) {
  if (v.size() < at + sizeof value) v.resize(at + sizeof value);
  std::memcpy(&v[at], &value, sizeof value);
}

class EffectBatches : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    fake_.Install();
    // The frame pools are renderer globals and are overwritten below. TearDown copies this back,
    // so a later test does not find pointers to this fixture's storage.
    std::memcpy(saved_, R_GetFrameMeshPools(), sizeof saved_);
    source_ = std::make_unique<CodeConstantSource>();
    R_InitCodeConstantSource(source_.get(), R_GetDefaultCodeConstants(), 0);
    state_ = std::make_unique<DeviceStateCache>();
    state_->context = r_dx.immediateContext;
    R_ResetDeviceState(state_.get());
    for (DeviceObject*& b : state_->streamBuffers) b = nullptr;
    std::memset(&pass_, 0, sizeof pass_);
    for (int k : {1, 5, 240, 241}) decl_.layouts[k] = Obj("layout " + std::to_string(k));
    pass_.vertexDecl = &decl_;
    state_->pass = &pass_;
    // Names and strides go by pool index and turn up in the expected calls: pool 5 is "spark" with
    // stride 20, which gives the byte offsets in the spark test.
    const char* names[6] = {"code 0", "code 1", "code 2", "glass", "mark", "spark"};
    const int32_t strides[6] = {48, 48, 48, 32, 144, 20};
    indices_.assign(6, std::vector<uint16_t>(4096, 0));
    for (int i = 0; i < R_FRAME_MESH_POOLS; ++i) {
      DynamicMeshPool& p = R_GetFrameMeshPools()[i];
      p = {};
      p.indexBuffer = Obj(std::string(names[i]) + " ib");
      p.vertexBuffer = Obj(std::string(names[i]) + " vb");
      // Batches derive a first index from the distance between an entry's index pointer and this
      // base, so the vectors must not be resized once the pools point at them.
      p.mappedIndices = indices_[i].data();
      p.stride = strides[i];
    }
    for (int i = 0; i < 4; ++i) {
      images_[i].view = Obj("view");
      probes_[i] = &images_[i];
    }
    world_ = {};
    world_.probeImages = probes_;
    world_.probeCount = 4;
    R_SetWorldRenderData(&world_);
    clouds_.assign(80 * 32, 0);
    sparks_.assign(112 * 64, 0);
    frame_ = {};
    // The frame data keeps the bare address. Later writes with Put must stay inside the sizes set
    // above, or the vector could move and leave this pointer behind.
    frame_.clouds = clouds_.data();
    frame_.sparks = sparks_.data();
    const char* particle[4] = {"particle vb 1", "particle ib 1", "particle vb 2", "particle ib 2"};
    // The order is vertex then index buffer, first for single clouds and then for triple ones, as
    // the cloud test's expected calls show.
    for (int i = 0; i < 4; ++i) frame_.particleBuffers[i] = Obj(particle[i]);
    R_SetBackendFrameData(&frame_);
    // Starts each test with an empty log, so calls made while setting up do not mix with those of
    // the batch.
    fake_.calls.clear();
  }
  void TearDown() override {
    R_SetBackendFrameData(nullptr);
    R_SetWorldRenderData(nullptr);
    std::memcpy(R_GetFrameMeshPools(), saved_, sizeof saved_);
    fake_.Uninstall();
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  DeviceObject* Obj(const std::string& name) { return &fake_.NewObject(name)->base; }
  // The address of an index of a pool's mapped storage.
  const uint16_t* At(int32_t pool, uint32_t index) { return indices_[pool].data() + index; }
  // Runs a routine from the list's start; the bytes it took.
  size_t Run(void (*routine)(const BatchDrawArgs*, SubListBounds*), const std::vector<uint8_t>& list, int32_t type,
             uint32_t codeMeshPool = 0) {
    // The block and arguments are rebuilt for each run, but source_ and state_ carry over, so what
    // one case has bound is still cached for the next.
    block_ = {type, nullptr, {}, 0, 0, codeMeshPool};
    args_ = {{source_.get(), state_.get()}, &block_, type};
    SubListBounds b{list.data(), list.data() + list.size(), nullptr};
    routine(&args_, &b);
    // The routine moves next past the entries it took. What it leaves behind belongs to the next
    // batch, so the result shows where the batch ended.
    return static_cast<size_t>(b.next - list.data());
  }

  FakeRenderDevice fake_;
  DynamicMeshPool saved_[R_FRAME_MESH_POOLS];
  std::vector<std::vector<uint16_t>> indices_;
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<DeviceStateCache> state_;
  MaterialPass pass_;
  VertexDecl decl_{};
  RenderImage images_[4] = {};
  RenderImage* probes_[4];
  WorldRenderData world_;
  std::vector<uint8_t> clouds_, sparks_;
  BackendFrameData frame_{};
  BatchBlock block_{};
  BatchDrawArgs args_{};
};

// Code meshes {key, triangles, base vertex, first index, no-merge, light group}.
struct CodeMesh {
  uint64_t key;
  int32_t tris, base;
  uint32_t index;
  uint16_t noMerge;
  int32_t group;
};

// Runs join when the next one starts where the last one ends: 4 triangles from index 30 end at 30
// + 12 = 42, so 2 more from 42 give one draw of 18. A start at 45, another base vertex or the
// no-merge flag makes a second draw in the same batch, while another key leaves the entry for the
// next call, with 32 of 64 bytes taken.
TEST_F(EffectBatches, CodeMeshesMergeAdjacentIndexRuns) {
  struct Case {
    const char* name;
    std::vector<CodeMesh> meshes;
    size_t taken;
    Calls draws;
  };
  const Case cases[] = {
      {"adjacent, same base", {{5, 4, 10, 30, 0, -1}, {5, 2, 10, 42, 0, -1}}, 64, {"drawIndexed 18 30 10"}},
      {"no-merge flag", {{5, 4, 10, 30, 0, -1}, {5, 2, 10, 42, 1, -1}}, 64,
       {"drawIndexed 12 30 10", "drawIndexed 6 42 10"}},
      {"other base vertex", {{5, 4, 10, 30, 0, -1}, {5, 2, 11, 42, 0, -1}}, 64,
       {"drawIndexed 12 30 10", "drawIndexed 6 42 11"}},
      {"gap between the runs", {{5, 4, 10, 30, 0, -1}, {5, 2, 10, 45, 0, -1}}, 64,
       {"drawIndexed 12 30 10", "drawIndexed 6 45 10"}},
      {"other key ends the batch", {{5, 4, 10, 30, 0, -1}, {6, 2, 10, 42, 0, -1}}, 32, {"drawIndexed 12 30 10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> list;
    for (size_t i = 0; i < c.meshes.size(); ++i) {
      const CodeMesh& m = c.meshes[i];
      Put(list, 32 * i, m.key);
      Put(list, 32 * i + 8, m.tris);
      Put(list, 32 * i + 12, m.base);
      // The pointer must lie in pool 1, the same pool that is passed to Run below, or the first
      // index would be measured from the wrong base.
      Put(list, 32 * i + 16, At(1, m.index));
      Put(list, 32 * i + 26, m.noMerge);
      Put(list, 32 * i + 28, m.group);
    }
    fake_.calls.clear();
    EXPECT_EQ(Run(RB_DrawCodeMeshBatch, list, 4, 1), c.taken);
    EXPECT_EQ(fake_.CallsStartingWith("draw"), c.draws);
    EXPECT_EQ(state_->indexBuffer, R_GetFrameMeshPools()[1].indexBuffer);
    EXPECT_EQ(state_->vertexKind, 5);
  }
}

TEST_F(EffectBatches, ACodeMeshLightGroupBindsItsLightsConstants) {
  // A group record takes 68 bytes: a count, then the light indices. A light's constants take 48
  // bytes. The entries below fill group 1, with group 0 left empty.
  std::vector<uint8_t> groups(68 * 2, 0), constants(48 * 4, 0);
  Put<uint32_t>(groups, 68, 3);
  Put<uint32_t>(groups, 68 + 4, 2);
  Put<uint32_t>(groups, 68 + 8, 0);
  Put<uint32_t>(groups, 68 + 12, 99);  // past the frame's lights: left out
  // Light l carries l + 1 at byte 16 of its record, so the output tells which light was copied: 3
  // means light 2, and 1 means light 0.
  for (int l = 0; l < 4; ++l) Put(constants, 48 * l + 16, static_cast<float>(l + 1));
  FakeRenderDevice::Object* buffer = fake_.NewObject("light groups", 48 * 16);
  buffer->memory.assign(48 * 16, 0);
  // These fields are set after SetUp registered frame_, which works because the renderer holds its
  // address and not a copy.
  frame_.lightGroups = groups.data();
  frame_.lightGroupCount = 2;
  frame_.lightConstants = constants.data();
  frame_.lightConstantCount = 4;
  frame_.lightGroupBuffer = &buffer->base;
  std::vector<uint8_t> list;
  Put<uint64_t>(list, 0, 5);
  Put<int32_t>(list, 8, 1);
  Put(list, 16, At(0, 0));
  Put<int32_t>(list, 28, 1);
  Run(RB_DrawCodeMeshBatch, list, 4);
  const float* out = reinterpret_cast<const float*>(buffer->memory.data());
  // Index 3 is the fourth float of the first record. The group lists three lights, but 99 is not
  // below the count of 4, so the number written is 2.
  EXPECT_EQ(out[3], 2.0f);       // two lights written
  EXPECT_EQ(out[4], 3.0f);       // light 2's record first
  // A record is 48 bytes or 12 floats, so the second light's value sits 12 places after the first
  // one's.
  EXPECT_EQ(out[12 + 4], 1.0f);  // then light 0's
  EXPECT_EQ(fake_.CallsStartingWith("setConstantBuffers 3 10"), (Calls{"setConstantBuffers 3 10 1 light groups"}));
}

TEST_F(EffectBatches, LitGlassSetsItsLightingInputsOnlyWhenTheSlotChanges) {
  // Glass {key, probe, triangles, first index, lighting slot}.
  auto glass = [&](std::vector<std::vector<uint32_t>> entries) {
    std::vector<uint8_t> list;
    for (size_t i = 0; i < entries.size(); ++i) {
      Put<uint64_t>(list, 32 * i, 9);
      Put<uint8_t>(list, 32 * i + 9, static_cast<uint8_t>(entries[i][0]));
      Put<uint16_t>(list, 32 * i + 10, static_cast<uint16_t>(entries[i][1]));
      // The triangle count goes in at byte 10 and the index pointer at byte 16. Three triangles
      // from index 0 end at 9, where the second entry starts, so the index runs in these cases
      // always touch and a split can come only from the lighting slot.
      Put(list, 32 * i + 16, At(3, entries[i][2]));
      Put<uint16_t>(list, 32 * i + 24, static_cast<uint16_t>(entries[i][3]));
    }
    return list;
  };
  PassArguments args = R_GetPassArguments(&pass_);
  args.flags = 1;
  R_SetPassArguments(&pass_, args);
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> entries;
    int32_t type;
    uint16_t atlasWrites;
    Calls draws;
  };
  const Case cases[] = {
      {"one slot", {{2, 3, 0, 5}, {2, 1, 9, 5}}, 7, 1, {"drawIndexed 12 0 0"}},
      {"slot changes", {{2, 3, 0, 5}, {2, 1, 9, 6}}, 7, 2, {"drawIndexed 9 0 0", "drawIndexed 3 9 0"}},
      {"not lit", {{2, 3, 0, 5}, {2, 1, 9, 6}}, 4, 0, {"drawIndexed 12 0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.calls.clear();
    // The version of constant 255 serves as a count of how often the lighting slot's constant was
    // written.
    const uint16_t before = source_->constantVersions[255];
    EXPECT_EQ(Run(RB_DrawGlassBatch, glass(c.entries), c.type), 64u);
    // The cast keeps the difference right when the 16-bit version wraps: from 65535 to 0 it still
    // gives 1.
    EXPECT_EQ(static_cast<uint16_t>(source_->constantVersions[255] - before), c.atlasWrites);
    EXPECT_EQ(fake_.CallsStartingWith("draw"), c.draws);
    if (c.type == 7) {
      // Both entries name probe 2, so a lit batch must leave that probe's image bound for the
      // pixel stage.
      EXPECT_EQ(state_->resources[STATE_STAGE_PIXEL][1], probes_[2]);
    }
  }
}

TEST_F(EffectBatches, MarksStayOneBatchAcrossPlainKindsAndSplitAtDisplacedOnes) {
  // Marks {mesh kind, first index, triangles}, one material key.
  auto marks = [&](std::vector<std::vector<uint32_t>> entries) {
    // A mark record takes 232 bytes and starts zeroed, so two displaced marks have equal
    // parameters unless a test changes them.
    std::vector<uint8_t> list(232 * entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
      Put<uint64_t>(list, 232 * i + 208, 17);
      Put(list, 232 * i + 216, At(4, entries[i][1]));
      Put<uint16_t>(list, 232 * i + 224, static_cast<uint16_t>(entries[i][2]));
      Put<uint8_t>(list, 232 * i + 226, static_cast<uint8_t>(entries[i][0]));
    }
    return list;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> entries;
    size_t taken;
    Calls draws;
  };
  // The runs touch in these cases: 2 triangles from 0 end at index 6, so what decides is the kind.
  // Kinds 0 and 2 share a draw of 6 + 3 = 9 indices, while kind 1 after kind 0 is left for the
  // next batch.
  const Case cases[] = {
      {"kinds 0 and 2", {{0, 0, 2}, {2, 6, 1}}, 2, {"drawIndexed 9 0 0"}},
      {"kind 1 after kind 0", {{0, 0, 2}, {1, 6, 1}}, 1, {"drawIndexed 6 0 0"}},
      {"two kind 1 with equal parameters", {{1, 0, 2}, {1, 6, 1}}, 2, {"drawIndexed 9 0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.calls.clear();
    EXPECT_EQ(Run(RB_DrawMarkMeshBatch, marks(c.entries), 4), 232 * c.taken);
    EXPECT_EQ(fake_.CallsStartingWith("draw"), c.draws);
    // The vertex kind follows the first mark of the batch. The cases start with kind 0 or 1 and so
    // expect 240, also when a mark of kind 2 joins later.
    EXPECT_EQ(state_->vertexKind, c.entries[0][0] == 2 ? 1 : 240);
  }
  // Two displaced marks whose parameter values differ are two batches.
  std::vector<uint8_t> two = marks({{1, 0, 2}, {1, 6, 1}});
  // Byte 8 of the second mark is the first parameter value, now 0.5 against 0 in the first mark.
  // Kind and key still match, so the parameters alone end the batch after 232 bytes.
  Put(two, 232 + 8, 0.5f);
  EXPECT_EQ(Run(RB_DrawMarkMeshBatch, two, 4), 232u);
}

TEST_F(EffectBatches, ADisplacedMarkFillsTheMaterialsDisplacementConstantsAndTextures) {
  // Domain textures of parameter entries 0, 1 and 2 in slots 2, 5 and 7; the material's constant
  // table names the constants of entries 0 and 1 only, and only entry 0's is in the buffer.
  const ShaderArgument args[3] = {{SHADER_ARG_MATERIAL_TEXTURE, SHADER_ARG_DOMAIN, 2, 0x62F1F09A, nullptr},
                                  {SHADER_ARG_MATERIAL_TEXTURE, SHADER_ARG_DOMAIN, 5, 0x62F1F099, nullptr},
                                  {SHADER_ARG_MATERIAL_TEXTURE, SHADER_ARG_DOMAIN, 7, 0x62F1F098, nullptr}};
  R_SetPassArguments(&pass_, PassArguments{{0, 0, 3}, 0, {0, 0, 0}, 0, {0, 0, 0}, args});
  // The filler 0xEE differs from the zeroed buffer and from the mark's values, so the checks can
  // tell literal bytes from displacement values.
  std::vector<uint8_t> literal(48, 0xEE);
  // Entry 0's constant goes to byte 16 of the buffer; 0xFFFF marks entry 1's constant as not in
  // it.
  const uint16_t offsets[2] = {16, 0xFFFF};
  FakeRenderDevice::Object* buffer = fake_.NewObject("mark cb");
  buffer->memory.assign(48, 0);
  MaterialConstantBuffers records[1] = {};
  records[0].buffers[0] = &buffer->base;
  records[0].literalSize = 48;
  records[0].literal = literal.data();
  records[0].constantOffsets = offsets;
  std::vector<uint8_t> constants(64, 0);
  Put<uint32_t>(constants, 0, 0xB6006D1B);
  Put<uint32_t>(constants, 32, 0xB6006D18);
  uint8_t recordIndex[TECHNIQUE_SET_SLOT_COUNT];
  // 255 means that a technique type has no constant-buffer record. Type 4, which the state is set
  // to below, gets record 0.
  std::memset(recordIndex, 255, sizeof recordIndex);
  recordIndex[4] = 0;
  auto material = std::make_unique<Material>();
  std::memset(material.get(), 0, sizeof(Material));
  MaterialPassFields fields{};
  fields.constantBufferIndex = recordIndex;
  fields.constantBuffers = records;
  fields.hasConstantBuffers = 1;
  fields.constantCount = 2;
  fields.constants = constants.data();
  R_SetMaterialPassFields(material.get(), fields);
  state_->material = material.get();
  state_->techniqueType = 4;

  // A displaced mark whose entry 0 has an image and four values; entry 1 has no image.
  std::vector<uint8_t> mark(232, 0);
  // A parameter entry starts with an image pointer, followed by four floats from byte 8, here 1 to
  // 4.
  Put(mark, 0, &images_[0]);
  for (int i = 0; i < 4; ++i) Put(mark, 8 + 4 * i, 1.0f + static_cast<float>(i));
  Put<uint8_t>(mark, 226, 1);
  // A leftover image is put in slot 7, so the null expected there later proves that the slot is
  // cleared and not merely left alone.
  state_->resources[STATE_STAGE_DOMAIN][7] = &images_[3];

  R_SetMarkDisplacementArgs(mark.data(), {source_.get(), state_.get()});
  EXPECT_EQ(fake_.CallsStartingWith("map mark cb"), Calls{"map mark cb 4"});
  EXPECT_EQ(fake_.CallsStartingWith("unmap mark cb"), Calls{"unmap mark cb"});
  float values[4];
  // Reads from byte 16, the offset given for entry 0. Bytes 0 and 32, on either side of the 16
  // written, must still hold the literal data.
  std::memcpy(values, buffer->memory.data() + 16, sizeof values);
  EXPECT_EQ(values[0], 1.0f);
  EXPECT_EQ(values[3], 4.0f);
  EXPECT_EQ(buffer->memory[0], 0xEE) << "the literal data comes first";
  EXPECT_EQ(buffer->memory[32], 0xEE);
  EXPECT_EQ(state_->resources[STATE_STAGE_DOMAIN][2], &images_[0]);
  EXPECT_EQ(state_->resources[STATE_STAGE_DOMAIN][5], &images_[0]) << "falls back on the first entry's image";
  EXPECT_EQ(state_->resources[STATE_STAGE_DOMAIN][7], nullptr) << "no constant of the material names entry 2";

  // Without a constant-buffer record for the technique type the textures stay cleared.
  recordIndex[4] = 255;
  R_SetMaterialPassFields(material.get(), fields);
  fake_.calls.clear();
  R_SetMarkDisplacementArgs(mark.data(), {source_.get(), state_.get()});
  EXPECT_TRUE(fake_.CallsStartingWith("map").empty());
  // Slot 2 held images_[0] after the first call, so a null here shows that the clearing happens
  // even when no record is found.
  EXPECT_EQ(state_->resources[STATE_STAGE_DOMAIN][2], nullptr);
  // The material is local and is destroyed before the fixture's state, so the state must not keep
  // pointing at it.
  state_->material = nullptr;
}

TEST_F(EffectBatches, CloudsDrawTheirTemplateAndSparksOneCallEach) {
  // Slot 1: triple with shift 0; slot 5: single with shift 3.
  Put<int32_t>(clouds_, 80 * 1 + 72, 4);
  Put<int32_t>(clouds_, 80 * 5 + 72, 3);
  // A triple takes its own slot and the two after it, so slot 1 needs slots 2 and 3 filled in as
  // well; slot 5 stands alone.
  for (int slot : {1, 2, 3, 5}) Put(clouds_, 80 * slot + 28, 1.0f);
  struct Case {
    const char* name;
    uint32_t word;
    Calls want;
  };
  // The slot is in the upper half of the word. A single cloud at shift 0 is 6144 indices: three of
  // them make 18432, and shift 3 gives 6144 / 8 = 768.
  const Case cases[] = {
      {"triple", 1u << 16, {"setIndexBuffer particle ib 2 57 0", "setVertexBuffers 0 1 particle vb 2/20/0",
                            "drawIndexed 18432 0 0"}},
      {"single", 5u << 16, {"setIndexBuffer particle ib 1 57 0", "setVertexBuffers 0 1 particle vb 1/20/0",
                            "drawIndexed 768 0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.calls.clear();
    std::vector<uint8_t> list;
    Put(list, 0, c.word);
    Put(list, 4, c.word);
    // The list holds two equal words, yet 4 bytes are taken: clouds do not merge, and a call draws
    // one.
    EXPECT_EQ(Run(RB_DrawParticleCloud, list, 4), 4u);
    Calls got;
    for (const std::string& call : fake_.calls)
      if (call.rfind("setIndexBuffer", 0) == 0 || call.rfind("setVertexBuffers", 0) == 0 ||
          call.rfind("draw", 0) == 0)
        got.push_back(call);
    EXPECT_EQ(got, c.want);
  }
  // The third placement of the triple at slot 1 is slot 3. The single cloud drawn afterwards
  // leaves it in place.
  EXPECT_EQ(source_->lastWorldPlacement[2], reinterpret_cast<const ScaledPlacement*>(clouds_.data() + 80 * 3));

  // Sparks {sort index, slot}: records with triangle counts and first vertices.
  Put<uint32_t>(sparks_, 112 * 2, 8);
  Put<int32_t>(sparks_, 112 * 2 + 16, 100);
  Put<uint32_t>(sparks_, 112 * 7, 4);
  Put<int32_t>(sparks_, 112 * 7 + 16, 300);
  std::vector<uint8_t> list;
  Put<uint16_t>(list, 0, 40);
  Put<uint16_t>(list, 2, 2);
  Put<uint16_t>(list, 4, 40);
  Put<uint16_t>(list, 6, 7);
  // A different sort index ends the batch, so the two entries before it, 8 bytes, are taken and
  // this one stays.
  Put<uint16_t>(list, 8, 41);
  fake_.calls.clear();
  EXPECT_EQ(Run(RB_DrawSparkBatch, list, 4), 8u);
  // The first index is 0 in both draws because a spark's place in the pool is given by the vertex
  // buffer offset. That offset differs per spark, so they cannot share a draw.
  EXPECT_EQ(fake_.CallsStartingWith("draw"), (Calls{"drawIndexed 24 0 0", "drawIndexed 12 0 0"}));
  EXPECT_EQ(fake_.CallsStartingWith("setVertexBuffers"),
            (Calls{"setVertexBuffers 0 1 spark vb/20/2000", "setVertexBuffers 0 1 spark vb/20/6000"}));
}

}  // namespace
