#pragma once
// A system with effects and elements placed by hand, a camera at the origin looking down +x,
// and the recording renderer in place: what the drawing tests draw from.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/dvar_test_fixture.h"
#include "database/assets/effects.h"
#include "database/assets/materials.h"
#include "fx/fx_draw.h"
#include "fx/fx_draw_jobs.h"
#include "fx/fx_dvars.h"
#include "fx/fx_renderer.h"
#include "fx/fx_system.h"
#include "fx_draw_fake_renderer.h"

// Two visual states (start and end of life): white at the alpha, the width as width and height,
// both colour curves alike and no random amplitudes.
struct DrawVisuals {
  float samples[2][20] = {};
  explicit DrawVisuals(float width, float alpha = 1.0f) {
    for (auto& q : samples) {
      q[0] = q[1] = q[2] = 1.0f;
      q[3] = alpha;
      q[4] = 1.0f;  // light factor
      q[7] = q[8] = width;
      q[9] = 1.0f;
      for (int32_t i = 0; i < 5; ++i) q[10 + i] = q[i];
    }
  }
};

class FxDrawScene : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    FX_RegisterDvars();
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    FxCamera& c = system_->camera;
    c.axis[0][0] = 1.0f;
    c.axis[1][1] = 1.0f;
    c.axis[2][2] = 1.0f;
    system_->lightFactors[0] = system_->lightFactors[1] = 1.0f;
    fake().Reset();
    FX_SetRendererForTest(FakeFxRenderer::Services());
  }
  void TearDown() override {
    FX_SetRendererForTest(nullptr);
    FX_ShutdownSystemForTest(0);
    DvarFixture::TearDown();
  }
  static FakeFxRenderer& fake() { return FakeFxRenderer::Get(); }

  // An element definition of the kind with one material visual and the given visual states.
  FxElemDef* AddDef(uint8_t kind, const Material* material, DrawVisuals* visuals) {
    auto def = std::make_unique<FxElemDef>();
    std::memset(static_cast<void*>(def.get()), 0, sizeof(FxElemDef));
    def->elemType = kind;
    def->visualCount = material ? 1 : 0;
    def->visuals = reinterpret_cast<uint64_t>(material);
    def->lifeSpanMsec = {1000, 0};
    def->visStateIntervalCount = 1;
    def->visSamples = reinterpret_cast<uint8_t*>(visuals->samples);
    def->lightingMode = 0;
    defs_.push_back(std::move(def));
    return defs_.back().get();
  }
  // An effect at the next ring place whose definitions are defs (copied in order).
  FxEffect* AddEffect(const std::vector<const FxElemDef*>& defs, const char* name = "test_fx") {
    auto storage = std::make_unique<std::vector<FxElemDef>>();
    for (const FxElemDef* d : defs) storage->push_back(*d);
    auto def = std::make_unique<FxEffectDef>();
    std::memset(static_cast<void*>(def.get()), 0, sizeof(FxEffectDef));
    def->name = name;
    def->elemDefCountOneShot = static_cast<uint32_t>(defs.size());
    def->elemDefs = storage->data();
    def->visibilitySizeBias = 1.0f;
    const int32_t handle = system_->lastActive++;
    FxEffect* effect = &system_->effects[system_->ring[handle]];
    std::memset(static_cast<void*>(effect), 0, sizeof(*effect));
    effect->def = def.get();
    effect->status = 1;
    for (uint32_t& l : effect->elemLists) l = FX_HANDLE_NONE;
    effect->trailList = FX_HANDLE_NONE;
    effect->fountainList = FX_HANDLE_NONE;
    effect->lightingHandle = -1;
    effect->frame.quat[3] = 1.0f;
    effect->spawnFrame.quat[3] = 1.0f;
    effect->visibility = 1.0f;
    effectDefs_.push_back(std::move(def));
    elemDefStore_.push_back(std::move(storage));
    return effect;
  }
  // Appends an element of definition index defIndex to the effect's list.
  FxElem* AddElem(FxEffect* effect, int32_t list, uint8_t defIndex, float x, float y, float z) {
    const uint32_t e = static_cast<uint32_t>(nextElem_++);
    FxElem* elem = &system_->elems[e];
    std::memset(static_cast<void*>(elem), 0, sizeof(*elem));
    elem->defIndexAndFlags = static_cast<uint8_t>(defIndex | FX_ELEM_ACTIVE);
    elem->origin[0] = x, elem->origin[1] = y, elem->origin[2] = z;
    for (float& f : elem->drawBounds) f = FX_NO_PREVIOUS_LIGHT;
    elem->drawFrame = 2147483647;
    system_->next[e] = FX_HANDLE_NONE;
    if (effect->elemLists[list] == FX_HANDLE_NONE) {
      effect->elemLists[list] = e;
    } else {
      uint32_t last = effect->elemLists[list];
      while (system_->next[last] != FX_HANDLE_NONE) last = system_->next[last];
      system_->next[last] = e;
    }
    return elem;
  }
  // A draw context on the fake code mesh for one effect.
  void BeginContext(FxEffect* effect, FxElemDrawContext* context) {
    ASSERT_TRUE(FX_Renderer()->beginCodeMesh(FX_CODE_MESH_OWNER, CODE_MESH_EMISSIVE, &region_));
    std::memset(static_cast<void*>(context), 0, sizeof(*context));
    context->system = system_;
    context->effect = effect;
    context->codeMesh = &region_;
    context->camera = &system_->camera;
    context->reactiveSource = -1;
    context->lightBlend = FX_NO_LIGHT_BLEND;
    context->trailElemLimit = FX_TRAIL_DRAW_ELEM_LIMIT;
    FX_SetCameraBasis(context);
    FX_BatchBegin(&region_);
    system_->openBatch = {};
  }
  void EndContext() {
    FX_BatchSubmitOpen(&region_, system_, -1);
    FX_BatchSubmitAll(&region_);
    FX_Renderer()->endCodeMesh(&region_);
  }

  FxSystem* system_ = nullptr;
  CodeMeshRegion region_{};
  int32_t nextElem_ = 0;
  std::vector<std::unique_ptr<FxElemDef>> defs_;
  std::vector<std::unique_ptr<FxEffectDef>> effectDefs_;
  std::vector<std::unique_ptr<std::vector<FxElemDef>>> elemDefStore_;
};

inline Material MakeMaterial(const char* name) {
  Material m{};
  m.name = name;
  return m;
}
