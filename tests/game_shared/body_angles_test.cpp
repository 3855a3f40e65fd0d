// Player body angles: byte angles, the legs yaw with idle turns, the swing of the model's legs
// and torso, and the bone angle offsets.
#include <cmath>
#include <cstring>

#include "anim_script_fixture.h"
#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "game/shared/anim/bg_body_angles.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/entity_state.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "../core/dvar_test_fixture.h"

namespace {

using namespace animscripttest;

// One step is 360 / 256 = 1.40625 degrees. So 0.7 is 0.498 steps and rounds to 0, while 0.71 is
// 0.505 and rounds to 1. Results wrap to 0..255: 359.5 rounds to 256 and becomes 0, -90 gives -64
// and becomes 192, and 721 gives 513 and becomes 1.
TEST(BodyAngles, ByteAnglesRoundToTheNearestStep) {
  struct Case {
    float degrees;
    int32_t byte;
  };
  const Case cases[] = {{0, 0}, {90, 64}, {359.5f, 0}, {-90, 192}, {0.7f, 0}, {0.71f, 1}, {721, 1}};
  for (const Case& c : cases) EXPECT_EQ(BG_YawToByte(c.degrees), c.byte) << c.degrees;
  EXPECT_FLOAT_EQ(BG_ByteToYaw(64), 90.0f);
}

class IdleTurn : public AnimScriptFixture {
 protected:
  void SetUp() override {
    AnimScriptFixture::SetUp();
    std::memset(&ps_, 0, sizeof(ps_));
    pm_ = PlayerMoveContext{};
    pm_.player = &ps_;
    pml_ = PlayerMoveLocals{};
    // The step length is held twice, in milliseconds and in seconds; change both together.
    pml_.stepMsec = 50;
    pml_.stepSeconds = 0.05f;
  }
  // Legs at byte 0, the view at `viewByte`, the last turn `sinceTurn` ms ago.
  int32_t Turn(int32_t viewByte, int32_t sinceTurn) {
    // With the legs at 0, the view byte is itself the signed distance to turn, and values from 128
    // up count as negative. The result is the new legs byte.
    ps_.legsYaw = 0;
    ps_.viewAngles[1] = BG_ByteToYaw(viewByte);
    pm_.command.time = 10000;
    ps_.idleTurnStartTime = 10000 - sinceTurn;
    return BG_UpdateIdleTurn(&pm_, &pml_, false);
  }
  PlayerState ps_;
  PlayerMoveContext pm_;
  PlayerMoveLocals pml_;
};

TEST_F(IdleTurn, ATurnStartsBeyond46UnitsOnceTheLastOneIsOld) {
  struct Case {
    int32_t view, since;
    bool starts;
  };
  const Case cases[] = {{47, 650, true}, {47, 649, false}, {46, 650, false}, {-47 & 255, 900, true}};
  for (const Case& c : cases) {
    // Turn() leaves this field alone, so the 71 from a case that started a turn would otherwise
    // leak into the next one. idleWord is not cleared here: the second case passes only if the
    // call overwrites the 2 left by the first.
    ps_.idleTurnRemaining = 0;
    Turn(c.view, c.since);
    EXPECT_EQ(ps_.idleTurnRemaining == 71, c.starts) << c.view << " " << c.since;
    EXPECT_EQ(pml_.idleWord == 2, c.starts) << c.view << " " << c.since;
    if (c.starts) {
      EXPECT_EQ(ps_.idleTurnLeft, c.view < 128 ? 1 : 0);
    }
  }
}

// 100 ms is too soon for a new turn, so the drag acts alone. A view at 100 pulls the legs to 100 -
// 50 = 50; a view at 156, which is -100, pulls them to 206, which is -50.
TEST_F(IdleTurn, AViewFarAwayDragsTheLegsTo50UnitsBehind) {
  EXPECT_EQ(Turn(100, 100), 50);
  EXPECT_EQ(Turn(256 - 100, 100), 256 - 50);
  EXPECT_EQ(Turn(50, 100), 0);  // within 50 units nothing is dragged
}

TEST_F(IdleTurn, ARunningTurnMovesTheLegsInItsDirection) {
  ps_.legsYaw = 0;
  ps_.viewAngles[1] = BG_ByteToYaw(60);
  pm_.command.time = 10100;
  ps_.idleTurnStartTime = 10000;  // 100 ms into a standing turn (50 .. 300 ms)
  ps_.idleTurnLeft = 1;
  ps_.idleTurnRemaining = 71;
  // The 71 units are spread over 200 ms, so a 50 ms step moves 17.75, rounded to 18, and leaves 53
  // to go. The view is then 42 units ahead, inside the 50 unit limit, so no drag is added.
  const int32_t g = static_cast<int32_t>(50.0f * 71.0f / 200.0f + 0.5f);
  EXPECT_EQ(BG_UpdateIdleTurn(&pm_, &pml_, false), g);
  EXPECT_EQ(ps_.idleTurnRemaining, 71 - g);
  EXPECT_EQ(pml_.idleWord, 1);
}

class BodySwing : public AnimScriptFixture {
 protected:
  void SetUp() override {
    AnimScriptFixture::SetUp();
    DvarReset::Reset();
    BG_RegisterDvars();
    ci_ = ClientAnimInfo{};
    ci_.lowerAnim = kIdle;
    ci_.upperAnim = 0;
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the dvars go first, the base fixture last.
    DvarReset::Reset();
    AnimScriptFixture::TearDown();
  }
  struct DvarReset : DvarFixture {
    static void Reset() {
      ResetAll();
      QzTest_ForgetGameSettings();  // their slots are free now; later settings take them
    }
  };
  ClientAnimInfo ci_;
  EntityState es_{};
};

TEST_F(BodySwing, TheTorsoPitchAimsAtTwiceTheViewPitch) {
  // The swing is limited by the frame time, so a normal frame would stop short of the target and
  // the exact comparison below would fail.
  context_->frameMsec = 100000;  // one call reaches the target
  ci_.viewAngles[0] = 350.0f;
  BG_UpdatePlayerSwingAngles(&es_, &ci_);
  EXPECT_FLOAT_EQ(ci_.torso.pitch, 340.0f);  // -20
}

TEST_F(BodySwing, AMountedPlayerFacesTheView) {
  es_.stateFlags = 0x800;
  ci_.viewAngles[1] = 123.0f;
  // A legs yaw far from the view shows that the mounted case ignores it: both swing yaws must
  // equal the view after a single call.
  ci_.legsYaw = 10.0f;
  BG_UpdatePlayerSwingAngles(&es_, &ci_);
  EXPECT_FLOAT_EQ(ci_.torso.yaw, 123.0f);
  EXPECT_FLOAT_EQ(ci_.legs.yaw, 123.0f);
}

TEST(BodySwingAngle, TheAngleStepsTowardTheTargetAndIsClamped) {
  BgContext context{};
  context.frameMsec = 50;
  BG_SetContext(&context);
  struct Case {
    float angle, target, clamp;
    float after;
    int32_t swinging;
  };
  // Step = max(|d| * 0.05, 0.5) * 50 ms * 0.1.
  const Case cases[] = {
      {0, 10, 90, 2.5f, 1},     // |d| 10 -> step 2.5
      {0, 1, 90, 1.0f, 0},      // within one step: reached, swing ends
      {0, 100, 30, 70.0f, 1},   // clamped to 30 behind the target
      {350, 10, 90, 355.0f, 1},  // across 0: |d| 20 -> step 5
  };
  for (const Case& c : cases) {
    float angle = c.angle;
    // Starting from 0 means that a 1 afterwards was set by this call. In the third case |d| 100
    // gives a step of 25, which leaves a gap of 75, so the clamp moves the angle on to 70 and the
    // swing goes on.
    int32_t swinging = 0;
    BG_SwingAngle(c.target, 0.0f, c.clamp, 0.1f, &angle, &swinging);
    EXPECT_FLOAT_EQ(angle, c.after) << c.angle << " -> " << c.target;
    EXPECT_EQ(swinging, c.swinging) << c.angle << " -> " << c.target;
  }
  // The context is a local of this test, so the shared pointer must be cleared before it goes out
  // of scope.
  BG_SetContext(nullptr);
}

TEST(BodyBoneAngles, TurretsGiveNoOffsetsAndTheLegsYawIsRelativeToTheView) {
  BgContext context{};
  AnimScriptData* data = new AnimScriptData{};
  context.animScriptData = data;
  BG_SetContext(&context);
  ClientAnimInfo ci{};
  ci.viewAngles[1] = 90.0f;
  ci.legs.yaw = 60.0f;
  ci.torso.yaw = 60.0f;
  EntityState es{};
  // Left uninitialised: the checks below hold only if the call writes all 18 values, zeros
  // included.
  float out[6][3];
  BG_ComputePlayerBodyAngles(&es, &ci, out);
  // Legs yaw 60 minus view yaw 90. The torso has the same yaw as the legs, and every other entry
  // stays zero.
  EXPECT_FLOAT_EQ(out[4][1], -30.0f);
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t k = 0; k < 3; ++k)
      if (!(i == 4 && k == 1)) {
        EXPECT_FLOAT_EQ(out[i][k], 0.0f) << i << " " << k;
      }
  // The same array is used again, so the -30 of the previous call has to be overwritten with 0.
  es.stateFlags = 0x800;
  BG_ComputePlayerBodyAngles(&es, &ci, out);
  EXPECT_FLOAT_EQ(out[4][1], 0.0f);
  // Prone: the two prone pitches bend the torso and waist against each other.
  es.stateFlags = PS_EFLAG_PRONE;
  ci.proneTorsoPitch = 10.0f;
  ci.proneWaistPitch = 4.0f;
  BG_ComputePlayerBodyAngles(&es, &ci, out);
  // 10 - 4 = 6 here and the negative of it in row 3, while row 4 takes the torso pitch of 10
  // unchanged. The legs yaw offset is back at -30 because the prone flag replaced 0x800.
  EXPECT_FLOAT_EQ(out[0][0], 6.0f);
  EXPECT_FLOAT_EQ(out[3][0], -6.0f);
  EXPECT_FLOAT_EQ(out[4][0], 10.0f);
  EXPECT_FLOAT_EQ(out[4][1], -30.0f);
  BG_SetContext(nullptr);
  delete data;
}

}  // namespace
