// The weapon's offset from the view: the angle offset's impact dip, scope sway and bob, and the
// sway update's stance and movement offsets, lag, spring, bob angles and outputs.
#include <array>
#include <cmath>
#include <initializer_list>

#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/weapons/bg_weapon_view.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

// Fixture for the tests that call BG_ComputeWeaponViewOffset directly. It loads three guns: one
// plain, one with a swaying scope, and one whose sights lift the pitch. stance_ outlives each call
// because the function updates it through a pointer.
class WeaponViewTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 0, 30, 100);
    FFWWeaponDescription scope = Gun("scope", 1, 5, 100);
    FFW_PutI32(&scope.def, FFW_WEAPDEF_SIGHT_PARAMS, 1);
    FFW_PutU8(&scope.def, FFW_WEAPDEF_USES_ADS, 1);
    // ads amplitude, hip amplitude, ads speed, hip speed, crouch, prone, ramp start, length
    const float sway[] = {100, 0, 1, 1, 0.5f, 0.25f, 1.0f, 2.0f};
    // The eight sway floats lie back to back from FFW_WEAPDEF_SWAY, so the order of the array is
    // the layout. The hip amplitude of 0 leaves the aimed amplitude as the source of sway for this
    // gun.
    for (int32_t i = 0; i < 8; ++i) FFW_PutF32(&scope.def, FFW_WEAPDEF_SWAY + 4 * i, sway[i]);
    // Sights whose aim mode lifts the weapon's pitch by 2 at full aim.
    FFWWeaponDescription lifted = Gun("lifted", 0, 30, 100);
    FFW_PutU8(&lifted.def, FFW_WEAPDEF_USES_ADS, 1);
    // This scale is in degrees of pitch at full aim, so an aim fraction of 0.25 gives 0.5.
    FFW_PutF32(&lifted.def, FFW_WEAPDEF_ADS_VIEW_OFFSET_SCALE, 2.0f);
    Load({rifle, scope, lifted});
    rifle_ = Packed(Register("rifle"));
    scope_ = Packed(Register("scope"));
    lifted_ = Packed(Register("lifted"));
  }
  // Runs one view offset update and returns one angle of it: 0 is pitch, 1 yaw, 2 roll. The dip is
  // fixed at pitch 4 and roll 2, the speed at 0 so that no bob mixes in, and the frame time at 50
  // ms. A dipStart of 0 means no dip. Each call also moves stance_ on by one frame, so repeated
  // calls are not independent of each other.
  float Offset(int32_t dipStart, int32_t now, int32_t axis) {
    float out[3];
    WeaponViewOffsetInput in{ps_.get(), dipStart, now, 4.0f, 2.0f, 0.0f, 0.05f, &stance_};
    BG_ComputeWeaponViewOffset(&in, out);
    return out[axis];
  }
  // The stance sway scale carried from one update to the next. It starts at the standing value of
  // 1, so it stays put while the player stands.
  float stance_ = 1.0f;
  uint32_t rifle_ = 0, scope_ = 0, lifted_ = 0;
};

// The expected values fit two quadratic halves. On the way up the dip is 1 - (1 - t/100)^2, so 50
// ms gives 0.75. On the way down it is the square of the part left of the next 400 ms, so 300 ms
// leaves 200/400 and gives 0.25.
TEST_F(WeaponViewTest, ImpactDipPeaksAfter100MsAndIsGoneAfter500) {
  Hold(rifle_, 30, 0);
  struct Case {
    int32_t elapsed;
    float pitch;
  } cases[] = {{0, 0.0f}, {50, 4.0f * 0.75f}, {100, 4.0f}, {300, 4.0f * 0.25f}, {500, 0.0f}, {800, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_NEAR(Offset(1000, 1000 + c.elapsed, 0), c.pitch, 1e-5f);
  }
  EXPECT_EQ(Offset(0, 1100, 0), 0.0f);  // no dip
  // The roll takes the same curve, so at 100 ms it shows its full 2.
  EXPECT_NEAR(Offset(1000, 1100, 2), 2.0f, 1e-5f);
}

// The ramp counts command time from the command that brought the sights fully up, also for a
// client whose commands run 80 ms behind the level clock.
TEST_F(WeaponViewTest, ScopeSwayGrowsInOnlyAfterTheRampStart) {
  // The ramp starts 1 s after adsFullTime and lasts 2 s. A command time of 12000 is therefore
  // (12000 - 10000 - 1000) / 2000 = 0.5 of the way in. The amplitude of 100 counts in hundredths,
  // which makes the full sway exactly the sine.
  Hold(scope_, 5, 0);
  ps_->adsFraction = 1.0f;
  ps_->adsFullTime = 10000;
  ps_->weaponSwayScale = 1.0f;
  ps_->adsZeroTime = 1571;  // sin(1.571) is 1 for the pitch
  struct Case {
    int32_t commandTime;
    float pitch;
  } cases[] = {{10500, 0.0f}, {11000, 0.0f}, {12000, 0.5f}, {13000, 1.0f}, {20000, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandTime);
    ps_->lastCommandTime = c.commandTime;
    // The level clock passed in runs 80 ms ahead. A ramp that read it would give 0.54 instead of
    // 0.5 in the middle row, far outside the tolerance.
    EXPECT_NEAR(Offset(0, c.commandTime + 80, 0), c.pitch * std::sin(1.571f), 1e-4f);
  }
  ps_->adsFraction = 0.5f;  // between: no sway
  EXPECT_NEAR(Offset(0, 20000, 0), 0.0f, 1e-5f);
}

// With no dip, no speed and no sway in play, the lift is the whole pitch, and yaw and roll must
// stay exactly 0.
TEST_F(WeaponViewTest, TheAimModesViewOffsetLiftsThePitchWithTheSights) {
  Hold(lifted_, 30, 0);
  for (float ads : {0.0f, 0.25f, 1.0f}) {
    SCOPED_TRACE(ads);
    ps_->adsFraction = ads;
    float out[3];
    WeaponViewOffsetInput in{ps_.get(), 0, 1000, 0.0f, 0.0f, 0.0f, 0.05f, &stance_};
    BG_ComputeWeaponViewOffset(&in, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f * ads);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
  }
}

// The prone target is the scope's 0.25. One frame of 0.05 s moves the scale by 0.025, from 1 to
// 0.975.
TEST_F(WeaponViewTest, StanceSwayScaleMovesTowardTheStanceByHalfTheFrameTime) {
  Hold(scope_, 5, 0);
  ps_->adsFraction = 1.0f;
  ps_->entityFlags = 0x8;  // prone
  Offset(0, 0, 0);
  EXPECT_FLOAT_EQ(stance_, 1.0f - 0.025f);
  // A full step from here would reach 0.235, so the result shows that the last step is cut off at
  // the target.
  stance_ = 0.26f;
  Offset(0, 0, 0);
  EXPECT_FLOAT_EQ(stance_, 0.25f);  // never past it
}

// eyeHeightGoal picks the stance, and the amplitude grows with the speed passed in. Prone gives
// 0.02 per unit of speed, so a speed of 1000 would give 20 but stops at 8.
TEST_F(WeaponViewTest, BobCurvesByStance) {
  ps_->eyeHeightGoal = 55;
  const float p = 3.14159265f / 2.0f;
  EXPECT_NEAR(BG_GetHorizontalViewBob(ps_.get(), p, 100.0f), 0.7f, 1e-5f);
  ps_->eyeHeightGoal = 11;
  EXPECT_NEAR(BG_GetHorizontalViewBob(ps_.get(), p, 100.0f), 2.0f, 1e-5f);
  EXPECT_NEAR(BG_GetHorizontalViewBob(ps_.get(), p, 1000.0f), 8.0f, 1e-5f);  // at most 8
  ps_->eyeHeightGoal = 40;
  // (0.2 sin(4p + pi/2) + sin(2p)) x 0.75 x 0.75 at p = pi/4
  EXPECT_NEAR(BG_GetVerticalViewBob(ps_.get(), 3.14159265f / 4.0f, 100.0f), (0.2f * -1.0f + 1.0f) * 0.75f * 0.75f,
              1e-5f);
}

// The eye bobs with the view bob curves of its step phase and horizontal speed.
TEST_F(WeaponViewTest, EyePositionBobsWithTheViewBob) {
  // eyeHeight is the base that the bob is added to, while eyeHeightGoal picks the bob curve. The
  // test sets both to 60 so that the player counts as standing and not between stances.
  ps_->eyeHeight = 60.0f;
  ps_->eyeHeightGoal = 60;
  ps_->linkWords[4] = 2047;
  ps_->velocity[0] = 120.0f;
  ps_->stepCycle = 40;
  // stepCycle counts 0 to 255 for one full cycle, and the bob phase starts one whole turn in. The
  // test must form the phase the same way to compare against the curves.
  const float phase = 40.0f / 255.0f * 2.0f * 3.14159265f + 2.0f * 3.14159265f;
  float eye[3];
  BG_GetPlayerEyePosition(ps_.get(), eye, 0);
  EXPECT_NEAR(eye[2], 60.0f + BG_GetVerticalViewBob(ps_.get(), phase, 120.0f), 1e-4f);
  // Looking along y the right vector is +x.
  ps_->viewAngles[1] = 90.0f;
  BG_GetPlayerEyePosition(ps_.get(), eye, 0);
  EXPECT_NEAR(eye[0], BG_GetHorizontalViewBob(ps_.get(), phase, 120.0f), 1e-4f);
  // Guards the check above, which would also pass if both sides were 0.
  EXPECT_NE(eye[0], 0.0f);
}

// The aimed bob takes an attachment's aim mode: its block's bob scale, or the weapon's own bob
// amount, times the attachments' mode scales.
class WeaponAimedBobTest : public WeaponStepFixture {
 protected:
  // Byte offset of the aimed bob scale inside an attachment's primary mode block. The two
  // constants below are offsets into the attachment's own bytes instead.
  static constexpr uint32_t kModeAdsBobScale = 36;
  static constexpr uint32_t kFireTimeScale = FFW_ATTACH_SCALES + 4 * 4;
  static constexpr uint32_t kPrimaryModeScale = FFW_ATTACH_SCALES + 4 * 6;
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 0, 30, 100);
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_ADS_BOB_AMOUNT, 2.0f);
    FFWAttachmentDescription steady = Attachment("steady");
    steady.groups[FFW_ATTACH_PRIMARY_MODE] = std::vector<uint8_t>(64);
    FFW_PutF32(&steady.groups[FFW_ATTACH_PRIMARY_MODE], kModeAdsBobScale, 0.5f);
    // Scales of the attachments present are multiplied together, so one left at 0 would bring the
    // fire time to 0. Both attachments therefore write a neutral 1.
    FFW_PutF32(&steady.bytes, kFireTimeScale, 1.0f);
    FFW_PutF32(&steady.bytes, kPrimaryModeScale, 1.5f);
    FFWAttachmentDescription heavy = Attachment("heavy");  // a mode scale without a block
    FFW_PutF32(&heavy.bytes, kFireTimeScale, 1.0f);
    FFW_PutF32(&heavy.bytes, kPrimaryModeScale, 2.0f);
    rifle.others[0] = steady;
    rifle.others[1] = heavy;
    Load({rifle});
    // Kept as the plain registered index, unlike in the other fixtures, because each case packs it
    // with a different set of attachments.
    rifle_ = Register("rifle");
  }
  int32_t rifle_ = 0;
};

// The attachment mask selects steady with bit 0x1 and heavy with bit 0x2. With both, the block's
// 0.5 replaces the weapon's 2.0 and both mode scales apply: 0.5 x 1.5 x 2.0 = 1.5. Heavy alone has
// no block, so the weapon's own amount stays: 2.0 x 2.0 = 4.
TEST_F(WeaponAimedBobTest, TheAimedBobFollowsTheAttachmentsAimMode) {
  ps_->eyeHeightGoal = 60;
  ps_->stepCycle = 40;
  const float phase = 40.0f / 255.0f * 2.0f * 3.14159265f + 2.0f * 3.14159265f;
  struct Case {
    const char* what;
    uint32_t others;
    float amount;
  } cases[] = {
      {"the weapon's own", 0x0, 2.0f},
      {"the block times its attachment's scale", 0x1, 0.75f},
      {"a scale without a block scales the weapon's", 0x2, 4.0f},
      {"both", 0x3, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hold(Packed(rifle_, 0, 0, 0, c.others), 30, 0);
    ps_->adsFraction = 1.0f;
    float stance = 1.0f;
    float out[3];
    WeaponViewOffsetInput in{ps_.get(), 0, 1000, 0.0f, 0.0f, 120.0f, 0.05f, &stance};
    BG_ComputeWeaponViewOffset(&in, out);
    // The view offset is the curve negated and then scaled, with the vertical bob going to pitch
    // and the horizontal bob to yaw.
    EXPECT_NEAR(out[0], -BG_GetVerticalViewBob(ps_.get(), phase, 120.0f) * c.amount, 1e-4f);
    EXPECT_NEAR(out[1], -BG_GetHorizontalViewBob(ps_.get(), phase, 120.0f) * c.amount, 1e-4f);
    EXPECT_NE(out[1], 0.0f);
  }
}

// Writes consecutive floats into the weapon definition starting at byte offset at. A list may run
// across several neighbouring fields, so its order and length must match the layout.
void PutFloats(FFWWeaponDescription* w, uint32_t at, std::initializer_list<float> values) {
  for (float v : values) {
    FFW_PutF32(&w->def, at, v);
    at += 4;
  }
}

// The sway values every weapon of these tests carries.
void SwayValues(FFWWeaponDescription* w) {
  // Moving sets: threshold, position, angles, forward position, forward angles.
  PutFloats(w, FFW_WEAPDEF_MOVE_SETS, {100, 0, 2, -1, 1, 2, 3, 4, 0, 0, 0, 0, 8});
  // The second set is the crouched one, which sliding uses as well. Each set has its own
  // threshold, and distinct heights of -1, -3 and -5 let a result show which set was read.
  PutFloats(w, FFW_WEAPDEF_MOVE_SETS + FFW_WEAPDEF_MOVE_SET_SIZE, {50, 0, 0, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  PutFloats(w, FFW_WEAPDEF_MOVE_SETS + 2 * FFW_WEAPDEF_MOVE_SET_SIZE, {20, 0, 0, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // A rate times the frame time is the share of the remaining distance covered in one update. 20 x
  // 0.05 is 1, the whole way, and 2 x 0.05 is 0.1.
  PutFloats(w, FFW_WEAPDEF_SWAY_RATES, {20, 20, 2, 2});  // standing smooths at once over 50 ms
  PutFloats(w, FFW_WEAPDEF_BLOCKED_OFFSET_LENGTH, {1000});
  // Four values per stance, crouched first and then prone: a position offset of three floats and
  // the pitch used with the sights.
  PutFloats(w, FFW_WEAPDEF_STANCE_OFFSETS, {1, 2, 3, 4, 4, 5, 6, 8});
  // The hip part reads as turn limit 5, limit 2 with the accuracy perk, rate 10, and gains 1, 2,
  // 3, 4 for pitch, yaw, side and up. The aimed rate 30 and its gains 3, 4, 5, 6 follow.
  PutFloats(w, FFW_WEAPDEF_LAG_LIMITS, {5, 2, 10, 1, 2, 3, 4, 30, 3, 4, 5, 6, 3});
  PutFloats(w, FFW_WEAPDEF_SPRING_LIMITS, {10, 10});
  // Spring acceleration, maximum speed, damping and friction of the hip and the aimed kick set.
  PutFloats(w, FFW_WEAPDEF_HIP_KICK_SET + 28, {1000, 1000, 0, 0});
  PutFloats(w, FFW_WEAPDEF_ADS_KICK_SET + 28, {3000, 1000, 0, 0});
  PutFloats(w, FFW_WEAPDEF_ADS_BOB_FACTOR, {0.5f});
}

// Fixture for BG_UpdateWeaponViewSway, whose smoothing, lag, spring and bob live in a
// WeaponViewSwayState that the caller keeps between frames. Three guns share the same sway values
// and differ in their sights, so a changed result comes from the kind of sights.
class WeaponViewSwayTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 0, 30, 100);
    FFWWeaponDescription sights = Gun("sights", 0, 30, 100);
    FFW_PutU8(&sights.def, FFW_WEAPDEF_USES_ADS, 1);
    FFWWeaponDescription scope = Gun("scope", 1, 5, 100);
    FFW_PutU8(&scope.def, FFW_WEAPDEF_USES_ADS, 1);
    FFW_PutI32(&scope.def, FFW_WEAPDEF_SIGHT_PARAMS, 1);
    for (FFWWeaponDescription* w : {&rifle, &sights, &scope}) SwayValues(w);
    // Sights (not a scope) that sway: aimed amplitude 100, ramp start 1 s, ramp length 2 s.
    FFWWeaponDescription swaying = Gun("swaying", 0, 30, 100);
    FFW_PutU8(&swaying.def, FFW_WEAPDEF_USES_ADS, 1);
    PutFloats(&swaying, FFW_WEAPDEF_SWAY, {100, 0, 1, 1, 0.5f, 0.25f, 1.0f, 2.0f});
    Load({rifle, sights, scope, swaying});
    rifle_ = Packed(Register("rifle"));
    sights_ = Packed(Register("sights"));
    scope_ = Packed(Register("scope"));
    swaying_ = Packed(Register("swaying"));
    ps_->eyeHeightGoal = 60;
    ps_->linkWords[4] = 2047;
  }
  // A fresh state for the held weapon at the speed given.
  WeaponViewSwayState Fresh(uint32_t weapon, float speed = 0.0f) {
    // This also switches the shared player state to the weapon. The returned state points at that
    // player state, so later changes to ps_ affect the next update without a new state.
    ps_->currentWeapon = weapon;
    WeaponViewSwayState s{};
    s.ps = ps_.get();
    s.speed = speed;
    s.frameTime = 0.05f;
    // The scale already sits at the standing target, and the last view angles are zero. A nonzero
    // view angle in the player state therefore counts as a turn on the first update.
    s.stanceSwayScale = 1.0f;
    s.currentTime = 100000;
    s.shockBoostLength = 3000;
    return s;
  }
  struct Out {
    float angles[3], position[3];
  };
  // Runs one frame on the caller's state and returns the outputs, which start zeroed. Calling it
  // twice with the same state advances two frames. Bob is off by default so that tests of other
  // parts see only their own effect.
  static Out Update(WeaponViewSwayState* s, bool bob = false) {
    Out o{};
    BG_UpdateWeaponViewSway(s, o.angles, o.position, bob);
    return o;
  }
  static void ExpectVec(const float* got, std::array<float, 3> want, float tolerance = 1e-4f) {
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
  }
  uint32_t rifle_ = 0, sights_ = 0, scope_ = 0, swaying_ = 0;
};

// The offset fades by twice the aim fraction: a quarter up leaves 1 - 2 x 0.25 = half of it, and
// from 0.5 on nothing is left. For a blocked weapon the state timer decides: 300 gives none of the
// offset, 200 half and 50 all of it.
TEST_F(WeaponViewSwayTest, StanceOffsetsFollowTheStanceAndVanishFromHalfwayUpTheSights) {
  struct Case {
    const char* what;
    uint32_t entityFlags;
    float ads;
    int32_t state, timer;
    std::array<float, 3> position;
  } cases[] = {
      {"standing", 0, 0.0f, WS_IDLE, 0, {0, 0, 0}},
      {"crouched", 0x4, 0.0f, WS_IDLE, 0, {1, 2, 3}},
      {"crouched, a quarter up", 0x4, 0.25f, WS_IDLE, 0, {0.5f, 1, 1.5f}},
      {"crouched, half up", 0x4, 0.5f, WS_IDLE, 0, {0, 0, 0}},
      {"crouched, fully up", 0x4, 1.0f, WS_IDLE, 0, {0, 0, 0}},
      {"prone smooths at its own rate", 0x8, 0.0f, WS_IDLE, 0, {0.4f, 0.5f, 0.6f}},
      {"blocked early in the fade", 0x4, 0.0f, WS_BLOCKED, 50, {1, 2, 3}},
      {"blocked halfway through the fade", 0x4, 0.0f, WS_BLOCKED_ALT, 200, {0.5f, 1, 1.5f}},
      {"blocked before the fade", 0x4, 0.0f, WS_BLOCKED, 300, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps_->entityFlags = c.entityFlags;
    ps_->adsFraction = c.ads;
    ps_->weaponHands[0].state = c.state;
    ps_->weaponHands[0].stateTimer = c.timer;
    // A new state for each row starts the smoothing from zero, so no row inherits the offset of
    // the one before.
    WeaponViewSwayState s = Fresh(rifle_);
    ExpectVec(Update(&s).position, c.position);
  }
  // Prone smooths on over a second step.
  ps_->weaponHands[0] = WeaponHandState{};
  ps_->adsFraction = 0.0f;
  ps_->entityFlags = 0x8;
  WeaponViewSwayState s = Fresh(rifle_);
  Update(&s);
  // Each update covers a tenth of what remains. The first gives 0.4 of the prone 4, and the second
  // adds 0.1 x 3.6 to reach 0.76. This needs the same state in both calls.
  ExpectVec(Update(&s).position, {0.76f, 0.95f, 1.14f});
  // Sights pitch the weapon by the stance's aimed offset.
  ps_->entityFlags = 0x4;
  ps_->adsFraction = 0.25f;
  s = Fresh(sights_);
  EXPECT_NEAR(Update(&s).angles[0], 0.5f * 4.0f * 0.25f, 1e-4f);
}

// The share is (speed - threshold) / (run speed - threshold), at most 1. At 150 with a run speed
// of 200 it is 50/100, which halves the set. Moving ahead adds the forward part, so the full roll
// is 3 + 8 = 11. Sliding takes the crouched threshold of 50: 100/150 of -3 is -2.
TEST_F(WeaponViewSwayTest, MovingOffsetsGrowWithSpeedUpToTheRunSpeed) {
  struct Case {
    const char* what;
    float speed;
    float velocity[3];
    uint32_t moveFlags;
    int32_t leftState;
    int32_t runSpeed;
    std::array<float, 3> position, angles;
  } cases[] = {
      {"halfway to the run speed, straight ahead", 150, {150, 0, 0}, 0, WS_IDLE, 200, {2, 1, -0.5f}, {0.5f, 1, 5.5f}},
      {"past the run speed", 300, {300, 0, 0}, 0, WS_IDLE, 200, {4, 2, -1}, {1, 2, 11}},
      {"sideways: no forward part", 150, {0, 150, 0}, 0, WS_IDLE, 200, {0, 1, -0.5f}, {0.5f, 1, 1.5f}},
      {"at the threshold", 100, {100, 0, 0}, 0, WS_IDLE, 200, {0, 0, 0}, {0, 0, 0}},
      {"run speed below the threshold", 150, {150, 0, 0}, 0, WS_IDLE, 90, {0, 0, 0}, {0, 0, 0}},
      {"on a ladder", 150, {150, 0, 0}, MOVEF_LADDER, WS_IDLE, 200, {0, 0, 0}, {0, 0, 0}},
      {"the left hand reloading", 150, {150, 0, 0}, 0, WS_RELOAD, 200, {0, 0, 0}, {0, 0, 0}},
      {"sliding moves with the crouched set", 150, {0, 150, 0}, MOVEF_SLIDE, WS_IDLE, 200, {0, 0, -2}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < 3; ++i) ps_->velocity[i] = c.velocity[i];
    ps_->moveFlags = c.moveFlags;
    // Hand 1 is the left hand. Its reload alone suppresses the moving offsets, even though the
    // right hand is idle.
    ps_->weaponHands[1].state = c.leftState;
    ps_->runSpeed = c.runSpeed;
    WeaponViewSwayState s = Fresh(rifle_, c.speed);
    const Out o = Update(&s);
    ExpectVec(o.position, c.position);
    ExpectVec(o.angles, c.angles);
  }
}

// The turn is first scaled to a sixtieth of a second, so over 50 ms it is divided by 3. A yaw of 2
// becomes 0.667, times the side gain 3 and the smoothing 10 x 0.05 = 0.5, which gives 1. A turn of
// 30 becomes 10 and is cut to 5, or to 2 with the perk. From 350 to 10 is +20, not -340, or the
// sign would flip.
TEST_F(WeaponViewSwayTest, LagFollowsViewTurnsWithinItsLimit) {
  struct Case {
    const char* what;
    uint32_t weapon;
    float ads;
    float last[3], view[3];
    bool accuracyPerk;
    int32_t shockStart, shockDuration;
    float side, up, pitch, yaw;
  } cases[] = {
      {"a small turn", 0, 0, {0, 0, 0}, {1, 2, 0}, false, 0, 0, 1, 0.666667f, 0.166667f, 0.666667f},
      {"a fast turn is limited", 0, 0, {0, 0, 0}, {30, -30, 0}, false, 0, 0, -7.5f, 10, 2.5f, -5},
      {"the accuracy perk limits it more", 0, 0, {0, 0, 0}, {30, -30, 0}, true, 0, 0, -3, 4, 1, -2},
      {"turns wrap", 0, 0, {0, 350, 0}, {0, 10, 0}, false, 0, 0, 7.5f, 0, 0, 5},
      {"half a boost of shock doubles the gains", 0, 0, {0, 0, 0}, {1, 2, 0}, false, 98500, 3000, 2, 1.333333f,
       0.333333f, 1.333333f},
      {"a shock that ran out", 0, 0, {0, 0, 0}, {1, 2, 0}, false, 90000, 3000, 1, 0.666667f, 0.166667f, 0.666667f},
      {"sights halfway: the sets lerp", 1, 0.5f, {0, 0, 0}, {1, 2, 0}, false, 0, 0, 2.666667f, 1.666667f,
       0.666667f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps_->adsFraction = c.ads;
    ps_->perks[0] = c.accuracyPerk ? 1u << PERKBIT_BULLETACCURACY : 0u;
    for (int32_t i = 0; i < 3; ++i) ps_->viewAngles[i] = c.view[i];
    WeaponViewSwayState s = Fresh(c.weapon == 0 ? rifle_ : sights_);
    for (int32_t i = 0; i < 3; ++i) s.lastViewAngles[i] = c.last[i];
    // With the clock at 100000, a shock started at 98500 for 3000 ms has 1500 ms left. That is
    // half of the 3000 ms boost length and doubles the gains. One started at 90000 ended long
    // before.
    s.shockStartTime = c.shockStart;
    s.shockDuration = c.shockDuration;
    const Out o = Update(&s);
    EXPECT_NEAR(s.positionLag[0], c.side, 1e-4f);
    EXPECT_NEAR(s.positionLag[1], c.up, 1e-4f);
    EXPECT_NEAR(s.angleLag[0], c.pitch, 1e-4f);
    EXPECT_NEAR(s.angleLag[1], c.yaw, 1e-4f);
    ExpectVec(s.lastViewAngles, {c.view[0], c.view[1], c.view[2]});
    // The side lag is negated on its way to the position while the up lag is not. Both angle lags
    // are negated.
    ExpectVec(o.position, {0, -c.side, c.up});
    EXPECT_NEAR(o.angles[0], -c.pitch, 1e-4f);
    EXPECT_NEAR(o.angles[1], -c.yaw, 1e-4f);
  }
}

TEST_F(WeaponViewSwayTest, AScopeKeepsItsLagWhileAimedAndNoFrameTimeMovesNothing) {
  ps_->viewAngles[1] = 20.0f;
  ps_->adsFraction = 0.5f;
  WeaponViewSwayState s = Fresh(scope_);
  // A seeded value that the update would change if it ran the lag, so an exact match proves that
  // the step was skipped.
  s.angleLag[1] = 0.3f;
  Update(&s);
  EXPECT_EQ(s.angleLag[1], 0.3f);
  // The last view angles stay behind as well, so the turn made while aiming is still pending once
  // the scope is lowered.
  EXPECT_EQ(s.lastViewAngles[1], 0.0f);
  ps_->adsFraction = 0.0f;  // lowered: the lag follows again
  Update(&s);
  EXPECT_NE(s.angleLag[1], 0.3f);
  EXPECT_EQ(s.lastViewAngles[1], 20.0f);
  ps_->viewAngles[1] = 40.0f;
  s = Fresh(rifle_);
  // With a frame time of 0 the update must not take over the new view angles either, or the turn
  // would be lost to the next real frame.
  s.frameTime = 0.0f;
  Update(&s);
  EXPECT_EQ(s.lastViewAngles[1], 0.0f);
  EXPECT_EQ(s.angleLag[1], 0.0f);
}

// Each step moves the position by the old velocity before it changes the velocity, so one step
// leaves 2 in place and gives -1000 x 0.005 = -5. The second moves by -0.025. 12 ms splits into 5,
// 5 and 2. At the limit of 10 the outward velocity is dropped before the pull applies, which
// leaves -5. Halfway up the sights the acceleration is 2000.
TEST_F(WeaponViewSwayTest, TheSpringIntegratesAtMostFiveMillisecondsAtATime) {
  struct Case {
    const char* what;
    uint32_t weapon;
    float ads, frameTime, position, velocity;
    float wantPosition, wantVelocity;
  } cases[] = {
      {"one step", 1, 0, 0.005f, 2, 0, 2, -5},
      {"two steps", 1, 0, 0.01f, 2, 0, 1.975f, -10},
      {"two steps and a short one", 1, 0, 0.012f, 2, 0, 1.955f, -12},
      {"at rest", 1, 0, 0.05f, 0.2f, 0.5f, 0, 0},
      {"held at the limit", 1, 0, 0.005f, 9.99f, 100, 10, -5},
      {"the aimed set halfway", 1, 0.5f, 0.005f, 2, 0, 2, -10},
      {"a weapon without sights has no spring", 0, 0, 0.05f, 2, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps_->adsFraction = c.ads;
    WeaponViewSwayState s = Fresh(c.weapon == 0 ? rifle_ : sights_);
    s.frameTime = c.frameTime;
    s.springAngles[0] = c.position;
    s.springVelocity[0] = c.velocity;
    const Out o = Update(&s);
    EXPECT_NEAR(s.springAngles[0], c.wantPosition, 1e-4f);
    EXPECT_NEAR(s.springVelocity[0], c.wantVelocity, 1e-3f);
    EXPECT_EQ(s.springAngles[1], 0.0f);
    if (c.ads < 0.5f) {
      EXPECT_NEAR(o.angles[0], c.wantPosition, 1e-4f);  // the springs add to the angles
    }
  }
}

// Halfway up the sights all three angles fall to 0.375 of the standing row. From speed 100 to 2000
// the pitch grows twentyfold, but the yaw only about ninefold and the roll about sixfold, because
// those two reach their limit.
TEST_F(WeaponViewSwayTest, BobAnglesByStanceSprintAndSights) {
  struct Case {
    const char* what;
    int32_t stepCycle;
    float speed;
    int32_t eyeHeightGoal;
    bool sprint;
    float ads;
    std::array<float, 3> bob;
  } cases[] = {
      {"standing, the roll clipped", 0, 100, 60, false, 0, {-0.24f, -0.622254f, 0}},
      {"standing", 128, 100, 60, false, 0, {-0.239982f, 0.629873f, -0.423337f}},
      {"prone", 128, 100, 11, false, 0, {-0.047996f, 0.229045f, -0.153941f}},
      {"crouched", 128, 100, 40, false, 0, {-0.239982f, 0.515350f, -0.346367f}},
      {"sprinting", 128, 100, 60, true, 0, {-0.134390f, 0.229045f, -0.153941f}},
      {"halfway up the sights", 128, 100, 60, false, 0.5f, {-0.089993f, 0.236202f, -0.158752f}},
      {"fast: at most 8", 128, 2000, 60, false, 0, {-4.799636f, 5.726115f, -2.565682f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps_->stepCycle = c.stepCycle;
    ps_->eyeHeightGoal = c.eyeHeightGoal;
    ps_->moveFlags = c.sprint ? static_cast<uint32_t>(MOVEF_SPRINT) : 0u;
    ps_->adsFraction = c.ads;
    WeaponViewSwayState s = Fresh(sights_, c.speed);
    Update(&s, true);
    ExpectVec(s.bobAngles, c.bob);
    // Turning bob off must clear the stored angles, not keep those of the previous frame.
    Update(&s, false);
    ExpectVec(s.bobAngles, {0, 0, 0});
  }
}

// The update's own sway of aimed sights ramps in on the command clock too, while the level clock
// the caller passes runs 80 ms ahead.
TEST_F(WeaponViewSwayTest, TheAimedSwayRampRunsOnTheCommandClock) {
  ps_->adsFraction = 1.0f;
  ps_->adsFullTime = 10000;
  ps_->weaponSwayScale = 1.0f;
  ps_->adsZeroTime = 1571;
  struct Case {
    int32_t commandTime;
    float ramp;
  } cases[] = {{11000, 0.0f}, {12000, 0.5f}, {13000, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandTime);
    ps_->lastCommandTime = c.commandTime;
    WeaponViewSwayState s = Fresh(swaying_);
    s.currentTime = c.commandTime + 80;
    const Out o = Update(&s);
    const float g = 100.0f * c.ramp * 0.01f;
    // The three angles share the amplitude but run at different speeds over the time since
    // adsZeroTime: 0.001, 0.0007 and 0.0005 radians per millisecond.
    ExpectVec(o.angles, {std::sin(1.571f) * g, std::sin(1571 * 0.0007f) * g, std::sin(1571 * 0.0005f) * g});
  }
}

TEST_F(WeaponViewSwayTest, OutputsAddTheBobTheLeanTheSwayAndTheDip) {
  // The position turns by the bob angles: the crouched offset (1, 2, 3) under the fast bob.
  ps_->entityFlags = 0x4;
  ps_->stepCycle = 128;
  WeaponViewSwayState s = Fresh(rifle_, 2000);
  Out o{};
  BG_UpdateWeaponViewSway(&s, o.angles, o.position, true);
  // The offset is turned and not scaled: the squares of these components still add up to 1 + 4 + 9
  // = 14.
  ExpectVec(o.position, {0.53672f, 2.19680f, 2.98094f});
  ExpectVec(o.angles, {-4.799636f, 5.726115f, -2.565682f});
  // A scope's bob fades with the sights.
  ps_->entityFlags = 0;
  ps_->adsFraction = 0.25f;
  s = Fresh(scope_, 2000);
  // A null position is accepted when just the angles are wanted.
  BG_UpdateWeaponViewSway(&s, o.angles, nullptr, true);
  // The fade applies to the output alone. The stored bob angles are larger by 1 / 0.75, so they
  // are not what the caller sees.
  EXPECT_NEAR(o.angles[0], s.bobAngles[0] * 0.75f, 1e-4f);
  EXPECT_NE(s.bobAngles[0], 0.0f);
  // Leaning rolls the weapon and moves it along the right vector of a small roll.
  ps_->adsFraction = 0.0f;
  ps_->leanAmount = 0.5f;
  s = Fresh(rifle_);
  o = Update(&s);
  EXPECT_NEAR(o.angles[2], -1.5f, 1e-4f);
  // The shift is 1.2 units long along a right vector rolled by 1.5 degrees: 1.2 x cos(1.5)
  // sideways and 1.2 x sin(1.5) up.
  ExpectVec(o.position, {0, -1.199589f, 0.031412f});
  ps_->leanAmount = 0.0f;
  // The sway of a weapon without sights: hip amplitude 80, a sway scale of 3 counting as 2.
  ps_->weaponSwayScale = 3.0f;
  ps_->adsZeroTime = 1571;
  s = Fresh(rifle_);
  o = Update(&s);
  const float g = 80.0f * 2.0f * 0.01f;
  ExpectVec(o.angles, {std::sin(1.571f) * g, std::sin(1571 * 0.0007f) * g, std::sin(1571 * 0.0005f) * g});
  // The stance sway scale moves toward the prone scale by half the frame time.
  ps_->entityFlags = 0x8;
  Update(&s);
  EXPECT_FLOAT_EQ(s.stanceSwayScale, 1.0f - 0.025f);
  ps_->entityFlags = 0;
  // Clears the sway so that the dip rows below see nothing but the dip.
  ps_->weaponSwayScale = 0.0f;
  // The impact dip: from the hip it peaks 50 ms after the start and is gone after 250.
  struct Dip {
    int32_t elapsed;
    float ads;
    uint32_t weapon;
    float e;
  } dips[] = {{25, 0, rifle_, 0.375f},   {50, 0, rifle_, 0.5f}, {150, 0, rifle_, 0.125f}, {250, 0, rifle_, 0},
              {100, 1, sights_, 1.0f},   {500, 1, sights_, 0},  {100, 1, scope_, 0.25f}};
  // From the hip the dip has half the size and runs twice as fast as with raised sights, and a
  // raised scope keeps a quarter. The pitch and the roll take half of the result, while the yaw
  // takes the roll amount negated. At the hip peak of 0.5 the angles are 1, -1 and 0.5.
  for (const Dip& d : dips) {
    SCOPED_TRACE(d.elapsed);
    ps_->adsFraction = d.ads;
    s = Fresh(d.weapon);
    s.dipStartTime = s.currentTime - d.elapsed;
    s.dipPitch = 4.0f;
    s.dipRoll = 2.0f;
    o = Update(&s);
    ExpectVec(o.angles, {4.0f * d.e * 0.5f, -2.0f * d.e, 2.0f * d.e * 0.5f});
  }
}

}  // namespace
