// Player state to entity state: kind and flags, trajectories with snapping, the turret's kept
// angles, the weapon words and the events copied into the entity's ring.
#include <cstring>
#include <vector>

#include "anim_script_fixture.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/entity_state.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"

namespace {

using namespace animscripttest;

class PlayerEntity : public AnimScriptFixture {
 protected:
  void SetUp() override {
    AnimScriptFixture::SetUp();
    ps_ = std::make_unique<PlayerState>();
    std::memset(ps_.get(), 0, sizeof(PlayerState));
    ps_->entityNumber = 5;
    ps_->vehicleEnt = 2047;
    ps_->statusFlags = 0x2000;
    es_ = EntityState{};
  }
  std::unique_ptr<PlayerState> ps_;
  EntityState es_;
};

TEST_F(PlayerEntity, TheKindAndStateFlagsFollowThePlayer) {
  struct Case {
    uint32_t status;
    int32_t moveType;
    uint32_t entityFlags, moveFlags;
    int32_t kind;
    uint32_t stateFlags;
  };
  const Case cases[] = {
      {0x2000, MOVE_NORMAL, 0x4, 0, ET_PLAYER, 0x4},
      {0x4000, MOVE_DEAD, 0, 0, ET_PLAYER, 0x40000},                 // dead gets 0x40000
      {0x2000, MOVE_NORMAL, 0x40000 | 0x80000, 0, ET_PLAYER, 0},     // a living one never has it
      {0x2000, MOVE_NORMAL, 0, MOVEF_SIGHTS, ET_PLAYER, 0x80000},
      {0x800000, MOVE_NORMAL, 0, 0, ET_AGENT, 0},
      {0, MOVE_NORMAL, 0, 0, ET_INVISIBLE, 0},
  };
  for (const Case& c : cases) {
    ps_->statusFlags = c.status;
    ps_->moveType = c.moveType;
    ps_->entityFlags = c.entityFlags;
    ps_->moveFlags = c.moveFlags;
    BG_PlayerStateToEntityState(ps_.get(), &es_, false);
    EXPECT_EQ(es_.kind, c.kind) << c.status;
    EXPECT_EQ(es_.stateFlags, c.stateFlags) << c.entityFlags;
  }
}

TEST_F(PlayerEntity, SnappingTruncatesUnlessOnAMover) {
  ps_->position[0] = 10.7f;
  ps_->position[1] = -3.9f;
  ps_->position[2] = 5.5f;
  ps_->viewAngles[1] = 45.6f;
  BG_PlayerStateToEntityState(ps_.get(), &es_, true);
  EXPECT_EQ(es_.positionTrajectory.base[0], 10.0f);
  EXPECT_EQ(es_.positionTrajectory.base[1], -3.0f);
  EXPECT_EQ(es_.positionTrajectory.base[2], 5.0f);
  EXPECT_EQ(es_.angleTrajectory.base[1], 45.0f);
  EXPECT_EQ(es_.positionTrajectory.type, 1);
  EXPECT_EQ(BG_EntityWordValue(&es_, ES_WORD_MOVER) & 1, 0);
  ps_->moverEnt = 100;
  BG_PlayerStateToEntityState(ps_.get(), &es_, true);
  EXPECT_FLOAT_EQ(es_.positionTrajectory.base[0], 10.7f);
  EXPECT_EQ(BG_EntityWordValue(&es_, ES_WORD_MOVER) & 1, 1);
}

TEST_F(PlayerEntity, ARemoteControlShowsTheControlledAngles) {
  const float reference[3] = {5.0f, 200.0f, 0.0f};
  std::memcpy(ps_->linkWords, reference, sizeof(reference));
  ps_->viewAngles[1] = 10.0f;
  ps_->controlFlags = PS_CONTROL_REMOTE;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.angleTrajectory.base[1], 200.0f);
  EXPECT_EQ(es_.angleTrajectory.base[0], 5.0f);
}

TEST_F(PlayerEntity, ATurretKeepsThePreviousAngles) {
  es_.angleTrajectory.base[1] = 77.0f;
  ps_->viewAngles[1] = 10.0f;
  ps_->entityFlags = 0x1000;
  ps_->turretEnt = 300;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.angleTrajectory.base[1], 77.0f);
  EXPECT_EQ(BG_EntityWordValue(&es_, ES_WORD_TURRET), 300);
  ps_->entityFlags = 0;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.angleTrajectory.base[1], 10.0f);
}

std::vector<int32_t> g_seen;
void SeeEvent(int32_t entity, int32_t event, int32_t) {
  EXPECT_EQ(entity, 5);
  g_seen.push_back(event);
}

TEST_F(PlayerEntity, NewEventsGoToTheRingAcrossTheSequenceWrap) {
  g_seen.clear();
  g_entitySideCallbacks[1].playerEvent = &SeeEvent;
  PlayerEventQueue& q = ps_->events;
  q.sequence = 1;
  q.copiedSequence = 254;  // taken as -2: sequences 254, 255 and 0 are new
  q.events[254 & 3] = {EV_FIRE_WEAPON, 7};
  q.events[255 & 3] = {EV_RELOAD_ADDAMMO, 0};  // reaches the callback, not the ring
  q.events[0] = {EV_NOAMMO, 3};
  q.events[1] = {EV_ITEM_PICKUP, 9};  // sequence 1 is not new yet
  es_.eventSequence = 255;
  es_.typeWords[18] = 42;
  BG_PlayerStateToEntityEvents(ps_.get(), &es_, 1);
  g_entitySideCallbacks[1].playerEvent = nullptr;
  EXPECT_EQ(g_seen, (std::vector<int32_t>{EV_FIRE_WEAPON, EV_RELOAD_ADDAMMO, EV_NOAMMO}));
  EXPECT_EQ(es_.eventSequence, 1);
  EXPECT_EQ(es_.events[3].event, EV_FIRE_WEAPON);
  EXPECT_EQ(es_.events[3].parameter, 7);
  EXPECT_EQ(es_.events[0].event, EV_NOAMMO);
  EXPECT_EQ(q.copiedSequence, 1);
  EXPECT_EQ(BG_EntityWordValue(&es_, ES_WORD_EVENT_PARM), 0);
  // Nothing new: nothing copied.
  BG_PlayerStateToEntityEvents(ps_.get(), &es_, 1);
  EXPECT_EQ(es_.eventSequence, 1);
}

// Other clients read a marked player's set index from entity word 37, as they do for every other
// entity, and hide its parts by the entity's mask: both come from the player state.
TEST_F(PlayerEntity, TheMarkWordAndThePartMaskComeFromThePlayerState) {
  const int32_t markWord = 0x7 << 6 | 0x3;  // set 7 in bits 6..10
  std::memcpy(reinterpret_cast<uint8_t*>(ps_.get()) + PS_MARK_WORD_OFFSET, &markWord, sizeof(markWord));
  const uint32_t hidden[PS_PART_MASK_WORDS] = {0x80000000u, 0, 0x10u, 0, 0, 0, 0, 1u};
  BG_SetPlayerPartMask(ps_.get(), hidden);
  std::memset(es_.partMask, 0xFF, sizeof(es_.partMask));
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(BG_EntityWordValue(&es_, 37), markWord);
  EXPECT_EQ(std::memcmp(es_.partMask, hidden, sizeof(hidden)), 0);
}

// A player set up or moved by script (a teleport, a turret's release) gets his entity from this
// step alone: his animation record takes the mantle in the units a client plays it by, and only
// while he mantles.
TEST_F(PlayerEntity, AMantlingPlayersAnimationRecordTakesTheMantleInPlaybackUnits) {
  ClientAnimInfo* ci = BG_GetClientAnimInfo(ps_->entityNumber);
  ASSERT_NE(ci, nullptr);
  ci->mantle = MantlePlayback{};
  MantleState* ms = BG_GetMantleState(ps_.get());
  ms->netFlags = 0x1;
  ms->speedStep = 15;
  ms->ledgeDistXY = 10;
  ms->overDistZ = 3;
  ms->endKind = 2;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(ci->mantle.netFlags, 0) << "not mantling";
  ps_->moveFlags |= MOVEF_MANTLE;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(ci->mantle.netFlags, 0x1);
  EXPECT_FLOAT_EQ(ci->mantle.speedScale, 1.5f);
  EXPECT_FLOAT_EQ(ci->mantle.distances[0], 10.0f * MANTLE_QUANTUM);
  EXPECT_FLOAT_EQ(ci->mantle.distances[3], 3.0f * MANTLE_QUANTUM);
  EXPECT_EQ(ci->mantle.endKind, 2);
}

TEST(PlayerEntityEvents, TwentyEightEventsStayOutOfTheRing) {
  int32_t kept = 0;
  for (int32_t e = 0; e < 256; ++e) kept += BG_IsEventKeptFromEntity(e) ? 1 : 0;
  EXPECT_EQ(kept, 28);
  EXPECT_TRUE(BG_IsEventKeptFromEntity(EV_BULLET_HIT_CLIENT_EXPLODE));
  EXPECT_FALSE(BG_IsEventKeptFromEntity(EV_BULLET_HIT));
}

TEST_F(PlayerEntity, APlayerIsNearAnEntityInsideItsBox) {
  struct Case {
    float x, z;
    bool near;
  };
  const Case cases[] = {{36, 0, true}, {36.5f, 0, false}, {0, 18, true}, {0, 18.5f, false}, {0, -88, true},
                        {0, -88.5f, false}};
  EntityState target{};
  target.positionTrajectory.type = 0;
  for (const Case& c : cases) {
    ps_->position[0] = c.x;
    ps_->position[2] = c.z;
    EXPECT_EQ(BG_PlayerNearEntityPosition(ps_.get(), &target, 0), c.near) << c.x << " " << c.z;
  }
}

}  // namespace
