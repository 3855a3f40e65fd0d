// Camera and HUD rules of a player: the third-person view, the HUD element lerps, the view
// roll of a linked player and remote missile steering; and the shellshock and equipment
// words the movement reads.
#include <cmath>

#include "core/dvar.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_entity_side.h"
#include "game/shared/bg_hud_elem.h"
#include "game/shared/bg_melee.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/bg_rules.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

class PlayerCameraTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    BG_RegisterDvars();
    BG_RegisterTeamDvars();
    FFWWeaponDescription scope = Gun("scope", 1, 5, 100);
    // These fields make the second gun count as a scope. They must be written before Load, whose
    // list takes a copy of the description.
    FFW_PutI32(&scope.def, FFW_WEAPDEF_SIGHT_PARAMS, 1);
    FFW_PutU8(&scope.def, FFW_WEAPDEF_USES_ADS, 1);
    Load({Gun("rifle", 0, 30, 100), scope});
    rifle_ = Packed(Register("rifle"));
    scope_ = Packed(Register("scope"));
  }
  void TearDown() override {
    // The setting is global and would otherwise carry over into later tests.
    Dvar_SetBool(camera_thirdPerson, false);
    WeaponStepFixture::TearDown();
  }
  uint32_t rifle_ = 0, scope_ = 0;
};

TEST_F(PlayerCameraTest, ThirdPersonViewOnlyWithTheSettingAndForAPlainlyPlayingPlayer) {
  // The "playing" row is the baseline, and the rows after it show which states take the view away.
  // A scope does so at a fraction of 1.0 but not at 0.99, and full aim without a scope does not.
  // Entity flag 0x1000 is harmless, unlike 0x2000 and 0x200000.
  struct Case {
    const char* what;
    bool setting;
    int32_t moveType;
    uint32_t status, control, entityFlags;
    bool scoped;
    float ads;
    bool expected;
  } cases[] = {
      {"setting off", false, MOVE_NORMAL, 0, 0, 0, false, 0.0f, false},
      {"playing", true, MOVE_NORMAL, 0, 0, 0, false, 0.0f, true},
      {"linked", true, MOVE_LINKED, 0, 0, 0, false, 0.0f, true},
      {"spectating", true, MOVE_SPECTATE, 0, 0, 0, false, 0.0f, false},
      {"frozen", true, MOVE_FROZEN, 0, 0, 0, false, 0.0f, false},
      {"status 0x2", true, MOVE_NORMAL, 0x2, 0, 0, false, 0.0f, false},
      {"remote control", true, MOVE_NORMAL, 0, 0x4, 0, false, 0.0f, false},
      {"entity flag 0x200000", true, MOVE_NORMAL, 0, 0, 0x200000, false, 0.0f, false},
      {"entity flag 0x2000", true, MOVE_NORMAL, 0, 0, 0x2000, false, 0.0f, false},
      {"entity flag 0x1000", true, MOVE_NORMAL, 0, 0, 0x1000, false, 0.0f, true},
      {"fully in a scope", true, MOVE_NORMAL, 0, 0, 0, true, 1.0f, false},
      {"raising a scope", true, MOVE_NORMAL, 0, 0, 0, true, 0.99f, true},
      {"fully aimed without a scope", true, MOVE_NORMAL, 0, 0, 0, false, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left in the player, so each row stands on its own.
    ResetPlayer();
    Dvar_SetBool(camera_thirdPerson, c.setting);
    Hold(c.scoped ? scope_ : rifle_, 5, 0);
    ps_->moveType = c.moveType;
    ps_->statusFlags = c.status;
    ps_->controlFlags = c.control;
    ps_->entityFlags = c.entityFlags;
    ps_->adsFraction = c.ads;
    EXPECT_EQ(BG_UsesThirdPersonView(ps_.get()), c.expected);
    // The value follows the same decision: 0.35 while the view is in use, 0 otherwise.
    EXPECT_FLOAT_EQ(BG_ThirdPersonValue(ps_.get()), c.expected ? 0.35f : 0.0f);
  }
}

TEST_F(PlayerCameraTest, ShockSlowsMovementWhenTheShockSlotSaysSo) {
  ShellshockParams* slowing = BG_GetShellshockParams(3);
  ShellshockParams* plain = BG_GetShellshockParams(4);
  // Both slots are written through below, so a null pointer has to end the test here.
  ASSERT_NE(slowing, nullptr);
  ASSERT_NE(plain, nullptr);
  slowing->movement = 1;
  plain->movement = 0;
  // The player stores a slot index, and the answer comes from that slot's movement field: slot 3
  // slows, slot 4 does not.
  BG_SetPlayerStateWord(ps_.get(), PS_SHOCK_INDEX_OFFSET, 3);
  EXPECT_TRUE(BG_ShockSlowsMovement(ps_.get()));
  BG_SetPlayerStateWord(ps_.get(), PS_SHOCK_INDEX_OFFSET, 4);
  EXPECT_FALSE(BG_ShockSlowsMovement(ps_.get()));
  BG_SetPlayerStateWord(ps_.get(), PS_SHOCK_INDEX_OFFSET, 1000);  // no such slot
  EXPECT_FALSE(BG_ShockSlowsMovement(ps_.get()));
  // The params belong to a shared table rather than to the player, so the change is undone for
  // later tests.
  slowing->movement = 0;
}

TEST_F(PlayerCameraTest, EquipmentSoundTypeIsTheScriptSetWord) {
  BG_SetPlayerStateWord(ps_.get(), PS_EQUIPMENT_SOUND_TYPE_OFFSET, 7);
  // Two other words get different values, so reading either of them by mistake would not return 7.
  BG_SetPlayerStateWord(ps_.get(), PS_WEAPON_FLINCH_END_OFFSET, 123456);
  BG_SetPlayerStateWord(ps_.get(), PS_KICK_PERCENT_OFFSET, 50);
  EXPECT_EQ(BG_GetPlayerEquipmentSoundType(ps_.get()), 7);
}

TEST_F(PlayerCameraTest, MeleeChargeInProgressUntilTheHitPoint) {
  Hold(rifle_, 30, 0);
  // A player merely holding the rifle is not charging.
  EXPECT_FALSE(BG_IsMeleeChargeInProgress(ps_.get(), 1));
  ps_->moveFlags |= MOVEF_MELEE_CHARGE;
  ps_->weaponHands[0].anim = 9;
  // Pins the boundary: with the charge flag set, a timer of 450 no longer counts as in progress,
  // while 451 still does.
  ps_->weaponHands[0].stateTimer = 450;
  EXPECT_FALSE(BG_IsMeleeChargeInProgress(ps_.get(), 1));
  ps_->weaponHands[0].stateTimer = 451;
  EXPECT_TRUE(BG_IsMeleeChargeInProgress(ps_.get(), 1));
}

// Builds an element going from transparent black to opaque white while its font scale goes from 1
// to 2. Both changes share one start and duration, so a single time gives the expected value of
// each: a quarter of the way is channel 63 and scale 1.25.
HudElemState Fading(int32_t start, int32_t duration) {
  HudElemState e{};
  const uint8_t white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 0};
  std::copy(white, white + 4, e.color);
  std::copy(black, black + 4, e.colorFrom);
  e.fadeStart = start;
  e.fadeDuration = duration;
  e.fontScale = 2.0f;
  e.fontScaleFrom = 1.0f;
  e.fontScaleStart = start;
  e.fontScaleDuration = duration;
  return e;
}

TEST(HudElemLerp, ColourAndFontScaleAlongTheChange) {
  // Times outside the change clamp to its ends, and a zero or negative duration gives the final
  // values at once. At 1999 the channel is 255 * 0.999 = 254.745, truncated to 254.
  struct Case {
    int32_t duration, time;
    int32_t channel;
    float fontScale;
  } cases[] = {
      {1000, 1500, 127, 1.5f},  // halfway: 127.5 truncated
      {1000, 1000, 0, 1.0f},    // at the start
      {1000, 900, 0, 1.0f},     // before the start: still the start values
      {1000, 1999, 254, 1.999f},
      {1000, 2000, 255, 2.0f},  // done
      {1000, 5000, 255, 2.0f},
      {0, 1500, 255, 2.0f},     // no change running
      {-5, 1500, 255, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duration << " at " << c.time);
    const HudElemState e = Fading(1000, c.duration);
    uint8_t out[4];
    BG_LerpHudElemColor(&e, c.time, out);
    // Alpha runs from 0 to 255 like the colours, so one expected value serves all four channels.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.channel);
    EXPECT_NEAR(BG_LerpHudElemFontScale(&e, c.time), c.fontScale, 1e-5f);
  }
}

TEST(HudElemLerp, FadingDownTruncatesTowardZero) {
  HudElemState e = Fading(0, 1000);
  // The swap leaves alpha going from 255 to 0; the next line then ends it at 200, giving it a
  // different slope from the colours.
  std::swap(e.color, e.colorFrom);  // white to black
  e.color[3] = 200;
  uint8_t out[4];
  // Truncation must apply to the final value, not to the change: 255 - 127.5 gives 127, whereas
  // cutting the change to -127 first would give 128.
  BG_LerpHudElemColor(&e, 500, out);
  EXPECT_EQ(out[0], 127);  // 127.5
  EXPECT_EQ(out[3], 227);  // 255 to 200: 227.5
}

TEST(ViewRoll, RelativeRollIsNegatedAgainstTheReference) {
  // The result is the reference's roll as seen from the player: his own 10 against a level
  // reference gives -10, and a reference rolled by 20 against a level player gives 20.
  struct Case {
    float reference[3];
    float angles[3];
    float roll;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 10}, -10.0f},
      {{0, 90, 0}, {0, 90, 10}, -10.0f},  // same heading: only the roll differs
      {{0, 0, 20}, {0, 0, 0}, 20.0f},     // a rolled carrier
      {{0, 90, 0}, {0, 0, 0}, 0.0f},      // a heading difference is no roll
      {{30, 0, 0}, {30, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reference[1] << "," << c.reference[2] << " " << c.angles[2]);
    // The function changes the angles in place, so it works on a copy and the case keeps the
    // originals for comparison.
    float a[3] = {c.angles[0], c.angles[1], c.angles[2]};
    BG_SetRelativeRoll(c.reference, a);
    EXPECT_FLOAT_EQ(a[0], c.angles[0]);
    EXPECT_FLOAT_EQ(a[1], c.angles[1]);
    EXPECT_NEAR(a[2], c.roll, 1e-3f);
  }
}

TEST(ViewRoll, OnlyLinkedOrRemoteControllingPlayersWithoutTheirOwnView) {
  // A player qualifies by being linked, dead and linked, or under control flag 0x4. Any one of the
  // entity flags 0x800, 0x2000 or 0x200000 rules him out even then.
  struct Case {
    int32_t moveType;
    uint32_t control, entityFlags;
    bool adjusted;
  } cases[] = {
      {MOVE_NORMAL, 0, 0, false},       {MOVE_LINKED, 0, 0, true},        {MOVE_DEAD_LINKED, 0, 0, true},
      {MOVE_NORMAL, 0x4, 0, true},      {MOVE_LINKED, 0, 0x800, false},   {MOVE_LINKED, 0, 0x200000, false},
      {MOVE_NORMAL, 0x4, 0x2000, false}, {MOVE_DEAD, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.moveType << " " << c.control << " " << c.entityFlags);
    PlayerState ps{};
    ps.moveType = c.moveType;
    ps.controlFlags = c.control;
    ps.entityFlags = c.entityFlags;
    // The heading equals the player's own 45 degrees, so the expected change is purely the roll:
    // 15 - 0 = 15.
    const float reference[3] = {0.0f, 45.0f, 15.0f};
    // The link words hold the reference angles as raw float bytes, hence the byte copy instead of
    // an assignment.
    std::memcpy(ps.linkWords, reference, sizeof reference);
    float angles[3] = {0.0f, 45.0f, 0.0f};
    BG_AdjustViewRoll(&ps, angles);
    EXPECT_NEAR(angles[2], c.adjusted ? 15.0f : 0.0f, 1e-3f);
  }
}

class RemoteMissileSteering : public testing::Test {
 protected:
  // Registers the dvars before any steering call is made.
  void SetUp() override { BG_RegisterDvars(); }
  // The command carries signed stick values in unsigned bytes, pitch first and yaw second: -127 is
  // stored as 129 and has to be read back as signed.
  static UserCmd Steer(int8_t pitch, int8_t yaw) {
    UserCmd cmd{};
    cmd.remoteBytes[0] = static_cast<uint8_t>(pitch);
    cmd.remoteBytes[1] = static_cast<uint8_t>(yaw);
    return cmd;
  }
};

TEST_F(RemoteMissileSteering, PitchTurnsAtItsRateInsideTheAllowedRange) {
  // Full stick turns 15 degrees a second, so 500 ms moves 45 to 37.5. From 86, 200 ms would reach
  // 89 but stops at 87; from 5, a full second would reach -10 but stops at 1. Flag 0x800 turns
  // steering off.
  struct Case {
    float pitch;
    int8_t stick;
    int32_t msec;
    uint32_t flags;
    float expected;
  } cases[] = {
      {45.0f, 0, 100, 0, 45.0f},
      {45.0f, -127, 1000, 0, 60.0f},  // full stick back: 15 degrees a second downward
      {45.0f, 127, 500, 0, 37.5f},
      {86.0f, -127, 200, 0, 87.0f},   // never past the range's end
      {5.0f, 127, 1000, 0, 1.0f},     // nor above the horizon
      {45.0f, -127, 1000, 0x800, 45.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitch << " " << int(c.stick) << " " << c.msec);
    float angles[3] = {c.pitch, 0.0f, 0.0f};
    const UserCmd cmd = Steer(c.stick, 0);
    BG_SteerRemoteMissile(angles, &cmd, c.flags, c.msec);
    EXPECT_NEAR(angles[0], c.expected, 1e-3f);
    // Pitch input alone must leave the heading where it was.
    EXPECT_NEAR(angles[1], 0.0f, 1e-3f);
  }
}

TEST_F(RemoteMissileSteering, YawTurnsAboutTheMissilesOwnAxes) {
  float angles[3] = {30.0f, 90.0f, 0.0f};
  // Full yaw stick with no pitch input, so any change in pitch comes from turning about tilted
  // axes.
  const UserCmd cmd = Steer(0, 127);
  BG_SteerRemoteMissile(angles, &cmd, 0, 1000);  // 20 degrees to the right in the missile's frame
  // The nose swings in the missile's tilted plane: it comes up a little (asin(sin 30 cos 20)) and
  // its heading turns by atan(tan 20 / cos 30), a little more than 20.
  EXPECT_NEAR(angles[0], 28.02f, 0.05f);
  // A right turn lowers the yaw, to about 67.21 here. Adding a full turn before the remainder
  // accepts an equivalent negative angle, such as -292.79.
  EXPECT_NEAR(std::fmod(angles[1] + 360.0f, 360.0f), 90.0f - 22.79f, 0.05f);
}

}  // namespace
