// A running free-for-all with bots, agents and stand-ins migrates in this process: its history
// state is written as the migration writes it, the game module starts afresh from it, and
// the minds of the bots and agents, the bad places, the sight lines, the claims and the
// restored clients' delta angles are what they were; the match then plays on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "common/error_trap.h"
#include "common/match_harness.h"
#include "core/error.h"
#include "game/players/p_game_client.h"
#include "game/world/g_level.h"
#include "game/world/g_save.h"
#include "game/world/items/g_anim_class.h"
#include "anim/xanim.h"
#include "game/world/g_main.h"
#include "game/shared/bg_anim_side.h"
#include "anim/anim_class.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_migration.h"

namespace {

// What a mind must keep: the record apart from its player state and command pointers and
// the bytes of its safe handles (their places in the handle table), whose targets are compared.
struct Mind {
  std::vector<uint8_t> bytes;
  gentity* watched[2];
  gentity* targets[2];  // an agent AI's goal and look targets
  int32_t mark;
};

Mind Capture(const AIState& ai) {
  static AIState copy;
  copy = ai;
  Mind m{};
  for (int32_t k = 0; k < 2; ++k) {
    m.watched[k] = EntHandle_Get(&ai.head.watches[k].ent);
    copy.head.watches[k].ent = {};
  }
  copy.head.watchedSentient = {};
  copy.head.reference = nullptr;
  if (ai.agentAIMark) {
    m.targets[0] = EntHandle_Get(&ai.agentAI.goalEntity);
    m.targets[1] = EntHandle_Get(&ai.agentAI.lookTarget);
    copy.agentAI.goalEntity = {};
    copy.agentAI.lookTarget = {};
    copy.agentAI.stateThread = 0;
  } else {
    copy.brain.ps = nullptr;
    copy.brain.cmd = nullptr;
  }
  const size_t size = ai.agentAIMark ? AI_AGENT_AI_BLOCK : AI_BRAIN_BLOCK;
  m.bytes.assign(reinterpret_cast<const uint8_t*>(&copy), reinterpret_cast<const uint8_t*>(&copy) + size);
  const uint8_t* profile = reinterpret_cast<const uint8_t*>(&copy.profile);
  m.bytes.insert(m.bytes.end(), profile, profile + AI_PROFILE_BLOCK);
  m.mark = ai.agentAIMark;
  return m;
}

void Play(int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    MatchHarness::DriveStandIns(true);
    MatchHarness::Frame();
  }
}

// Where each bot and agent stands and when its last command ran.
struct Motion {
  float origin[3];
  int32_t commandTime;
};
Motion MotionOf(int32_t entity) {
  Motion m{};
  const PlayerState* ps = entity < 18 ? &g_clients[entity].playerState : &g_agents[entity - ENTITY_FIRST_AGENT].ps;
  std::memcpy(m.origin, ps->position, sizeof(m.origin));
  m.commandTime = ps->lastCommandTime;
  return m;
}
// An agent's anim-class mode and the set its class tree plays (none without a tree), read as
// the game reads them.
bool ClassMode(int32_t agent) {
  G_LevelThreadScope scope;
  return G_AnimClassMode(&g_entities[ENTITY_FIRST_AGENT + agent]);
}
bool PlaysItsClass(int32_t agent) {
  G_LevelThreadScope scope;
  gentity* ent = &g_entities[ENTITY_FIRST_AGENT + agent];
  const XAnimTree* tree = G_AnimClassTree(ent);
  const AnimSideContext* side = BG_GetAnimSideContext();
  return tree && side && tree->anims == side->classAnims[PackedAnimState_Slot(G_EntityAnimWord(ent)) & 7];
}

bool Moved(const Motion& a, const Motion& b) {
  float d = 0;
  for (int32_t i = 0; i < 3; ++i) d += (a.origin[i] - b.origin[i]) * (a.origin[i] - b.origin[i]);
  return d > 1.0f;
}

TEST(MatchMigration, BotsAndAgentsKeepTheirMindsAcrossAFreshGameModule) {
  MatchHarness::Options options;
  options.standIns = 12;  // the bots fill the other six slots
  options.agents = 8;
  std::string why;
  ASSERT_TRUE(MatchHarness::Start(options, &why)) << why;
  Play(200);
  ASSERT_EQ(MatchHarness::ActiveBots(), 6);
  ASSERT_FALSE(Com_IsErrorActive()) << Com_GetErrorMessage();

  // What must be live to be carried: a bad place, a claimed node and a sight line.
  const BadPlaceArc arc = {{0.0f, 0.0f, 0.0f}, 300.0f, 128.0f, 0.0f, 360.0f};
  ASSERT_TRUE(BadPlace_AddArc(ScrStr_FromText("migration_zone", 0), 600000, 6, 0, &arc));
  Sentient* claimer = g_entities[ENTITY_FIRST_AGENT].sentientRec;
  ASSERT_NE(claimer, nullptr);
  if (!claimer->claimedNode) {
    pathnode* free = nullptr;
    for (int32_t i = 0; i < PathNode_GetSpawnedCount() && !free; ++i)
      if (PathNode_IsFreeFor(PathNode_FromIndex(i), claimer)) free = PathNode_FromIndex(i);
    ASSERT_NE(free, nullptr);
    PathNode_Claim(claimer, free);
  }
  pathnode* claimedNode = claimer->claimedNode;
  ASSERT_NE(claimedNode, nullptr);
  if (AISightLines_Get()->count == 0) {
    const int32_t line = 100 < level.numEntities ? 100 : level.numEntities - 1;
    AISightLines_Restore(1, &line, 1);
  }
  std::vector<Mind> bots(18), agents(AGENT_COUNT);
  std::vector<int32_t> botNumbers, agentSlots;
  int32_t agentAIs = 0;
  for (int32_t n = 0; n < svs.clientCount && n < 18; ++n) {
    if (svs.clients[n].state != CS_ACTIVE || svs.clients[n].botKind != CLIENT_BOT) continue;
    bots[n] = Capture(g_botClientAI[n]);
    botNumbers.push_back(n);
  }
  for (int32_t a = 0; a < AGENT_COUNT; ++a) {
    if (g_agents[a].state.entityNumber == NoEntityNumber) continue;
    agents[a] = Capture(g_agentAI[a]);
    agentSlots.push_back(a);
    agentAIs += g_agentAI[a].agentAIMark ? 1 : 0;
  }
  ASSERT_EQ(botNumbers.size(), 6u);
  ASSERT_EQ(agentSlots.size(), 8u);
  // Both kinds: agents under the agent AI and agents under the bot brain.
  ASSERT_GT(agentAIs, 0);
  ASSERT_LT(agentAIs, 8);
  std::vector<BadPlace> places(BAD_PLACE_COUNT);
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i)
    if (const BadPlace* b = BadPlace_Get(i)) places[i] = *b;
  const AISightLines lines = *AISightLines_Get();
  std::vector<pathnode*> claimed(SENTIENT_COUNT);
  for (int32_t i = 0; i < SENTIENT_COUNT; ++i) claimed[i] = g_sentients[i].inUse ? g_sentients[i].claimedNode : nullptr;
  std::vector<int32_t> teams(AGENT_COUNT);
  for (int32_t a : agentSlots) teams[a] = g_agents[a].state.team;
  // The agents of the agent AI are those of an animation class: each living one plays its
  // class's tree (a dead one's tree went to its body).
  const auto living = [](int32_t a) {
    const gentity& e = g_entities[ENTITY_FIRST_AGENT + a];
    return e.isLive && e.health > 0;
  };
  int32_t agentsWithTargets = 0;
  for (int32_t a : agentSlots) {
    if (!agents[a].mark) continue;
    ASSERT_TRUE(ClassMode(a)) << a;
    if (living(a)) {
      ASSERT_TRUE(PlaysItsClass(a)) << a;
    }
    agentsWithTargets += agents[a].targets[0] || agents[a].targets[1] ? 1 : 0;
  }
  // Something to compare: an agent AI heads for an entity and looks at another.
  if (!agentsWithTargets) {
    for (int32_t a : agentSlots) {
      if (!agents[a].mark) continue;
      EntHandle_Set(&g_agentAI[a].agentAI.goalEntity, &g_entities[botNumbers[0]]);
      EntHandle_Set(&g_agentAI[a].agentAI.lookTarget, &g_entities[botNumbers[1]]);
      agents[a] = Capture(g_agentAI[a]);
      break;
    }
  }
  std::vector<Motion> before(ENTITY_FIRST_AGENT + AGENT_COUNT);
  for (int32_t n : botNumbers) before[n] = MotionOf(n);
  for (int32_t a : agentSlots) before[ENTITY_FIRST_AGENT + a] = MotionOf(ENTITY_FIRST_AGENT + a);

  // The migration's writer, then a fresh game module from what it wrote.
  static uint8_t header[SAVE_HEADER_SIZE];
  static std::vector<uint8_t> body(SAVE_BODY_CAPACITY);
  const int32_t size = SV_WriteMigrationArchive(header, body.data(), SAVE_BODY_CAPACITY, 1);
  ASSERT_GT(size, 0);
  SV_ShutdownGameModule();
  std::memcpy(G_GetSaveBuffer(false)->header, header, SAVE_HEADER_SIZE);
  std::memcpy(G_SaveBodyBuffer(), body.data(), static_cast<size_t>(size));
  const bool unwound = QzTest_Unwound([] { SV_InitGameModule(true); });
  ASSERT_FALSE(unwound) << Com_GetErrorMessage();
  // The server's spawn ends its start as after the game module's: the match runs again.
  SV_SetInitialConfigstrings();
  ASSERT_EQ(sv.runState, SS_GAME);

  for (int32_t n : botNumbers) {
    SCOPED_TRACE("bot " + std::to_string(n));
    const Mind got = Capture(g_botClientAI[n]);
    EXPECT_EQ(got.bytes, bots[n].bytes);
    EXPECT_EQ(got.watched[0], bots[n].watched[0]);
    EXPECT_EQ(g_botClientAI[n].brain.ps, &g_clients[n].playerState);
    // Bots have no peer to reconnect them: they are back in the game at once, as bots.
    EXPECT_EQ(svs.clients[n].state, CS_ACTIVE);
    EXPECT_EQ(svs.clients[n].botKind, CLIENT_BOT);
  }
  for (int32_t a : agentSlots) {
    SCOPED_TRACE("agent " + std::to_string(a));
    const Mind got = Capture(g_agentAI[a]);
    EXPECT_EQ(got.mark, agents[a].mark);
    EXPECT_EQ(got.bytes, agents[a].bytes);
    EXPECT_EQ(got.watched[0], agents[a].watched[0]);
    EXPECT_EQ(got.targets[0], agents[a].targets[0]);
    EXPECT_EQ(got.targets[1], agents[a].targets[1]);
    EXPECT_EQ(g_agents[a].state.team, teams[a]);
    // An agent of an animation class is in anim-class mode again, with a tree of its class.
    if (got.mark) {
      EXPECT_TRUE(ClassMode(a));
      if (living(a)) {
        EXPECT_TRUE(PlaysItsClass(a));
      }
    }
  }
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) {
    const BadPlace* b = BadPlace_Get(i);
    ASSERT_EQ(b != nullptr, places[i].kind != BAD_PLACE_FREE) << i;
    if (!b) continue;
    EXPECT_EQ(b->kind, places[i].kind) << i;
    EXPECT_EQ(b->expireTime, places[i].expireTime) << i;
    EXPECT_EQ(b->teams, places[i].teams) << i;
    EXPECT_EQ(b->name, places[i].name) << i;
  }
  EXPECT_EQ(AISightLines_Get()->count, lines.count);
  EXPECT_EQ(AISightLines_Get()->state, lines.state);
  EXPECT_EQ(std::memcmp(AISightLines_Get()->entities, lines.entities, sizeof(lines.entities)), 0);
  for (int32_t i = 0; i < SENTIENT_COUNT; ++i)
    EXPECT_EQ(g_sentients[i].inUse ? g_sentients[i].claimedNode : nullptr, claimed[i]) << i;
  // The node knows its claimer again.
  EXPECT_TRUE(PathNode_IsClaimedBy(claimedNode, claimer));
  for (int32_t n = 0; n < svs.clientCount && n < 18; ++n) {
    if (!g_clients[n].session.connectState) continue;
    const PlayerState* ps = &g_clients[n].playerState;
    for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(ps->angleOffsets[i], ps->viewAngles[i]) << n;
  }
  Play(200);
  // The bots play on: still in the game, each has run its commands (its command time went on
  // by the 200 frames) and walked.
  EXPECT_EQ(MatchHarness::ActiveBots(), 6);
  int32_t botsThatMoved = 0;
  for (int32_t n : botNumbers) {
    const Motion now = MotionOf(n);
    EXPECT_GE(now.commandTime, before[n].commandTime + 5000) << "bot " << n;
    botsThatMoved += Moved(now, before[n]) ? 1 : 0;
  }
  // Some bots camp at their nodes for the whole ten seconds; the others walk.
  EXPECT_GT(botsThatMoved, 0);
  // The agents play on under their sides: their commands run, they move, and those of an
  // animation class are animated by it.
  int32_t agentsThatMoved = 0, agentsLiving = 0;
  for (int32_t a : agentSlots) {
    if (g_agents[a].state.entityNumber == NoEntityNumber) continue;
    EXPECT_EQ(g_agents[a].state.team, teams[a]) << a;
    const int32_t n = ENTITY_FIRST_AGENT + a;
    if (!g_entities[n].isLive || g_entities[n].health <= 0) continue;
    ++agentsLiving;
    const Motion now = MotionOf(n);
    EXPECT_GT(now.commandTime, before[n].commandTime) << "agent " << a;
    agentsThatMoved += Moved(now, before[n]) ? 1 : 0;
    if (agents[a].mark && ClassMode(a)) {
      EXPECT_TRUE(PlaysItsClass(a)) << a;
    }
  }
  EXPECT_GT(agentsThatMoved, 0);
  EXPECT_GT(agentsLiving, 0);
  EXPECT_GT(MatchHarness::LivingAgents(), 0);
  EXPECT_FALSE(Com_IsErrorActive()) << Com_GetErrorMessage();
  EXPECT_TRUE(SV_IsRunning());
  MatchHarness::Stop();
}

}  // namespace
