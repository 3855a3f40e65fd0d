// Effects written by the fastfile writer's effect builder into a zone with the arena's fx_map
// and props, loaded through the real database, played, updated and paused across a zone change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_zone.h"
#include "core/hunk.h"
#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "database/assets/effects.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_effect_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "fx/fx_asset_change.h"
#include "fx/fx_motion.h"
#include "fx/fx_passes.h"
#include "fx/fx_system.h"
#include "fx/glass_panes.h"

namespace {

const char* const kArena = R"(
name maps/mp/mp_fxzone.d3dbsp
world -1024 -1024 -256 1024 1024 512
material concrete 0x200000 1
material pane 0x300000 0x10
box -1024 -1024 -256 1024 1024 -240 mat concrete
box 100 -310 -240 104 -250 -150 mat pane glass 1
model -32 -32 -32 32 32 32 mat concrete
dynent model props/crate 0 500 -240
dynent brush 1 -400 0 -200
)";

class FxEffectZoneTest : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    if (!g_hunk.base) Hunk_Init();
    Sys_SetDatabaseIdle(true);
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    system_->spawnCamera.valid = system_->camera.valid = 1;
  }
  void TearDown() override {
    FX_ShutdownSystemForTest(0);
    std::memset(&cm(), 0, sizeof(ClipMap));
    FastFileFixture::TearDown();
  }
  std::string Load() {
    CmsMap map;
    std::string error;
    if (!CMS_BuildFromText(kArena, &map, &error)) return "description: " + error;
    FFWZone zone;
    if (!CMS_AddToZone(&zone, map, &error) || !CMS_AddFxMapToZone(&zone, map, &error)) return "zone: " + error;
    FFWEffect fall;
    fall.name = "fx/test_fall";
    FFWEffectElem drop;
    drop.spawn[0] = 2;
    drop.flags = FX_ELEM_HAS_GRAVITY;
    drop.gravity[0] = 1.0f;
    fall.oneShot.push_back(drop);
    FFWEffect loop;
    loop.name = "fx/test_loop";
    loop.loopingLifeMsec = 10000;
    FFWEffectElem puff;
    puff.spawn[0] = 100;
    puff.spawn[1] = 2147483647;
    puff.spawnOrigin[2][0] = 8.0f;
    loop.looping.push_back(puff);
    for (const FFWEffect* e : {&fall, &loop})
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_FX, FFW_BuildEffect(*e), &error)) return "effect: " + error;
    FFWLayout layout;
    if (!FFW_LayOutZone(zone, &layout, &error)) return "layout: " + error;
    return Fatal([&] { ReadFromMemory(fftest::PlainStored(layout.stream)); });
  }
  int32_t Count(const FxEffect* effect) const {
    int32_t n = 0;
    for (uint32_t e = effect->elemLists[0]; e != FX_HANDLE_NONE; e = system_->next[e]) ++n;
    return n;
  }
  void FramePass(int32_t now) {
    system_->msecNow = now;
    uint32_t list[FX_EFFECT_LIMIT] = {FX_HANDLE_NONE};
    FxFrameCmd cmd = {};
    FX_BuildFrameCmd(0, &cmd);
    cmd.newEffects = list;
    cmd.header.ticket = FX_TakeTicket(system_->lock);
    FX_RunPass4(&cmd);
  }
  FxSystem* system_ = nullptr;
};

TEST_F(FxEffectZoneTest, LoadedEffectsPlayUpdateAndComeBackAfterAZoneChange) {
  ASSERT_EQ(Load(), "");
  const FxEffectDef* fall = DB_FindAssetHeader(ASSET_TYPE_FX, "fx/test_fall", 0).fx;
  const FxEffectDef* loop = DB_FindAssetHeader(ASSET_TYPE_FX, "fx/test_loop", 0).fx;
  ASSERT_NE(fall, nullptr);
  ASSERT_NE(loop, nullptr);
  ASSERT_EQ(fall->elemDefCountOneShot, 1u);
  EXPECT_EQ(fall->elemDefs[0].lifeSpanMsec.base, 1000);
  EXPECT_FLOAT_EQ(loop->elemDefs[0].spawnOrigin[2].base, 8.0f);

  const float origin[3] = {0, 0, 200};
  Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  FX_PlayEffect(0, fall, 0, origin, axis);
  FX_PlayEffect(0, loop, 0, origin, axis);
  FramePass(500);  // created and brought to 500 ms in the same pass
  ASSERT_EQ(system_->nextAlloc, 2);
  FxEffect* fallen = &system_->effects[system_->ring[0]];
  FxEffect* looping = &system_->effects[system_->ring[1]];
  if (fallen->def != fall) std::swap(fallen, looping);
  ASSERT_EQ(Count(fallen), 2);
  const FxElem& first = system_->elems[fallen->elemLists[0]];
  EXPECT_NEAR(first.origin[2], 200.0f - 100.0f, 1e-2f);  // half a second at 800 units/s^2
  EXPECT_EQ(Count(looping), 6);  // 0, 100, ... 500 ms
  EXPECT_FLOAT_EQ(system_->elems[looping->elemLists[0]].origin[2], 208.0f);

  FX_SyncBeforeZoneChange();
  FX_PauseEffectsForZoneChange();
  EXPECT_EQ(system_->pausedEffectCount, 2u);
  EXPECT_EQ(Count(fallen), 0);
  EXPECT_EQ(Count(looping), 0);
  FX_ResumeEffectsAfterZoneChange();
  EXPECT_EQ(system_->pausedEffectCount, 0u);
  EXPECT_EQ(Count(fallen), 2);  // fresh initial elements, begin time unchanged
  EXPECT_EQ(fallen->msecBegin, 0);
  EXPECT_TRUE(FX_GetStatus(system_, looping) & FX_STATUS_LOOPING);

  // The arena's pane is in the same zone.
  float pane[3];
  EXPECT_TRUE(Glass_GetPaneOrigin(0, pane));
}

}  // namespace
