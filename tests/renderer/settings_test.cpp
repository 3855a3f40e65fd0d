// The renderer's settings catalogue: rows of every group, the single registration, the
// worker-thread rows and the take-over of values typed before registration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dvar_test_fixture.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_limit_warnings.h"

namespace {

// Each test starts with no renderer handle registered and no forced processor count.
// r_loadForRenderer stands for the registered state, so it is set to null wherever registration
// has to run again.
class RendererSettings : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_SetCpuCountForTest(0);
    r_loadForRenderer = nullptr;
  }
  void TearDown() override {
    R_SetCpuCountForTest(0);
    // Cleared before the base class tears down, so the handle does not outlast the dvar it points
    // at.
    r_loadForRenderer = nullptr;
    DvarFixture::TearDown();
  }
  // Call this before registration, because the worker-thread rows are decided from it at that
  // moment.
  static void DefineSmpAllowed(bool allowed) { Dvar_DefineBool("sys_smp_allowed", allowed, DVAR_WRITEPROTECTED, ""); }
};

TEST_F(RendererSettings, CatalogueRows) {
  DefineSmpAllowed(true);
  R_RegisterRendererDvarsOnce();
  // The meaning of min and max depends on the type. For an enum, min is the number of strings (3
  // for r_ssao) and max is unused. For bool, string and colour rows neither is compared.
  struct Row {
    const char* name;
    DvarType type;
    const char* reset;
    double min;
    double max;
    uint32_t flags;
  } rows[] = {
      {"r_sunsprite_shader", DVAR_TYPE_STRING, "sun", 0, 0, 0x0},
      {"r_sun_fx_position", DVAR_TYPE_FLOAT_3, "0 0 0", -360, 360, 0x0},
      {"r_sunglare_fadeout", DVAR_TYPE_FLOAT, "3", 0, 60, 0x0},
      {"r_ssao", DVAR_TYPE_ENUM, "1_Low", 3, 0, 0x1},
      {"r_ignore", DVAR_TYPE_INT, "0", -2147483648.0, 2147483647.0, 0x0},
      {"vid_xpos", DVAR_TYPE_INT, "0", -32768, 32767, 0x1},
      {"r_texFilterMipMode", DVAR_TYPE_ENUM, "Unchanged", 4, 0, 0x1},
      {"r_subwindow", DVAR_TYPE_FLOAT_4, "0 1 0 1", -16, 16, 0x4},
      {"r_fog_depthhack_scale", DVAR_TYPE_FLOAT, "-1", -1, -1, 0x2000},
      {"r_polygonOffsetBias", DVAR_TYPE_INT, "-1", -4096, 0, 0x0},
      {"r_loadForRenderer", DVAR_TYPE_BOOL, "1", 0, 0, 0x2},
      {"r_clearColor", DVAR_TYPE_COLOR, "0 0 0 0", 0, 0, 0x0},
      {"r_filmTweakDarkTint", DVAR_TYPE_FLOAT_3_COLOR, "0.7 0.85 1", 0, 2, 0x40},
      {"r_forceLod", DVAR_TYPE_ENUM, "none", 7, 0, 0x4},
      {"developer", DVAR_TYPE_INT, "0", 0, 2, 0x0},
      {"r_aspectRatio", DVAR_TYPE_ENUM, "auto", 4, 0, 0x3},
      {"r_warningRepeatDelay", DVAR_TYPE_FLOAT, "5", 0, 30, 0x0},
      {"r_smodelInstancedRenderer", DVAR_TYPE_BOOL, "1", 0, 0, 0x0},
      {"r_ssaoScriptScale", DVAR_TYPE_FLOAT, "1", 0, 1, 0x10040},
      {"r_thermalFadeColor", DVAR_TYPE_COLOR, "0 0 0 0", 0, 0, 0x44},
      {"r_reactiveTurbulenceVelocityClamp", DVAR_TYPE_FLOAT, "5", 0, 1000, 0x40},
      {"r_rimLight0Pitch", DVAR_TYPE_FLOAT, "-44.5", -90, 90, 0x44},
      {"r_materialBloomHQSensitivity", DVAR_TYPE_FLOAT_4, "2.5 2.5 1 2", 0, 10, 0x44},
      {"r_fastModelPrimaryLightLink", DVAR_TYPE_BOOL, "0", 0, 0, 0x44},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Dvar* d = Dvar_Find(row.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, row.type);
    EXPECT_STREQ(Dvar_ResetToString(d), row.reset);
    // The saved flag is masked out on both sides, so a row matches whether or not registration
    // adds it.
    EXPECT_EQ(d->flags & ~DVAR_SAVED, row.flags & ~DVAR_SAVED);
    switch (row.type) {
      case DVAR_TYPE_INT:
        // A double holds every 32-bit integer exactly, so the full-range limits of r_ignore
        // survive the cast.
        EXPECT_EQ(d->domain.integer.min, static_cast<int32_t>(row.min));
        EXPECT_EQ(d->domain.integer.max, static_cast<int32_t>(row.max));
        break;
      case DVAR_TYPE_ENUM:
        EXPECT_EQ(d->domain.enumeration.stringCount, static_cast<int32_t>(row.min));
        break;
      case DVAR_TYPE_FLOAT:
      case DVAR_TYPE_FLOAT_3:
      case DVAR_TYPE_FLOAT_4:
      case DVAR_TYPE_FLOAT_3_COLOR:
        // Vector types have one range shared by all their components.
        EXPECT_FLOAT_EQ(d->domain.value.min, static_cast<float>(row.min));
        EXPECT_FLOAT_EQ(d->domain.value.max, static_cast<float>(row.max));
        break;
      default:
        break;
    }
  }
  // Display modes are never enumerated here.
  EXPECT_EQ(Dvar_Find("r_displayMode"), nullptr);
  // The handles serve the records the dvar system holds.
  EXPECT_EQ(r_ssao, Dvar_Find("r_ssao"));
  EXPECT_EQ(r_warningRepeatDelay, Dvar_Find("r_warningRepeatDelay"));
  // Nothing in this test sets the dvar, so registration alone must leave it marked as modified.
  EXPECT_TRUE(r_outdoorFeather->modified);
}

TEST_F(RendererSettings, ReadOnlyRowRefusesChanges) {
  DefineSmpAllowed(true);
  R_RegisterRendererDvarsOnce();
  Run("set r_fog_depthhack_scale 3");
  EXPECT_STREQ(Dvar_CurrentToString(r_fog_depthhack_scale), "-1");
  // The control case: the same command does change an ordinary row, so the unchanged value above
  // comes from the row and not from a command that failed to run.
  Run("set r_ssao 2_High");
  EXPECT_STREQ(Dvar_CurrentToString(r_ssao), "2_High");
}

TEST_F(RendererSettings, SecondRegistrationDefinesNothing) {
  DefineSmpAllowed(true);
  R_RegisterRendererDvarsOnce();
  const Dvar* marker = r_loadForRenderer;
  int32_t count = Dvar_GetCount();
  // The first registration leaves flags here, so they are cleared to make any later bit come from
  // the second call. The count alone could miss a repeated define of a name that already exists.
  Sys_GetThreadContext()->changedDvarFlags = 0;
  R_RegisterRendererDvarsOnce();
  EXPECT_EQ(Sys_GetThreadContext()->changedDvarFlags, 0u) << "a define call ran";
  EXPECT_EQ(Dvar_GetCount(), count);
  EXPECT_EQ(r_loadForRenderer, marker);
}

TEST_F(RendererSettings, WorkerThreadRowsFollowProcessorsAndSmp) {
  struct Case {
    uint32_t cpus;
    bool smpAllowed;
    // How many rows, from thread 0 up, must be on. With SMP allowed the cases follow the processor
    // count less 2, held between 0 and 8: 3 gives 1, 10 gives 8 and 64 still gives 8. Without SMP
    // it is 0.
    int32_t enabledThreads;
  } cases[] = {{4, true, 2}, {4, false, 0}, {2, true, 0}, {3, true, 1}, {10, true, 8}, {64, true, 8}};
  for (const Case& c : cases) {
    // The dvars and the handle from the previous case both have to go, or this case would be
    // checked against the old rows.
    ResetAll();
    r_loadForRenderer = nullptr;
    DefineSmpAllowed(c.smpAllowed);
    // The count must be forced before registration, which fixes the rows' values and flags.
    R_SetCpuCountForTest(c.cpus);
    R_RegisterRendererDvarsOnce();
    for (int32_t thread = 0; thread < 8; ++thread) {
      std::string name = "r_smp_worker_thread" + std::to_string(thread);
      SCOPED_TRACE(name + " with " + std::to_string(c.cpus) + " processors");
      const Dvar* d = Dvar_Find(name.c_str());
      // All eight rows must exist even when the processor count enables fewer.
      ASSERT_NE(d, nullptr);
      bool enabled = thread < c.enabledThreads;
      EXPECT_EQ(d->current.enabled, enabled ? 1 : 0);
      // A row that is off is also read-only, so it cannot be switched on later, while an enabled
      // row stays changeable.
      EXPECT_EQ(d->flags & DVAR_READONLY, enabled ? 0u : static_cast<uint32_t>(DVAR_READONLY));
    }
  }
}

TEST_F(RendererSettings, ValueTypedBeforeRegistrationSurvives) {
  DefineSmpAllowed(true);
  // No renderer dvar exists yet, so these commands leave values under names whose type is still
  // unknown. Registration must then read them as its own float, int and string.
  Run("set r_warningRepeatDelay 12");
  Run("set r_ignore 7");
  Run("set r_sunsprite_shader moon");
  R_RegisterRendererDvarsOnce();
  EXPECT_FLOAT_EQ(r_warningRepeatDelay->current.value, 12.0f);
  EXPECT_EQ(r_ignore->current.integer, 7);
  EXPECT_STREQ(r_sunsprite_shader->current.string, "moon");
  // The typed value must not decide the type: the row ends up as the catalogue's int.
  EXPECT_EQ(r_ignore->type, DVAR_TYPE_INT);
}

TEST_F(RendererSettings, LightSettingsCarryTheCallersFlags) {
  for (uint32_t flags : {0x8Cu, 0x0u}) {
    // Without the reset, the second pass would meet dvars that still carry the first pass's 0x8C.
    ResetAll();
    R_RegisterLightDvars(flags);
    // The handles are read into this list only after registration has filled them, so the loop
    // must follow the call.
    for (const Dvar* d : {r_specularColorScale, r_reactiveMotionWindDir, r_materialBloomHQScriptMasterEnable}) {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->flags & ~DVAR_SAVED, flags & ~DVAR_SAVED) << d->name;
    }
    // Default and range are checked on both passes, as they must not depend on the flags.
    EXPECT_STREQ(Dvar_ResetToString(r_reactiveMotionWindDir), "1 1 1");
    EXPECT_FLOAT_EQ(r_specularColorScale->domain.value.max, 25.0f);
  }
}

}  // namespace
