// The bots' melee target lock: acquiring on a fresh press, charge distances, the state changes
// through charge and strike, and the turn toward the target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "anim/melee_lock.h"
#include "game/shared/player_state.h"

namespace {

// Runs MeleeLock_UpdateForCommand one user command at a time and checks the lock's state, target
// and angles after it. The fixture owns the player state, the lock and the player info; a test
// lists candidates, writes the fields it needs straight into those structs and then calls Command.
// Since Command keeps its buttons as the previous ones, a press counts as fresh only after a
// command with the button up. Table tests call SetUp again for each row, so SetUp has to reset
// everything a row changes.
constexpr uint32_t kMelee = 0x4;  // the command's melee button

class MeleeLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ps_ = std::make_unique<PlayerState>();
    std::memset(ps_.get(), 0, sizeof(PlayerState));
    std::memset(&lock_, 0, sizeof lock_);
    // The memset leaves 0 here, so the no-target value has to be written after it.
    lock_.target = MELEE_LOCK_NO_TARGET;
    info_ = {};
    info_.activeWeapon = 3;
    info_.meleeChargeTarget = MELEE_LOCK_NO_TARGET;
  }

  void AddCandidate(int32_t entity, float distance, std::array<float, 3> aim = {0, 0, 0}) {
    MeleeLockCandidate& c = lock_.candidates[lock_.candidateCount++];
    c = {};
    c.entityNumber = entity;
    // The lock takes squared distances while the tests give plain ones: 100.5 is stored as
    // 10100.25.
    c.distanceSq = distance * distance;
    for (int k = 0; k < 3; ++k) c.aimPoint[k] = aim[k];
  }

  // One user command as the bot step builds it.
  MeleeLockCommandOutput Command(uint32_t buttons) {
    MeleeLockCommandInput in{0.05f, buttons};
    // Starting from no target and distance 0 means that anything else a test reads was written by
    // the update.
    MeleeLockCommandOutput out{MELEE_LOCK_NO_TARGET, 0};
    MeleeLock_UpdateForCommand(1, &in, &out, ps_.get(), &lock_, &info_);
    // Stored after the update, which still has to see the buttons of the command before.
    lock_.previousButtons = buttons;
    return out;
  }

  std::unique_ptr<PlayerState> ps_;
  MeleeTargetLock lock_;
  MeleeLockPlayerInfo info_;
};

TEST_F(MeleeLockTest, AFreshPressLocksTheFirstCandidateInRangeAndSetsTheChargeDistance) {
  struct Case {
    const char* what;
    // List order decides, not nearness: with 50 and 20 the target is entity 10, although 11 is
    // closer.
    std::vector<float> distances;  // entities 10, 11, ...
    bool extended;
    uint32_t movement;
    float lean;
    uint32_t previous;
    int32_t expectTarget;
    // The standing rows fit the truncated distance less 30: 100.9 becomes 100 and then 70, 190
    // gives 160, and 30 gives 0.
    uint8_t expectDistance;
  } cases[] = {
      {"truncated toward zero", {100.9f}, true, 0, 0.0f, 0, 10, 70},
      {"exactly at the range", {100.0f}, false, 0, 0.0f, 0, 10, 70},
      {"first in list order", {50.0f, 20.0f}, false, 0, 0.0f, 0, 10, 20},
      {"out of range", {100.5f}, false, 0, 0.0f, 0, MELEE_LOCK_NO_TARGET, 0},
      {"extended melee reaches 192", {190.0f}, true, 0, 0.0f, 0, 10, 160},
      {"close by: no distance", {30.0f}, false, 0, 0.0f, 0, 10, 0},
      {"prone: target without distance", {80.0f}, false, MOVEF_PRONE, 0.0f, 0, 10, 0},
      {"crouched: target without distance", {80.0f}, false, MOVEF_CROUCH, 0.0f, 0, 10, 0},
      {"leaning: nothing", {50.0f}, false, 0, 0.01f, 0, MELEE_LOCK_NO_TARGET, 0},
      {"button held: nothing", {50.0f}, false, 0, 0.0f, kMelee, MELEE_LOCK_NO_TARGET, 0},
      {"charge already running: nothing", {50.0f}, false, MOVEF_MELEE_CHARGE, 0.0f, 0, MELEE_LOCK_NO_TARGET, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (size_t i = 0; i < c.distances.size(); ++i) AddCandidate(10 + static_cast<int32_t>(i), c.distances[i]);
    info_.extendedMelee = c.extended;
    info_.movementFlags = c.movement;
    ps_->leanAmount = c.lean;
    // With kMelee here the same press counts as a held button and must acquire nothing.
    lock_.previousButtons = c.previous;
    const MeleeLockCommandOutput out = Command(kMelee);
    EXPECT_EQ(out.meleeChargeTarget, c.expectTarget);
    EXPECT_EQ(out.meleeChargeDistance, c.expectDistance);
    EXPECT_EQ(lock_.state, c.expectTarget == MELEE_LOCK_NO_TARGET ? MELEE_LOCK_IDLE : MELEE_LOCK_ACQUIRED);
  }
}

TEST_F(MeleeLockTest, TheLockWaitsForTheChargeThenFollowsTheWeaponStates) {
  AddCandidate(10, 60.0f);
  lock_.viewAngles[1] = 45.0f;
  ASSERT_EQ(Command(kMelee).meleeChargeTarget, 10);
  // Acquiring takes the yaw from the view angles; tracking later turns on from this value.
  EXPECT_EQ(lock_.currentYaw, 45.0f);
  // Holding the button or a weapon that never charges leaves the lock waiting.
  info_.weaponState = 5;
  // The output names the target only in the command that acquires it, while the lock itself keeps
  // it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Command(kMelee).meleeChargeTarget, MELEE_LOCK_NO_TARGET);
  EXPECT_EQ(lock_.state, MELEE_LOCK_ACQUIRED);
  EXPECT_EQ(lock_.target, 10);

  info_.weaponState = 13;
  info_.meleeChargeTarget = 10;
  Command(0);
  EXPECT_EQ(lock_.state, MELEE_LOCK_CHARGING);
  // With the player's own charge target the lock holds even when its target leaves the list.
  lock_.candidateCount = 0;
  Command(0);
  EXPECT_EQ(lock_.state, MELEE_LOCK_CHARGING);
  info_.meleeChargeTarget = MELEE_LOCK_NO_TARGET;
  // Now neither the candidate list nor the player's charge target names entity 10, so the lock
  // lets go.
  Command(0);
  EXPECT_EQ(lock_.state, MELEE_LOCK_IDLE);
  EXPECT_EQ(lock_.target, MELEE_LOCK_NO_TARGET);
}

// Weapon state 14 keeps the lock only with both the charge flag and a charge target. States 15 and
// 27 and weapon 0x100 clear it even with both present.
TEST_F(MeleeLockTest, TheLockIsClearedByTheEndOfTheStrikeOrTheLossOfTheWeapon) {
  struct Case {
    const char* what;
    int32_t weapon, weaponState, chargeTarget;
    uint32_t movement;
    int32_t expectState;
  } cases[] = {
      {"strike with a running charge", 3, 14, 10, MOVEF_MELEE_CHARGE, MELEE_LOCK_CHARGING},
      {"strike after the charge ended", 3, 14, 10, 0, MELEE_LOCK_IDLE},
      {"strike without a charge target", 3, 14, MELEE_LOCK_NO_TARGET, MOVEF_MELEE_CHARGE, MELEE_LOCK_IDLE},
      {"after the strike", 3, 15, 10, MOVEF_MELEE_CHARGE, MELEE_LOCK_IDLE},
      {"weapon state 27", 3, 27, 10, MOVEF_MELEE_CHARGE, MELEE_LOCK_IDLE},
      {"no weapon", 0x100, 13, 10, MOVEF_MELEE_CHARGE, MELEE_LOCK_IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    AddCandidate(10, 60.0f);
    Command(kMelee);
    info_.weaponState = 13;
    Command(0);
    ASSERT_EQ(lock_.state, MELEE_LOCK_CHARGING);
    info_.activeWeapon = c.weapon;
    info_.weaponState = c.weaponState;
    info_.meleeChargeTarget = c.chargeTarget;
    info_.movementFlags = c.movement;
    // The flags are kept in the player info and in the player state; both get the row's value so
    // that they agree.
    ps_->moveFlags = c.movement;
    Command(0);
    EXPECT_EQ(lock_.state, c.expectState);
  }
}

TEST_F(MeleeLockTest, TrackingTurnsTowardTheAimPointAtTheTurnRate) {
  struct Case {
    const char* what;
    float aimYaw;
    bool thirdPerson;
    // In the first row the way from 170 to 190 is 20 degrees across the wrap; half of it leads to
    // 180, which is expected as -180.
    float expectYaw, expectDesiredPitch;
  } cases[] = {
      {"half the wrapped difference, wrapped", 190.0f, false, -180.0f, 0.0f},
      {"lands when almost there", 170.0005f, false, 170.0005f, 0.0f},
      {"third person aims 15 degrees lower", 170.0f, true, 170.0f, -15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const float r = c.aimYaw * static_cast<float>(M_PI) / 180.0f;
    AddCandidate(10, 60.0f, {100.0f * std::cos(r), 100.0f * std::sin(r), 0.0f});
    lock_.viewAngles[1] = 170.0f;
    Command(kMelee);
    info_.weaponState = 13;
    info_.meleeChargeTarget = 10;
    info_.thirdPerson = c.thirdPerson;
    ps_->moveFlags = MOVEF_MELEE_CHARGE;
    Command(0);
    ASSERT_EQ(lock_.state, MELEE_LOCK_CHARGING);
    // A pitch of -15 may be stored as 345, so values from 180 up are lowered by 360 before
    // comparing.
    EXPECT_NEAR(lock_.desiredPitch < 180.0f ? lock_.desiredPitch : lock_.desiredPitch - 360.0f, c.expectDesiredPitch,
                1e-3f);
    EXPECT_NEAR(lock_.currentYaw, c.expectYaw, 2e-3f);
  }
}

}  // namespace
