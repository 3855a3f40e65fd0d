// Friendliness, sight tests against a scripted trace world, notices and the threat choice.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ai/bots/bot_clients.h"
#include "ai_bots/bot_fixture.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_shock.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"

namespace {

struct TraceCall {
  float from[3], to[3];
  int32_t mask;
};
std::vector<TraceCall> g_traces;
std::function<bool(const TraceCall&)> g_blocked;

bool ScriptedTrace(const float* from, const float* to, int32_t, int32_t, int32_t mask) {
  TraceCall c{{from[0], from[1], from[2]}, {to[0], to[1], to[2]}, mask};
  g_traces.push_back(c);
  return g_blocked ? g_blocked(c) : false;
}

class Perception : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    g_traces.clear();
    g_blocked = nullptr;
    AI_SetSightTrace(ScriptedTrace);
    const float o[3] = {0, 0, 0};
    Client(0, 1, CLIENT_BOT, o);
    bot = &g_botClientAI[0];
  }
  gentity* Other(int32_t n, int32_t team, float x, float y = 0) {
    const float p[3] = {x, y, 0};
    return Client(n, team, CLIENT_HUMAN, p);
  }
  AIState* bot = nullptr;
};

TEST_F(Perception, FriendlinessFollowsTeamsModeAndOwners) {
  Sentient* s1 = g_entities[0].sentientRec;
  Sentient* a1 = Other(1, 1, 10)->sentientRec;
  Sentient* b2 = Other(2, 2, 10)->sentientRec;
  Sentient* t0 = Other(3, 0, 10)->sentientRec;
  Sentient* t3 = Other(4, 3, 10)->sentientRec;
  struct Case {
    Sentient *a, *b;
    int32_t ffa;
    bool friendly;
  } cases[] = {
      {s1, a1, 0, true},  {s1, b2, 0, false}, {b2, s1, 0, false}, {t0, a1, 0, false}, {t3, b2, 0, true},
      {s1, s1, 1, true},  {s1, a1, 1, false}, {t3, b2, 1, false},
  };
  for (const Case& c : cases) {
    aiTeamModeFFA = c.ffa;
    EXPECT_EQ(Sentient_IsFriendlyTo(c.a, c.b), c.friendly)
        << Sentient_GetIndex(c.a) << " " << Sentient_GetIndex(c.b) << " ffa " << c.ffa;
  }
  // In "ffa" an owner link keeps two sentients friendly.
  aiTeamModeFFA = 1;
  EntHandle_Set(&g_entities[1].ownerHandle, &g_entities[0]);
  EXPECT_TRUE(Sentient_IsFriendlyTo(s1, a1));
  EntHandle_Set(&g_entities[1].ownerHandle, nullptr);
}

TEST_F(Perception, SightTracesDropFoliageCloseToTheEye) {
  const float eye[3] = {0, 0, 0};
  struct Case {
    float x;
    uint8_t ignoreClose;
    bool targetIgnores;
    std::vector<int32_t> masks;
  } cases[] = {
      {100, 1, false, {AI_SIGHT_MASK & ~AI_CONTENTS_FOLIAGE}},
      {100, 0, false, {AI_SIGHT_MASK & ~AI_CONTENTS_FOLIAGE}},
      {1000, 0, false, {AI_SIGHT_MASK}},
      {1000, 1, false, {AI_SIGHT_MASK, AI_SIGHT_MASK & ~AI_CONTENTS_FOLIAGE}},
      {1000, 1, true, {AI_SIGHT_MASK & ~AI_CONTENTS_FOLIAGE}},
  };
  for (const Case& c : cases) {
    g_traces.clear();
    bot->head.ignoreCloseFoliage = c.ignoreClose;
    const float to[3] = {c.x, 0, 0};
    const int32_t before = bot->head.sightTraceCount;
    EXPECT_TRUE(AI_CanSeePoint(bot, eye, to, 2047, c.targetIgnores));
    EXPECT_EQ(bot->head.sightTraceCount, before + 1);
    std::vector<int32_t> masks;
    for (const TraceCall& t : g_traces) masks.push_back(t.mask);
    EXPECT_EQ(masks, c.masks) << c.x << " " << int(c.ignoreClose);
  }
  // The far part is traced from 128 units out: foliage there still blocks.
  g_blocked = [](const TraceCall& t) { return t.from[0] > 100.0f; };
  const float far[3] = {1000, 0, 0};
  EXPECT_FALSE(AI_CanSeePoint(bot, eye, far, 2047, false));
}

// A bot's brain starts out looking past foliage at its eye: a bush it stands in does not hide
// an enemy beyond it, while the same bush hides it from an AI that has the flag cleared.
TEST_F(Perception, AFreshBotBrainSeesPastABushAtItsEye) {
  Bot_InitBrain(bot, bot->head.entity);
  const float eye[3] = {0, 0, 0}, far[3] = {1000, 0, 0};
  // The bush: foliage on the first few units from the eye.
  g_blocked = [](const TraceCall& t) { return (t.mask & AI_CONTENTS_FOLIAGE) && t.from[0] < 10.0f; };
  EXPECT_TRUE(AI_CanSeePoint(bot, eye, far, 2047, false));
  bot->head.ignoreCloseFoliage = 0;
  EXPECT_FALSE(AI_CanSeePoint(bot, eye, far, 2047, false));
}

TEST_F(Perception, ViewConeAndRange) {
  AIState* ai = bot;
  ai->head.viewForward[0] = 1;  // set by the eye update from the player's yaw 0
  const float eye[3] = {0, 0, 0};
  struct Case {
    float p[3];
    float cone, range;
    bool in;
  } cases[] = {
      {{100, 0, 0}, 0.5f, 0, true},       {{-100, 0, 0}, 0.5f, 0, false}, {{-100, 0, 0}, 0.0f, 0, true},
      {{100, 100, 0}, 0.70f, 0, true},    {{100, 100, 0}, 0.72f, 0, false}, {{100, 0, 0}, 0.5f, 9999, false},
      {{100, 0, 0}, 0.5f, 10000, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AI_IsInViewAndRange(ai, eye, c.p, c.cone, c.range), c.in) << c.p[0] << "," << c.p[1] << " " << c.cone;
}

TEST_F(Perception, SeeingAnEntityRecordsOnlyTestsAsStrictAsTheAIsOwnSight) {
  gentity* enemy = Other(1, 2, 500);
  SentientInfo* info = AI_GetSentientInfo(bot, enemy->sentientRec);
  const float own = AI_GetViewConeFor(bot, enemy);
  // A wider cone than its own: a positive answer says nothing of its own sight.
  EXPECT_TRUE(AI_CanSeeEntity(bot, enemy, own - 0.1f, bot->head.maxSightDistSq));
  EXPECT_EQ(info->lastVisibilityTestTime, 0);
  EXPECT_TRUE(AI_CanSeeEntityDefault(bot, enemy));
  EXPECT_EQ(info->visible, 1);
  EXPECT_EQ(info->lastVisibleTime, level.time);
  EXPECT_EQ(info->noticeKind, 24);
  EXPECT_EQ(info->lastNoticeTime, level.time);
  // A sentient's own visibility limit cuts the range.
  enemy->sentientRec->maxVisibleDist = 400.0f;
  level.time += 100;
  EXPECT_FALSE(AI_CanSeeEntityDefault(bot, enemy));
  EXPECT_EQ(info->visible, 0);
}

// What a bot may consider limits what it records, not what its sight test answers.
TEST_F(Perception, ABotsSightingRulesFilterItsMemoryNotTheSightAnswer) {
  gentity* crate = G_Spawn();  // no sentient: nothing to consider or record
  crate->world.origin[0] = 300.0f;
  EXPECT_TRUE(AI_CanSeeEntity(bot, crate, 0.0f, bot->head.maxSightDistSq));
  gentity* hidden = Other(1, 2, 500);
  hidden->entityState.kind = ET_INVISIBLE;
  SentientInfo* info = AI_GetSentientInfo(bot, hidden->sentientRec);
  EXPECT_TRUE(AI_CanSeeEntityDefault(bot, hidden));
  EXPECT_EQ(info->lastVisibilityTestTime, level.time);
  EXPECT_EQ(info->visible, 0);
  EXPECT_EQ(info->noticeKind, AI_NOTICE_NONE);
}

TEST_F(Perception, APeriodicUpdateRecordsItsSightOfHostileHelicopterRidersOnly) {
  gentity* heli = Other(1, 2, 500);
  heli->entityState.kind = ET_HELICOPTER;
  gentity* friendlyHeli = Other(2, 1, 600);
  friendlyHeli->entityState.kind = ET_HELICOPTER;
  gentity* onFoot = Other(3, 2, 700);
  auto bits = [&](const gentity* e) {
    return bot->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)].vehicleBits & 2u;
  };
  for (bool blocked : {false, true, false}) {
    g_blocked = [&](const TraceCall&) { return blocked; };
    g_traces.clear();
    Bot_PeriodicUpdate(bot);
    EXPECT_EQ(bits(heli), blocked ? 0u : 2u) << blocked;
    EXPECT_EQ(bits(friendlyHeli), 0u);
    EXPECT_EQ(bits(onFoot), 0u);
    // The only sight line tested runs to the hostile rider.
    ASSERT_FALSE(g_traces.empty());
    for (const TraceCall& t : g_traces) EXPECT_LE(t.to[0], 500.0f);
  }
}

// A bot keeps its player card: a client record reset since the choice (a new map's clients)
// shows the kept choice again after the next periodic update, without a new draw.
TEST_F(Perception, APeriodicUpdateShowsTheKeptPlayerCardAgainOnTheClient) {
  bot->profile.playerCard[0] = 3;
  bot->profile.playerCard[1] = 5;
  ClientNetInfo& info = g_clients[0].session.netInfo;
  info.playerCardPatch = 0;
  info.playerCardBackground = 0;
  Bot_PeriodicUpdate(bot);
  EXPECT_EQ(bot->profile.playerCard[0], 3);
  EXPECT_EQ(bot->profile.playerCard[1], 5);
  EXPECT_EQ(info.playerCardPatch, 3);
  EXPECT_EQ(info.playerCardBackground, 5);
}

// The sweep's traces: an agent-AI AI makes one traced test a sweep, on the stalest nearest
// candidate; a bot with a candidate within 512 units tests every due one.
// An agent driven by the agent AI tests sight of a sentient without a cone: one behind it is
// seen, while its view cone still leaves the point out.
TEST_F(Perception, AnAgentAISeesASentientBehindItThatItsViewConeLeavesOut) {
  auto agent = std::make_unique<AIState>();
  std::memset(static_cast<void*>(agent.get()), 0, sizeof(AIState));
  agent->agentAIMark = 1;
  gentity* self = G_Spawn();
  Sentient* mine = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(mine, self, 1);
  self->sentientRec = mine;
  agent->head.entity = self;
  agent->head.sentient = mine;
  mine->ai = agent.get();
  agent->head.maxSightDistSq = 67108864.0f;
  agent->head.viewConeCos = 0.5f;
  gentity* behind = Other(1, 2, -300.0f);
  EXPECT_TRUE(AI_CanSeeEntity(agent.get(), behind, 0.5f, agent->head.maxSightDistSq));
  EXPECT_FALSE(AI_IsPointInViewCone(agent.get(), behind->world.origin));
  Sentient_Free(behind->sentientRec);
}

TEST_F(Perception, TheSweepTracesOnceForAnAgentAndEveryDueCandidateForABotNearOne) {
  auto agent = std::make_unique<AIState>();
  std::memset(static_cast<void*>(agent.get()), 0, sizeof(AIState));
  agent->agentAIMark = 1;
  gentity* self = G_Spawn();
  Sentient* mine = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(mine, self, 1);
  self->sentientRec = mine;
  agent->head.entity = self;
  agent->head.sentient = mine;
  mine->ai = agent.get();  // so that it forgets the freed ones
  agent->head.maxSightDistSq = 67108864.0f;
  agent->head.sightRetestMs = 100;
  struct Case {
    AIState* ai;
    float nearest;  // the x of the nearest of three enemies, 200 apart
    int32_t traces;
  } cases[] = {{agent.get(), 300, 1}, {agent.get(), 800, 1}, {bot, 800, 1}, {bot, 300, 3}};
  int32_t client = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nearest);
    level.time += 1000;
    std::vector<gentity*> enemies;
    for (int32_t i = 0; i < 3; ++i) enemies.push_back(Other(client++, 2, c.nearest + 200.0f * i));
    g_traces.clear();
    int32_t before = c.ai->head.sightTraceCount;
    AI_UpdateSight(c.ai);
    ASSERT_EQ(c.ai->head.sightTraceCount - before, c.traces);
    // The first test made is on the nearest (all equally stale).
    EXPECT_NEAR(g_traces[0].to[0], c.nearest, 1.0f);
    // An agent's next sweep takes the next candidate: the tested one is fresh now.
    if (c.ai == agent.get()) {
      level.time += 50;
      g_traces.clear();
      before = c.ai->head.sightTraceCount;
      AI_UpdateSight(c.ai);
      ASSERT_EQ(c.ai->head.sightTraceCount - before, 1);
      EXPECT_NEAR(g_traces[0].to[0], c.nearest + 200.0f, 1.0f);
    }
    for (gentity* e : enemies) Sentient_Free(e->sentientRec);
  }
  mine->ai = nullptr;
  Sentient_Free(mine);
}

// Whom the sweep considers: the enemy teams, every team in "ffa", nobody for a spectator.
TEST_F(Perception, TheSweepConsidersTheEnemyTeamsOrEveryTeamInFreeForAll) {
  Other(1, 1, 300, 10);   // a teammate
  Other(2, 2, 300, -10);  // an enemy
  struct Case {
    int32_t team, ffa;
    int32_t traces;
  } cases[] = {{1, 0, 1}, {1, 1, 2}, {0, 0, 2}, {3, 0, 0}};
  for (const Case& c : cases) {
    Sentient_SetTeam(bot->head.sentient, c.team);
    aiTeamModeFFA = c.ffa;
    level.time += 1000;
    const int32_t before = bot->head.sightTraceCount;
    AI_UpdateSight(bot);
    EXPECT_EQ(bot->head.sightTraceCount - before, c.traces) << c.team << " ffa " << c.ffa;
  }
  aiTeamModeFFA = 0;
  Sentient_SetTeam(bot->head.sentient, 1);
}

// The onset of a visible spell: kept through short gaps, renewed after more than 4000 ms
// unseen, and left at 0 by the very first sighting.
TEST_F(Perception, TheVisibleSinceTimeMarksTheStartOfASpellOfSight) {
  gentity* enemy = Other(1, 2, 500);
  SentientInfo* info = AI_GetSentientInfo(bot, enemy->sentientRec);
  const int32_t start = level.time;
  struct Step {
    int32_t at;
    bool blocked;
    int32_t since;  // relative to start; -1: 0
  } steps[] = {
      {0, false, -1},       // first sight ever
      {100, false, -1},     // still in sight
      {200, true, -1},      // lost
      {3200, false, -1},    // back 3000 ms after last seen: the same spell
      {3300, true, -1},
      {7400, false, 7400},  // back after more than 4000 ms: a new spell
      {7500, false, 7400},
  };
  for (const Step& st : steps) {
    level.time = start + st.at;
    g_blocked = [&](const TraceCall&) { return st.blocked; };
    AI_CanSeeEntityDefault(bot, enemy);
    EXPECT_EQ(info->visibleSinceTime, st.since < 0 ? 0 : start + st.since) << st.at;
  }
}

TEST_F(Perception, ABotNeverNoticesTheDead) {
  gentity* enemy = Other(1, 2, 500);
  enemy->health = 0;
  AI_NoticeSentient(bot, enemy->sentientRec, 9);
  EXPECT_EQ(AI_GetSentientInfo(bot, enemy->sentientRec)->noticeKind, AI_NOTICE_NONE);
  enemy->health = 50;
  AI_NoticeSentient(bot, enemy->sentientRec, 9);
  EXPECT_EQ(AI_GetSentientInfo(bot, enemy->sentientRec)->noticeKind, 9);
}

TEST_F(Perception, ThreatScoreTerms) {
  gentity* e = Other(1, 2, 0);
  Sentient* c = e->sentientRec;
  struct Case {
    float dist;
    int32_t attackers, bias;
    int32_t score;
  } cases[] = {
      {0, 0, 0, 5000},      {2500, 0, 0, 0},        {1500, 0, 0, 800},
      {2500, 10, 0, -1000}, {2500, 3, 0, -450},     {2500, 0, 250, 250},
      {0, 0, INT_MAX, INT_MAX},  // a large bias saturates instead of wrapping
  };
  for (const Case& k : cases) {
    c->attackerCount = k.attackers;
    c->iThreatBias = k.bias;
    EXPECT_EQ(AI_ScoreThreat(bot, c, k.dist), k.score) << k.dist << " " << k.attackers << " " << k.bias;
  }
  // A target dazed by a shock of the flash kind scores 200 more while the shock lasts.
  c->iThreatBias = 0;
  c->attackerCount = 0;
  PlayerState& ps = g_clients[1].playerState;
  ShellshockParams* shock = BG_GetShellshockParams(0);
  ASSERT_NE(shock, nullptr);
  const ShellshockParams saved = *shock;
  ps.moveFlags |= MOVEF_SHOCKED;
  PS_SetWord(&ps, PS_SHOCK_INDEX_OFFSET, 0);
  PS_SetWord(&ps, PS_SHOCK_START_OFFSET, level.time - 100);
  PS_SetWord(&ps, PS_SHOCK_DURATION_OFFSET, 1000);
  struct Shock {
    int32_t kind, startAgo, score;
  } shocks[] = {{1, 100, 200}, {0, 100, 0}, {1, 1000, 0}};
  for (const Shock& k : shocks) {
    shock->screenType = k.kind;
    PS_SetWord(&ps, PS_SHOCK_START_OFFSET, level.time - k.startAgo);
    EXPECT_EQ(AI_ScoreThreat(bot, c, 2500), k.score) << k.kind << " " << k.startAgo;
  }
  *shock = saved;
  ps.moveFlags &= ~static_cast<uint32_t>(MOVEF_SHOCKED);
  c->iThreatBias = INT_MIN;
  c->attackerCount = 10;
  EXPECT_EQ(AI_ScoreThreat(bot, c, 2500), INT_MIN + 1);  // never the ignore value
  c->iThreatBias = 0;
  c->attackerCount = 0;
  ThreatBias_Init();
  ThreatBias_SetIgnore(0, 0);
  EXPECT_EQ(AI_ScoreThreat(bot, c, 0), INT_MIN);
  ThreatBias_Init();
}

TEST_F(Perception, ThreatChoiceFollowsDistanceBiasAndCurrency) {
  gentity* nearE = Other(1, 2, 300);
  gentity* farE = Other(2, 2, 2000);
  Other(3, 1, 100);  // a friend: never a threat
  for (gentity* e : {nearE, farE, &g_entities[3]}) AI_NoticeSentient(bot, e->sentientRec, 19);
  AI_UpdateThreats(bot);
  EXPECT_EQ(EntHandle_Get(&g_entities[0].sentientRec->targetEnt), nearE);
  // Far and unseen, it is no current threat and never displaces the near one...
  level.time += 100;
  ThreatBias_Init();
  ThreatBias_AddGroup(77);
  farE->sentientRec->iThreatBiasGroupIndex = 1;
  ThreatBias_Set(1, 0, 10000);
  AI_UpdateThreats(bot);
  EXPECT_EQ(EntHandle_Get(&g_entities[0].sentientRec->targetEnt), nearE);
  // ...until it is sighted; then its group's bias makes it the better threat.
  AI_MarkSentientSighted(bot, farE->sentientRec);
  ThreatBias_Init();
  ThreatBias_AddGroup(77);
  farE->sentientRec->iThreatBiasGroupIndex = 1;
  ThreatBias_Set(1, 0, 10000);
  level.time += 100;
  AI_UpdateThreats(bot);
  EXPECT_EQ(EntHandle_Get(&g_entities[0].sentientRec->targetEnt), farE);
  // Attackers on the far one lower its score below the near one's.
  farE->sentientRec->attackerCount = 40;
  ThreatBias_Set(1, 0, 3000);
  level.time += 100;
  AI_UpdateThreats(bot);
  EXPECT_EQ(EntHandle_Get(&g_entities[0].sentientRec->targetEnt), nearE);
  // Ignoring everything clears the enemy.
  g_entities[0].sentientRec->bIgnoreAll = 1;
  level.time += 100;
  AI_UpdateThreats(bot);
  EXPECT_EQ(EntHandle_Get(&g_entities[0].sentientRec->targetEnt), nullptr);
  EXPECT_EQ(bot->head.useAltViewCone, 0);
  ThreatBias_Init();
}

// A target noticed on a moving platform is remembered relative to it; its distance for the
// threat choice is where that point is in the world, not the platform-relative numbers.
TEST_F(Perception, ThreatDistanceOfATargetOnAPlatformIsTakenInTheWorld) {
  gentity* onFoot = Other(1, 2, 1000);
  gentity* riding = Other(2, 2, 2000);
  gentity* platform = G_Spawn();
  const float at[3] = {2000, 0, 0};
  std::memcpy(platform->world.origin, at, sizeof(at));
  g_clients[2].playerState.groundEntity = static_cast<int32_t>(platform - g_entities);
  for (gentity* e : {onFoot, riding}) AI_NoticeSentient(bot, e->sentientRec, 19);
  AI_UpdateThreats(bot);
  EXPECT_EQ(EntHandle_Get(&g_entities[0].sentientRec->targetEnt), onFoot);
  EXPECT_EQ(bot->head.useAltViewCone, 0);
}

// An agent under the animation-class AI never chooses a vehicle; other AIs may.
TEST_F(Perception, AnAgentUnderTheAgentAIPassesOverVehicles) {
  auto ai = std::make_unique<AIState>();
  std::memset(static_cast<void*>(ai.get()), 0, sizeof(AIState));
  gentity* self = G_Spawn();
  Sentient* mine = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(mine, self, 1);
  self->sentientRec = mine;
  ai->head.entity = self;
  ai->head.sentient = mine;
  mine->ai = ai.get();
  gentity* vehicle = Other(1, 2, 200);
  vehicle->entityState.kind = ET_VEHICLE;
  gentity* player = Other(2, 2, 2000);
  const struct {
    int32_t agentAIMark;
    gentity* enemy;
  } cases[] = {{0, vehicle}, {1, player}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agentAIMark);
    ai->agentAIMark = c.agentAIMark;
    level.time += 1000;
    for (gentity* e : {vehicle, player}) AI_NoticeSentient(ai.get(), e->sentientRec, 19);
    AI_UpdateThreats(ai.get());
    EXPECT_EQ(EntHandle_Get(&mine->targetEnt), c.enemy);
  }
  Sentient_SetEnemy(mine, nullptr, false);
  mine->ai = nullptr;
  Sentient_Free(mine);
}

TEST_F(Perception, ThreatBiasGroupsTable) {
  ThreatBias_Init();
  EXPECT_EQ(g_threatBiasGroups.count, 1);
  for (int32_t i = 1; i < 20; ++i) ThreatBias_AddGroup(100 + i);
  EXPECT_EQ(g_threatBiasGroups.count, 16);
  ThreatBias_AddGroup(101);
  EXPECT_EQ(g_threatBiasGroups.count, 16);
  EXPECT_EQ(AI_FindThreatBiasGroup(103), 3);
  EXPECT_EQ(AI_FindThreatBiasGroup(200), -1);
  ThreatBias_SetAgainstAll(2, 55);
  EXPECT_EQ(ThreatBias_Get(2, 15), 55);
  EXPECT_EQ(ThreatBias_Get(3, 15), 0);
  ThreatBias_Init();
}

TEST_F(Perception, ListenersByNameAndRow) {
  Bot_ResetBrain(bot);
  ASSERT_EQ(AIEvent_ListenerCount(), 1);
  const AIEventListener* l = AIEvent_GetListener(0);
  EXPECT_EQ(l->entityNum, 0);
  for (int32_t k : {2, 3, 4, 7, 8, 9, 11, 12, 16, 18, 21, 24, 27}) EXPECT_TRUE(l->mask & (1u << k)) << k;
  EXPECT_FALSE(l->mask & (1u << 10));  // "grenade danger" names the lower kind
  AIEvent_RemoveListenerByName(0, "no such event");
  EXPECT_EQ(AIEvent_ListenerCount(), 1);
  Bot_UnsubscribeEvents(bot);
  EXPECT_EQ(AIEvent_ListenerCount(), 0);
}

// Kind 0 is no event: registering it takes no entry, so it cannot crowd out real listeners.
TEST_F(Perception, RegisteringKindZeroTakesNoListenerEntry) {
  AIEvent_ClearListeners();
  AIEvent_AddListener(5, 0);
  EXPECT_EQ(AIEvent_ListenerCount(), 0);
  AIEvent_AddListener(5, 11);
  AIEvent_AddListener(5, 0);
  ASSERT_EQ(AIEvent_ListenerCount(), 1);
  EXPECT_EQ(AIEvent_GetListener(0)->mask, 1u << 11);
  AIEvent_RemoveListener(5, 11);
  EXPECT_EQ(AIEvent_ListenerCount(), 0);
}

}  // namespace

namespace {

TEST_F(Perception, EventsReachListenersByKindRangeAndTeam) {
  gentity* shooter = Other(1, 2, 1500);
  gentity* quiet = Other(2, 2, 100);
  Client(3, 2, CLIENT_BOT, nullptr);  // the shooter's teammate, also listening
  Bot_ResetBrain(bot);
  Bot_ResetBrain(&g_botClientAI[3]);
  auto kindOf = [&](gentity* e) { return AI_GetSentientInfo(bot, e->sentientRec)->noticeKind; };
  // A gunshot carries 2048 units to the enemy team only.
  AIEvent_Broadcast(shooter, 11, 0, shooter->world.origin);
  EXPECT_EQ(kindOf(shooter), 9);
  EXPECT_EQ(AI_GetSentientInfo(&g_botClientAI[3], shooter->sentientRec)->noticeKind, AI_NOTICE_NONE);
  // A footstep 1500 units away is not heard; one 100 units away is.
  AIEvent_Broadcast(shooter, 2, 0, shooter->world.origin);
  AIEvent_Broadcast(quiet, 2, 0, quiet->world.origin);
  EXPECT_EQ(kindOf(quiet), 0);
  EXPECT_EQ(kindOf(shooter), 9);
  // A kind the bot does not listen to reaches nobody.
  AIEvent_Broadcast(quiet, 13, 0, quiet->world.origin);
  EXPECT_EQ(kindOf(quiet), 0);
  // Focused on another enemy, a gunshot is heard only within 400 units.
  bot->head.useAltViewCone = 1;
  level.time += 5000;
  AIEvent_Broadcast(shooter, 11, 0, shooter->world.origin);
  EXPECT_EQ(AI_GetSentientInfo(bot, shooter->sentientRec)->lastNoticeTime, level.time - 5000);
}

TEST_F(Perception, PlayersStepsAndLandingsAreHeardByKindAndTeam) {
  struct Case {
    int32_t event;
    uint32_t moveFlags, stateFlags;
    int32_t team, ffa;
    float distance;
    int32_t noticeKind;  // AI_NOTICE_NONE when not heard
  } cases[] = {
      {124, 0, 0, 2, 0, 100, 0},                  // a run step
      {125, 0, 0, 2, 0, 50, 1},                   // a walk step is quiet
      {124, MOVEF_CROUCH, 0, 2, 0, 50, 1},        // so is a crouched one
      {124, 0, 0x80000, 2, 0, 50, 1},             // and one in the sights
      {123, 0, 0, 2, 0, 150, 2},                  // a sprint step carries further
      {124, 0, 0, 2, 0, 150, AI_NOTICE_NONE},     // than a run step
      {125, 0, 0, 2, 0, 100, AI_NOTICE_NONE},     // and a quiet one less far
      {140, 0, 0, 2, 0, 100, 0},                  // a landing
      {126, 0, 0, 2, 0, 100, AI_NOTICE_NONE},     // not a movement sound
      {124, 0, 0, 1, 0, 100, AI_NOTICE_NONE},     // a teammate's step goes to the other team
      {124, 0, 0, 1, 1, 100, 0},                  // in a free-for-all everyone hears it
      {124, 0, 0, 3, 0, 100, AI_NOTICE_NONE},     // team 3 makes no sound
      {124, 0, 0, 0, 0, 100, 0},                  // team 0 is heard by all
  };
  static PlayerState ps;
  for (const Case& c : cases) {
    Bot_ResetBrain(bot);
    aiTeamModeFFA = c.ffa;
    gentity* walker = Other(1, c.team, c.distance);
    ps = PlayerState{};
    ps.moveFlags = c.moveFlags;
    walker->entityState.stateFlags = c.stateFlags;
    level.time += 10000;
    G_ClientEvent(walker, &ps, c.event, 0, level.time);
    EXPECT_EQ(AI_GetSentientInfo(bot, walker->sentientRec)->noticeKind, c.noticeKind)
        << "event " << c.event << " team " << c.team << " ffa " << c.ffa << " at " << c.distance;
  }
  aiTeamModeFFA = 0;
}

}  // namespace

namespace {

TEST(VehicleSight, TheSightPointMovesToWhereTheLineEntersTheVehicle) {
  gentity vehicle{};
  vehicle.world.box = Bounds{{0, 0, 0}, {100, 50, 50}};
  struct Case {
    float yaw;
    float eye[3];
    float expected[3];
  } cases[] = {
      {0, {1000, 0, 0}, {100, 0, 0}},     // the front face
      {0, {0, 500, 0}, {0, 50, 0}},       // the side face
      {90, {0, 1000, 0}, {0, 100, 0}},    // turned: the front now faces +y
      {0, {1000, 1000, 0}, {50, 50, 0}},  // diagonally: the side face holds
  };
  for (const Case& c : cases) {
    vehicle.world.angles[1] = c.yaw;
    float t[3] = {0, 0, 0};
    AI_ClipSightPointToVehicle(&vehicle, c.eye, t);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(t[i], c.expected[i], 0.01f) << c.yaw << " " << c.eye[0] << "," << c.eye[1];
  }
}

}  // namespace
