// Effects written by the fastfile writer's effect builder into a zone with the arena's fx_map
// and props, loaded through the real database, played, updated and paused across a zone change.
#include <gtest/gtest.h>

#include <array>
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
#include "fx/fx_draw_jobs.h"
#include "fx/fx_dvars.h"
#include "fx/fx_pass_cmds.h"
#include "fx/fx_renderer.h"
#include "fx_draw_fake_renderer.h"
#include "fx/fx_motion.h"
#include "fx/fx_passes.h"
#include "fx/fx_system.h"
#include "fx/glass_panes.h"

namespace {

// Builds a zone in memory from this arena text and a few described effects, loads it through the
// database and plays the result. Load does the building and reading, FX_PlayEffect queues an
// effect, and FramePass creates the queued effects and brings them to the given time, so nothing
// can be counted or drawn before it has run. The tests then inspect system_ directly: element
// lists after an update and a zone change, the pending requests after a surface impact, and the
// surfaces of one drawn frame.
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
    // The hunk outlives a single test, so it is set up only when it has no memory yet.
    if (!g_hunk.base) Hunk_Init();
    Sys_SetDatabaseIdle(true);
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    // Both cameras start out as valid, the one used for spawning and the one used for drawing.
    system_->spawnCamera.valid = system_->camera.valid = 1;
  }
  void TearDown() override {
    FX_ShutdownSystemForTest(0);
    // The clip map is global and still describes the arena just loaded. It is cleared before the
    // base fixture tears down, so the next test does not begin with that map.
    std::memset(&cm(), 0, sizeof(ClipMap));
    FastFileFixture::TearDown();
  }
  // Returns an empty string on success, otherwise the failed stage and its error. The tests
  // compare with "", so a failure prints its own reason.
  std::string Load() {
    CmsMap map;
    std::string error;
    if (!CMS_BuildFromText(kArena, &map, &error)) return "description: " + error;
    FFWZone zone;
    if (!CMS_AddToZone(&zone, map, &error) || !CMS_AddFxMapToZone(&zone, map, &error)) return "zone: " + error;
    FFWEffect fall;
    fall.name = "fx/test_fall";
    FFWEffectElem drop;
    // Two elements at once, with gravity at its full factor and no random part, so the height
    // after a given time can be worked out exactly.
    drop.spawn[0] = 2;
    drop.flags = FX_ELEM_HAS_GRAVITY;
    drop.gravity[0] = 1.0f;
    fall.oneShot.push_back(drop);
    FFWEffect loop;
    loop.name = "fx/test_loop";
    loop.loopingLifeMsec = 10000;
    // One puff every 100 ms with a count that never runs out in practice, each starting 8 units
    // above the effect. It has no gravity, so its height stays put.
    FFWEffectElem puff;
    puff.spawn[0] = 100;
    puff.spawn[1] = 2147483647;
    puff.spawnOrigin[2][0] = 8.0f;
    loop.looping.push_back(puff);
    // One effect of every kind the verts job draws from data alone, and a spark fountain.
    FFWEffect draw;
    draw.name = "fx/test_draw";
    // The same state is used for both samples of the visual, so the look does not change between
    // them. The loop after it repeats the first five values from index 10 on.
    std::array<float, 20> state = {};
    state[0] = state[1] = state[2] = state[3] = 1.0f;
    state[4] = 1.0f;
    state[7] = state[8] = 6.0f;  // width and height
    state[9] = 1.0f;  // scale
    for (int i = 0; i < 5; ++i) state[10 + i] = state[i];
    // A life of 5000 ms keeps these elements alive well past the frame at 100 ms in which they are
    // drawn.
    auto kind = [&](uint8_t k, const char* material) {
      FFWEffectElem e;
      e.kind = k;
      e.material = material;
      e.visual = {state, state};
      e.lifeMsec[0] = 5000;
      return e;
    };
    draw.oneShot.push_back(kind(0, "fx_glow"));
    draw.oneShot.push_back(kind(2, "fx_glow"));
    draw.oneShot.push_back(kind(6, "fx_smoke"));
    FFWEffectElem sparks = kind(8, "fx_spark");
    FxSparkFountainDef fountain{};
    fountain.particleCount = 70;  // two chunks
    fountain.minSpeed = fountain.maxSpeed = 0.1f;
    fountain.launchSpread = 1.0f;
    fountain.streakLength = 20.0f;
    // The extension is raw bytes to the builder, so the struct is copied in whole after making
    // room for it; the copy would write out of bounds without the resize.
    sparks.extension.resize(sizeof(fountain));
    std::memcpy(sparks.extension.data(), &fountain, sizeof(fountain));
    sparks.flags = 0x80000000u;  // no bounce traces
    draw.oneShot.push_back(sparks);
    draw.oneShot[0].atlas = {0, 1, 0, 0, 1, 1, 4, 0};  // start on frame 1 of a 2 by 2 atlas
    for (const FFWEffect* e : {&fall, &loop, &draw})
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_FX, FFW_BuildEffect(*e), &error)) return "effect: " + error;
    // Rifle shells (row 3) landing on surface type 7 raise a puff; other surfaces nothing.
    FFWSurfaceEffect puffOn7;
    puffOn7.row = 3;
    puffOn7.surface = 7;
    puffOn7.effect.name = "fx/test_shell_puff";
    puffOn7.effect.oneShot.push_back(drop);
    FFWNode surfaces;
    if (!FFW_BuildSurfaceEffectTable(FX_SURFACE_IMPACT_TABLE_NAME, {puffOn7}, &surfaces, &error))
      return "surface table: " + error;
    if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_SURFACEFX, surfaces, &error)) return "surface table: " + error;
    FFWLayout layout;
    if (!FFW_LayOutZone(zone, &layout, &error)) return "layout: " + error;
    // Errors while reading come back through the same return value as errors while building.
    return Fatal([&] { ReadFromMemory(fftest::PlainStored(layout.stream)); });
  }
  // Follows the links of list 0 only; elements in an effect's other lists are not counted.
  int32_t Count(const FxEffect* effect) const {
    int32_t n = 0;
    for (uint32_t e = effect->elemLists[0]; e != FX_HANDLE_NONE; e = system_->next[e]) ++n;
    return n;
  }
  void FramePass(int32_t now) {
    system_->msecNow = now;
    // The list is a local array lent to the command, so the pass must be finished with it when
    // FX_RunPass4 returns. The initialiser sets just the first entry to FX_HANDLE_NONE; the others
    // are 0.
    uint32_t list[FX_EFFECT_LIMIT] = {FX_HANDLE_NONE};
    FxFrameCmd cmd = {};
    FX_BuildFrameCmd(0, &cmd);
    cmd.newEffects = list;
    // The ticket is taken once the command has been built, and directly before the pass that uses
    // it.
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
  // Load gives this element no life time, so 1000 is the builder's default.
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
  // The order in the ring is not relied on; the pair is swapped if the looping effect came first.
  if (fallen->def != fall) std::swap(fallen, looping);
  ASSERT_EQ(Count(fallen), 2);
  const FxElem& first = system_->elems[fallen->elemLists[0]];
  // The fall is half of 800 * 0.5 * 0.5, which is 100 units from the start height of 200.
  EXPECT_NEAR(first.origin[2], 200.0f - 100.0f, 1e-2f);  // half a second at 800 units/s^2
  EXPECT_EQ(Count(looping), 6);  // 0, 100, ... 500 ms
  EXPECT_FLOAT_EQ(system_->elems[looping->elemLists[0]].origin[2], 208.0f);

  FX_SyncBeforeZoneChange();
  FX_PauseEffectsForZoneChange();
  // Pausing removes the elements but keeps the two effects in their slots, which is why the
  // references taken earlier can still be used after resuming.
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

// The zone's surface effect table is the one a surface impact reads: the effect of the impact
// row and the hit's surface type is queued where the element hit.
TEST_F(FxEffectZoneTest, ASurfaceImpactSpawnsTheLoadedTablesEffect) {
  ASSERT_EQ(Load(), "");
  const FxEffectDef* puff = DB_FindAssetHeader(ASSET_TYPE_FX, "fx/test_shell_puff", 0).fx;
  ASSERT_NE(puff, nullptr);
  // The loaded table is reached through the shell's name: a def with this name selects row 3, the
  // row Load filled. The def itself is a local one and not from the zone.
  FxEffectDef shell{};
  shell.name = "fx/shellejects/rifle_resting";
  FxElemDef elem{};
  elem.effectOnImpact = &shell;
  FxEffect effect{};
  effect.parent = FX_HANDLE_NONE;
  FxElemUpdate update{};
  update.def = &elem;
  update.effect = &effect;
  update.worldPos[0] = 5, update.worldPos[1] = 6, update.worldPos[2] = 7;
  TraceResult trace{};
  trace.normal[2] = 1.0f;
  struct Case {
    uint32_t surface;
    const FxEffectDef* queued;
  } cases[] = {{7, puff}, {8, nullptr}};
  for (const Case& c : cases) {
    // The low 16 bits of the word are the index of the newest pending request, so a changed head
    // means that something was queued.
    const int32_t before = system_->pendingHeadWord & 0xffff;
    // The surface type sits from bit 20 upwards in the trace flags: type 7 becomes 0x700000.
    trace.surfaceFlags = static_cast<int32_t>(c.surface << 20);
    FX_SpawnSurfaceImpactEffect(system_, &update, &trace, 100);
    const int32_t head = system_->pendingHeadWord & 0xffff;
    if (!c.queued) {
      EXPECT_EQ(head, before) << c.surface;
      continue;
    }
    ASSERT_NE(head, before) << c.surface;
    EXPECT_EQ(system_->requests[head].def, c.queued);
    // The request starts at the element's position, whose z is 7, not at the origin of the effect.
    EXPECT_FLOAT_EQ(system_->requests[head].origin[2], 7.0f);
  }
}

// The zone's effect of each drawn kind, played and drawn for one frame into the recording
// renderer: quads merged by material, a cloud record, and the fountain's streaks.
TEST_F(FxEffectZoneTest, LoadedEffectsDrawOneFrame) {
  ASSERT_EQ(Load(), "");
  const FxEffectDef* draw = DB_FindAssetHeader(ASSET_TYPE_FX, "fx/test_draw", 0).fx;
  ASSERT_NE(draw, nullptr);
  ASSERT_EQ(draw->elemDefCountOneShot, 4u);
  const Material* glow = reinterpret_cast<const Material*>(draw->elemDefs[0].visuals);
  // Pointers are asserted, not merely expected, because the lines that follow read through them or
  // compare against them.
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(draw->elemDefs[0].atlas.entryCount, 4);
  EXPECT_EQ(reinterpret_cast<const FxSparkFountainDef*>(draw->elemDefs[3].extended)->particleCount, 70);
  // The camera looks along +x from the origin, which puts the effect at x = 100 straight ahead.
  system_->camera.axis[0][0] = system_->camera.axis[1][1] = system_->camera.axis[2][2] = 1.0f;
  system_->camera.tanHalfFov[0] = system_->camera.tanHalfFov[1] = 1.0f;
  const float origin[3] = {100, 0, 0};
  Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  FX_PlayEffect(0, draw, 0, origin, axis);
  FramePass(100);
  FxEffect* effect = &system_->effects[system_->ring[0]];
  ASSERT_EQ(effect->def, draw);
  // An index below the limit shows that the effect was really given a fountain slot, so the lookup
  // in the next check stays inside the array.
  ASSERT_LT(effect->fountainList, static_cast<uint32_t>(FX_SPARK_FOUNTAIN_LIMIT));
  EXPECT_EQ(system_->fountains[effect->fountainList].chunkCount, 2);
  FX_RegisterDvars();  // the drawing reads its settings (clouds draw only while theirs is on)
  FakeFxRenderer& fake = FakeFxRenderer::Get();
  fake.Reset();
  FX_SetRendererForTest(FakeFxRenderer::Services());
  system_->msecDraw = 100;
  int32_t next = 0, running = 1;
  FxDrawCmd pass{};
  pass.header.system = system_;
  pass.nextEffect = &next;
  pass.workersRunning = &running;
  FX_DrawListOneParallel(&pass);
  FxVertsCmd verts{};
  verts.system = system_;
  FX_GenerateVerts(&verts);
  // The fake renderer is taken out before the assertions. A failing ASSERT leaves the test at once
  // and would otherwise leave the fake installed for whatever runs next.
  FX_SetRendererForTest(nullptr);
  ASSERT_EQ(fake.surfs.size(), 1u);  // the sprite and the tail share their material
  EXPECT_EQ(fake.surfs[0].material, glow);
  EXPECT_EQ(fake.surfs[0].indexCount, 12u);
  EXPECT_EQ(fake.surfs[0].name, "fx/test_draw");
  // Start frame 1 of the 2 by 2 atlas lies in column 1, so its left edge is at u = 0.5.
  EXPECT_FLOAT_EQ(FX_HalfToFloat(fake.Vertex(0).texCoord[0]), 0.5f);  // frame 1: column 1
  ASSERT_EQ(fake.cloudReservations.size(), 1u);
  ASSERT_EQ(fake.sparkSurfs.size(), 1u);
  // The fountain's two chunks come out as a single surface holding all 70 sparks.
  EXPECT_EQ(fake.sparkSurfs[0].sparkCount, 70u);
}

}  // namespace
