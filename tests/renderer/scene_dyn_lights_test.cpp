// Dynamic lights: the frame-light limit, choosing lights, lighting particles, the spot light's
// volume and what each chosen light gathers of a world and scene built here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "common/render_device_fake.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/models.h"
#include "database/assets/world.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_dyn_lights.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_scene_additions.h"
#include "renderer/scene/r_scene_ents.h"
#include "renderer/scene/r_world.h"
#include "scene_test_world.h"

namespace {

// What the seam was handed: per adder call the item and the list it went to.
struct Recorder {
  std::vector<std::string> adds;
  std::vector<std::pair<uint32_t, std::vector<uint16_t>>> smodels;
  const void* viewModel = nullptr;
};
Recorder* g_rec;

SceneDrawSurf* AddOne(const char* kind, const void* item, SceneDrawSurf* cursor, SceneDrawSurf* end) {
  if (cursor == end) return cursor;
  g_rec->adds.push_back(std::string(kind));
  cursor->key = reinterpret_cast<uintptr_t>(item) & 0xFFFF;
  cursor->data = g_rec->adds.size();
  return cursor + 1;
}

void AllCandidates(const LightSphere*, uint32_t* s, uint32_t* m) {
  std::memset(s, 0xFF, 65536 / 8);
  std::memset(m, 0xFF, 65536 / 8);
}
void Emit(const uint32_t* surfs, uint32_t count, LightDrawRecord* record) {
  record->worldSurfs = surfs;
  record->worldSurfCount = count;
}
void EmitModels(const DynLightScene*, uint32_t light, const uint16_t* list, uint32_t count) {
  g_rec->smodels.push_back({light, std::vector<uint16_t>(list, list + count)});
}
SceneDrawSurf* AddEnt(const SceneEntity* e, int32_t, SceneDrawSurf* c, SceneDrawSurf* end) {
  return AddOne("entity", e, c, end);
}
SceneDrawSurf* AddModel(const XModel* m, const void*, int32_t, SceneDrawSurf* c, SceneDrawSurf* end) {
  return AddOne("model", m, c, end);
}
SceneDrawSurf* AddBrush(const uint8_t* b, int32_t, SceneDrawSurf* c, SceneDrawSurf* end) {
  return AddOne("brush", b, c, end);
}
const void* ViewModel(int32_t) { return g_rec->viewModel; }
void Append(const SceneDrawSurf*, uint32_t count, LightDrawRecord* record) { record->mergedCount = count; }

const DynLightServices kServices = {AllCandidates, Emit, EmitModels, AddEnt, AddModel, AddBrush, ViewModel, Append};

void SetBits(std::vector<uint32_t>& bits, uint32_t n) { bits[n >> 5] |= R_VisBit(n); }

class DynLights : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    map_ = std::make_unique<GfxMap>();
    R_SetWorldInUseForTest(map_.get());
    R_SetDynLightServicesForTest(&kServices);
    R_ResetSceneWarningCounts();
    g_rec = &rec_;
    R_ResetSceneAdditions();
    scene_.frameLights = frameLights_;
    scene_.frameLightCapacity = 8;
  }
  void TearDown() override {
    R_SetDynLightServicesForTest(nullptr);
    R_SetWorldInUseForTest(nullptr);
    R_ResetSceneAdditions();
    // Only a frame's world pass empties the shadow list, and the spot volume stays as a test
    // set it: a later test that adds entities alone would find this one's.
    DynLightState* st = R_GetDynLightState();
    for (LitList& list : st->lit) list.count = 0;
    st->shadow.count = 0;
    st->spotNearOffset = st->spotCutoff = 0.0f;
    fake_.Uninstall();
    g_rec = nullptr;
    // The renderer's settings outlive the registry reset, so what a test set goes back here.
    for (const Dvar* d : {r_dlightLimit, r_spotLightShadows, r_spotLightEntityShadows, sm_dynlightAllSModels})
      if (d) Dvar_Reset(d, DVAR_SOURCE_INTERNAL);
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  static void SetLimit(int32_t limit) { R_GetDynLightState()->frameLightLimit = limit; }
  static void Omni(float x, float y, float z, float radius) {
    const float o[3] = {x, y, z};
    R_AddEffectOmniLight(o, radius, 1.0f, 1.0f, 1.0f);
  }
  // A spot light at the origin shining along +x, 200 long, about 45 degrees wide.
  static void Spot(const float* origin = nullptr) {
    const float zero[3] = {0, 0, 0};
    const float dir[3] = {1, 0, 0};
    SpotLightParams p{0.5f, 0.0f, 200.0f, 1.0f, 1000.0f, 1};
    R_AddEffectSpotLight(origin ? origin : zero, dir, 200.0f, 1.0f, 1.0f, 1.0f, nullptr, &p);
  }

  Recorder rec_;
  std::unique_ptr<GfxMap> map_;
  SceneLight frameLights_[8] = {};
  DynLightScene scene_ = {};
  FakeRenderDevice fake_;
};

TEST_F(DynLights, FrameLightLimitNeedsADevice) {
  Dvar_SetInt(r_dlightLimit, 3);
  EXPECT_EQ(R_FrameLightLimit(), 0);
  fake_.Install();
  EXPECT_EQ(R_FrameLightLimit(), 3);
  R_ResetDynLightFrame();
  EXPECT_EQ(R_GetDynLightState()->frameLightLimit, 3);
}

TEST_F(DynLights, NothingIsChosenAtLimitZero) {
  Omni(10, 0, 0, 100);
  Spot();
  SetLimit(0);
  const float view[3] = {0, 0, 0};
  R_SelectFxDynLights(view);
  float color[3] = {0.5f, 0.5f, 0.5f};
  const float at[3] = {20, 0, 0};
  R_AddDynLightsToFxColor(at, color);
  EXPECT_FLOAT_EQ(color[0], 0.5f);
  EXPECT_EQ(R_SelectFrameDynLights(&scene_), 0);
}

TEST_F(DynLights, TheSpotComesFirstThenNearerRelativeToRadius) {
  // Relative distances: 400/1 = 4 (radius 10 at 20), 100/100 = 1 (radius 10 at 10... ) etc.
  Omni(20, 0, 0, 10);    // 4
  Omni(100, 0, 0, 100);  // 1
  Omni(30, 0, 0, 10);    // 9
  Omni(5, 0, 0, 10);     // 0.25
  Spot();
  const float view[3] = {0, 0, 0};
  const DynLightState* st = R_GetDynLightState();
  struct Case {
    int32_t limit;
    std::set<float> origins;  // x of the kept omni lights
    bool spot;
  };
  const Case cases[] = {{1, {}, true}, {2, {5}, true}, {3, {5, 100}, true}, {4, {5, 100, 20}, true}};
  for (const Case& c : cases) {
    SetLimit(c.limit);
    EXPECT_EQ(R_SelectFrameDynLights(&scene_), c.limit);
    std::set<float> got;
    bool spot = false;
    for (int32_t j = 0; j < st->chosenCount; ++j) {
      if (st->chosen[j]->kind == R_LIGHT_SPOT)
        spot = true;
      else
        got.insert(st->chosen[j]->origin[0]);
    }
    EXPECT_EQ(spot, c.spot) << c.limit;
    EXPECT_EQ(got, c.origins) << c.limit;
    R_SelectFxDynLights(view);
    EXPECT_EQ(st->fxCount, c.limit);
  }
  // Omni lights are frame records; the spot light is not.
  scene_.frameLightCount = 0;
  SetLimit(3);
  R_SelectFrameDynLights(&scene_);
  EXPECT_EQ(scene_.frameLightCount, 2u);
}

TEST_F(DynLights, TheThirtyThirdOmniIsRefused) {
  for (int i = 0; i < 33; ++i) Omni(static_cast<float>(i), 0, 0, 10);
  EXPECT_EQ(R_GetDynLightState()->omniCount.load(), 32);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_ADDED_DLIGHTS), 1u);
  // Without a world, or with no radius, nothing is added.
  Omni(0, 0, 0, 0);
  R_SetWorldInUseForTest(nullptr);
  R_ResetDynLightFrame();
  Omni(0, 0, 0, 10);
  EXPECT_EQ(R_GetDynLightState()->omniCount.load(), 0);
}

TEST_F(DynLights, TheSecondSpotLightOfAFrameIsRefused) {
  Spot();
  const float other[3] = {500, 0, 0};
  Spot(other);
  const DynLightState* st = R_GetDynLightState();
  EXPECT_EQ(st->spotCount, 1);
  EXPECT_FLOAT_EQ(st->spot.origin[0], 0.0f);
  // Direction negated; cut-off limited by the range; brightness scales the colour.
  EXPECT_FLOAT_EQ(st->spot.direction[0], -1.0f);
  EXPECT_FLOAT_EQ(st->spotCutoff, 200.0f);
  EXPECT_EQ(st->spot.value68, -1);
  EXPECT_NE(st->spot.def, nullptr);
}

TEST_F(DynLights, SpotParametersAreAdjusted) {
  const float o[3] = {0, 0, 0};
  const float dir[3] = {0, 0, -1};
  SpotLightParams p{1.0f, 10.0f, 5.0f, 2.0f, 50.0f, 3};
  R_AddEffectSpotLight(o, dir, 100.0f, 1.0f, 0.5f, 0.25f, nullptr, &p);
  EXPECT_FLOAT_EQ(p.farDist, 10.1f);  // far was below near
  const DynLightState* st = R_GetDynLightState();
  const float s = (p.farDist - p.nearDist) / 100.0f;
  const float e = 10.0f / s;
  EXPECT_NEAR(st->spotNearOffset, e, e * 1e-4);
  // Moved back against the shining direction (down): up by e.
  EXPECT_NEAR(st->spot.origin[2], e, e * 1e-4);
  EXPECT_NEAR(st->spot.radius, 100.0f + e, e * 1e-4);
  EXPECT_FLOAT_EQ(st->spot.color[1], 1.0f);
  EXPECT_FLOAT_EQ(st->spot.cosOuter, std::cos(std::max(std::atan(s), 0.01f)));
  EXPECT_EQ(st->spot.exponent, 3);
  R_ResetDynLightFrame();
  SpotLightParams q{1.0f, 0.0f, 500.0f, 1.0f, 50.0f, 1};
  R_AddEffectSpotLight(o, dir, 100.0f, 1, 1, 1, nullptr, &q);
  EXPECT_FLOAT_EQ(q.farDist, 99.9f);  // far was past near + range
}

// The effects' spot light shines along its frame's forward axis with the cone of its element's
// extension, which stays as the zone holds it; an element without an extension lights nothing.
TEST_F(DynLights, TheEffectsSpotLightShinesAlongItsForwardAxisAndLeavesItsExtensionAlone) {
  const float o[3] = {0, 0, 0};
  const float axis[3][3] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
  const SpotLightParams zone{1.0f, 10.0f, 500.0f, 2.0f, 50.0f, 3};
  SpotLightParams extension = zone;
  R_SetEffectSpotLight(o, axis, axis[2], 100.0f, 1.0f, 0.5f, 0.25f, nullptr, &extension);
  const DynLightState* st = R_GetDynLightState();
  ASSERT_EQ(st->spotCount, 1);
  EXPECT_FLOAT_EQ(st->spot.direction[2], 1.0f);  // the record keeps the reverse of the shining way
  EXPECT_GT(st->spot.origin[2], 0.0f);           // moved back against it
  EXPECT_FLOAT_EQ(st->spot.color[1], 1.0f);      // brightness 2 times green 0.5
  EXPECT_EQ(std::memcmp(&extension, &zone, sizeof zone), 0);
  R_ResetDynLightFrame();
  R_SetEffectSpotLight(o, axis, axis[2], 100.0f, 1.0f, 1.0f, 1.0f, nullptr, nullptr);
  EXPECT_EQ(R_GetDynLightState()->spotCount, 0);
}

TEST_F(DynLights, LightAtAPoint) {
  SceneLight omni{};
  omni.kind = R_LIGHT_OMNI;
  omni.color[0] = omni.color[1] = omni.color[2] = 2.0f;
  omni.radius = 100.0f;
  SceneLight spot = omni;
  spot.kind = R_LIGHT_SPOT;
  spot.direction[0] = -1.0f;  // d = origin - p points toward -x for points at +x
  spot.cosOuter = 0.5f;
  spot.cosInner = 0.9f;
  spot.exponent = 2;
  SceneLight spotNeg = spot;
  spotNeg.exponent = -1;
  SceneLight sun = omni;
  sun.kind = R_LIGHT_DIRECTIONAL;
  // Penumbra point: c = 0.7, t = 0.5, at distance 50.
  const float c = 0.7f;
  const float pen[3] = {50.0f * c, 50.0f * std::sqrt(1.0f - c * c), 0.0f};
  const float t = (c - 0.5f) / 0.4f;
  struct Case {
    const SceneLight* light;
    float p[3];
    float expected;
  };
  const Case cases[] = {
      {&sun, {1000, 0, 0}, 2.0f},                       // directional: unchanged
      {&omni, {50, 0, 0}, 1.0f},                        // half the radius
      {&omni, {101, 0, 0}, 0.0f},                       // outside
      {&omni, {0.0005f, 0, 0}, 0.0f},                   // too close
      {&spot, {50, 0, 0}, 1.0f},                        // on the axis
      {&spot, {0, 50, 0}, 0.0f},                        // outside the cone
      {&spot, {pen[0], pen[1], 0}, 1.0f * t * t},       // penumbra, exponent 2
      {&spotNeg, {pen[0], pen[1], 0}, 1.0f * (1 / t)},  // negative exponent
  };
  for (const Case& k : cases) {
    float out[3];
    R_SceneLightAtPoint(k.light, k.p, out);
    EXPECT_NEAR(out[0], k.expected, 1e-4) << k.p[0] << " " << k.p[1];
  }
}

TEST_F(DynLights, ParticlesGetAQuarterOfTheChosenLights) {
  Omni(0, 0, 0, 100);
  Omni(0, 0, 0, 100);
  SetLimit(1);
  const float view[3] = {0, 0, 0};
  R_SelectFxDynLights(view);
  float color[3] = {0, 0, 0};
  const float at[3] = {50, 0, 0};
  R_AddDynLightsToFxColor(at, color);
  EXPECT_FLOAT_EQ(color[0], 0.25f * 0.5f);
}

TEST_F(DynLights, SpotVolume) {
  SceneLight l{};
  l.kind = R_LIGHT_SPOT;
  l.direction[0] = -1.0f;  // shines along +x
  l.cosOuter = std::cos(0.5f);
  CullPlane planes[6];
  R_SpotLightCullPlanes(&l, 10.0f, 100.0f, planes);
  const float half[3] = {1, 1, 1};
  struct Case {
    float c[3];
    bool inside;
  };
  const Case cases[] = {
      {{50, 0, 0}, true},   {{5, 0, 0}, false},  {{120, 0, 0}, false},
      {{50, 40, 0}, false}, {{50, 0, -40}, false}, {{50, 20, 0}, true},
  };
  for (const Case& k : cases) EXPECT_EQ(R_BoxInsidePlanes(planes, 6, k.c, half), k.inside) << k.c[0] << "," << k.c[1];
  LightSphere sphere;
  R_SpotLightBoundingSphere(&l, 10.0f, 100.0f, &sphere);
  // The sphere holds the cone's far rim and its start.
  const float r = std::tan(0.5f) * 110.0f;
  const float rim[3] = {110.0f, r, 0.0f};
  const float start[3] = {10.0f, 0.0f, 0.0f};
  for (const float* p : {rim, start}) {
    const float d[3] = {p[0] - sphere.centre[0], p[1] - sphere.centre[1], p[2] - sphere.centre[2]};
    EXPECT_LE(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], sphere.radiusSq * 1.0001f);
  }
  EXPECT_FLOAT_EQ(sphere.radiusSq, sphere.radius * sphere.radius);
}

// A small world: surfaces along +x, every other one with its dynamic-light bit.
class DynLightWorld : public DynLights {
 protected:
  void SetUp() override {
    DynLights::SetUp();
    for (uint32_t s = 0; s < 8; ++s) {
      surfBounds_[s] = {{20.0f * s, 0, 0}, {2, 2, 2}, {}};
      if (s % 2 == 0) SetBits(surfBits_, s);
    }
    scene_.surfaceCount = 8;
    scene_.surfaceBounds = surfBounds_;
    scene_.dynLightSurfaceBits = surfBits_.data();
    scene_.worldLightCount = 5;
    scene_.commonLightCount = 5;
    scene_.commonLightSetCount = 40;
  }
  SurfaceBounds surfBounds_[8] = {};
  std::vector<uint32_t> surfBits_ = std::vector<uint32_t>(1, 0);
};

TEST_F(DynLightWorld, EachLightGathersItsWorldSurfaces) {
  Omni(0, 0, 0, 45);  // reaches surfaces 0, 1, 2 (bounds within 45), bits on 0 and 2
  Spot();             // shines along +x from the origin, 200 long
  const DynLightState* st = R_GetDynLightState();
  R_GetDynLightState()->spotNearOffset = 10.0f;
  R_GetDynLightState()->spotCutoff = 100.0f;
  SetLimit(2);
  ASSERT_EQ(R_SelectFrameDynLights(&scene_), 2);
  LightDrawRecord shadow{};
  scene_.hasShadowRecord = true;
  scene_.shadowRecord = &shadow;
  Dvar_SetBool(r_spotLightShadows, true);
  R_DynLightsAddWorld(&scene_);
  auto surfs = [](const LightDrawRecord& r) {
    return std::vector<uint32_t>(r.worldSurfs, r.worldSurfs + r.worldSurfCount);
  };
  for (int32_t j = 0; j < 2; ++j) {
    const LightDrawRecord& rec = st->records[j];
    EXPECT_EQ(rec.region, R_REGION_LIGHT_WORLD);
    if (st->chosen[j]->kind == R_LIGHT_SPOT)
      EXPECT_EQ(surfs(rec), (std::vector<uint32_t>{2, 4})) << "spot lit: bit set, from 10 to 110";
    else
      EXPECT_EQ(surfs(rec), (std::vector<uint32_t>{0, 2}));
  }
  // The shadow list ignores the dynamic-light bits.
  EXPECT_EQ(surfs(shadow), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(shadow.region, R_REGION_LIGHT_SHADOW_WORLD);
  Dvar_SetBool(r_spotLightShadows, false);
  R_DynLightsAddWorld(&scene_);
  EXPECT_EQ(shadow.worldSurfCount, 0u);
}

TEST_F(DynLightWorld, StaticModelsPastTheLimitWarn) {
  std::vector<StaticModelBounds> bounds(1100);
  std::vector<uint32_t> bits(1100 / 32 + 1, 0);
  for (uint32_t m = 0; m < 1100; ++m) {
    bounds[m] = {{1, 1, 1}, {1, 1, 1}, {}};
    if (m != 3) SetBits(bits, m);
  }
  scene_.smodelCount = 1100;
  scene_.smodelBounds = bounds.data();
  scene_.dynLightSmodelBits = bits.data();
  Omni(0, 0, 0, 10);
  SetLimit(1);
  R_SelectFrameDynLights(&scene_);
  R_DynLightsAddWorld(&scene_);
  ASSERT_EQ(rec_.smodels.size(), 1u);
  EXPECT_EQ(rec_.smodels[0].first, 5u);  // frame index: world light count + 0
  EXPECT_EQ(rec_.smodels[0].second.size(), 1024u);
  EXPECT_EQ(rec_.smodels[0].second[3], 4u);  // model 3 has no bit
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_DLIGHT_SMODELS), 1u);
  // With every model allowed, 3 is taken too.
  Dvar_SetBool(sm_dynlightAllSModels, true);
  rec_.smodels.clear();
  scene_.smodelCount = 10;
  R_DynLightsAddWorld(&scene_);
  EXPECT_EQ(rec_.smodels[0].second[3], 3u);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_DLIGHT_SMODELS), 1u);
}

TEST_F(DynLightWorld, TheRenderersEmitterPutsALightsStaticModelsInItsLitList) {
  R_SetDynLightServicesForTest(nullptr);
  StaticModelBounds bounds[2] = {{{1, 1, 1}, {1, 1, 1}, {}}, {{2, 1, 1}, {1, 1, 1}, {}}};
  std::vector<uint32_t> bits(1, 0);
  SetBits(bits, 0);
  SetBits(bits, 1);
  scene_.smodelCount = 2;
  scene_.smodelBounds = bounds;
  scene_.dynLightSmodelBits = bits.data();
  Omni(0, 0, 0, 10);
  SetLimit(1);
  ASSERT_EQ(R_SelectFrameDynLights(&scene_), 1);
  // No scene world or frame being built: the light's models go nowhere.
  R_DynLightsAddWorld(&scene_);

  SceneTestWorld w{1, 2};
  XModel model{};
  Material* handles[1] = {w.MaterialAt(5)};
  model.numLods = 1;
  model.lodInfo[0] = {1000.0f, 1, 0, nullptr, {}, nullptr};
  model.materialHandles = handles;
  w.frame->lod = {{0, 0, 0}, 1.0f, 0.0f, 1.0f};
  for (uint32_t n = 0; n < 2; ++n) {
    StaticModelInst& inst = w.insts[n];
    inst = StaticModelInst{};
    inst.origin[0] = 1.0f + static_cast<float>(n);
    inst.axis[0][0] = inst.axis[1][1] = inst.axis[2][2] = 1.0f;
    inst.scale = 1.0f;
    inst.model = &model;
    inst.lightSet = 4;
  }
  R_DynLightsAddWorld(&scene_);
  // Frame index 5 (the world light count + 0): one group of the material's key and light set.
  // Two instances of one model may go to the instanced list.
  const LightDrawLists& lists = w.frame->lights[5];
  const SmodelListSlot& lit = lists.lit[lists.lit[0].list ? 0 : 1];
  ASSERT_NE(lit.list, nullptr);
  ASSERT_GE(lit.byteCount, 10u);
  uint8_t header[8];
  std::memcpy(header, lit.list, 8);
  header[6] = 0;
  uint64_t key;
  std::memcpy(&key, header, 8);
  EXPECT_EQ(key, (5ull << 32) | (4ull << 16));
  EXPECT_EQ(lists.shadow[0].list, nullptr);  // not a shadowing light
  EXPECT_EQ(lists.shadow[1].list, nullptr);
}

TEST_F(DynLightWorld, EntitiesModelsAndBrushesReachedByEachLight) {
  SceneEntity ents[4] = {};
  auto box = [](SceneEntity& e, float x, float y) {
    e.boxCentre[0] = x, e.boxCentre[1] = y;
    e.boxHalfSize[0] = e.boxHalfSize[1] = e.boxHalfSize[2] = 2.0f;
  };
  box(ents[0], 50, 0);  // in the cone and in the omni
  box(ents[1], 50, 0);  // the view model: never the spot's
  box(ents[2], 50, 0);  // flag 0x40: never the spot's
  box(ents[3], 50, 0);  // not visible
  int viewModel = 0;
  ents[1].dobj = &viewModel;
  rec_.viewModel = &viewModel;
  ents[2].renderFlags = 0x40;
  const uint8_t entVis[4] = {1, 1, 1, 0};
  SceneModel models[2] = {};
  models[0].sphere[0] = 60, models[0].sphere[3] = 5;    // in both
  models[1].sphere[0] = -60, models[1].sphere[3] = 5;  // omni only
  const uint8_t modelVis[2] = {1, 1};
  float brushModel[15] = {-50, 0, 0, 3, 3, 3};  // behind the spot, in the omni
  SceneBrush brushes[1] = {};
  brushes[0].brushModel = brushModel;
  const uint8_t brushVis[1] = {1};
  scene_.entities = ents, scene_.entityVis = entVis, scene_.entityCount = 4;
  scene_.models = models, scene_.modelVis = modelVis, scene_.modelCount = 2;
  scene_.brushes = brushes, scene_.brushVis = brushVis, scene_.brushCount = 1;

  Omni(0, 0, 0, 100);
  Spot();
  R_GetDynLightState()->spotNearOffset = 10.0f;
  R_GetDynLightState()->spotCutoff = 100.0f;
  SetLimit(2);
  R_SelectFrameDynLights(&scene_);
  Dvar_SetBool(r_spotLightShadows, true);
  Dvar_SetBool(r_spotLightEntityShadows, true);
  ents[0].renderFlags = 0x800;  // lit by the spot but casts no shadow
  R_DynLightsAddEntities(&scene_);
  const DynLightState* st = R_GetDynLightState();
  for (int32_t j = 0; j < 2; ++j) {
    const bool spot = st->chosen[j]->kind == R_LIGHT_SPOT;
    EXPECT_EQ(st->lit[j].count, spot ? 2u : 6u) << spot;
  }
  // The spot's shadow list: the model in the cone only (entity 0 opted out).
  EXPECT_EQ(st->shadow.count, 1u);
}

TEST_F(DynLightWorld, SubmittedListsAreSortedAndNamed) {
  Omni(0, 0, 0, 100);
  Spot();
  SetLimit(2);
  R_SelectFrameDynLights(&scene_);
  DynLightState* st = R_GetDynLightState();
  // A spot light is always light 0.
  ASSERT_EQ(st->chosen[0]->kind, R_LIGHT_SPOT);
  st->lit[1].count = 3;
  st->lit[1].surfs[0] = {5, 0};
  st->lit[1].surfs[1] = {1, 0};
  st->lit[1].surfs[2] = {3, 0};
  const float pos[3] = {1, 2, 3};
  uint32_t lightBits[1] = {0};
  scene_.frameLightBits = lightBits;
  R_SubmitDynLightLists(&scene_, pos);
  EXPECT_EQ(st->records[0].kindCode, 89);
  EXPECT_EQ(st->records[1].kindCode, 90);
  EXPECT_EQ(st->records[1].lightSetId, 41u);  // 40 sets + frame index 6 - 5 lights
  EXPECT_EQ(st->records[1].mergedCount, 3u);
  EXPECT_EQ(st->records[1].flags, 1u);
  EXPECT_FLOAT_EQ(st->records[1].position[2], 3.0f);
  EXPECT_EQ(st->lit[1].surfs[0].key, 1u);
  EXPECT_EQ(st->lit[1].surfs[2].key, 5u);
  // Shadowed spot: 91 without a shadow definition, 92 with one.
  scene_.spotShadowFlag = true;
  Dvar_SetBool(r_spotLightShadows, true);
  lightBits[0] = 1u << 5;
  R_SubmitDynLightLists(&scene_, pos);
  EXPECT_EQ(st->records[0].kindCode, 91);
  int shadowDef = 0;
  const void* def[4] = {nullptr, nullptr, nullptr, &shadowDef};
  st->spot.def = def;
  R_SubmitDynLightLists(&scene_, pos);
  EXPECT_EQ(st->records[0].kindCode, 92);
}

}  // namespace
