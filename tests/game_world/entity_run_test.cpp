// The entity run: the think rule, the type dispatch, run order across the two lists, one run
// per frame with the tag parent first, event and expiring entities, the moved flag and the
// networked link word.
#include <gtest/gtest.h>

#include <vector>

#include "core/math.h"
#include "entity_pool_fixture.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_tag_link.h"
#include "script/scr_string.h"
#include "server/sv_game_services.h"
#include "vehicles/veh_instance.h"

namespace {

// A row that no kind uses yet stands in for a kind's thinker.
constexpr uint8_t kTestRow = ENT_HANDLER_MOVER_2;

// Entity numbers in the order their thinks ran. Tests compare the whole list for order or just its
// size for a count, and the loops over cases clear it before each round.
std::vector<int32_t> g_thinkOrder;
// The entity's nextThinkTime as it stood inside the callback. The start value -1 means no think
// has run, which keeps it apart from the 0 that a cleared think time gives.
int32_t g_thinkTimeSeen = -1;
bool g_moveOnThink = false;

// The callback receives only the entity, so what it sees goes into the file's variables. It does
// not renew nextThinkTime, so an entity thinks once for each time a test sets.
void RecordThink(gentity* self) {
  g_thinkOrder.push_back(G_EntityNumber(self));
  g_thinkTimeSeen = self->nextThinkTime;
  // A whole unit is far beyond the smallest move that counts: the vehicle cases below put that
  // between 0.0005 and 0.01.
  if (g_moveOnThink) self->world.origin[0] += 1.0f;
}

// Borrows one row of the shared g_entityHandlers table for the length of a test. Kind and row are
// set apart from each other, so one recorder can serve entities of every kind tested here.
class EntityRun : public EntityPoolFixture {
 protected:
  void SetUp() override {
    EntityPoolFixture::SetUp();
    // The row must be saved before the next line empties it, because the table outlives the test.
    saved_ = g_entityHandlers[kTestRow];
    g_entityHandlers[kTestRow] = {};
    g_entityHandlers[kTestRow].onThink = RecordThink;
    g_thinkOrder.clear();
    g_thinkTimeSeen = -1;
    g_moveOnThink = false;
    // A time well above zero leaves room for think times just before, at and after now, as well as
    // the zero and negative ones that mean no think.
    level.time = 1000;
    level.frameNum = 1;
  }
  void TearDown() override {
    // Without this the recorder would stay in the table for whichever test runs next in the same
    // process.
    g_entityHandlers[kTestRow] = saved_;
    EntityPoolFixture::TearDown();
  }
  // Spawns an entity whose think is recorded. A thinkTime of level.time is due at once, and 0
  // gives an entity that runs without thinking.
  static gentity* Thinker(int32_t kind, int32_t thinkTime) {
    gentity* ent = G_Spawn();
    ent->entityState.kind = kind;
    ent->handlerRow = kTestRow;
    ent->nextThinkTime = thinkTime;
    return ent;
  }
  // Moves the time and the frame number on together. Calling G_RunEntities again without this step
  // runs nothing, since an entity has one run per frame.
  static void NextFrame(int32_t ms = 50) {
    level.time += ms;
    level.frameNum += 1;
  }
  EntityHandler saved_{};
};

TEST_F(EntityRun, ThinksOnlyWhenItsTimeHasCome) {
  struct Case {
    int32_t thinkTime;
    bool thinks;
  };
  // With the time at 1000, a think is due when its time is above zero and not later than now: 999
  // and 1000 run, 1001 waits, and 0 and -5 never come due.
  const Case cases[] = {{0, false}, {-5, false}, {999, true}, {1000, true}, {1001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thinkTime);
    g_thinkOrder.clear();
    gentity* ent = Thinker(ET_GENERAL, c.thinkTime);
    G_RunEntityThink(ent);
    EXPECT_EQ(g_thinkOrder.size(), c.thinks ? 1u : 0u);
    // A think that ran leaves 0 behind because the recorder sets no new time. One that did not run
    // keeps its value, even the -5.
    EXPECT_EQ(ent->nextThinkTime, c.thinks ? 0 : c.thinkTime);
  }
}

TEST_F(EntityRun, TheThinkTimeIsClearedBeforeTheCallSoTheCallbackCanRenewIt) {
  gentity* ent = Thinker(ET_GENERAL, 1000);
  G_RunEntityThink(ent);
  // A 1000 here would mean the old time was still set during the call and would be wiped after it,
  // losing any renewal. A -1 would mean the callback never ran.
  EXPECT_EQ(g_thinkTimeSeen, 0);
}

TEST_F(EntityRun, ADueThinkWithoutACallbackIsADropError) {
  gentity* ent = Thinker(ET_GENERAL, 1000);
  // The time is due but this row has no think callback, so the run has to stop with an error
  // instead of calling through null.
  ent->handlerRow = ENT_HANDLER_PLAIN;
  EXPECT_TRUE(QzTest_Unwound([&] { G_RunEntityThink(ent); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "NULL ent->think");
}

TEST_F(EntityRun, WhichKindsThinkInTheirRun) {
  struct Case {
    int32_t kind;
    uint8_t runsAsItem;
    bool thinks;
  };
  // A missile's own flight ends with its think (its fuse).
  const Case cases[] = {
      {ET_GENERAL, 0, true},        {ET_TURRET, 0, true},       {ET_EVENTS + 3, 0, true},
      {ET_MISSILE, 0, true},        {ET_SCRIPTMOVER, 0, true},  {ET_PRIMARY_LIGHT, 0, true},
      {ET_PLANE, 0, true},          {ET_PLAYER_CORPSE, 0, true},  {ET_ITEM, 0, true},
      {ET_GENERAL, 1, true},        {ET_AGENT_CORPSE, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    g_thinkOrder.clear();
    gentity* ent = Thinker(c.kind, level.time);
    ent->runsAsItem = c.runsAsItem;
    G_RunEntity(ent);
    EXPECT_EQ(g_thinkOrder.size(), c.thinks ? 1u : 0u);
    // Each round gives its entity back, so the next case runs with no leftovers from this one.
    G_ReleaseEntity(ent);
  }
}

TEST_F(EntityRun, MoversAndVehiclesRunFirstUnlessAMissileCarriesThem) {
  gentity* general = Thinker(ET_GENERAL, level.time);
  // Spawned without a think time, so it takes part as a parent but leaves no entry in the recorded
  // order.
  gentity* missile = G_Spawn();
  missile->entityState.kind = ET_MISSILE;
  gentity* carried = Thinker(ET_VEHICLE, level.time);
  gentity* vehicle = Thinker(ET_VEHICLE, level.time);
  TagLink link{};
  link.parent = missile;
  carried->tagLink = &link;
  G_RunEntities();
  // The free vehicle was spawned last yet comes first. The carried one loses that early place and
  // runs after the general entity, in the later list with its missile.
  const std::vector<int32_t> expected = {G_EntityNumber(vehicle), G_EntityNumber(general), G_EntityNumber(carried)};
  EXPECT_EQ(g_thinkOrder, expected);
  // The link lives on this function's stack, and the fixture still handles the entity after it
  // returns, so the pointer must go first.
  carried->tagLink = nullptr;
}

TEST_F(EntityRun, TheParentRunsFirstAndEachEntityOncePerFrame) {
  // The child is spawned before its parent, so plain pool order would run it first. Only the tag
  // link can produce the expected order.
  gentity* child = Thinker(ET_GENERAL, level.time);
  gentity* parent = Thinker(ET_GENERAL, level.time);
  TagLink link{};
  link.parent = parent;
  child->tagLink = &link;
  G_RunEntities();
  const std::vector<int32_t> expected = {G_EntityNumber(parent), G_EntityNumber(child)};
  EXPECT_EQ(g_thinkOrder, expected);
  // A second run in the same frame runs nothing, even with thinks due again.
  child->nextThinkTime = parent->nextThinkTime = level.time;
  G_RunEntities();
  EXPECT_EQ(g_thinkOrder.size(), 2u);
  NextFrame();
  G_RunEntities();
  // The thinks set to 1000 during the first frame are still due at 1050, so both entities run once
  // more and the count goes from 2 to 4.
  EXPECT_EQ(g_thinkOrder.size(), 4u);
  child->tagLink = nullptr;
}

TEST_F(EntityRun, AnEventEntityLivesUntilThreeHundredMillisecondsAfterItsEvent) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* ent = G_SpawnEventEntity(at, 5);
  // The event was spawned at 1000. At 1300 exactly it still lives, and the run at 1301 releases
  // it.
  NextFrame(300);
  G_RunEntities();
  EXPECT_TRUE(ent->isLive);
  NextFrame(1);
  G_RunEntities();
  EXPECT_FALSE(ent->isLive);
}

TEST_F(EntityRun, AnExpiringEntityIsReleasedOnceTheTimePassesItsExpiry) {
  gentity* ent = Thinker(ET_GENERAL, 0);
  ent->entityState.stateFlags |= ESF_EXPIRES;
  // The expiry is 1050. The run at 1050 keeps the entity and the run at 1051 releases it: the time
  // must be past the expiry, not equal to it.
  G_EntityExpiryTime(ent) = level.time + 50;
  NextFrame(50);
  G_RunEntities();
  EXPECT_TRUE(ent->isLive);
  NextFrame(1);
  G_RunEntities();
  EXPECT_FALSE(ent->isLive);
}

TEST_F(EntityRun, TheMovedFlagFollowsThisFramesChange) {
  gentity* ent = Thinker(ET_GENERAL, level.time);
  g_moveOnThink = true;
  G_RunEntities();
  EXPECT_TRUE(ent->gameFlags & GFL_MOVED_THIS_FRAME);
  NextFrame();
  G_RunEntities();  // no think due: it stays put
  EXPECT_FALSE(ent->gameFlags & GFL_MOVED_THIS_FRAME);
}

// A vehicle is measured by its vehicle record: where it stood before this frame against where
// it stands now, with the same smallest move as every other entity.
TEST_F(EntityRun, AVehicleIsMarkedMovedByItsRecordBeyondTheSmallestMove) {
  struct Case {
    float dx;
    float dyaw;
    bool moved;
  };
  const Case cases[] = {{0.0f, 0.0f, false}, {0.0005f, 0.0f, false}, {0.01f, 0.0f, true}, {0.0f, 0.0005f, false},
                        {0.0f, 0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << " " << c.dyaw);
    gentity* ent = Thinker(ET_VEHICLE, 0);
    VehicleInstance vehicle{};
    vehicle.entity = ent;
    // Record and previous record start out equal, so the offsets added below are the whole
    // difference. At 100 a float still resolves steps of about 0.00001, so an offset of 0.0005 is
    // not lost to rounding.
    vehicle.origin[0] = vehicle.prevOrigin[0] = 100.0f;
    vehicle.angles[1] = vehicle.prevAngles[1] = 90.0f;
    vehicle.origin[0] += c.dx;
    vehicle.angles[1] += c.dyaw;
    ent->vehicleInstance = &vehicle;
    // The vehicles' frame has already placed the entity where its record stands.
    Math_Vec3Copy(vehicle.origin, ent->world.origin);
    Math_Vec3Copy(vehicle.angles, ent->world.angles);
    // Cleared beforehand, so a set flag can only come from the run below.
    ent->gameFlags &= ~GFL_MOVED_THIS_FRAME;
    NextFrame();
    G_RunEntities();
    EXPECT_EQ((ent->gameFlags & GFL_MOVED_THIS_FRAME) != 0, c.moved);
    ent->vehicleInstance = nullptr;
    G_ReleaseEntity(ent);
  }
}

TEST_F(EntityRun, ATagLinkedItemThinksButKeepsItsMovedFlag) {
  gentity* parent = G_Spawn();
  parent->entityState.kind = ET_SCRIPTMOVER;
  gentity* item = Thinker(ET_ITEM, level.time);
  // Set by hand although the item does not move. A run that worked the flag out afresh would clear
  // it, so its survival shows that this path leaves it alone.
  item->gameFlags |= GFL_MOVED_THIS_FRAME;
  TagLink link{};
  link.parent = parent;
  item->tagLink = &link;
  G_RunEntity(item);
  EXPECT_EQ(g_thinkOrder.size(), 1u);
  EXPECT_TRUE(item->gameFlags & GFL_MOVED_THIS_FRAME);
  item->tagLink = nullptr;
}

TEST_F(EntityRun, TheLinkWordNamesTheParentAndTag) {
  struct Case {
    const char* name;
    bool linked;
    bool tag;
    bool parentNeverSent;
    uint32_t parentBits;  // expected bits 0..10 (1: the parent's number + 1)
    uint32_t tagBits;     // expected bits 11..20
  };
  const uint32_t tagIndex = 0x25;
  const Case cases[] = {
      {"not linked", false, false, false, 0, 0},
      {"to the origin", true, false, false, 1, LINK_NO_TAG},
      {"to a tag", true, true, false, 1, tagIndex << LINK_TAG_SHIFT},
      {"to a parent never sent", true, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gentity* parent = G_Spawn();
    gentity* child = G_Spawn();
    child->entityState.kind = ET_GENERAL;
    // Filling the whole parent field makes any bit that the update fails to replace show up in the
    // comparison.
    G_EntityLinkWord(child) = LINK_PARENT_MASK;  // a stale parent
    parent->world.serverFlags = c.parentNeverSent ? LINKF_NEVER_SENT : 0;
    TagLink link{};
    link.parent = parent;
    link.tagName = c.tag ? 7 : 0;
    link.tagIndex = static_cast<int32_t>(tagIndex);
    // Row 3 of the offset is the translation and the first three rows are the rotation, here the
    // identity, so the child sits 4 units along x from its parent.
    link.offset[3][0] = 4.0f;
    link.offset[0][0] = link.offset[1][1] = link.offset[2][2] = 1.0f;
    child->tagLink = c.linked ? &link : nullptr;
    G_UpdateLinkState(child);
    const uint32_t word = G_EntityLinkWord(child);
    // The number is stored plus one so that 0 can mean no parent, which keeps entity number 0
    // usable as a parent.
    const uint32_t parentBits = c.parentBits ? static_cast<uint32_t>(G_EntityNumber(parent)) + 1 : 0;
    EXPECT_EQ(word & LINK_PARENT_MASK, parentBits);
    if (c.parentBits) {
      EXPECT_EQ(word & (LINK_TAG_MASK | LINK_NO_TAG), c.tagBits);
      EXPECT_EQ(child->entityState.positionTrajectory.delta[0], 4.0f);
    }
    child->tagLink = nullptr;
    G_ReleaseEntity(child);
    G_ReleaseEntity(parent);
  }
}

// The mask holds the clients an entity is hidden from: a parent stays hidden only from those its
// child is hidden from too, so whoever sees the child also gets its parent.
TEST_F(EntityRun, AParentIsSentToWhoeverSeesItsChild) {
  gentity* parent = G_Spawn();
  gentity* child = G_Spawn();
  G_EntityClientMask(parent) = 0x0F;
  G_EntityClientMask(child) = 0x05;
  TagLink link{};
  link.parent = parent;
  child->tagLink = &link;
  G_UpdateLinkState(child);
  // 0x0F hides the parent from clients 0 to 3 and 0x05 hides the child from 0 and 2. The masks are
  // combined with AND, so clients 1 and 3 now get the parent as well.
  EXPECT_EQ(G_EntityClientMask(parent), 0x05u);
  child->tagLink = nullptr;
}

TEST_F(EntityRun, EveryEntityInUseRunsWhenThePoolIsFull) {
  int32_t spawned = 0;
  while (level.numEntities < ENTITY_SPAWN_LIMIT) {
    // Alternating the kinds fills both run lists, so neither can drop entities unnoticed when the
    // pool is at its limit.
    Thinker(spawned % 2 ? ET_VEHICLE : ET_GENERAL, level.time);
    ++spawned;
  }
  G_RunEntities();
  EXPECT_EQ(static_cast<int32_t>(g_thinkOrder.size()), spawned);
  EXPECT_EQ(level.currentEntityNum, level.numEntities);
}

}  // namespace
