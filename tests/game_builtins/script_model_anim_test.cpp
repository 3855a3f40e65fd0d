// A script model playing an animation with its motion: the single-animation tree it plays on
// belongs to it and goes with it, whether the animation ends or the model is deleted first.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/anim_fixture.h"
#include "anim/anim_records.h"
#include "anim/dobj.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_mover.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_script_constants.h"
#include "game_world/builtin_call.h"
#include "game_world/mover_world_fixture.h"
#include "server/sv_local.h"

namespace {

class ScriptModelAnim : public movertest::MoverWorldOn<animtest::AnimFixture> {
 protected:
  void SetUp() override {
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();  // the first user of the hunk sets up the scratch area later fixtures use
    }
    MoverWorldOn::SetUp();
    LoadAssets({animtest::BodyModel()}, {animtest::StillAnim("wave", 10, false)});
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    SV_SetConfigstring(CS_FAMILY_MP_ANIM + 1, "wave");
  }
  void TearDown() override {
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (DObj_GetForEntityNum(n)) DObj_FreeForEntityNum(n);
    SV_ClearConfigstrings();
    MoverWorldOn::TearDown();
  }
  // A script model with an animated model, as the level spawn makes one.
  static gentity* ScriptModel() {
    gentity* m = G_Spawn();
    m->classname = G_ScrConstString("script_model");
    SP_ScriptModel(m);
    DObj_CreateForEntity(nullptr, 0, nullptr, G_EntityNumber(m));
    return m;
  }
};

TEST_F(ScriptModelAnim, DeletingAModelInItsAnimatedMotionFreesItsAnimationTree) {
  const int64_t before = Anim_LiveBlockCount();  // the model's own blocks go with it too
  gentity* m = ScriptModel();
  ASSERT_EQ(builtintest::Method(GScr_MoverScriptModelPlayAnimDeltaMotion, m, {SvString("wave")}).errors, 0u);
  ASSERT_EQ(m->entityState.positionTrajectory.type, TRAJ_ANIMATED);
  EXPECT_GT(Anim_LiveBlockCount(), before);
  G_ReleaseEntity(m);
  EXPECT_EQ(Anim_LiveBlockCount(), before) << "the model's animation tree outlived it";
}

TEST_F(ScriptModelAnim, ClearingTheAnimationFreesItsTreeAndLeavesTheModelWhereItIs) {
  gentity* m = ScriptModel();
  const int64_t before = Anim_LiveBlockCount();
  ASSERT_EQ(builtintest::Method(GScr_MoverScriptModelPlayAnimDeltaMotion, m, {SvString("wave")}).errors, 0u);
  EXPECT_EQ(builtintest::Method(GScr_MoverScriptModelClearAnim, m, {}).errors, 0u);
  EXPECT_EQ(m->entityState.positionTrajectory.type, TRAJ_STATIONARY);
  EXPECT_EQ(DObj_GetForEntity(m)->tree, nullptr);
  EXPECT_EQ(Anim_LiveBlockCount(), before);
}

// The animation's own motion carries the model from its origin rounded to whole units, over the
// animation's length from now, in both trajectories.
TEST_F(ScriptModelAnim, AnAnimatedMotionStartsFromTheRoundedOriginForTheAnimationsLength) {
  gentity* m = ScriptModel();
  const float origin[3] = {10.6f, -3.4f, 2.5f}, angles[3] = {0.0f, 33.0f, 0.0f};
  G_SetEntityOrigin(m, origin);
  G_SetEntityAngles(m, angles);
  ASSERT_EQ(builtintest::Method(GScr_MoverScriptModelPlayAnimDeltaMotion, m, {SvString("wave")}).errors, 0u);
  const Trajectory& p = m->entityState.positionTrajectory;
  const Trajectory& a = m->entityState.angleTrajectory;
  EXPECT_EQ(p.type, TRAJ_ANIMATED);
  EXPECT_EQ(a.type, TRAJ_ANIMATED);
  EXPECT_EQ(p.base[0], 11.0f);
  EXPECT_EQ(p.base[1], -3.0f);
  EXPECT_EQ(p.base[2], 3.0f);
  EXPECT_EQ(a.base[1], 33.0f);
  EXPECT_GT(p.duration, 0);
  EXPECT_EQ(a.duration, p.duration);
  EXPECT_EQ(p.startTime, level.time);
  EXPECT_EQ(a.startTime, level.time);
  EXPECT_EQ(m->entityState.typeWords[ES_MOVER_ANIM_TIME_WORD], level.time);
  EXPECT_EQ(builtintest::Method(GScr_MoverScriptModelClearAnim, m, {}).errors, 0u);  // frees its tree
}

}  // namespace
