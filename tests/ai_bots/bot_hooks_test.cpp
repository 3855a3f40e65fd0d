// The hooks through which perception, threat and game events reach the bot brain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/agent_ai.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_hooks.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai_nav/path_data_builder.h"
#include "core/math.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_random.h"
#include "game/world/g_weapon_fire.h"
#include "vehicles/veh_instance.h"

namespace {

bool ClearSight(const float*, const float*, int32_t, int32_t, int32_t) { return false; }

class BotHooks : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    AI_SetSightTrace(ClearSight);
    const float o[3] = {0, 0, 0};
    Client(0, 1, CLIENT_BOT, o);
    bot = &g_botClientAI[0];
    bot->head.viewConeCos = 0.9f;
  }
  void TearDown() override {
    BadPlace_RemoveAll();
    BotFixture::TearDown();
  }
  gentity* Enemy(int32_t n, float x, int32_t kind = CLIENT_HUMAN) {
    const float p[3] = {x, 0, 0};
    return Client(n, 2, kind, p);
  }
  float& Param(int32_t position) { return bot->profile.params.values[position]; }
  AIState* bot = nullptr;
};

TEST_F(BotHooks, CloseTargetsAreSeenInWiderCones) {
  struct Case {
    float x;
    float cone;
  } cases[] = {{90, 0.25f}, {99.9f, 0.25f}, {120, 0.5f}, {149.9f, 0.5f}, {150, 0.9f}, {1000, 0.9f}};
  for (const Case& c : cases) {
    gentity* e = Enemy(1, c.x);
    EXPECT_FLOAT_EQ(Bot_GetSightConeCos(bot, e), c.cone) << c.x;
    EXPECT_FLOAT_EQ(AI_GetViewConeFor(bot, e), c.cone) << c.x;
    Sentient_Free(e->sentientRec);
    e->sentientRec = nullptr;
  }
  EXPECT_FLOAT_EQ(Bot_GetSightConeCos(bot, nullptr), 0.9f);
}

TEST_F(BotHooks, TheSightScoreRewardsStandingTargetsAndItsThresholdTheSpyPerk) {
  Param(13) = 1000.0f;  // "averageEnemySightTime"
  struct Case {
    const char* what;
    uint32_t moveFlags;
    bool spy;
    float extra;  // over a prone target's score
    float threshold;
  } cases[] = {
      {"prone", MOVEF_PRONE, false, 0.0f, 5850.0f},
      {"crouched: the low test only", MOVEF_CROUCH, false, 100.0f, 5850.0f},
      {"standing: both tests", 0, false, 210.0f, 5850.0f},
      {"a spy raises the threshold", MOVEF_PRONE, true, 0.0f, 6435.0f},
  };
  float prone = -1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* e = Enemy(1, 1000.0f);
    PlayerState& tps = g_clients[1].playerState;
    tps.moveFlags = c.moveFlags;
    if (c.spy) tps.perks[1] |= 1u << (42 - 32);  // "specialty_spygame"
    BotSentientInfo& b = bot->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)];
    b = BotSentientInfo{};
    EXPECT_FALSE(Bot_UpdateSightScore(bot->head.sentient, e->sentientRec));
    EXPECT_FLOAT_EQ(b.sightThreshold, c.threshold);
    EXPECT_EQ(b.sightScoreTime, level.time + 100);  // a bot client's threat interval
    if (prone < 0.0f) prone = b.sightScore;
    EXPECT_NEAR(b.sightScore - prone, c.extra, 0.01f);
    // Not advanced again before its time.
    const float score = b.sightScore;
    Bot_UpdateSightScore(bot->head.sentient, e->sentientRec);
    EXPECT_EQ(b.sightScore, score);
    tps = PlayerState{};
    Sentient_Free(e->sentientRec);
    e->sentientRec = nullptr;
  }
}

// A target near a place the bot knows to be dangerous is noticed faster, once: near its last
// death, else near the predicted enemy, else near a fresh known enemy. A death far away does
// not keep the other two places from counting.
TEST_F(BotHooks, TheSightScoreGrowsFasterNearTheFirstDangerousPlaceTheTargetIsNear) {
  Param(13) = 1000.0f;  // "averageEnemySightTime"
  const float far[3] = {-2000, 0, 0}, nearTarget[3] = {1000, 400, 0}, own[3] = {0, 0, 0};
  struct Case {
    const char* what;
    const float* death;  // where the newest death was, or none
    const float* known;  // where the newest known enemy was, or none
    int32_t knownAgo;
    bool predicted;      // the enemy prediction holds the target's place
    float extra;         // over the score without memories: 10 x the 100 ms interval
  } cases[] = {
      {"no memories", nullptr, nullptr, 0, false, 0.0f},
      {"a death near it", nearTarget, nullptr, 0, false, 1000.0f},
      {"a death far off", far, nullptr, 0, false, 0.0f},
      {"a death far off, a fresh known enemy near it", far, nearTarget, 1000, false, 1000.0f},
      {"a death far off, the predicted enemy there", far, nullptr, 0, true, 1000.0f},
      {"a death and a known enemy near it: once", nearTarget, nearTarget, 1000, false, 1000.0f},
      {"a known enemy near it 16 s ago", nullptr, nearTarget, 16000, false, 0.0f},
  };
  float base = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* e = Enemy(1, 1000.0f);
    g_clients[1].playerState.moveFlags = MOVEF_PRONE;
    std::memset(static_cast<void*>(bot->profile.memoryEvents), 0, sizeof(bot->profile.memoryEvents));
    bot->profile.memoryWriteIndex = 0;
    const int32_t now = level.time;
    if (c.known) {
      level.time = now - c.knownAgo;
      Bot_AddMemoryEvent(bot, 2, 0, c.known, own, 1);  // "known_enemy"
    }
    level.time = now - 500;
    if (c.death) Bot_AddMemoryEvent(bot, 1, 0, c.death, own, 1);  // "death"
    level.time = now;
    AIPredictedNodes& mp = bot->brain.movePrediction;
    mp.liveCount = c.predicted ? 1 : 0;
    Math_Vec3Copy(e->world.origin, mp.subjectPos);
    BotSentientInfo& b = bot->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)];
    b = BotSentientInfo{};
    Bot_UpdateSightScore(bot->head.sentient, e->sentientRec);
    if (!c.death && !c.known && !c.predicted) base = b.sightScore;
    EXPECT_NEAR(b.sightScore - base, c.extra, 0.01f);
    mp.liveCount = 0;
    g_clients[1].playerState = PlayerState{};
    Sentient_Free(e->sentientRec);
    e->sentientRec = nullptr;
  }
}

TEST_F(BotHooks, AKilledEnemyIsDroppedAndShotAtForAWhileWhenItWasBeingFiredAt) {
  Param(11) = 700.0f;  // "fireAtDeadTime"
  Param(12) = 900.0f;  // "lookAtDeadTime"
  struct Case {
    const char* what;
    int32_t firedAgo;
    int32_t lookPriority;
    bool firesOn, looks;
  } cases[] = {
      {"firing at it", 100, 0, true, true},
      {"firing, but a stronger look runs", 100, 6, true, false},
      {"not firing lately", 800, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* e = Enemy(1, 500.0f);
    Sentient_SetEnemy(bot->head.sentient, e, false);
    SentientInfo* info = AI_GetSentientInfo(bot, e->sentientRec);
    info->lastVisibleTime = level.time;
    info->visibleSinceTime = level.time - 5000;
    info->lastNoticeTime = level.time;
    info->lastKnownPos[0] = 500.0f;
    BotBrain& b = bot->brain;
    b.lastFireTime = level.time - c.firedAgo;
    b.lookPriority = c.lookPriority;
    b.lookUntil = level.time + 5000;
    b.fireAtDeadUntil = 0;
    Bot_OnEnemyKilled(e);
    EXPECT_EQ(AI_GetEnemyEntity(bot), nullptr);
    EXPECT_EQ(b.fireAtDeadUntil, c.firesOn ? level.time + 700 : 0);
    EXPECT_EQ(b.lookUntil, c.looks ? level.time + 900 : level.time + 5000);
    if (c.looks) {
      EXPECT_NEAR(b.lookPoint[0], 500.0f, 1.0f);
    }
    Sentient_Free(e->sentientRec);
    e->sentientRec = nullptr;
  }
}

TEST_F(BotHooks, AGrenadeWarningMakesTheBotKeepAwayFromTheSpot) {
  gentity* thrower = Enemy(1, 800.0f);
  gentity* grenade = &g_entities[100];
  grenade->isLive = 1;
  grenade->entityState.kind = ET_MISSILE;
  EntHandle_Set(&grenade->ownerHandle, thrower);
  const float at[3] = {40, 0, 0};
  EXPECT_FALSE(AI_IsInBadPlace(bot, false));
  Bot_OnGrenadeDanger(bot, grenade, at);
  EXPECT_TRUE(AI_IsInBadPlace(bot, false));
  level.time += 600;  // half a second later the spot is safe again
  BadPlace_RunFrame();
  EXPECT_FALSE(AI_IsInBadPlace(bot, false));
  EntHandle_Set(&grenade->ownerHandle, nullptr);
}

// A live grenade pings from the missile itself, which has no sentient; the bot still reacts.
TEST_F(BotHooks, AGrenadePingFromTheMissileMakesTheBotKeepAway) {
  gentity* thrower = Enemy(1, 800.0f);
  Bot_SubscribeEvents(bot);
  gentity* grenade = &g_entities[100];
  grenade->isLive = 1;
  grenade->entityState.kind = ET_MISSILE;
  EntHandle_Set(&grenade->ownerHandle, thrower);
  grenade->world.origin[0] = 40.0f;
  ASSERT_EQ(grenade->sentientRec, nullptr);
  EXPECT_FALSE(AI_IsInBadPlace(bot, false));
  AIEvent_Broadcast(grenade, 9, -1, grenade->world.origin);  // "grenade_ping", every team
  EXPECT_TRUE(AI_IsInBadPlace(bot, false));
  EntHandle_Set(&grenade->ownerHandle, nullptr);
}

TEST_F(BotHooks, NoticesKeepTheDirectionTheyCameFrom) {
  gentity* e = Enemy(1, 300.0f);
  BotSentientInfo& b = bot->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)];
  // A passing bullet from an unseen enemy points back along its way.
  EXPECT_EQ(Bot_OnNoticeSentient(bot->head.entity, e->sentientRec, 12), 1);
  EXPECT_FLOAT_EQ(std::fmod(b.noticeDirYaw + 360.0f, 360.0f), 180.0f);
  EXPECT_FLOAT_EQ(std::fmod(b.noticeDirYawBack + 360.0f, 360.0f), 0.0f);
  EXPECT_EQ(b.noticeDirTime, level.time);
  EXPECT_EQ(b.visibleSinceTime, level.time);
  // Any other unseen notice stores nothing.
  level.time += 100;
  EXPECT_EQ(Bot_OnNoticeSentient(bot->head.entity, e->sentientRec, 3), 1);
  EXPECT_EQ(b.noticeDirTime, level.time - 100);
}

// A script that turned bot aim on a helicopter on and then off keeps bots from targeting it.
TEST_F(BotHooks, AHelicopterWhoseBotAimWasTurnedOffIsNoTarget) {
  static VehicleInstance veh;
  gentity* heli = &g_entities[201];
  heli->isLive = 1;
  heli->entityState.kind = ET_HELICOPTER;
  heli->world.origin[0] = 800.0f;
  heli->vehicleInstance = &veh;
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(s, heli, 2);
  heli->sentientRec = s;
  struct Case {
    int32_t set, cleared;
    bool considered;
  } cases[] = {{0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, false}};
  for (const Case& c : cases) {
    veh.botAimSet = c.set;
    veh.botAimCleared = c.cleared;
    EXPECT_EQ(Bot_CanConsiderTarget(bot, heli), c.considered) << c.set << " " << c.cleared;
  }
  heli->vehicleInstance = nullptr;
  heli->sentientRec = nullptr;
  Sentient_Free(s);
  heli->isLive = 0;
}

TEST_F(BotHooks, HardwareIsNeverAThreatWithoutTheChanceToSeeIt) {
  gentity* mover = &g_entities[200];
  mover->isLive = 1;
  mover->entityState.kind = ET_SCRIPTMOVER;
  mover->world.origin[0] = 500.0f;
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(s, mover, 2);
  mover->sentientRec = s;
  struct Case {
    float see, target;
    int32_t candidate, avoid;
  } cases[] = {{0.0f, 1.0f, 0, 0}, {1.0f, 1.0f, 1, 1}, {1.0f, 0.0f, 0, 1}};
  for (const Case& c : cases) {
    Param(44) = c.see;     // "seeHardwareChance"
    Param(45) = c.target;  // "targetHardwareChance"
    bot->brain.botSentientInfo[Sentient_GetIndex(s)] = BotSentientInfo{};
    int32_t avoid = -1;
    EXPECT_EQ(Bot_IsThreatCandidate(bot->head.sentient, s, &avoid), c.candidate) << c.see << " " << c.target;
    EXPECT_EQ(avoid, c.avoid);
  }
  // A refused piece the bot should avoid is remembered once and re-plans the path.
  int32_t avoid = 0;
  ASSERT_EQ(Bot_IsThreatCandidate(bot->head.sentient, s, &avoid), 0);
  Bot_AvoidThreat(avoid, bot->head.sentient, s);
  Bot_AvoidThreat(avoid, bot->head.sentient, s);
  EXPECT_TRUE(Bot_HasMemoryEvent(bot, 4, 200, nullptr, level.time, level.time - 10000));
  int32_t events = 0;
  for (const BotMemoryEvent& m : bot->profile.memoryEvents) events += m.time != 0;
  EXPECT_EQ(events, 1);
  EXPECT_NE(bot->head.path.flags & AIPATH_REPATH_REQUESTED, 0u);
}

TEST_F(BotHooks, ALinkCutRePlansOnlyBotsWhosePathHoldsBothEnds) {
  PathDataBuilder graph("node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\nlink2 0 1\nlink2 1 2\n");
  graph.StartLevel();
  const float o[3] = {0, 0, 0};
  Client(2, 1, CLIENT_BOT, o);
  AIState* other = &g_botClientAI[2];
  auto mark = [](AIState* ai, int32_t node) { ai->brain.pathNodeMarks[node >> 5] |= 1u << (node & 31); };
  mark(bot, 0);
  mark(bot, 1);
  mark(other, 1);
  mark(other, 2);
  const pathnode* n0 = graph.Node(0);
  ASSERT_EQ(n0->links[0].nodeNum, 1);
  Bot_OnLinkDisconnected(n0, 0);
  EXPECT_NE(bot->head.path.flags & AIPATH_REPATH_REQUESTED, 0u);
  EXPECT_EQ(other->head.path.flags & AIPATH_REPATH_REQUESTED, 0u);
  PathNode_LevelShutdown();
}

TEST_F(BotHooks, WeaponRequestsNeedACarriedWeapon) {
  PlayerState* ps = bot->brain.ps;
  ps->heldWeapons[3] = 0x105;
  struct Case {
    uint32_t weapon;
    int32_t result;
    uint32_t request;
  } cases[] = {{0x105, 1, 0x105}, {0x106, 0, 0x105}, {0x100, 0, 0x105}, {0, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Bot_RequestWeapon(bot->head.entity, c.weapon), c.result) << std::hex << c.weapon;
    EXPECT_EQ(bot->brain.weaponSwitchRequest, c.request);
  }
}

TEST_F(BotHooks, ABotThatDiesKeepsWhatItKnew) {
  gentity* e = Enemy(1, 500.0f);
  const int32_t i = Sentient_GetIndex(e->sentientRec);
  bot->brain.botSentientInfo[i].sightScore = 77.0f;
  bot->head.sentientInfo[i].lastNoticeTime = level.time - 5;
  bot->brain.goal.priority = 3;
  Bot_OnClientDied(0);
  EXPECT_EQ(bot->brain.goal.priority, 0);  // the brain was reset
  EXPECT_EQ(bot->brain.botSentientInfo[i].sightScore, 77.0f);
  EXPECT_EQ(bot->head.sentientInfo[i].lastNoticeTime, level.time - 5);
}

TEST_F(BotHooks, TheEyeLooksAlongTheViewOrTheSeat) {
  PlayerState* ps = bot->brain.ps;
  ps->viewAngles[1] = 90.0f;
  float f[3];
  AI_GetViewForward(bot, f);
  EXPECT_NEAR(f[0], 0.0f, 1e-5f);
  EXPECT_NEAR(f[1], 1.0f, 1e-5f);
  // Seated on an entity without seat tags: the seat's own angles.
  gentity* seat = &g_entities[300];
  seat->isLive = 1;
  seat->entityState.entityNum = 300;
  seat->world.angles[1] = 180.0f;
  ps->statusFlags |= 0x4u;
  ps->vehicleEnt = 300;
  AI_GetViewForward(bot, f);
  EXPECT_NEAR(f[1], 1.0f, 1e-5f);  // worked out once per level time
  level.time += 50;
  AI_GetViewForward(bot, f);
  EXPECT_NEAR(f[0], -1.0f, 1e-5f);
  EXPECT_NEAR(f[1], 0.0f, 1e-5f);
}

TEST_F(BotHooks, AnEnemyIsInFrontWhenEveryPlaneFacesItHorizontally) {
  const float ahead[2][3] = {{1, 0, 0}, {0.7f, 0.7f, 0}};
  const float split[2][3] = {{1, 0, 0}, {-1, 0, 0}};
  const float down[1][3] = {{0, 0, -1}};
  EXPECT_TRUE(AI_IsEnemyInFrontOfPlanes(bot, split, 2));  // no enemy
  gentity* e = Enemy(1, 500.0f);
  e->world.origin[2] = 1000.0f;  // high above: only the horizontal direction counts
  Sentient_SetEnemy(bot->head.sentient, e, false);
  EXPECT_TRUE(AI_IsEnemyInFrontOfPlanes(bot, ahead, 2));
  EXPECT_FALSE(AI_IsEnemyInFrontOfPlanes(bot, split, 2));
  EXPECT_TRUE(AI_IsEnemyInFrontOfPlanes(bot, down, 1));
  EXPECT_TRUE(AI_IsEnemyInFrontOfPlanes(bot, split, 0));
}

// The script's view reference entity (a turning platform) turns the bot's eye with it; the
// eye's angles are kept with it.
TEST_F(BotHooks, TheEyeTurnsWithTheViewReferenceEntity) {
  const EntitySideCallbacks saved = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  G_InstallEntitySideCallbacks();
  PlayerState* ps = bot->brain.ps;
  ps->viewAngles[1] = 0.0f;
  gentity* platform = &g_entities[301];
  platform->isLive = 1;
  platform->entityState.entityNum = 301;
  platform->world.angles[1] = 90.0f;
  struct Case {
    int32_t reference;
    float forward[2];
    float yaw;
  } cases[] = {{301, {0, 1}, 90}, {ENTITY_COUNT - 1, {1, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    ps->linkWords[4] = c.reference;  // what the view reference method stores
    level.time += 50;
    float f[3];
    AI_GetViewForward(bot, f);
    EXPECT_NEAR(f[0], c.forward[0], 1e-5f);
    EXPECT_NEAR(f[1], c.forward[1], 1e-5f);
    EXPECT_NEAR(bot->brain.eyeAngles[1], c.yaw, 1e-3f);
  }
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = saved;
  *platform = gentity{};
}

// An agent under the agent AI keeps its own words where the bot brain keeps its look, fire and
// path marks: the death of the enemy it targets leaves its mind and its enemy as they were, and a
// cut link does not re-plan it, whatever those words hold.
TEST_F(BotHooks, TheBotHooksLeaveAnAgentUnderTheAgentAIAsItWas) {
  PathDataBuilder graph("node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n");
  graph.StartLevel();
  gentity* agent = &g_entities[AI_FIRST_AGENT_ENTITY];
  agent->isLive = 1;
  agent->entityState.entityNum = AI_FIRST_AGENT_ENTITY;
  agent->entityState.kind = ET_AGENT;
  agent->health = 100;
  std::memset(static_cast<void*>(&g_agents[0]), 0, sizeof(Agent));
  g_agents[0].state.entityNumber = AI_FIRST_AGENT_ENTITY;
  g_agents[0].state.team = 1;
  agent->agentRec = &g_agents[0];
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(s, agent, 1);
  agent->sentientRec = s;
  AIState* ai = Bot_GetAIState(agent);
  ASSERT_NE(ai, nullptr);
  Agent_InitAgentAI(ai, agent);
  ASSERT_FALSE(Bot_IsBotEntity(agent));
  ASSERT_TRUE(Bot_IsActiveCombatant(agent));
  gentity* e = Enemy(1, 500.0f);
  Sentient_SetEnemy(s, e, false);
  SentientInfo* info = AI_GetSentientInfo(ai, e->sentientRec);
  info->lastVisibleTime = level.time;
  info->visibleSinceTime = level.time - 5000;
  info->lastNoticeTime = level.time;
  // Every word the brain's layout could read as a recent shot or a marked node is set.
  std::memset(static_cast<void*>(&ai->agentAI), 0x01, sizeof(ai->agentAI));
  ai->agentAI.goalEntity = {};
  ai->agentAI.lookTarget = {};
  EntHandle_Set(&ai->agentAI.goalEntity, e);
  for (uint32_t& m : ai->brain.pathNodeMarks) m |= 3u;
  static AIState before;
  std::memcpy(static_cast<void*>(&before), ai, sizeof(AIState));

  Bot_OnEnemyKilled(e);
  EXPECT_EQ(AI_GetEnemyEntity(ai), e);
  EXPECT_EQ(AI_GetSentientInfo(ai, e->sentientRec)->lastNoticeTime, level.time);
  EXPECT_EQ(std::memcmp(&ai->agentAI, &before.agentAI, sizeof(AgentAIFields)), 0);
  EXPECT_EQ(EntHandle_Get(&ai->agentAI.goalEntity), e);

  Bot_OnLinkDisconnected(graph.Node(0), 0);
  EXPECT_EQ(ai->head.path.flags & AIPATH_REPATH_REQUESTED, 0u);
  EXPECT_EQ(std::memcmp(static_cast<const void*>(ai), &before, sizeof(AIState)), 0);

  Agent_ReleaseAgentAI(ai, agent);
  agent->agentRec = nullptr;
  PathNode_LevelShutdown();
}

// An enemy killed on a moving platform: the bot's look goes as far as where it knew the enemy,
// which it keeps relative to the platform.
TEST_F(BotHooks, AKilledEnemyOnAPlatformIsLookedAtAsFarAsItWasKnown) {
  Param(11) = 700.0f;  // "fireAtDeadTime"
  Param(12) = 900.0f;  // "lookAtDeadTime"
  gentity* platform = &g_entities[302];
  platform->isLive = 1;
  platform->entityState.entityNum = 302;
  platform->world.origin[0] = 300.0f;
  gentity* e = Enemy(1, 500.0f);
  g_clients[1].playerState.groundEntity = 302;
  Sentient_SetEnemy(bot->head.sentient, e, false);
  SentientInfo* info = AI_GetSentientInfo(bot, e->sentientRec);
  const float at[3] = {500, 0, 0};
  AI_SentientInfoSetLastKnownPos(info, e->sentientRec, at);  // 200 ahead of the platform
  ASSERT_EQ(info->lastKnownGround, 302);
  info->lastVisibleTime = level.time;
  info->visibleSinceTime = level.time - 5000;
  info->lastNoticeTime = level.time;
  bot->brain.lastFireTime = level.time - 100;
  Bot_OnEnemyKilled(e);
  float eye[3], f[3];
  Sentient_GetEyePosition(bot->head.sentient, eye);
  AI_GetViewForward(bot, f);
  EXPECT_EQ(bot->brain.lookUntil, level.time + 900);
  EXPECT_NEAR(bot->brain.lookPoint[0], eye[0] + 500.0f * f[0], 0.5f);
  *platform = gentity{};
}

// A bot's shot: its fire event, copied from its player state to its entity, hands the weapon's
// view kick to the bot; the next command turns the view by 50 ms of that kick (this weapon has
// no kick recovery, so the turn is the kick times 0.05 s), and the kick is used up.
TEST_F(BotHooks, ABotsShotKicksItsViewOverTheNextThink) {
  const EntitySideCallbacks saved = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  G_InstallEntitySideCallbacks();
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});
  WeaponDef* def = bg_weaponRegistry.defs[rifle];
  const float pitch = 80.0f, yaw = -30.0f;  // both ranges of one value: no random part
  BG_SetRecordValue<float>(def, wd::kHipKickSet + 4 * 2, pitch);
  BG_SetRecordValue<float>(def, wd::kHipKickSet + 4 * 3, pitch);
  BG_SetRecordValue<float>(def, wd::kHipKickSet + 4 * 4, yaw);
  BG_SetRecordValue<float>(def, wd::kHipKickSet + 4 * 5, yaw);
  PlayerState* ps = bot->brain.ps;
  BotWeaponTable::Give(ps, rifle, 30, 90);
  ps->currentWeapon = rifle;
  gentity* self = bot->head.entity;
  const float* pending = bot->brain.viewKickPending;

  // The movement's fire request and the shot's event as the weapon fire leaves it in the bot's
  // player state (plain, or the hit-client form when the bullets hit someone).
  struct Case {
    const char* what;
    int32_t event;  // a fire request, or another player event
    int32_t hits;   // -1: no bullet reached a client
    int32_t health;
    bool kicks;
  } cases[] = {
      {"a shot", EV_SV_FIRE_WEAPON, -1, 100, true},
      {"the last shot of the clip", EV_SV_FIRE_WEAPON_LASTSHOT, -1, 100, true},
      {"a shot that hit a client", EV_SV_FIRE_WEAPON, 1, 100, true},
      {"a reload", EV_RELOAD_ADDAMMO, -1, 100, false},
      {"a dead bot's shot", EV_SV_FIRE_WEAPON, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    self->health = c.health;
    BG_AddPlayerEvent(ps, c.event);
    if (c.event == EV_SV_FIRE_WEAPON || c.event == EV_SV_FIRE_WEAPON_LASTSHOT) G_AddFireWeaponEvent(self, c.event, c.hits);
    BG_PlayerStateToEntityEvents(ps, &self->entityState, PMOVE_SIDE_SERVER);
    EXPECT_FLOAT_EQ(pending[0], c.kicks ? pitch : 0.0f);
    EXPECT_FLOAT_EQ(pending[1], c.kicks ? yaw : 0.0f);
    UserCmd cmd{};
    Bot_ApplyViewDeltas(bot, &cmd);
    // 4 and -1.5 degrees in 16-bit angle units.
    EXPECT_EQ(cmd.aimAngles[0], c.kicks ? 728 : 0);
    EXPECT_EQ(cmd.aimAngles[1], c.kicks ? (-273 & 0xffff) : 0);
    EXPECT_EQ(pending[0], 0.0f);
    EXPECT_EQ(bot->brain.viewTurnPending[0], 0.0f);
  }
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = saved;
}

// A shot kicks with the state of the hand that fired it: only the left hand is mid-kick here, so
// the left hand's shots (plain, last of the clip, or hitting a client) kick at the weapon's 50
// percent and the right hand's at the whole kick.
TEST_F(BotHooks, ABotsShotKicksWithTheHandThatFiredIt) {
  const EntitySideCallbacks saved = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  G_InstallEntitySideCallbacks();
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});
  WeaponDef* def = bg_weaponRegistry.defs[rifle];
  const float pitch = 80.0f;
  BG_SetRecordValue<float>(def, wd::kHipKickPercent, 50.0f);
  BG_SetRecordValue<float>(def, wd::kHipKickSet + 4 * 2, pitch);
  BG_SetRecordValue<float>(def, wd::kHipKickSet + 4 * 3, pitch);
  PlayerState* ps = bot->brain.ps;
  BotWeaponTable::Give(ps, rifle, 30, 90);
  ps->currentWeapon = rifle;
  ps->weaponHands[0].kickTimer = 0;
  ps->weaponHands[1].kickTimer = 1;
  gentity* self = bot->head.entity;
  self->health = 100;
  const float* pending = bot->brain.viewKickPending;

  struct Case {
    const char* what;
    int32_t request;  // the movement's fire request
    int32_t hits;     // -1: no bullet reached a client
    float kick;
  } cases[] = {
      {"right hand", EV_SV_FIRE_WEAPON, -1, pitch},
      {"right hand hitting a client", EV_SV_FIRE_WEAPON_LASTSHOT, 2, pitch},
      {"left hand", EV_SV_FIRE_WEAPON_LEFT, -1, 0.5f * pitch},
      {"left hand's last shot", EV_SV_FIRE_WEAPON_LASTSHOT_LEFT, -1, 0.5f * pitch},
      {"left hand hitting a client", EV_SV_FIRE_WEAPON_LEFT, 1, 0.5f * pitch},
      {"left hand's last shot hitting a client", EV_SV_FIRE_WEAPON_LASTSHOT_LEFT, 1, 0.5f * pitch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BG_AddPlayerEvent(ps, c.request);
    G_AddFireWeaponEvent(self, c.request, c.hits);
    BG_PlayerStateToEntityEvents(ps, &self->entityState, PMOVE_SIDE_SERVER);
    EXPECT_FLOAT_EQ(pending[0], c.kick);
    UserCmd cmd{};
    Bot_ApplyViewDeltas(bot, &cmd);
  }
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = saved;
}

// The kick slows with the recovery of the weapon in hand: without a weapon, 2400 degrees per
// second squared, so 100 degrees per second turn the view 2.34 degrees, not 100.
TEST_F(BotHooks, AKickTurnsTheViewByWhatItsRecoveryLeavesOfFiftyMilliseconds) {
  const float kick[3] = {100.0f, -60.0f, 0.0f};
  Bot_SetPendingKick(0, kick);
  UserCmd cmd{};
  Bot_ApplyViewDeltas(bot, &cmd);
  EXPECT_EQ(cmd.aimAngles[0], 426);             // 2.3376 degrees
  EXPECT_EQ(cmd.aimAngles[1], -157 & 0xffff);   // -0.864 degrees
  EXPECT_EQ(cmd.aimAngles[2], 0);
}

}  // namespace
