// Sentients (allocation cap, free, teams, enemies, the cached nearest node) and node claims.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai/bots/ai_state.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_search.h"
#include "ai/nav/sentient.h"
#include "ai_nav/nav_fixture.h"
#include "ai/nav/ai_path.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_tag_link.h"
#include "game/shared/bg_events.h"

namespace {

class Sentients : public NavFixture {
 protected:
  void SetUp() override {
    NavFixture::SetUp();
    Sentient_InitAll();
  }
  void TearDown() override {
    Sentient_InitAll();
    NavFixture::TearDown();
  }
  static Sentient* Make(int32_t team, int32_t kind = SENTIENT_CLIENT_LIKE) {
    Sentient* s = Sentient_Alloc(kind);
    gentity* ent = G_Spawn();
    Sentient_Attach(s, ent, team);
    ent->sentientRec = s;
    return s;
  }
};

TEST_F(Sentients, NonClientSentientsAreCappedAndExpendableOnesMakeRoom) {
  Sentient* plain[SENTIENT_NON_CLIENT_MAX];
  for (int32_t i = 0; i < SENTIENT_NON_CLIENT_MAX; ++i)
    plain[i] = Sentient_Alloc(i == 5 ? SENTIENT_EXPENDABLE : SENTIENT_NON_CLIENT);
  Sentient* extra = Sentient_Alloc(SENTIENT_NON_CLIENT);
  ASSERT_NE(extra, nullptr);  // took the expendable one's place
  EXPECT_EQ(extra, plain[5]);
  EXPECT_EQ(extra->flags & SENTIENT_FLAG_EXPENDABLE, 0);
  EXPECT_EQ(Sentient_Alloc(SENTIENT_EXPENDABLE), nullptr);
  // Client-like sentients do not count against the cap.
  EXPECT_NE(Sentient_Alloc(SENTIENT_CLIENT_LIKE), nullptr);
}

// Agents are client-like sentients without a client: having an AI state, they never count
// against the cap of script-made sentients.
TEST_F(Sentients, AgentsLeaveTheCapOfScriptMadeSentientsFree) {
  auto agentAI = std::make_unique<AIState>();
  std::memset(static_cast<void*>(agentAI.get()), 0, sizeof(AIState));
  for (int32_t i = 0; i < 30; ++i) {
    Sentient* agent = Make(1);
    ASSERT_NE(agent, nullptr) << i;
    ASSERT_EQ(agent->ent->gameClient, nullptr);
    agent->ai = agentAI.get();
  }
  for (int32_t i = 0; i < SENTIENT_NON_CLIENT_MAX; ++i) EXPECT_NE(Sentient_Alloc(SENTIENT_NON_CLIENT), nullptr) << i;
  EXPECT_EQ(Sentient_Alloc(SENTIENT_NON_CLIENT), nullptr);
  for (Sentient& s : g_sentients) s.ai = nullptr;
}

// A due new-enemy event fires once when asked to notify, even when the enemy stays the same;
// one not yet due, or a call that does not notify, keeps it pending.
TEST_F(Sentients, ADueNewEnemyEventIsSpentOnceWhenTheSameEnemyIsSetAgain) {
  Sentient* hunter = Make(1);
  Sentient* prey = Make(2);
  level.time = 5000;
  Sentient_SetEnemy(hunter, prey->ent, true);
  EXPECT_EQ(hunter->iEnemyNotifyTime, 6000);
  level.time = 5999;
  Sentient_SetEnemy(hunter, prey->ent, true);
  EXPECT_EQ(hunter->iEnemyNotifyTime, 6000);
  level.time = 6000;
  Sentient_SetEnemy(hunter, prey->ent, false);
  EXPECT_EQ(hunter->iEnemyNotifyTime, 6000);
  Sentient_SetEnemy(hunter, prey->ent, true);
  EXPECT_EQ(hunter->iEnemyNotifyTime, 0);
  EXPECT_EQ(prey->attackerCount, 1);
  EXPECT_EQ(EntHandle_Get(&hunter->targetEnt), prey->ent);
  // An enemy without a sentient sets no notify time; clearing gives the count back.
  gentity* crate = G_Spawn();
  Sentient_SetEnemy(hunter, crate, true);
  EXPECT_EQ(hunter->iEnemyNotifyTime, 0);
  EXPECT_EQ(prey->attackerCount, 0);
  Sentient_SetEnemy(hunter, nullptr, true);
  EXPECT_EQ(EntHandle_Get(&hunter->targetEnt), nullptr);
  level.time = 0;
}

// Rechecks of the nearest node run in one frame a second, staggered by 50 ms per entity
// number: then a move since the last one, a missing node or one without active links asks.
TEST_F(Sentients, TheNearestNodeRecheckComesOnceASecondStaggeredByEntityNumber) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nnode 1 300 0 0\nlink2 0 1\n");
  b.StartLevel();
  Sentient* s = Make(1);
  const int32_t number = s->ent->entityState.entityNum;
  ASSERT_NE(number % 20, 0);
  const int32_t due = 3000 + (1000 - number * 50 % 1000) % 1000;
  s->nearestNode = b.Node(0);
  level.time = due - 50;
  EXPECT_FALSE(Sentient_NearestNodeRecheckDue(s, true));
  EXPECT_EQ(s->originChanged, 1);
  level.time = due;
  EXPECT_TRUE(Sentient_NearestNodeRecheckDue(s, false));  // the earlier move
  EXPECT_EQ(s->originChanged, 0);
  level.time = due + 1000;
  EXPECT_FALSE(Sentient_NearestNodeRecheckDue(s, false));
  s->nearestNode = b.Node(2);  // no active link
  EXPECT_TRUE(Sentient_NearestNodeRecheckDue(s, false));
  s->nearestNode = nullptr;
  EXPECT_TRUE(Sentient_NearestNodeRecheckDue(s, false));
  level.time = due + 1001;
  EXPECT_FALSE(Sentient_NearestNodeRecheckDue(s, false));
  level.time = 0;
}

TEST_F(Sentients, TeamIterationFollowsTheMask) {
  Sentient* a = Make(1);
  Make(2);
  Sentient* c = Make(1);
  EXPECT_EQ(Sentient_FirstInTeamMask(1 << 1), a);
  EXPECT_EQ(Sentient_NextInTeamMask(a, 1 << 1), c);
  EXPECT_EQ(Sentient_NextInTeamMask(c, 1 << 1), nullptr);
  Sentient_SetTeam(c, 3);
  EXPECT_EQ(Sentient_NextInTeamMask(a, 1 << 1), nullptr);
}

TEST_F(Sentients, EnemiesCountTheirAttackersAndFreeingUndoesIt) {
  Sentient* hunter = Make(1);
  Sentient* prey = Make(2);
  level.time = 5000;
  Sentient_SetEnemy(hunter, prey->ent, false);
  EXPECT_EQ(prey->attackerCount, 1);
  EXPECT_EQ(hunter->iEnemyNotifyTime, 6000);
  Sentient_SetEnemy(hunter, prey->ent, false);  // same enemy: no second count
  EXPECT_EQ(prey->attackerCount, 1);
  SentientHandle ref{};
  EntHandle_SetSentient(&ref, Sentient_GetIndex(hunter));
  hunter->attacker[2] = prey->ent->entityState.entityNum;
  gentity* preyEnt = prey->ent;
  Sentient_Free(prey);
  EXPECT_EQ(preyEnt->sentientRec, nullptr);
  EXPECT_EQ(hunter->attacker[2], 0);
  Sentient_Free(hunter);
  EXPECT_EQ(ref.number, 0);  // handles to a freed sentient are cleared
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
}

// A freed record lets go of every handle it held, and what the AIs kept of it goes too.
TEST_F(Sentients, FreeingLetsGoOfItsHandlesAndOthersForgetIt) {
  Sentient* hunter = Make(1);
  Sentient* prey = Make(2);
  Sentient* bystander = Make(2);
  auto ai = std::make_unique<AIState>();
  std::memset(static_cast<void*>(ai.get()), 0, sizeof(AIState));
  ai->agentAIMark = 1;
  ai->head.entity = hunter->ent;
  ai->head.sentient = hunter;
  hunter->ai = ai.get();
  const int32_t preyNumber = prey->ent->entityState.entityNum;
  int32_t* targetWord = &hunter->ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD];
  *targetWord = preyNumber;
  // The hunter holds a grenade the prey threw.
  std::memset(&g_clients[1], 0, sizeof(GameClient));
  hunter->ent->gameClient = &g_clients[1];
  g_clients[1].playerState.returnGrenadeOwner = preyNumber;
  bystander->ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = preyNumber;
  EntHandle_Set(&prey->lastAttacker, hunter->ent);
  EntHandle_Set(&prey->synchedMeleeEnt, hunter->ent);
  EntHandle_Set(&prey->scriptTargetEnt, bystander->ent);
  Sentient_Free(prey);
  EXPECT_EQ(*targetWord, 2047);
  EXPECT_EQ(g_clients[1].playerState.returnGrenadeOwner, 2046);
  hunter->ent->gameClient = nullptr;
  // Only an AI forgets: a sentient without one keeps its word for the entity's own release.
  EXPECT_EQ(bystander->ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD], preyNumber);
  EXPECT_EQ(EntHandle_Get(&prey->lastAttacker), nullptr);
  EXPECT_EQ(EntHandle_Get(&prey->synchedMeleeEnt), nullptr);
  EXPECT_EQ(EntHandle_Get(&prey->scriptTargetEnt), nullptr);
  hunter->ai = nullptr;
  Sentient_Free(hunter);
  Sentient_Free(bystander);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
}

TEST_F(Sentients, NearestNodeIsCachedAndFallsBackToTheFirstCandidate) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n");
  b.StartLevel();
  Sentient* s = Make(1);
  s->ent->world.origin[0] = 60.0f;
  EXPECT_EQ(Sentient_GetNearestNode(s), b.Node(1));
  EXPECT_EQ(s->bNearestNodeBad, 0);
  s->ent->world.origin[0] = 30.0f;
  EXPECT_EQ(Sentient_GetNearestNode(s), b.Node(1));  // cached
  Sentient_InvalidateNearestNode(s);
  NavTestBlocker() = [](const float*, const float*, const Bounds*) { return true; };
  s->bOnlyGoodNearestNodes = 1;
  EXPECT_EQ(Sentient_GetNearestNode(s), b.Node(1));  // keeps the good one it had
  EXPECT_EQ(s->bNearestNodeBad, 1);
  Sentient_InvalidateNearestNode(s);
  s->bOnlyGoodNearestNodes = 0;
  EXPECT_EQ(Sentient_GetNearestNode(s), b.Node(0));  // nearest candidate, marked bad
  EXPECT_EQ(s->bNearestNodeBad, 1);
}

class Claims : public Sentients {};

TEST_F(Claims, ReleaseBanKeepsTheNodeClosedForEverybody) {
  PathDataBuilder b("node 2 0 0 0\n");
  b.StartLevel();
  Sentient* a = Make(1);
  Sentient* other = Make(2);
  level.time = 1000;
  PathNode_Claim(a, b.Node(0));
  EXPECT_TRUE(PathNode_IsClaimedBy(b.Node(0), a));
  EXPECT_FALSE(PathNode_IsFreeFor(b.Node(0), other));
  Sentient_ReleaseClaim(a, 5000);
  EXPECT_EQ(a->prevClaimedNode, b.Node(0));
  EXPECT_FALSE(PathNode_CanClaim(b.Node(0), other));
  EXPECT_FALSE(PathNode_CanClaim(b.Node(0), a));
  level.time = 6001;
  EXPECT_TRUE(PathNode_CanClaim(b.Node(0), other));
  PathNode_Claim(a, b.Node(0));
  Sentient_ReleaseClaim(a, 0);
  EXPECT_TRUE(PathNode_IsFreeFor(b.Node(0), other));
}

TEST_F(Claims, ClaimingTheHeldNodeAgainChangesNothing) {
  PathDataBuilder b("node 2 0 0 0\nnode 2 10 0 0\n");
  b.StartLevel();
  Sentient* a = Make(1);
  PathNode_Claim(a, b.Node(0));
  PathNode_Claim(a, b.Node(1));
  EXPECT_EQ(a->prevClaimedNode, b.Node(0));
  PathNode_Claim(a, b.Node(1));
  EXPECT_EQ(a->prevClaimedNode, b.Node(0));
  EXPECT_EQ(a->claimedNode, b.Node(1));
  EXPECT_EQ(b.Node(0)->owner.number, 0);
}

// A held node can be taken over: its holders are released without a ban. A cooling-down node
// opens only after its free time, not at it.
TEST_F(Claims, AHeldNodeIsTakenOverButACoolingOneOnlyAfterItsFreeTime) {
  PathDataBuilder b("node 2 0 0 0 group=1,-1\nnode 2 10 0 0\n");
  b.StartLevel();
  level.time = 1000;
  Sentient* a = Make(1);
  Sentient* other = Make(2);
  PathNode_Claim(a, b.Node(0));
  ASSERT_EQ(b.Node(1)->claimGroupUsers, 1);
  EXPECT_TRUE(PathNode_CanClaim(b.Node(0), other));
  EXPECT_EQ(a->claimedNode, nullptr);
  EXPECT_EQ(b.Node(0)->freeTime, 0);
  EXPECT_EQ(b.Node(1)->claimGroupUsers, 0);
  EXPECT_EQ(PathNode_GetClaimer(b.Node(0), 0), nullptr);

  PathNode_Claim(a, b.Node(0));
  Sentient_ReleaseClaim(a, 500);  // free from 1500 on
  level.time = 1500;
  EXPECT_FALSE(PathNode_CanClaim(b.Node(0), other));
  level.time = 1501;
  EXPECT_TRUE(PathNode_CanClaim(b.Node(0), other));
}

// A contested node (0x40) is not taken from its holder: the holder's team is banned off it,
// which releases the holder, and then it is claimed. A node held only as another claim's group
// member has no holder to ban, so the claim fails.
TEST_F(Claims, AContestedNodeBansItsHoldersTeamOffBeforeItIsClaimed) {
  PathDataBuilder b("node 2 0 0 0 flags=0x40\nnode 2 100 0 0 group=2,-1\nnode 2 110 0 0 flags=0x40\n");
  b.StartLevel();
  level.time = 1000;
  Sentient* a = Make(1);
  Sentient* other = Make(2);
  PathNode_Claim(a, b.Node(0));
  PathNode_Claim(other, b.Node(0));
  EXPECT_EQ(a->claimedNode, nullptr);
  EXPECT_EQ(b.Node(0)->teamBanTime[0], 4000);  // team 1, 3000 ms
  EXPECT_EQ(other->claimedNode, b.Node(0));
  EXPECT_TRUE(PathNode_IsClaimedBy(b.Node(0), other));

  Sentient* c = Make(1);
  PathNode_Claim(c, b.Node(1));  // holds node 2 as its group member
  ASSERT_EQ(b.Node(2)->freeTime, 0x7fffffff);
  Sentient* d = Make(2);
  PathNode_Claim(d, b.Node(2));
  EXPECT_EQ(d->claimedNode, nullptr);
  EXPECT_EQ(b.Node(2)->freeTime, 0x7fffffff);
  EXPECT_EQ(b.Node(2)->claimGroupUsers, 1);
}

TEST_F(Claims, SharedGroupMemberStaysHeldUntilBothRelease) {
  PathDataBuilder b("node 2 0 0 0 group=2,-1\nnode 2 20 0 0 group=2,-1\nnode 2 10 0 0\n");
  b.StartLevel();
  Sentient* a = Make(1);
  Sentient* c = Make(1);
  PathNode_Claim(a, b.Node(0));
  PathNode_Claim(c, b.Node(1));
  EXPECT_EQ(b.Node(2)->claimGroupUsers, 2);
  Sentient_ReleaseClaim(a, 0);
  EXPECT_EQ(b.Node(2)->freeTime, 0x7fffffff);
  Sentient_ReleaseClaim(c, 0);
  EXPECT_EQ(b.Node(2)->claimGroupUsers, 0);
  EXPECT_EQ(b.Node(2)->freeTime, 0);
}

TEST_F(Claims, TeamBansReleaseTheTeamsOwnClaimAndTeamZeroHasNoSlot) {
  PathDataBuilder b("node 2 0 0 0\n");
  b.StartLevel();
  level.time = 100;
  Sentient* a = Make(2);
  PathNode_Claim(a, b.Node(0));
  PathNode_BanForTeam(b.Node(0), 2, 3000);
  EXPECT_EQ(a->claimedNode, nullptr);
  EXPECT_EQ(b.Node(0)->teamBanTime[1], 3100);
  EXPECT_FALSE(PathNode_CanClaim(b.Node(0), a));
  // A team-0 sentient neither sets nor reads a ban slot, nor the free time through one.
  Sentient* loner = Make(0);
  b.Node(0)->freeTime = 50;
  PathNode_BanForTeam(b.Node(0), 0, 3000);
  EXPECT_EQ(b.Node(0)->teamBanTime[0], 0);
  EXPECT_EQ(b.Node(0)->teamBanTime[1], 3100);
  EXPECT_EQ(b.Node(0)->freeTime, 0);
  EXPECT_TRUE(PathNode_CanClaim(b.Node(0), loner));
}

// A contested node (spawnflag 0x40) is not taken over: a claimer of another team bans the holder's
// team off it for 3000 ms, which frees it, and then holds it; the banned team cannot claim back.
TEST_F(Claims, AContestedNodeBansTheHoldersTeamOffInsteadOfTakingItOver) {
  PathDataBuilder b("node 2 0 0 0 flags=0x40\n");
  b.StartLevel();
  level.time = 1000;
  Sentient* holder = Make(2);
  Sentient* mate = Make(2);
  Sentient* rival = Make(1);
  PathNode_Claim(holder, b.Node(0));
  ASSERT_TRUE(PathNode_IsClaimedBy(b.Node(0), holder));
  PathNode_Claim(rival, b.Node(0));
  EXPECT_EQ(holder->claimedNode, nullptr);
  EXPECT_EQ(rival->claimedNode, b.Node(0));
  EXPECT_TRUE(PathNode_IsClaimedBy(b.Node(0), rival));
  EXPECT_EQ(b.Node(0)->teamBanTime[1], 4000);
  EXPECT_FALSE(PathNode_CanClaim(b.Node(0), mate));
  level.time = 4001;
  EXPECT_TRUE(PathNode_CanClaim(b.Node(0), mate));  // a held node is taken over once the ban is past
}

TEST_F(Claims, FacingNeighbourCoverNodesAreClosedToTheHoldersTeam) {
  // Node 0 faces +x towards node 1, which faces -x back at it.
  PathDataBuilder b("node 2 0 0 0 yaw=0 flags=0x8000\nnode 2 60 0 0 yaw=180 flags=0x8000\n");
  b.StartLevel();
  level.time = 1000;
  Sentient* a = Make(1);
  PathNode_Claim(a, b.Node(0));
  EXPECT_EQ(b.Node(1)->teamBanTime[0], 3500);
  EXPECT_EQ(a->banNodeTime, 3450);
  level.time = 2000;
  Sentient_BanNeighbourNodes(a);  // not yet due
  EXPECT_EQ(b.Node(1)->teamBanTime[0], 3500);
  level.time = 3450;
  Sentient_BanNeighbourNodes(a);
  EXPECT_EQ(b.Node(1)->teamBanTime[0], 5950);
}

TEST_F(Claims, SearchRefusesTraversalsClaimedByOthers) {
  PathDataBuilder b("node 17 0 0 0 target=t\nnode 18 100 0 0 targetname=t\nlink 0 1\n");
  b.StartLevel();
  Sentient* holder = Make(1);
  Sentient* mover = Make(1);
  PathNode_Claim(holder, b.Node(1));
  b.Node(1)->claimGroupUsers = 1;  // the count the search looks at before asking for claimers
  AIPathQuery q = AIPathQuery_Neutral();
  q.allowTraversals = 1;
  q.startNode = b.Node(0);
  q.goalNode = b.Node(1);
  q.startPos = b.Node(0)->origin;
  q.goalPos = b.Node(1)->origin;
  q.entityNum = mover->ent->entityState.entityNum;
  EXPECT_EQ(AIPath_RunQuery(&q), 0);
  q.entityNum = holder->ent->entityState.entityNum;
  EXPECT_EQ(AIPath_RunQuery(&q), 1);
}

}  // namespace

namespace {

class SentientMoves : public Sentients {};

TEST_F(SentientMoves, TheNearestBlockerAheadWithinTheCorridorIsFound) {
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  gentity* self = &g_entities[0];
  self->isLive = 1;
  self->health = 100;
  self->world.box.halfSize[0] = 15.0f;
  Sentient_Attach(s, self, 1);
  struct Other {
    int32_t number;
    float x, y, z;
    int32_t health;
  } others[] = {
      {1, 200, 0, 0, 100},   // ahead, farther
      {2, 100, 20, 0, 100},  // ahead, within the corridor
      {3, 50, 40, 0, 100},   // too far to the side
      {4, 60, 0, 0, 0},      // dead
      {5, 40, 0, 80, 100},   // another floor
      {6, -30, 0, 0, 100},   // behind
  };
  for (const Other& o : others) {
    gentity* e = &g_entities[o.number];
    e->isLive = 1;
    e->health = o.health;
    e->world.origin[0] = o.x;
    e->world.origin[1] = o.y;
    e->world.origin[2] = o.z;
    e->world.box.halfSize[0] = 15.0f;
  }
  const float dir[3] = {2, 0, 0};
  EXPECT_EQ(Sentient_FindBlockingEntity(s, dir, 500.0f, nullptr, false), &g_entities[2]);
  EXPECT_EQ(Sentient_FindBlockingEntity(s, dir, 500.0f, &g_entities[2], false), &g_entities[1]);
  EXPECT_EQ(Sentient_FindBlockingEntity(s, dir, 150.0f, &g_entities[2], false), nullptr);
  // One standing 36 units higher still blocks; one just above that is on another floor.
  g_entities[5].world.origin[2] = 36.0f;
  EXPECT_EQ(Sentient_FindBlockingEntity(s, dir, 500.0f, nullptr, false), &g_entities[5]);
  g_entities[5].world.origin[2] = 36.5f;
  EXPECT_EQ(Sentient_FindBlockingEntity(s, dir, 500.0f, nullptr, false), &g_entities[2]);
  for (int32_t i = 0; i <= 6; ++i) g_entities[i] = {};
}

TEST_F(SentientMoves, AHelicopterTakesAnOpenSkyNodeOfAnOutdoorZone) {
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 1 300 0 0
    node 1 400 0 0
    link2 0 1
    link2 1 2
    sky 1
    sky 2
    zone 0 0
    zone 1 0
    zone 2 1
  )");
  b.StartLevel();
  Sentient* s = Make(1);
  s->ent->entityState.kind = ET_HELICOPTER;
  s->ent->world.origin[2] = 1500.0f;
  // Node 0 is indoors; node 1's zone is half indoors; node 2's zone is all open sky.
  EXPECT_EQ(Sentient_GetNearestNode(s), b.Node(2));
  EXPECT_EQ(s->bNearestNodeBad, 0);
}

TEST_F(SentientMoves, ASidestepPassesTheBlockerOnTheFreeSide) {
  AI_SetWalkTraceFunction(FloorAndWalls);
  struct Case {
    const char* what;
    std::vector<Wall> walls;
    bool found;
    float side;  // sign of the new direction's y
  } cases[] = {
      {"away from the blocker", {}, true, -1.0f},
      {"the other side when that is walled", {{{0, -200}, {100, -20}}}, true, 1.0f},
      {"neither side", {{{0, -200}, {100, -20}}, {{0, 20}, {100, 200}}}, false, 0.0f},
  };
  for (const Case& c : cases) {
    Walls() = c.walls;
    Sentient* s = Make(1);
    s->ent->world.box.halfSize[0] = 15.0f;
    gentity* blocker = G_Spawn();
    blocker->world.box.halfSize[0] = 15.0f;
    blocker->world.origin[0] = 40.0f;
    blocker->world.origin[1] = 5.0f;  // a little to the left of the way
    float dir[3] = {1, 0, 0};
    EXPECT_EQ(Sentient_FindSidestep(s, blocker, dir), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(dir[1] > 0.0f ? 1.0f : -1.0f, c.side) << c.what;
      EXPECT_NEAR(dir[0] * dir[0] + dir[1] * dir[1], 1.0f, 1e-5f);
    } else {
      EXPECT_EQ(dir[0], 1.0f);
      EXPECT_EQ(dir[1], 0.0f);
    }
  }
  Walls().clear();
  AI_SetWalkTraceFunction(nullptr);
}

TEST_F(SentientMoves, ARiderOfAHelicopterIsInIt) {
  Sentient* s = Make(1);
  EXPECT_FALSE(Sentient_IsInHelicopter(s));
  gentity* heli = G_Spawn();
  heli->entityState.kind = ET_HELICOPTER;
  TagLink link{};
  link.parent = heli;
  s->ent->tagLink = &link;
  EXPECT_TRUE(Sentient_IsInHelicopter(s));
  s->ent->tagLink = nullptr;
}

TEST_F(SentientMoves, WithoutKnowledgeTheBelievedPositionIsTheTruth) {
  Sentient* s = Make(1);
  Sentient* other = Make(2);
  other->ent->world.origin[0] = 123.0f;
  float p[3];
  Sentient_GetBelievedPosition(s, other->ent, 500, p);
  EXPECT_EQ(p[0], 123.0f);
  Sentient_GetEyePosition(other, p);
  EXPECT_EQ(p[0], 123.0f);
  EXPECT_EQ(Sentient_GetVehicleSentient(s), nullptr);
}

}  // namespace
