// Material pass set-up, the immediate batch and the quad draws against the recording device:
// registers are written and buffers uploaded only when their keys or bindings change.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "common/render_device_fake.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_state_cache.h"
#include "renderer/scene/r_dynamic_mesh.h"
#include "renderer/scene/r_world.h"

namespace {

using Calls = std::vector<std::string>;

// The quad draws take no technique argument and use slot 2, so QuadDraws depends on this value.
constexpr int32_t kTechnique = 2;
constexpr int32_t kZone = 9;

// A material with one technique of a few passes, its shaders, declaration, pass states and
// constant buffers in zone slot 9.
struct TestMaterial {
  explicit TestMaterial(FakeRenderDevice& fake, int32_t passCount = 1) {
    // The passes lie directly behind the technique header, so one byte vector holds both. Its
    // bytes start as zero, which leaves fields not set below, such as the hull and domain shaders,
    // null.
    techniqueBytes.resize(sizeof(MaterialTechnique) + sizeof(MaterialPass) * static_cast<size_t>(passCount));
    technique = reinterpret_cast<MaterialTechnique*>(techniqueBytes.data());
    technique->name = "technique";
    technique->passCount = static_cast<uint16_t>(passCount);
    set = std::make_unique<TechniqueSet>();
    set->techniques[kTechnique] = technique;
    material = std::make_unique<Material>();
    material->name = "test_material";
    material->techniqueSet = set.get();
    vs = {"vs_test", &fake.NewObject("vs")->base, {}};
    ps = {"ps_test", &fake.NewObject("ps")->base, {}};
    decl = std::make_unique<VertexDecl>();
    // Only vertex kinds 0 and 1 get a layout; PassStateAndLayout relies on kind 5 having none.
    decl->layouts[0] = &fake.NewObject("layout 0")->base;
    decl->layouts[1] = &fake.NewObject("layout 1")->base;
    for (int32_t g = 0; g < 3; ++g) {
      buffers[g] = fake.NewObject("cb" + std::to_string(g), 256);
      // Backing memory for mapped writes, which Staged() reads back.
      buffers[g]->memory.resize(256);
      // The zone slot keeps a pointer into this object, so a TestMaterial must stay where it was
      // built, and its destructor empties the slots again.
      bufferLists[g] = &buffers[g]->base;
      *R_GetZoneDeviceSlot(ZONE_LIST_CONSTANT_BUFFER_0 + g, kZone) = {1, &bufferLists[g]};
    }
    for (int32_t p = 0; p < passCount; ++p) {
      MaterialPass& pass = technique->passes[p];
      pass.vertexShader = &vs;
      pass.pixelShader = &ps;
      pass.vertexDecl = decl.get();
    }
    firstPassState[kTechnique] = 0;
    std::memset(constantBufferIndex, 255, sizeof constantBufferIndex);
    MaterialPassFields fields{firstPassState, constantBufferIndex, passStates, nullptr, textures, 0, 0};
    // The record holds pointers to this object's arrays, so later writes to passStates or textures
    // are seen through it, while plain values such as the texture count need another call.
    R_SetMaterialPassFields(material.get(), fields);
  }
  ~TestMaterial() {
    for (int32_t g = 0; g < 3; ++g) *R_GetZoneDeviceSlot(ZONE_LIST_CONSTANT_BUFFER_0 + g, kZone) = {0, nullptr};
  }
  // The three counts divide the list among the per-primitive, per-object and stable groups, which
  // use cb0, cb1 and cb2. The pass gets a raw pointer into args[pass], so the list is stored there
  // first and registered again whenever it is replaced. The pass index must be below 4, the size
  // of args.
  void SetArgs(int32_t pass, uint8_t perPrim, uint8_t perObject, uint8_t stable, std::vector<ShaderArgument> list) {
    args[pass] = std::move(list);
    PassArguments p{{perPrim, perObject, stable}, kZone, {0, 0, 0}, 0, {64, 64, 64}, args[pass].data()};
    R_SetPassArguments(&technique->passes[pass], p);
  }
  // Four floats make one register, so register n starts at index 4 * n.
  const float* Staged(int32_t group) const { return reinterpret_cast<const float*>(buffers[group]->memory.data()); }

  std::vector<uint8_t> techniqueBytes;
  MaterialTechnique* technique;
  std::unique_ptr<TechniqueSet> set;
  std::unique_ptr<Material> material;
  VertexShader vs;
  PixelShader ps;
  std::unique_ptr<VertexDecl> decl;
  FakeRenderDevice::Object* buffers[3];
  DeviceObject* bufferLists[3];
  uint8_t firstPassState[TECHNIQUE_SET_SLOT_COUNT] = {};
  uint8_t constantBufferIndex[TECHNIQUE_SET_SLOT_COUNT];
  MaterialPassState passStates[4] = {};
  MaterialTextureDef textures[4] = {};
  std::vector<ShaderArgument> args[4];
};

class MaterialPassSetup : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    fake_.Install();
    source_ = std::make_unique<CodeConstantSource>();
    state_ = std::make_unique<DeviceStateCache>();
    R_InitCodeConstantSource(source_.get(), R_GetDefaultCodeConstants(), 0);
    state_->context = fake_.context();
    R_ResetDeviceState(state_.get());
    // With unknown keys no register counts as already written, so the first use of a constant has
    // to upload it.
    for (uint64_t& key : state_->constantKeys) key = R_UNKNOWN_KEY;
    fake_.logMaps = true;
    // Dropped so that tests see only the calls they cause themselves.
    fake_.calls.clear();
  }
  DrawContext Context() { return {source_.get(), state_.get()}; }
  Calls Uploads() const {
    Calls out;
    for (const std::string& c : fake_.calls)
      if (c.rfind("map ", 0) == 0) out.push_back(c);
    return out;
  }

  FakeRenderDevice fake_;
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<DeviceStateCache> state_;
};

TEST_F(MaterialPassSetup, TechniqueSelection) {
  TestMaterial m(fake_);
  // Slot 7 holds no technique: the call returns 0 and leaves the cached state as it was.
  EXPECT_EQ(R_SetMaterialTechnique(state_.get(), m.material.get(), 7), 0);
  EXPECT_EQ(state_->material, nullptr) << "unchanged";
  EXPECT_EQ(R_SetMaterialTechnique(state_.get(), m.material.get(), kTechnique), 1);
  EXPECT_EQ(state_->technique, m.technique);
  EXPECT_EQ(R_GetSurfaceVertexKind(8), 2);
  EXPECT_EQ(R_GetSurfaceVertexKind(7), 1);
}

TEST_F(MaterialPassSetup, RegistersAreWrittenOnlyWhenTheirKeysChange) {
  TestMaterial m(fake_);
  R_SetCodeConstant(source_.get(), 10, 1, 2, 3, 4);
  const int32_t viewMatrix = R_CodeMatrixIndex(CODE_MATRIX_VIEW, CODE_MATRIX_PLAIN);
  // Both arguments are per-object: one row goes to register 0 and the four matrix rows to
  // registers 4 to 7.
  m.SetArgs(0, 0, 2, 0,
            {{SHADER_ARG_CODE_CONSTANT, SHADER_ARG_VERTEX, 0, R_ShaderArgConstant(10, 0, 1), nullptr},
             {SHADER_ARG_CODE_CONSTANT, SHADER_ARG_VERTEX, 4, R_ShaderArgConstant(static_cast<uint16_t>(viewMatrix), 0, 4),
              nullptr}});
  R_SetMaterialTechnique(state_.get(), m.material.get(), kTechnique);
  R_SetupPass(Context(), 0);
  R_SetPerObjectArgs(Context());
  // One buffer is bound for the vertex stage (0) and the pixel stage (3), although both arguments
  // are for the vertex shader.
  EXPECT_EQ(fake_.CallsStartingWith("setConstantBuffers"), (Calls{"setConstantBuffers 0 1 1 cb1", "setConstantBuffers 3 1 1 cb1"}));
  EXPECT_EQ(Uploads(), Calls{"map cb1 4"});
  EXPECT_EQ(m.Staged(1)[0], 1.0f);
  EXPECT_EQ(m.Staged(1)[3], 4.0f);

  struct Step {
    const char* what;
    std::function<void()> change;
    bool uploads;
  };
  // The steps share one device state and must run in this order: each compares against the keys
  // left by the step before, and the last shows that the preceding upload stored its new keys.
  const std::vector<Step> steps = {
      {"same pass, same object", [] {}, false},
      {"a new constant version", [&] { R_SetCodeConstant(source_.get(), 10, 5, 6, 7, 8); }, true},
      {"a new view version", [&] { R_SetIdentityWorld(source_.get()); }, true},
      {"nothing again", [] {}, false},
  };
  for (const Step& step : steps) {
    step.change();
    fake_.calls.clear();
    R_SetupPass(Context(), 0);
    R_SetPerObjectArgs(Context());
    EXPECT_EQ(Uploads().size(), step.uploads ? 1u : 0u) << step.what << ": " << ::testing::PrintToString(fake_.calls);
  }
  EXPECT_EQ(m.Staged(1)[0], 5.0f);

  // A one-row constant over the third row of the cached matrix makes the matrix's first row unknown.
  m.SetArgs(0, 0, 1, 0, {{SHADER_ARG_CODE_CONSTANT, SHADER_ARG_VERTEX, 6, R_ShaderArgConstant(10, 0, 1), nullptr}});
  R_SetPerObjectArgs(Context());
  // Per-object keys follow the per-primitive ones, so + 4 is the register where the matrix began.
  // The new constant overwrote register 6, its third row; dropping the first row's key keeps the
  // matrix from passing as still in place, while the key of the untouched second row stays.
  EXPECT_EQ(state_->constantKeys[R_PER_PRIM_REGISTERS + 4], R_UNKNOWN_KEY);
  EXPECT_NE(state_->constantKeys[R_PER_PRIM_REGISTERS + 5], R_UNKNOWN_KEY);
}

TEST_F(MaterialPassSetup, TessellationUploadsEveryTime) {
  TestMaterial m(fake_);
  HullShader hs{"hs", &fake_.NewObject("hs")->base, {}};
  DomainShader ds{"ds", &fake_.NewObject("ds")->base, {}};
  m.technique->passes[0].hullShader = &hs;
  m.technique->passes[0].domainShader = &ds;
  m.SetArgs(0, 0, 0, 1, {{SHADER_ARG_CODE_CONSTANT, SHADER_ARG_VERTEX, 0, R_ShaderArgConstant(10, 0, 1), nullptr}});
  R_SetMaterialTechnique(state_.get(), m.material.get(), kTechnique);
  // The constant does not change between rounds, so with cached registers the second round would
  // upload nothing; with hull and domain shaders it uploads again.
  for (int round = 0; round < 2; ++round) {
    fake_.calls.clear();
    R_SetupPass(Context(), 0);
    R_SetStableArgs(Context());
    EXPECT_EQ(Uploads(), Calls{"map cb2 4"}) << round;
  }
  // The call list was cleared at the start of the last round, so this covers only that round, when
  // the buffers were already bound.
  EXPECT_EQ(fake_.CallsStartingWith("setConstantBuffers").size(), 0u) << "bindings kept";
}

TEST_F(MaterialPassSetup, TexturesSamplersAndLiterals) {
  TestMaterial m(fake_);
  RenderImage codeImage{};
  codeImage.view = &fake_.NewObject("code view")->base;
  RenderImage materialImage{};
  materialImage.view = &fake_.NewObject("material view")->base;
  source_->codeTextures[3] = &codeImage;
  // The low three bits are the filter level: 0x17 is 0x10 plus 7, and cutting 7 to the maximum of
  // 2 gives 0x12, which is sampler 18.
  source_->codeSamplers[4] = 0x17;  // filter level 7
  source_->maxSamplerFilter = 2;
  m.textures[0] = {0xABCD, 0x0D, TEXTURE_SEMANTIC_COLOR_MAP, {}, &materialImage};
  // The constructor registered a texture count of 0, so the count is raised for the lookup of
  // 0xABCD to find textures[0].
  MaterialPassFields fields = R_GetMaterialPassFields(m.material.get());
  fields.textureCount = 1;
  R_SetMaterialPassFields(m.material.get(), fields);
  // The argument keeps only a pointer to these values, so they must outlive the set-up calls.
  static const float literal[4] = {9, 8, 7, 6};
  m.SetArgs(0, 0, 0, 5,
            {{SHADER_ARG_CODE_TEXTURE, SHADER_ARG_PIXEL | SHADER_ARG_VERTEX, 2, 3, nullptr},
             {SHADER_ARG_CODE_SAMPLER, SHADER_ARG_PIXEL, 2, 4, nullptr},
             {SHADER_ARG_LITERAL, SHADER_ARG_PIXEL, 1, 0, literal},
             {SHADER_ARG_MATERIAL_TEXTURE, SHADER_ARG_PIXEL, 5, 0xABCD, nullptr},
             {SHADER_ARG_MATERIAL_SAMPLER, SHADER_ARG_PIXEL, 5, 0xABCD, nullptr}});
  for (int32_t i = 0; i < 32; ++i) {
    std::string name = "s";
    name += std::to_string(i);
    r_dx.objects256[i] = &fake_.NewObject(name)->base;
  }
  R_SetMaterialTechnique(state_.get(), m.material.get(), kTechnique);
  R_SetupPass(Context(), 0);
  R_SetStableArgs(Context());
  // One call covers slots 2 to 5 of the pixel stage. Slots 3 and 4 have no argument and are filled
  // with s1; 0x0D is 8 plus level 5, which is cut to 8 plus 2, or s10.
  EXPECT_EQ(fake_.CallsStartingWith("setSamplers"), (Calls{"setSamplers 3 2 4 s18 s1 s1 s10"}))
      << "level 7 sent as 2; the material sampler 0x0D as 0x0A";
  // The texture seen by both stages is sent to each; in the pixel stage the unused slots 3 and 4
  // between the two textures are sent as null.
  EXPECT_EQ(fake_.CallsStartingWith("setShaderResources"),
            (Calls{"setShaderResources 0 2 1 code view", "setShaderResources 3 2 4 code view null null material view"}));
  EXPECT_EQ(m.Staged(2)[4], 9.0f) << "the literal in register 1";
  fake_.calls.clear();
  R_SetStableArgs(Context());
  EXPECT_EQ(Uploads(), Calls{"map cb2 4"}) << "a literal is written every time";
  // The table is global and points at objects of this test's fake device.
  for (DeviceObject*& o : r_dx.objects256) o = nullptr;
}

TEST_F(MaterialPassSetup, PassStateAndLayout) {
  TestMaterial m(fake_, 2);
  DeviceObject* rasterizer = &fake_.NewObject("rasterizer 3")->base;
  R_GetRasterizerStates()[3] = rasterizer;
  m.passStates[1] = {{0x08, 0, 0}, {0, {}, 0, 3, 0}, {}};
  R_SetMaterialTechnique(state_.get(), m.material.get(), kTechnique);
  R_SetupPass(Context(), 1);
  // No vertex shader or layout is set yet: they depend on the vertex kind and wait for
  // R_SetVertexShaderAndLayout().
  EXPECT_EQ(fake_.calls, (Calls{"setShader 3 ps", "setRasterizerState rasterizer 3"}));
  fake_.calls.clear();
  state_->vertexKind = 1;
  R_SetVertexShaderAndLayout(state_.get());
  // The repeated call must add nothing to the list, since layout and shader are already current.
  R_SetVertexShaderAndLayout(state_.get());
  EXPECT_EQ(fake_.calls, (Calls{"setInputLayout layout 1", "setShader 0 vs"}));
  state_->vertexKind = 5;
  const std::string message = QzTest_FatalMessage([&] { R_SetVertexShaderAndLayout(state_.get()); });
  EXPECT_NE(message.find("Vertex type 5 doesn't have the information used by shader vs_test in material test_material"),
            std::string::npos)
      << message;
  R_GetRasterizerStates()[3] = nullptr;
}

TEST_F(MaterialPassSetup, TheImmediateBatchDrawsEveryPass) {
  TestMaterial m(fake_, 2);
  m.SetArgs(0, 0, 0, 0, {});
  m.SetArgs(1, 0, 0, 0, {});
  // The flush draws through its own global draw context, not through Context().
  R_SetUpImmediateDrawContext();
  FakeRenderDevice::Object* vertices = fake_.NewObject("vertex ring", 1024);
  // The vertex ring has 1000 of 1024 bytes used. Eight vertices of 32 bytes need 256, so they wrap
  // to offset 0. The index ring has 4 of 32 used, so 12 more fit and the draws start at index 4.
  vertices->memory.resize(1024);
  FakeRenderDevice::Object* indices = fake_.NewObject("index ring", 64);
  indices->memory.resize(64);
  *R_GetDynamicVertexRing() = {&vertices->base, 1000, 1024};
  *R_GetDynamicIndexRing() = {&indices->base, 4, 32};

  RB_BeginImmediateBatch(m.material.get(), kTechnique);
  ImmediateBatch* batch = R_GetImmediateBatch();
  batch->vertexCount = 8;
  batch->indexCount = 12;
  // Tags the first byte of each vertex with its number plus one, so the copy in the ring can be
  // recognised below.
  for (uint32_t i = 0; i < 8; ++i) batch->vertices[i][0] = static_cast<uint8_t>(i + 1);
  // The batch already holds 12 indices: 4 more reach the limit of 16, while 6 would make 18.
  EXPECT_TRUE(RB_ImmediateBatchHasRoom(4, 4));
  EXPECT_FALSE(RB_ImmediateBatchHasRoom(4, 6)) << "16 indices at most";
  RB_BeginImmediateBatch(m.material.get(), kTechnique);
  EXPECT_EQ(batch->vertexCount, 8u) << "the same pair changes nothing";

  fake_.calls.clear();
  RB_FlushImmediateBatch();
  EXPECT_EQ(batch->vertexCount, 0u);
  EXPECT_EQ(fake_.CallsStartingWith("drawIndexed"), (Calls{"drawIndexed 12 4 0", "drawIndexed 12 4 0"}))
      << "4 primitives per pass from the returned base index";
  EXPECT_EQ(fake_.CallsStartingWith("setVertexBuffers"), Calls{"setVertexBuffers 0 3 vertex ring/32/0 null/0/0 null/0/0"})
      << "written at the start when they do not fit; the second pass sends no stream";
  // Vertex 7 starts at byte 224 and carries the tag 8, which shows that the data was copied to the
  // start of the ring.
  EXPECT_EQ(vertices->memory[32 * 7], 8);
  *R_GetDynamicVertexRing() = {};
  *R_GetDynamicIndexRing() = {};
  // The batch and its draw context are global; both are cleared so that neither keeps pointers to
  // this test's material or device objects.
  RB_BeginImmediateBatch(nullptr, 0);
  std::memset(R_GetImmediateDrawContext().state, 0, sizeof(DeviceStateCache));
}

TEST_F(MaterialPassSetup, QuadDraws) {
  TestMaterial m(fake_);
  m.SetArgs(0, 0, 0, 0, {});
  DynamicMeshPool pool{};
  pool.indexBuffer = &fake_.NewObject("quad indices")->base;
  pool.vertexBuffer = &fake_.NewObject("quad vertices")->base;
  pool.stride = 32;
  R_SetSourceViewport(source_.get(), 0, 0, 640, 480);
  R_DrawDynamicQuads(Context(), m.material.get(), &pool, 3);
  // Three quads of six indices each give 18.
  EXPECT_EQ(fake_.CallsStartingWith("drawIndexed"), Calls{"drawIndexed 18 0 0"});
  EXPECT_EQ(fake_.CallsStartingWith("setIndexBuffer"), Calls{"setIndexBuffer quad indices 57 0"});
  EXPECT_EQ(fake_.CallsStartingWith("setViewport"), Calls{"setViewport 0 0 640 480 depth 0 1"});
  EXPECT_EQ(source_->viewportMode, CODE_VIEWPORT_2D);
  fake_.calls.clear();
  TechniqueSet none{};
  Material other{};
  other.techniqueSet = &none;
  // The technique set is empty, so the draw has to give up before its first device call, viewport
  // and buffers included.
  R_DrawQuadMesh(Context(), &other, &pool);
  EXPECT_TRUE(fake_.calls.empty()) << "no technique 2: nothing drawn";
}

}  // namespace
