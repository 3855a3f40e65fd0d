// Entities linked to other entities: offsets and kept transforms, refused links, unlinking,
// children handed to another entity, and the blend fraction of links and view clamps.
#include <gtest/gtest.h>

#include <cmath>

#include "entity_pool_fixture.h"
#include "game/players/p_client_life.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_tag_link.h"
#include "game/world/missiles/g_missile_spawn.h"

namespace {

// Entities from the pool are linked as parent and child, placed with G_UpdateTagLinkedEntity and
// unlinked again, and their origins, trajectories and child lists are checked along the way. A
// parent's list starts at firstLinkedChild and goes on through each child's tagLink->nextSibling,
// with the newest child first. A tag name of 0 links to the parent's origin, so these parents need
// no model. The blend fraction and the view clamp are tested on their own, without entities.
class TagLinks : public EntityPoolFixture {
 protected:
  void TearDown() override {
    // The entities drop their link pointers before the links are cleared, so the pool's own
    // teardown finds no entity still pointing at a cleared link.
    for (int32_t i = 0; i < level.numEntities; ++i) g_entities[i].tagLink = nullptr;
    G_ClearTagLinks();
    EntityPoolFixture::TearDown();
  }
  static gentity* At(float x, float y, float z, float yaw = 0.0f) {
    gentity* e = G_Spawn();
    const float origin[3] = {x, y, z};
    // Angles are pitch, yaw, roll; a yaw of 90 turns the entity's forward from +x to +y.
    const float angles[3] = {0.0f, yaw, 0.0f};
    G_SetEntityOrigin(e, origin);
    G_SetEntityAngles(e, angles);
    return e;
  }
};

TEST_F(TagLinks, OffsetFollowsTheTurningParent) {
  gentity* parent = At(100, 0, 0, 90.0f);
  gentity* child = At(0, 0, 0);
  const float offset[3] = {10, 0, 5};
  const float angles[3] = {0, 0, 0};
  ASSERT_TRUE(G_EntityLinkToWithOffset(child, parent, 0, offset, angles));
  EXPECT_EQ(parent->firstLinkedChild, child);
  G_UpdateTagLinkedEntity(child);
  // Ten units along the parent's forward, which points along +y.
  EXPECT_NEAR(child->world.origin[0], 100.0f, 1e-3f);
  EXPECT_NEAR(child->world.origin[1], 10.0f, 1e-3f);
  EXPECT_NEAR(child->world.origin[2], 5.0f, 1e-3f);
  // The child's own angle of 0 is relative to the parent, so it takes on the parent's yaw of 90.
  EXPECT_NEAR(child->world.angles[1], 90.0f, 1e-3f);
  EXPECT_EQ(child->entityState.positionTrajectory.type, 1);
}

TEST_F(TagLinks, KeepTransformLeavesTheChildWhereItIs) {
  gentity* parent = At(100, 50, 0, 30.0f);
  gentity* child = At(120, 40, 16, 75.0f);
  // The offset is worked out in the parent's turned frame. The child is (20, -10) away in the
  // world, which at a yaw of 30 is about 12.3 forward and 18.7 to the right; the yaw is kept as 75
  // - 30 = 45.
  ASSERT_TRUE(G_EntityLinkToKeepTransform(child, parent, 0));
  G_UpdateTagLinkedEntity(child);
  EXPECT_NEAR(child->world.origin[0], 120.0f, 1e-3f);
  EXPECT_NEAR(child->world.origin[1], 40.0f, 1e-3f);
  EXPECT_NEAR(child->world.origin[2], 16.0f, 1e-3f);
  EXPECT_NEAR(child->world.angles[1], 75.0f, 1e-2f);
  // The parent moves; the child keeps its place relative to it.
  const float moved[3] = {200, 50, 0};
  G_SetEntityOrigin(parent, moved);
  G_UpdateTagLinkedEntity(child);
  // The parent moved 100 along x without turning, so the child goes from 120 to 220.
  EXPECT_NEAR(child->world.origin[0], 220.0f, 1e-3f);
}

TEST_F(TagLinks, RefusedLinks) {
  gentity* a = At(0, 0, 0);
  gentity* b = At(1, 0, 0);
  ASSERT_TRUE(G_EntityLinkToTag(a, b, 0));
  // Entity a already hangs from b, so linking b to a would close a loop of parents.
  EXPECT_FALSE(G_EntityLinkToTag(b, a, 0));  // a cycle
  EXPECT_FALSE(G_EntityIsTagLinked(b));
  for (int32_t type : {11, 12, 13}) {
    gentity* physical = At(2, 0, 0);
    // An entity whose position trajectory has one of these three types cannot become a child, even
    // without a tag and with a valid parent.
    physical->entityState.positionTrajectory.type = type;
    EXPECT_FALSE(G_EntityLinkToTag(physical, b, 0)) << type;
  }
  // A tag on a parent without a model: refused, and the old link is gone.
  gentity* c = At(3, 0, 0);
  EXPECT_FALSE(G_EntityLinkToTag(a, c, ScrStr_FromTextUser1("tag_origin")));
  // After a refused link the caller cannot count on the earlier one: a has left b as well, and b's
  // list is empty.
  EXPECT_FALSE(G_EntityIsTagLinked(a));
  EXPECT_EQ(b->firstLinkedChild, nullptr);
}

TEST_F(TagLinks, UnlinkKeepsPlaceAndListsStayWhole) {
  gentity* parent = At(0, 0, 0);
  gentity* first = At(1, 0, 0);
  gentity* second = At(2, 0, 0);
  gentity* third = At(3, 0, 0);
  for (gentity* child : {first, second, third}) ASSERT_TRUE(G_EntityLinkToTag(child, parent, 0));
  // Each link puts the child at the head, so the list is third, second, first. Taking out the
  // middle one must join third to first.
  G_EntityUnlinkFromTag(second);
  EXPECT_FALSE(G_EntityIsTagLinked(second));
  EXPECT_EQ(parent->firstLinkedChild, third);
  EXPECT_EQ(third->tagLink->nextSibling, first);
  EXPECT_FLOAT_EQ(second->world.origin[0], 2.0f);
  // The trajectory base is written along with the world origin; otherwise a position worked out
  // from the trajectory later would put the entity somewhere else.
  EXPECT_FLOAT_EQ(second->entityState.positionTrajectory.base[0], 2.0f);
}

// A body let go while its corpse slot still has it falling drops from where it is; a settled
// body stays put; a missile no longer stands on its parent.
TEST_F(TagLinks, AnUnlinkedBodyFallsOnAndAMissileLosesItsGround) {
  struct Case {
    const char* what;
    int32_t kind;
    bool inSlot;
    bool falling;
    int32_t type;
  } cases[] = {
      {"falling player body", ET_PLAYER_CORPSE, true, true, TRAJ_GRAVITY},
      {"settled player body", ET_PLAYER_CORPSE, true, false, 1},
      {"falling agent body", ET_AGENT_CORPSE, true, true, TRAJ_GRAVITY},
      {"body in no slot", ET_AGENT_CORPSE, false, false, 1},
  };
  gentity* parent = At(0, 0, 100);
  PlayerCorpseSlot& ps = g_playerCorpseSlots[3];
  AgentCorpseSlot& as = g_agentCorpseSlots[3];
  // The corpse slots are globals, so their contents are saved here and put back after the cases.
  const PlayerCorpseSlot savedPlayerSlot = ps;
  const AgentCorpseSlot savedAgentSlot = as;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* body = At(10, 0, 100);
    body->entityState.kind = c.kind;
    // Both slots are emptied first, so a slot filled by an earlier case cannot be matched to this
    // body.
    ps.entityNumber = as.entityNumber = -1;
    if (c.inSlot && c.kind == ET_PLAYER_CORPSE) ps = {G_EntityNumber(body), nullptr, {}, {}, c.falling, 0, 0};
    if (c.inSlot && c.kind == ET_AGENT_CORPSE) as = {G_EntityNumber(body), nullptr, {}, {}, c.falling, 0, 0, 0};
    ASSERT_TRUE(G_EntityLinkToTag(body, parent, 0));
    // Time moves on between linking and unlinking, so a startTime equal to level.time shows that
    // the fall begins at the unlink and not at the link.
    level.time += 50;
    G_EntityUnlinkFromTag(body);
    EXPECT_EQ(body->entityState.positionTrajectory.type, c.type);
    if (c.type == TRAJ_GRAVITY) {
      EXPECT_EQ(body->entityState.positionTrajectory.startTime, level.time);
    }
    EXPECT_FLOAT_EQ(body->entityState.positionTrajectory.base[2], 100.0f);
  }
  ps = savedPlayerSlot;
  as = savedAgentSlot;
  gentity* missile = At(5, 0, 100);
  missile->entityState.kind = ET_MISSILE;
  missile->entityState.typeWords[MISSILE_WORD_GROUND] = G_EntityNumber(parent);
  ASSERT_TRUE(G_EntityLinkToTag(missile, parent, 0));
  G_EntityUnlinkFromTag(missile);
  EXPECT_EQ(missile->entityState.typeWords[MISSILE_WORD_GROUND], NoEntityNumber);
}

TEST_F(TagLinks, TransferKeepsOriginLinksAndDropsMissingTags) {
  gentity* source = At(0, 0, 0);
  gentity* destination = At(50, 0, 0);
  gentity* plain = At(1, 0, 0);
  gentity* tagged = At(2, 0, 0);
  ASSERT_TRUE(G_EntityLinkToTag(plain, source, 0));
  ASSERT_TRUE(G_EntityLinkToTag(tagged, source, 0));
  // As if the source's model had the tag when the child was linked.
  ScrStr_SetField(&tagged->tagLink->tagName, ScrStr_FromTextUser1("tag_weapon"));
  // Set by hand because linking to a tag on a source without a model would be refused.
  tagged->tagLink->tagIndex = 3;
  // The plain child needs only the new parent's origin and moves over. The other needs tag_weapon,
  // which a destination without a model cannot offer, so it is unlinked and not moved to the
  // origin instead.
  G_TransferLinkedChildren(source, destination);
  EXPECT_EQ(source->firstLinkedChild, nullptr);
  EXPECT_EQ(destination->firstLinkedChild, plain);
  EXPECT_EQ(plain->tagLink->parent, destination);
  EXPECT_FALSE(G_EntityIsTagLinked(tagged));
}

TEST_F(TagLinks, BlendFraction) {
  level.time = 10000;
  // Times are in seconds while level.time is in milliseconds, so now is 10.0. With 0.5 to speed up
  // and 0.5 to slow down in a total of 2, the top speed is 1 / (2 - 0.25 - 0.25) = 2/3. After 0.25
  // the distance is 2/3 x 0.25 x 0.25 / (2 x 0.5) = 1/24. Past the total the fraction stays at 1,
  // and a total as short as 0.001 counts as done at once.
  struct Case {
    float elapsed, accel, decel, total, fraction;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 2.0f, 0.0f},  {1.0f, 0.0f, 0.0f, 2.0f, 0.5f},  {1.0f, 0.5f, 0.5f, 2.0f, 0.5f},
      {0.25f, 0.5f, 0.5f, 2.0f, 1.0f / 24.0f}, {3.0f, 0.5f, 0.5f, 2.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.001f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_NEAR(G_LinkBlendFraction(10.0f - c.elapsed, c.accel, c.decel, c.total), c.fraction, 1e-5f);
  }
}

TEST_F(TagLinks, ViewClampStartsWideOpen) {
  static GameClient client;
  // A value other than the expected one, so the test fails if the init leaves the field alone.
  client.frame.viewClamp.currentTop = 5.0f;
  G_InitPlayerViewClamp(&client);
  const PlayerViewClamp& c = client.frame.viewClamp;
  // Top and right are the negative limits, bottom and left the positive ones; 180 degrees each way
  // leaves the view free.
  EXPECT_EQ(c.currentTop, -180.0f);
  EXPECT_EQ(c.currentRight, -180.0f);
  EXPECT_EQ(c.currentBottom, 180.0f);
  EXPECT_EQ(c.currentLeft, 180.0f);
  EXPECT_EQ(c.totalTime, 0.0f);
}

}  // namespace
