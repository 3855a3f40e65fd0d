// The format helpers, the image name table and the render-target ids.
#include <gtest/gtest.h>

#include "common/render_device_fake.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_render_targets.h"

namespace {

// Checks the format helpers and the image and target lookups directly, then creates and releases
// render targets on a fake device. The lookup tests need no device or dvars. The creation tests
// share a fixture that registers the renderer dvars; each test then installs the fake, creates the
// targets and inspects the views left in the global tables.
TEST(RenderFormats, ByteSizes) {
  // Block formats round width and height up to whole blocks and multiply by depth: 9 x 3 x 2 in
  // format 99 is 3 x 1 blocks in 2 slices of 16 bytes, 96 in all.
  struct Case {
    uint32_t format, width, height, depth, bytes;
  } cases[] = {
      {71, 5, 5, 1, 32},          // BC1: 2 x 2 blocks of 8 bytes
      {80, 4, 4, 1, 8},           // BC4: one block
      {74, 1, 1, 1, 16},          // a partial block is a whole one
      {99, 9, 3, 2, 3 * 1 * 2 * 16},
      {28, 5, 5, 1, 100},
      {2, 2, 2, 1, 64},
      {10, 3, 1, 1, 24},
      {54, 7, 1, 1, 14},
      {61, 3, 3, 3, 27},
      {87, 4, 4, 1, 0},           // unknown formats have no size
      {0, 4, 4, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(R_GetImageByteSize(c.format, c.width, c.height, c.depth), c.bytes) << c.format << " " << c.width;
}

// A format without a counterpart comes back unchanged, as 10 does from both helpers, while 27
// becomes 29 as sRGB and 28 as typed.
TEST(RenderFormats, SrgbAndTypedFormats) {
  struct Case {
    uint32_t format, srgb, typed;
  } cases[] = {{27, 29, 28}, {28, 29, 28}, {29, 29, 29}, {32, 29, 32}, {70, 72, 71}, {71, 72, 71},
               {74, 75, 74}, {76, 78, 77}, {15, 15, 16}, {39, 39, 41}, {53, 53, 56}, {10, 10, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(R_GetSrgbFormat(c.format), c.srgb) << c.format;
    EXPECT_EQ(R_GetTypedFormat(c.format), c.typed) << c.format;
  }
}

TEST(RenderImages, NameTableAndRecords) {
  struct Case {
    int32_t index;
    const char* name;
  } cases[] = {{0, "$shadowmap_large"},       {24, "$daltonize"},
               {25, "$macroclut0"},           {31, "$random_rotations"},
               {49, "$hdr_scene_mip3"},       {50, "$hdr_scene_mip1_temp"},
               {57, "$hdr_scene_r11g11b10_mip2"}, {68, "$hdr_scene_r11g11b10_mip7_temp"},
               {79, "$default_depth"},        {83, "$dynamic_iris_exposure_1_pip"},
               {84, "$cached_spot_shadow_bsp_only_0"}, {115, "$cached_spot_shadow_15"},
               {185, "$cached_sun_shadow_0_bsp_only_69"}, {395, "$cached_sun_shadow_1_69"}};
  for (const Case& c : cases) EXPECT_STREQ(R_GetRenderImageName(c.index), c.name) << c.index;
  // 395 is the last valid index, so one past it must give null rather than read beyond the table.
  EXPECT_EQ(R_GetRenderImageName(396), nullptr);
  RenderImage* image = R_GetRenderImage(15, 6, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->name, "$scene");
  EXPECT_EQ(image->categoryA, 6);
  EXPECT_EQ(R_GetRenderImage(-1, 6, 0), nullptr);

  EXPECT_NE(R_GetRenderTarget(0), nullptr);
  EXPECT_NE(R_GetRenderTarget(384), nullptr) << "the table has room for 384";
  EXPECT_EQ(R_GetRenderTarget(R_RENDER_TARGET_NONE), nullptr);
  EXPECT_EQ(R_GetRenderTarget(-1), nullptr);
}

class RenderTargetCreation : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sys_smp_allowed", false, DVAR_WRITEPROTECTED, "");
    r_loadForRenderer = nullptr;  // registers again in this test's dvar table
    R_RegisterRendererDvarsOnce();
  }
  // The targets go while the fake is still installed, because their views are its objects. The
  // flag and the dvar pointer are globals and would otherwise leak into the next test.
  void TearDown() override {
    R_ReleaseRenderTargets();
    r_dx.minimalResources = 0;
    fake_.Uninstall();
    r_loadForRenderer = nullptr;
    DvarFixture::TearDown();
  }
  FakeRenderDevice fake_;
};

TEST_F(RenderTargetCreation, MinimalResourcesStillGetTheSpotShadowCache) {
  fake_.Install(640, 480);
  // Both settings must be in place before the targets are created, since creation decides which
  // ones get views.
  r_dx.minimalResources = 1;
  Dvar_SetWithSource(Dvar_Find("r_usePrebuiltSpotShadow"), DvarValue{.integer = 1}, DVAR_SOURCE_INTERNAL);
  R_CreateRenderTargets();
  EXPECT_EQ(R_GetRenderTarget(R_RENDERTARGET_RESOLVED_SCENE)->renderTargetView, nullptr);
  const RenderTarget* spot = R_GetRenderTarget(R_RENDERTARGET_CACHED_SPOT_0);
  EXPECT_NE(spot->depthStencilView, nullptr);
  EXPECT_EQ(spot->width, 1024u);
  EXPECT_EQ(spot->format, 40u);
  EXPECT_EQ(FakeRenderDevice::Of(spot->depthStencilView)->format, 40u);
  EXPECT_EQ(spot->renderTargetView, nullptr) << "a shadow cache is depth only";
}

TEST_F(RenderTargetCreation, ReleasingTheTargetsGivesBackEveryViewTheyMade) {
  fake_.Install(640, 480);
  R_CreateRenderTargets();
  R_ReleaseRenderTargets();
  // The count guards against an empty pass: if no object name matched a prefix, the reference
  // checks would never run.
  int32_t views = 0;
  for (const auto& o : fake_.objects())
    if (o->name.rfind("srv", 0) == 0 || o->name.rfind("rtv", 0) == 0 || o->name.rfind("dsv", 0) == 0) {
      ++views;
      EXPECT_EQ(o->refs, 0) << o->name;
    }
  EXPECT_GT(views, 0);
  // The mip levels' images keep no view once released.
  EXPECT_EQ(R_GetRenderImage(46, 6, 0)->view, nullptr);
  EXPECT_EQ(R_GetRenderImage(57, 6, 0)->view, nullptr);
}

}  // namespace
