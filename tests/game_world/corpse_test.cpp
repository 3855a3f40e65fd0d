// Corpses: slot allocation and the farthest-corpse eviction, falling, landing on floors, walls
// and moving platforms, the slide of the death animation off a ledge, and corpses no slot
// holds.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/bots/agent.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_tag_link.h"
#include "game/world/missiles/g_corpse.h"
#include "mover_world_fixture.h"

namespace {

using movertest::MoverWorld;

float g_rootMotion[3] = {0.0f, 0.0f, 0.0f};
bool FixedRootMotion(const gentity*, float* out) {
  Math_Vec3Copy(g_rootMotion, out);
  return true;
}

class Corpses : public MoverWorld {
 protected:
  void SetUp() override {
    MoverWorld::SetUp();
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
    for (AgentCorpseSlot& s : g_agentCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0, 0};
    Math_Vec3Set(g_rootMotion, 0.0f, 0.0f, 0.0f);
    G_SetCorpseRootMotion(FixedRootMotion);
  }
  void TearDown() override {
    G_SetCorpseRootMotion(nullptr);
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
    MoverWorld::TearDown();
  }
  // A player corpse in slot `slot` with its feet box at the point.
  static gentity* Corpse(int32_t slot, const float* at) {
    gentity* c = &g_entities[ENTITY_FIRST_CLONE + slot];
    c->isLive = 1;
    c->entityState.kind = ET_PLAYER_CORPSE;
    c->world.number = G_EntityNumber(c);
    c->world.box = Bounds{{0.0f, 0.0f, 16.0f}, {16.0f, 16.0f, 16.0f}};
    c->moveClipMask = 1;
    G_SetEntityOrigin(c, at);
    c->entityState.positionTrajectory.type = 13;
    SV_LinkWorldEntity(&c->world);
    if (slot >= 0) g_playerCorpseSlots[slot].entityNumber = G_EntityNumber(c);
    return c;
  }
  static void Fall(gentity* c, int32_t slot) {
    g_playerCorpseSlots[slot].falling = 1;
    Trajectory& t = c->entityState.positionTrajectory;
    t.type = 12;
    t.startTime = level.time;
    Math_Vec3Copy(c->world.origin, t.base);
  }
};

TEST_F(Corpses, TheNinthCorpseEvictsTheOneFarthestFromTheFirstPlayer) {
  for (const bool withPlayer : {true, false}) {
    SCOPED_TRACE(withPlayer ? "from the first player" : "from the map origin");
    ResetEntities();
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
    if (withPlayer) {
      gentity* p = G_Spawn();
      p->code_classname = ScrStr_FromText("player", 0);
      const float at[3] = {-900.0f, 0.0f, 0.0f};
      G_SetEntityOrigin(p, at);
    }
    for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) {
      ASSERT_EQ(G_AllocPlayerCorpseSlot(), i);
      // Slot 2 lies far west (near the player), slot 5 far east.
      const float x = i == 2 ? -800.0f : (i == 5 ? 500.0f : -100.0f + i);
      const float at[3] = {x, 0.0f, 0.0f};
      Corpse(i, at);
    }
    const int32_t victim = withPlayer ? 5 : 2;
    EXPECT_EQ(G_AllocPlayerCorpseSlot(), victim);
    EXPECT_FALSE(g_entities[ENTITY_FIRST_CLONE + victim].isLive);
    EXPECT_EQ(g_playerCorpseSlots[victim].entityNumber, -1);
  }
}

// The death code's slot for a player is its client's corpse index, for an agent its agent
// record's; an index outside the eight slots, or an entity that is neither, has none.
TEST_F(Corpses, TheDeathCodesSlotIsTheClientsOrTheAgentsCorpseIndex) {
  struct Case {
    bool agent;
    int32_t index;
    int32_t slot;
  };
  const Case cases[] = {{false, 3, 3}, {false, 8, -1}, {false, -1, -1}, {true, 5, 5}, {true, 0, 0}, {true, 8, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.agent << " " << c.index);
    gentity* ent = &g_entities[c.agent ? ENTITY_FIRST_AGENT : 0];
    GameClient* const keptClient = ent->gameClient;
    Agent* const keptAgent = ent->agentRec;
    ent->gameClient = nullptr;
    ent->agentRec = nullptr;
    GameClient client{};
    Agent agent{};
    if (c.agent) {
      agent.ps.corpseWord = c.index;
      ent->agentRec = &agent;
    } else {
      client.frame.corpseIndex = c.index;
      ent->gameClient = &client;
    }
    const CorpseSlotRef ref = G_GetCorpseSlot(ent);
    EXPECT_EQ(ref.index, c.slot);
    if (c.slot >= 0) {
      EXPECT_EQ(ref.agent, c.agent);
    }
    ent->agentRec = keptAgent;
    ent->gameClient = keptClient;
  }
  EXPECT_EQ(G_GetCorpseSlot(&g_entities[ENTITY_FIRST_GENERAL]).index, -1);
}

TEST_F(Corpses, ACorpseNoSlotHoldsLeavesSlotZeroAlone) {
  const float a[3] = {0.0f, 0.0f, 0.0f};
  gentity* held = Corpse(0, a);
  gentity* stray = Corpse(3, a);
  g_playerCorpseSlots[3].entityNumber = -1;
  g_playerCorpseSlots[0].falling = 1;
  EXPECT_EQ(G_PlayerCorpseSlotOf(stray), 0);
  G_FreePlayerCorpseSlot(stray);
  EXPECT_EQ(g_playerCorpseSlots[0].entityNumber, G_EntityNumber(held));
  G_RunCorpse(stray);
  EXPECT_EQ(g_playerCorpseSlots[0].falling, 1);
  G_FreePlayerCorpseSlot(held);
  EXPECT_EQ(g_playerCorpseSlots[0].entityNumber, -1);
}

TEST_F(Corpses, AFallingCorpseLandsOnTheFloorAndRests) {
  const float above[3] = {-200.0f, 0.0f, 30.0f};
  gentity* c = Corpse(1, above);
  Fall(c, 1);
  for (int32_t f = 0; f < 10 && g_playerCorpseSlots[1].falling; ++f) {
    NextFrame();
    G_RunCorpse(c);
  }
  EXPECT_EQ(g_playerCorpseSlots[1].falling, 0);
  EXPECT_NEAR(c->world.origin[2], 0.0f, 0.2f);
  EXPECT_EQ(c->entityState.positionTrajectory.type, 13);
  EXPECT_EQ(c->entityState.typeWords[32 - 21], WorldEntityNumber);
}

TEST_F(Corpses, AFallingCorpseThatHitsAWallMovesOffItAndKeepsFalling) {
  const float at[3] = {280.0f, 0.0f, 100.0f};
  gentity* c = Corpse(2, at);
  Fall(c, 2);
  c->entityState.positionTrajectory.delta[0] = 400.0f;
  NextFrame();
  G_RunCorpse(c);
  EXPECT_EQ(g_playerCorpseSlots[2].falling, 1);
  EXPECT_LT(c->world.origin[0], 284.0f - 0.5f);  // a unit off the wall face at x 300
  EXPECT_EQ(c->entityState.positionTrajectory.startTime, level.time);
}

// The mark an attached corpse carries in its flags.
constexpr uint32_t kCorpseOnPlatformFlag = 0x20;

TEST_F(Corpses, ACorpseLandingOnAMoverIsAttachedToIt) {
  const float platform[3] = {-400.0f, 0.0f, 40.0f};
  gentity* m = Mover(1, platform);
  const float above[3] = {-400.0f, 0.0f, 70.0f};
  gentity* c = Corpse(4, above);
  Fall(c, 4);
  for (int32_t f = 0; f < 10 && !c->tagLink; ++f) {
    NextFrame();
    G_RunCorpse(c);
  }
  ASSERT_NE(c->tagLink, nullptr);
  EXPECT_EQ(c->tagLink->parent, m);
  EXPECT_EQ(c->gameFlags & kCorpseOnPlatformFlag, kCorpseOnPlatformFlag);
  EXPECT_EQ(g_playerCorpseSlots[4].falling, 1);
  EXPECT_NEAR(c->world.origin[2], 56.0f, 0.2f);
}

// A platform tilted 60 degrees (its top's normal has z 0.5, not above 0.7) is no floor to ride:
// a corpse that lands on it is not attached.
TEST_F(Corpses, ACorpseLandingOnASteepMoverIsNotAttached) {
  const float platform[3] = {-400.0f, 0.0f, 40.0f};
  gentity* m = Mover(1, platform);
  const float tilted[3] = {0.0f, 0.0f, 60.0f};
  G_SetEntityAngles(m, tilted);
  SV_LinkWorldEntity(&m->world);
  const float above[3] = {-400.0f, 0.0f, 90.0f};
  gentity* c = Corpse(4, above);
  Fall(c, 4);
  for (int32_t f = 0; f < 20 && g_playerCorpseSlots[4].falling && !c->tagLink; ++f) {
    NextFrame();
    G_RunCorpse(c);
  }
  // It came to rest on the mover's slope.
  EXPECT_EQ(g_playerCorpseSlots[4].falling, 0);
  EXPECT_EQ(c->entityState.typeWords[32 - 21], G_EntityNumber(m));
  EXPECT_EQ(c->tagLink, nullptr);
  EXPECT_EQ(c->gameFlags & kCorpseOnPlatformFlag, 0u);
}

TEST_F(Corpses, TheDeathAnimationSlidesACorpseOffALedgeIntoAFall) {
  // On the floor's edge at x 600 with nothing below beyond it.
  const float edge[3] = {590.0f, 0.0f, 0.0f};
  gentity* c = Corpse(6, edge);
  Math_Vec3Set(g_rootMotion, 40.0f, 0.0f, 0.0f);
  NextFrame();
  G_RunCorpse(c);
  EXPECT_NEAR(c->world.origin[0], 630.0f, 0.01f);
  EXPECT_EQ(g_playerCorpseSlots[6].falling, 1);
  EXPECT_EQ(c->entityState.positionTrajectory.type, 12);
  EXPECT_NEAR(c->entityState.positionTrajectory.delta[0], 800.0f, 0.01f);
  // On solid ground the same slide does not start a fall.
  const float inland[3] = {0.0f, 0.0f, 0.0f};
  gentity* d = Corpse(7, inland);
  NextFrame();
  G_RunCorpse(d);
  EXPECT_EQ(g_playerCorpseSlots[7].falling, 0);
  EXPECT_EQ(d->entityState.positionTrajectory.type, 13);
}

TEST_F(Corpses, ACorpseLinkedToAMissileOnlyFollowsIt) {
  gentity* missile = G_Spawn();
  missile->entityState.kind = ET_MISSILE;
  const float at[3] = {0.0f, 0.0f, 100.0f};
  G_SetEntityOrigin(missile, at);
  SV_LinkWorldEntity(&missile->world);
  gentity* c = Corpse(0, at);
  c->entityState.positionTrajectory.type = 1;
  ASSERT_TRUE(G_EntityLinkToKeepTransform(c, missile, 0));
  missile->world.origin[0] = 50.0f;
  NextFrame();
  G_RunCorpse(c);
  EXPECT_NEAR(c->world.origin[0], 50.0f, 1e-3f);
  EXPECT_NEAR(c->world.origin[2], 100.0f, 1e-3f);
}

}  // namespace
