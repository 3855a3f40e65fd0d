// Shader warm-up while loading: without a device, and against the recording device with
// technique sets built here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/render_device_fake.h"
#include "core/dvar_test_fixture.h"
#include "core/threads.h"
#include "platform/thread.h"
#include "database/assets/materials.h"
#include "database/db_load_progress.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_shader_warmup.h"

namespace {

int32_t g_clock;
int32_t TestClock() { return g_clock; }

// A technique set with techniques in the given slots, each of one pass.
struct BuiltSet {
  std::unique_ptr<TechniqueSet> set = std::make_unique<TechniqueSet>();
  std::vector<std::unique_ptr<MaterialTechnique>> techniques;
  VertexShader vs{};
  BuiltSet(std::vector<int32_t> slots, uint16_t shaderModel, bool tessellationPass = false) {
    std::memset(set.get(), 0, sizeof(TechniqueSet));
    vs.prog.shaderModel = shaderModel;
    for (int32_t slot : slots) {
      techniques.push_back(std::make_unique<MaterialTechnique>());
      MaterialTechnique* t = techniques.back().get();
      *t = MaterialTechnique{};
      t->passCount = 1;
      t->passes[0].vertexShader = &vs;
      t->passes[0].passKind = tessellationPass ? 1 : 0;
      set->techniques[slot] = t;
    }
  }
};

class ShaderWarmUp : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sys_smp_allowed", false, DVAR_WRITEPROTECTED, "");
    r_loadForRenderer = nullptr;
    R_RegisterRendererDvarsOnce();
    R_ResetShaderWarmUpQueue();
    DB_ResetLoadProgress();
    g_clock = 0;
    R_SetWarmUpClockForTest(&TestClock);
  }
  void TearDown() override {
    R_SetWarmUpClockForTest(nullptr);
    R_ResetShaderWarmUpQueue();
    fake_.Uninstall();
    r_loadForRenderer = nullptr;
    DvarFixture::TearDown();
  }
  FakeRenderDevice fake_;
};

TEST_F(ShaderWarmUp, NothingQueuedOrNoDeviceTakesNoLock) {
  EXPECT_EQ(R_PumpShaderWarmUp(), 0);
  BuiltSet built({0}, 0);
  R_QueueTechniqueSetForWarmUp(built.set.get());
  EXPECT_EQ(R_PumpShaderWarmUp(), 0) << "no device";
  EXPECT_EQ(R_GetDeviceLockOwner(), -1);
  EXPECT_EQ(built.set->flags, 0) << "nothing was touched";
}

TEST_F(ShaderWarmUp, TechniquesAreWarmedOnceAndCountedByTheirRules) {
  fake_.Install();
  Dvar_SetWithSource(r_tessellation, DvarValue{.integer = 0}, DVAR_SOURCE_INTERNAL);
  BuiltSet models({0, 3, 308}, 0);
  BuiltSet otherModel({1}, 7);           // counted, not bound
  BuiltSet tessellated({2, 4}, 0, true);  // r_tessellation 0 and a tessellated set: skipped
  tessellated.set->flags = TECHSET_FLAG_TESSELLATED;
  for (BuiltSet* b : {&models, &otherModel, &tessellated}) R_QueueTechniqueSetForWarmUp(b->set.get());
  R_QueueTechniqueSetForWarmUp(models.set.get());  // the same set again: already warm
  EXPECT_EQ(R_PumpShaderWarmUp(), 4);
  EXPECT_EQ(R_GetWarmUpProcessed(), 4u);
  EXPECT_EQ(R_PumpShaderWarmUp(), 0);
  for (const auto& t : models.techniques) EXPECT_TRUE(t->flags & TECHNIQUE_FLAG_WARMED_UP);
  // A set waits for the device once anything was counted in this pump (the skipped set too);
  // the set met again waits for nothing.
  EXPECT_EQ(fake_.CallsStartingWith("createEventQuery").size(), 3u);
  EXPECT_EQ(R_GetDeviceLockOwner(), -1);
}

TEST_F(ShaderWarmUp, TheRenderThreadPumpsOnlyWhileTheWarmUpIsOn) {
  fake_.Install();
  BuiltSet built({0}, 0);
  R_QueueTechniqueSetForWarmUp(built.set.get());
  struct BackendSlot {
    uint32_t saved = s_threadSlots[THREAD_SLOT_BACKEND].threadId;
    BackendSlot() { s_threadSlots[THREAD_SLOT_BACKEND].threadId = Plat_CurrentThreadId(); }
    ~BackendSlot() { s_threadSlots[THREAD_SLOT_BACKEND].threadId = saved; }
  };
  {
    BackendSlot onRenderThread;
    R_SetShaderWarmUpEnabled(0);
    EXPECT_EQ(R_PumpShaderWarmUp(), 0);
    EXPECT_EQ(built.set->flags, 0) << "switched off on the render thread";
    R_SetShaderWarmUpEnabled(1);
    EXPECT_EQ(R_PumpShaderWarmUp(), 1);
    R_SetShaderWarmUpEnabled(0);
  }
  EXPECT_EQ(R_GetDeviceLockOwner(), -1);
}

TEST_F(ShaderWarmUp, AWaitGivesTheLockUpAndTheBudgetEndsThePump) {
  fake_.Install();
  BuiltSet first({0}, 0);
  BuiltSet second({0, 1}, 0);
  R_QueueTechniqueSetForWarmUp(first.set.get());
  R_QueueTechniqueSetForWarmUp(second.set.get());
  fake_.queryNotReadyPolls = 2;
  std::atomic<bool> pumping{true};
  std::atomic<bool> tookLockDuringPump{false};
  std::thread other;
  fake_.onGetData = [&] {
    if (other.joinable()) return;
    // Started while the pump holds the lock: it gets it only in one of the pump's waits.
    other = std::thread([&] {
      R_AcquireDeviceLock();
      tookLockDuringPump = pumping.load();
      R_ReleaseDeviceLock();
    });
  };
  g_clock = 0;
  fake_.onSleepless = [&] { g_clock += 6; };  // the device wait outlasts the 5 ms budget
  EXPECT_EQ(R_PumpShaderWarmUp(), 1);
  pumping = false;
  other.join();
  EXPECT_TRUE(tookLockDuringPump);
  EXPECT_EQ(R_GetWarmUpProcessed(), 0u) << "the set over budget is counted by the next pump";
  fake_.onGetData = nullptr;
  fake_.onSleepless = nullptr;
  EXPECT_EQ(R_PumpShaderWarmUp(), 2);
  EXPECT_EQ(R_GetWarmUpProcessed(), 2u);
}

TEST(LoadProgress, MeasuredFromABaselineAndNeverBack) {
  DB_ResetLoadProgress();
  struct Step {
    uint32_t done, total;
    float progress;
  } steps[] = {
      {0, 10, 0.0f},      // no baseline from nothing done
      {5, 100, 0.0f},     // too close to its total to start one
      {5, 300, 0.0f},     // the baseline: 5
      {105, 305, 1.0f / 3.0f},
      {50, 305, 1.0f / 3.0f},  // lower: kept
      {400, 305, 1.0f},        // done past the total counts as the total
  };
  for (const Step& s : steps) {
    DB_ReportLoadProgress(s.done, s.total);
    EXPECT_FLOAT_EQ(DB_GetLoadProgress(), s.progress) << s.done << "/" << s.total;
  }
  DB_ResetLoadProgress();
}

}  // namespace
