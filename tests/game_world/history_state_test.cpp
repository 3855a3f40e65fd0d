// The history state's game block: a small running level written, the level cleared, read
// back and compared field by field; tampered blocks refused with their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "anim/anim_class.h"
#include "core/memfile.h"
#include "entity_pool_fixture.h"
#include "game/players/p_game_client.h"
#include "game/world/g_history_state.h"
#include "game/world/g_save.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_turret.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "game/world/items/g_hudelem.h"
#include "script/scr_memory_tree.h"
#include "server/sv_client.h"
#include "server/sv_local.h"
#include "ui/match_rules.h"

namespace {

constexpr size_t kBufferSize = 8u << 20;
// The first word of the sample client's record, to find it in the decoded block.
constexpr int32_t kClientMarker = 0x13572468;
// Values that find the AI records and AI states in the decoded block.
constexpr int32_t kBadPlaceTime = 0x01234500;
constexpr float kAgentGoalMarker = 12345.5f;
constexpr float kBotGoalMarker = 23456.5f;

std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out;
  for (int32_t w : words)
    for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i)));
  return out;
}

class HistoryStateTest : public EntityPoolFixture {
 protected:
  void SetUp() override {
    EntityPoolFixture::SetUp();
    MT_Init();
    EntHandle_Init();
    // What an earlier test left names strings of a table that is gone: forget it, release nothing.
    ClearGameState(false);
    buffer_.assign(kBufferSize, 0);
    savedClientCount_ = svs.clientCount;
    svs.clientCount = 4;
  }
  void TearDown() override {
    if (MatchRulesData* rules = MatchRules_GetCurrent()) rules->botsFlag = 0;
    for (int32_t i = 0; i < 4; ++i) SV_SetUserinfo(i, "");
    svs.clientCount = savedClientCount_;
    ClearGameState();
    AIEvent_ClearListeners();  // a read subscribes the restored bots
    EntHandle_Init();
    EntityPoolFixture::TearDown();
  }

  // What a released level looks like before the block is read.
  static void ClearGameState(bool release = true) {
    if (release)
      for (Sentient& s : g_sentients) G_ReleaseSentientSaveFields(&s);
    std::memset(static_cast<void*>(g_sentients), 0, sizeof(g_sentients));
    if (release)
      for (TurretInfo& t : g_turrets) G_ReleaseTurretSaveFields(&t);
    std::memset(static_cast<void*>(g_turrets), 0, sizeof(g_turrets));
    if (release)
      for (GameClient& c : g_clients) G_ReleaseClientSaveFields(&c);
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    if (release)
      for (gentity& e : g_entities) G_ReleaseEntitySaveFields(&e);
    else
      std::memset(static_cast<void*>(g_entities), 0, sizeof(g_entities));
    std::memset(static_cast<void*>(g_hudelems), 0, sizeof(g_hudelems));
    std::memset(static_cast<void*>(g_agents), 0, sizeof(g_agents));
    for (Agent& agent : g_agents) agent.state.entityNumber = NoEntityNumber;
    for (AgentSlot& slot : g_agentSlots) slot = {NoEntityNumber, nullptr, {}};
    ClearAIStates();
    expensiveAICursor = 0;
    BadPlace_ClearAll();
    AISightLines_Clear();
    // An earlier level's scriptable instances name definitions of a zone that is gone.
    G_ScriptableSetMapData(nullptr);
    G_ScriptableInitInstances();
    for (int32_t i = 0; i < 4; ++i) svs.clients[i].state = CS_FREE, svs.clients[i].botKind = CLIENT_HUMAN;
    ThreatBias_Init();
    G_ResetEntityPool(0);
    level = {};
    level.maxAgents = AGENT_COUNT;
  }

  // Handles are let go before the records are cleared.
  static void ClearAIStates() {
    auto clear = [](AIState& ai) {
      EntHandle_SetSentient(&ai.head.watchedSentient, -1);
      for (AIEntityWatch& w : ai.head.watches) EntHandle_Set(&w.ent, nullptr);
      if (ai.agentAIMark) {
        EntHandle_Set(&ai.agentAI.goalEntity, nullptr);
        EntHandle_Set(&ai.agentAI.lookTarget, nullptr);
      }
      std::memset(static_cast<void*>(&ai), 0, sizeof(ai));
    };
    for (AIState& ai : g_botClientAI) clear(ai);
    for (AIState& ai : g_agentAI) clear(ai);
  }

  // An actor entity with its sentient.
  static gentity* Actor(int32_t number, int32_t sentient, int32_t team) {
    gentity* ent = &g_entities[number];
    G_InitEntityState(ent);
    ent->isLive = 1;
    Sentient* s = &g_sentients[sentient];
    s->inUse = 1;
    s->ent = ent;
    s->eTeam = team;
    ent->sentientRec = s;
    return ent;
  }

  // The AI side of the level: an agent under the agent AI, one under the bot brain, a bot
  // client, three bad places and two sight lines.
  void BuildAIs() {
    MatchRulesData* rules = MatchRules_GetCurrent();
    ASSERT_NE(rules, nullptr);
    rules->botsFlag = 1;
    gentity* crate = &g_entities[120];
    level.time = kBadPlaceTime;
    BadPlaceArc arc = {{10.0f, 20.0f, 30.0f}, 256.0f, 64.0f, 0.0f, 360.0f};
    ASSERT_TRUE(BadPlace_AddArc(ScrStr_FromText("grenade_zone", 0), 5000, 2, 0, &arc));
    ASSERT_TRUE(BadPlace_AddVolume(ScrStr_FromText("crate_zone", 0), 0, 4, 0, crate));
    ASSERT_TRUE(BadPlace_AddGlobal(0, 3000, 6, 1));
    const int32_t lines[2] = {120, 125};
    AISightLines_Restore(2, lines, 0x2);

    for (int32_t a : {2, 3}) {
      gentity* ent = Actor(ENTITY_FIRST_AGENT + a, 8 + a, a == 2 ? 1 : 2);
      ent->agentRec = &g_agents[a];
      g_agents[a].state.entityNumber = ENTITY_FIRST_AGENT + a;
      g_agents[a].state.team = a == 2 ? 1 : 2;
      AIState* ai = Agent_GetAIStateBySlot(a);
      ai->head.entity = ent;
      ai->head.sentient = ent->sentientRec;
      ent->sentientRec->ai = ai;
      if (a == 2) {
        // The agent AI drives an agent in anim-class mode.
        ent->entityState.words51[1] = static_cast<int32_t>(ANIMSTATE_BY_CLASS);
        ai->agentAIMark = 1;
        ai->agentAI.aiState = AGENT_AI_MOVE;
        ai->agentAI.goalPos[0] = kAgentGoalMarker;
        ai->agentAI.goalNode = -1;
        EntHandle_Set(&ai->agentAI.goalEntity, crate);
      } else {
        ai->brain.ps = &g_agents[a].ps;
        ai->brain.cmd = &g_agents[a].cmd;
        ai->brain.brainFlags = 0x55;
        ai->brain.goal.position[0] = kAgentGoalMarker + 1.0f;
        ai->brain.goal.priority = 3;
        ai->profile.difficulty = 2;
      }
      EntHandle_Set(&ai->head.watches[0].ent, crate);
    }
    gentity* bot = Actor(2, 2, 2);
    bot->gameClient = &g_clients[2];
    g_clients[2].session.connectState = 2;
    svs.clients[2].state = CS_ACTIVE;
    svs.clients[2].botKind = CLIENT_BOT;
    AIState* ai = &g_botClientAI[2];
    ai->head.entity = bot;
    ai->head.sentient = bot->sentientRec;
    bot->sentientRec->ai = ai;
    ai->brain.ps = &g_clients[2].playerState;
    ai->brain.cmd = &svs.clients[2].lastCmd;
    ai->brain.goal.position[0] = kBotGoalMarker;
    ai->brain.goal.priority = 5;
    ai->profile.personality = 3;
    expensiveAICursor = 21;

    // A restored client starts from its view angles.
    PlayerState* ps = &g_clients[1].playerState;
    ps->viewAngles[0] = 10.0f;
    ps->viewAngles[1] = 200.0f;
    for (float& offset : ps->angleOffsets) offset = -5.0f;
  }

  // A small level: a few named entities with a handle between them, HUD elements, an
  // objective, a mark set, a turret, a sentient, a threat-bias group and one client.
  void BuildLevel() {
    level.numEntities = 130;
    level.frameNum = 321;
    level.startTime = 5000;
    level.teamScores[1] = 7;
    level.teamScores[2] = 9;
    level.teamFlags[2] = 1;
    level.clientOrderCount = 2;
    level.clientOrder[0] = 1;
    level.clientOrder[1] = 0;
    level.northCos = 0.5f;
    level.fogValues[0] = 123.0f;
    level.hudPulseCounter = 3;
    level.freeForAll = 1;
    level.pendingTriggerCount = 1;
    level.pendingTriggers[0] = {120, 1, 4, 5};

    gentity* crate = &g_entities[120];
    G_InitEntityState(crate);
    crate->isLive = 1;
    crate->classname = ScrStr_FromText("script_model", 0);
    crate->targetname = ScrStr_FromText("crate_a", 0);
    crate->health = 55;
    crate->world.origin[0] = 64.0f;
    gentity* door = &g_entities[2047 - 1];
    G_InitEntityState(door);
    door->isLive = 1;
    door->classname = ScrStr_FromText("script_brushmodel", 0);
    EntHandle_Set(&door->ownerHandle, crate);
    door->spawnflags = 2;

    hudelem* h = &g_hudelems[1023];
    h->elem.type = 1;
    g_hudelems[5].elem.type = 2;

    level.objectives[31].state = 2;
    level.objectives[31].origin[2] = 8.0f;
    level.entityMarkSets[3].refCount = 2;
    level.entityMarkSets[3].clientMask = 0x5;
    level.entityMarkSets[3].values[2] = 9;
    level.entityMarkSets[4].refCount = 1;  // no client mask: not written

    g_turrets[31].inUse = 1;
    g_turrets[31].fireDelay = 250;
    EntHandle_Set(&g_turrets[31].currentTarget, crate);

    Sentient* s = &g_sentients[40];
    s->inUse = 1;
    s->ent = crate;
    s->eTeam = 2;
    s->iThreatBiasGroupIndex = 1;
    EntHandle_Set(&s->targetEnt, door);

    ThreatBias_AddGroup(static_cast<int32_t>(ScrStr_FromText("snipers", 0)));
    ThreatBias_Set(1, 0, 400);

    GameClient* c = &g_clients[1];
    std::memcpy(&c->playerState, &kClientMarker, sizeof(kClientMarker));
    c->session.connectState = 2;
    c->session.score = 12;
    c->frame.riotShieldTag = ScrStr_FromText("tag_shield_back", 0);
    EntHandle_Set(&c->frame.useHoldEntity, door);
    c->playerState.weaponAnimTables[0][3] = &level;
    SV_SetUserinfo(1, "\\name\\Rook\\rate\\25000\\qport\\77\\password\\hunter2");
  }

  std::vector<uint8_t> WriteBlock() {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    G_WriteHistoryState(&file);
    MemFile_StartSegment(&file, -1);
    EXPECT_FALSE(file.error);
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(file.size));
  }

  // True when the block read without an error; message_ holds the error otherwise.
  bool ReadBlock(const std::vector<uint8_t>& bytes) {
    MemFile file;
    const bool unwound = QzTest_Unwound([&] {
      MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
      MemFile_BeginSegmentRead(&file, 0);
      SV_LoadHistoryState(&file, 0);
      MemFile_BeginSegmentRead(&file, -1);
    });
    if (unwound) {
      MemFile_AbortCoding();
      message_ = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return !unwound;
  }

  // The decoded bytes of a block (the memory file's coding undone) and the way back.
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> plain;
    MemFile file;
    QzTest_Unwound([&] {
      MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
      for (;;) {
        uint8_t b = 0;
        MemFile_ReadData(&file, 1, &b);
        if (file.error) break;
        plain.push_back(b);
      }
    });
    MemFile_AbortCoding();
    Com_ResetErrorStateForTest();
    return plain;
  }
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& plain) {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    MemFile_WriteData(&file, static_cast<int32_t>(plain.size()), plain.data());
    MemFile_StartSegment(&file, -1);
    EXPECT_FALSE(file.error);
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(file.size));
  }

  std::vector<uint8_t> buffer_;
  std::string message_;
  int32_t savedClientCount_ = 0;
};

TEST_F(HistoryStateTest, RunningLevelComesBackFieldByField) {
  BuildLevel();
  const std::vector<uint8_t> bytes = WriteBlock();
  ClearGameState();
  ASSERT_EQ(g_entities[120].isLive, 0);

  ASSERT_TRUE(ReadBlock(bytes)) << message_;
  EXPECT_EQ(level.numEntities, 130);
  EXPECT_EQ(level.frameNum, 321);
  EXPECT_EQ(level.startTime, 5000);
  EXPECT_EQ(level.teamScores[1], 7);
  EXPECT_EQ(level.teamScores[2], 9);
  EXPECT_EQ(level.teamFlags[2], 1);
  EXPECT_EQ(level.clientOrderCount, 2);
  EXPECT_EQ(level.clientOrder[0], 1);
  EXPECT_FLOAT_EQ(level.northCos, 0.5f);
  EXPECT_FLOAT_EQ(level.fogValues[0], 123.0f);
  EXPECT_EQ(level.hudPulseCounter, 3);
  EXPECT_EQ(level.freeForAll, 1);
  ASSERT_EQ(level.pendingTriggerCount, 1);
  EXPECT_EQ(level.pendingTriggers[0].triggerNum, 120);
  EXPECT_EQ(level.initializing, 0);

  EXPECT_EQ(g_hudelems[1023].elem.type, 1);
  EXPECT_EQ(g_hudelems[5].elem.type, 2);

  const gentity* crate = &g_entities[120];
  const gentity* door = &g_entities[2046];
  EXPECT_EQ(crate->isLive, 1);
  EXPECT_STREQ(ScrStr_ToText(crate->classname), "script_model");
  EXPECT_STREQ(ScrStr_ToText(crate->targetname), "crate_a");
  EXPECT_EQ(crate->health, 55);
  EXPECT_FLOAT_EQ(crate->world.origin[0], 64.0f);
  EXPECT_EQ(door->isLive, 1);
  EXPECT_EQ(EntHandle_Get(&door->ownerHandle), crate);
  EXPECT_EQ(door->spawnflags, 2);

  EXPECT_EQ(level.objectives[31].state, 2);
  EXPECT_FLOAT_EQ(level.objectives[31].origin[2], 8.0f);
  EXPECT_EQ(level.entityMarkSets[3].refCount, 2);
  EXPECT_EQ(level.entityMarkSets[3].clientMask, 0x5u);
  EXPECT_EQ(level.entityMarkSets[3].values[2], 9);
  EXPECT_EQ(level.entityMarkSets[4].refCount, 0);

  EXPECT_EQ(g_turrets[31].inUse, 1);
  EXPECT_EQ(g_turrets[31].fireDelay, 250);
  EXPECT_EQ(EntHandle_Get(&g_turrets[31].currentTarget), crate);
  EXPECT_EQ(g_turrets[30].inUse, 0);

  EXPECT_EQ(g_sentients[40].inUse, 1);
  EXPECT_EQ(g_sentients[40].ent, crate);
  EXPECT_EQ(g_sentients[40].eTeam, 2);
  EXPECT_EQ(EntHandle_Get(&g_sentients[40].targetEnt), door);
  EXPECT_EQ(g_sentients[39].inUse, 0);

  ASSERT_EQ(g_threatBiasGroups.count, 2);
  EXPECT_STREQ(ScrStr_ToText(static_cast<ScrStringId>(g_threatBiasGroups.names[1])), "snipers");
  EXPECT_EQ(g_threatBiasGroups.biases[1][0], 400);

  const GameClient* c = &g_clients[1];
  EXPECT_EQ(c->session.connectState, 2);
  EXPECT_EQ(c->session.score, 12);
  EXPECT_STREQ(ScrStr_ToText(c->frame.riotShieldTag), "tag_shield_back");
  EXPECT_EQ(EntHandle_Get(&c->frame.useHoldEntity), door);
  // No address travels: the weapon code rebuilds these tables.
  EXPECT_EQ(c->playerState.weaponAnimTables[0][3], nullptr);
  EXPECT_EQ(g_clients[0].session.connectState, 0);

  // Only the five carried keys come back; the rest of the userinfo stays behind.
  char userinfo[SV_USERINFO_SIZE];
  SV_GetUserinfo(1, userinfo, sizeof(userinfo));
  EXPECT_STREQ(userinfo, "\\name\\Rook\\qport\\77");
}

TEST_F(HistoryStateTest, EmptyLevelReadsBackEmpty) {
  const std::vector<uint8_t> bytes = WriteBlock();
  ASSERT_TRUE(ReadBlock(bytes)) << message_;
  for (const gentity& e : g_entities) ASSERT_EQ(e.isLive, 0);
  for (const Objective& o : level.objectives) ASSERT_EQ(o.state, 0);
  EXPECT_EQ(g_threatBiasGroups.count, 1);
}

TEST_F(HistoryStateTest, TruncatedBlockIsRefused) {
  BuildLevel();
  std::vector<uint8_t> bytes = WriteBlock();
  // The segment's stated length no longer matches what is there.
  bytes.resize(bytes.size() / 2);
  ClearGameState();
  EXPECT_FALSE(ReadBlock(bytes));
}

struct BadNumber {
  const char* what;
  void (*spoil)();
  const char* message;
};

TEST_F(HistoryStateTest, NumbersOutsideTheirArraysAreRefusedWithTheirTexts) {
  const BadNumber cases[] = {
      {"numEntities", [] { level.numEntities = 2049; }, "numEntities out of range (2049, MAX = 2048)"},
      {"negative numEntities", [] { level.numEntities = -5; }, "numEntities out of range (-5, MAX = 2048)"},
      {"client order count", [] { level.clientOrderCount = 19; }, "client order count out of range (19, MAX = 18)"},
      {"client order entry", [] { level.clientOrder[1] = 18; }, "client order entry out of range (18, MAX = 18)"},
      {"negative client order entry", [] { level.clientOrder[0] = -2; },
       "client order entry out of range (-2, MAX = 18)"},
  };
  for (const BadNumber& c : cases) {
    SCOPED_TRACE(c.what);
    ClearGameState();
    BuildLevel();
    c.spoil();
    const std::vector<uint8_t> bytes = WriteBlock();
    ClearGameState();
    message_.clear();
    EXPECT_FALSE(ReadBlock(bytes));
    EXPECT_NE(message_.find(c.message), std::string::npos) << message_;
  }
}

// A list number or count patched in the decoded block: the bytes that follow the word
// identify it.
struct BadWord {
  const char* what;
  std::vector<uint8_t> at;  // the patched word's own bytes and what follows them
  int32_t value;
  const char* message;
};

TEST_F(HistoryStateTest, TamperedListNumbersAndCountsAreRefusedWithTheirTexts) {
  BuildLevel();
  const std::vector<uint8_t> plain = Decode(WriteBlock());
  ASSERT_GT(plain.size(), sizeof(g_hudelems));
  const std::vector<uint8_t> trigger = {1, 0, 0, 0, 120, 0, 1, 0, 4, 0, 0, 0, 5, 0, 0, 0};
  std::vector<uint8_t> userinfo = Words({19});  // "\\name\\Rook\\qport\\77"
  for (char ch : std::string("\\name\\Rook")) userinfo.push_back(static_cast<uint8_t>(ch));
  const BadWord cases[] = {
      {"trigger count", trigger, 257, "trigger count out of range (257, MAX = 256)"},
      {"negative trigger count", trigger, -1, "trigger count out of range (-1, MAX = 256)"},
      {"objective 32", Words({31, 2}), 32, "SV_LoadHistoryState: objectivenum out of range (32, MAX = 32)"},
      {"negative objective", Words({31, 2}), -2, "SV_LoadHistoryState: objectivenum out of range (-2, MAX = 32)"},
      {"entity 2048", Words({2046, 2046}), 2048, "SV_LoadHistoryState: entitynum out of range (2048, MAX = 2048)"},
      {"negative entity", Words({120, 120}), -9, "SV_LoadHistoryState: entitynum out of range (-9, MAX = 2048)"},
      {"client past the server's slots", Words({1, kClientMarker}), 4, "SV_LoadHistoryState: clientnum out of range"},
      {"negative client", Words({1, kClientMarker}), -3, "SV_LoadHistoryState: clientnum out of range"},
      {"userinfo length", userinfo, 1024, "userinfo length out of range (1024, MAX = 1024)"},
  };
  for (const BadWord& c : cases) {
    SCOPED_TRACE(c.what);
    auto found = std::search(plain.begin(), plain.end(), c.at.begin(), c.at.end());
    ASSERT_NE(found, plain.end());
    std::vector<uint8_t> spoiled = plain;
    const size_t offset = static_cast<size_t>(found - plain.begin());
    const std::vector<uint8_t> word = Words({c.value});
    std::copy(word.begin(), word.end(), spoiled.begin() + static_cast<std::ptrdiff_t>(offset));
    ClearGameState();
    message_.clear();
    EXPECT_FALSE(ReadBlock(Encode(spoiled)));
    EXPECT_NE(message_.find(c.message), std::string::npos) << message_;
  }
  // The untouched block still reads.
  ClearGameState();
  EXPECT_TRUE(ReadBlock(Encode(plain))) << message_;
}

// The AI state an agent or bot comes back with, apart from its player state and command.
void ExpectSameMind(const AIState& got, const AIState& want) {
  const size_t size = want.agentAIMark ? AI_AGENT_AI_BLOCK : AI_BRAIN_BLOCK;
  AIState a = got, b = want;
  if (!want.agentAIMark) {
    a.brain.ps = b.brain.ps = nullptr;
    a.brain.cmd = b.brain.cmd = nullptr;
  }
  // A handle's bytes are its place in the handle table: its target is what must agree.
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(EntHandle_Get(&got.head.watches[k].ent), EntHandle_Get(&want.head.watches[k].ent)) << k;
    a.head.watches[k].ent = b.head.watches[k].ent = {};
  }
  EXPECT_EQ(EntHandle_GetSentientIndex(&got.head.watchedSentient), EntHandle_GetSentientIndex(&want.head.watchedSentient));
  a.head.watchedSentient = b.head.watchedSentient = {};
  if (want.agentAIMark) {
    EXPECT_EQ(EntHandle_Get(&got.agentAI.goalEntity), EntHandle_Get(&want.agentAI.goalEntity));
    EXPECT_EQ(EntHandle_Get(&got.agentAI.lookTarget), EntHandle_Get(&want.agentAI.lookTarget));
    a.agentAI.goalEntity = b.agentAI.goalEntity = {};
    a.agentAI.lookTarget = b.agentAI.lookTarget = {};
  }
  EXPECT_EQ(std::memcmp(&a, &b, size), 0);
  EXPECT_EQ(std::memcmp(&a.profile, &b.profile, AI_PROFILE_BLOCK), 0);
  EXPECT_EQ(got.agentAIMark, want.agentAIMark);
}

TEST_F(HistoryStateTest, BotsAgentsBadPlacesAndSightLinesComeBack) {
  BuildLevel();
  BuildAIs();
  static AIState agentAI[2], botAI;
  agentAI[0] = g_agentAI[2];
  agentAI[1] = g_agentAI[3];
  botAI = g_botClientAI[2];
  const std::vector<uint8_t> bytes = WriteBlock();
  ClearGameState();
  svs.clients[2].state = CS_ACTIVE;
  svs.clients[2].botKind = CLIENT_BOT;
  ASSERT_TRUE(ReadBlock(bytes)) << message_;

  const gentity* crate = &g_entities[120];
  const BadPlace* arc = BadPlace_Get(0);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->kind, BAD_PLACE_ARC);
  EXPECT_STREQ(ScrStr_ToText(arc->name), "grenade_zone");
  EXPECT_EQ(arc->expireTime, kBadPlaceTime + 5000);
  EXPECT_EQ(arc->teams, 2);
  EXPECT_FLOAT_EQ(arc->arc.radius, 256.0f);
  EXPECT_FLOAT_EQ(arc->arc.origin[2], 30.0f);
  const BadPlace* volume = BadPlace_Get(1);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->kind, BAD_PLACE_VOLUME);
  EXPECT_EQ(volume->volume.ent, crate);
  EXPECT_EQ(volume->expireTime, BAD_PLACE_PERMANENT);
  const BadPlace* global = BadPlace_Get(2);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->kind, BAD_PLACE_GLOBAL);
  EXPECT_EQ(global->filter, 1);
  EXPECT_EQ(BadPlace_Get(3), nullptr);

  const AISightLines* lines = AISightLines_Get();
  ASSERT_EQ(lines->count, 2);
  EXPECT_EQ(lines->entities[0], 120);
  EXPECT_EQ(lines->entities[1], 125);
  EXPECT_EQ(lines->state, 0x2u);

  ExpectSameMind(g_agentAI[2], agentAI[0]);
  EXPECT_EQ(EntHandle_Get(&g_agentAI[2].agentAI.goalEntity), crate);
  ExpectSameMind(g_agentAI[3], agentAI[1]);
  EXPECT_EQ(g_agentAI[3].brain.ps, &g_agents[3].ps);
  ExpectSameMind(g_botClientAI[2], botAI);
  EXPECT_EQ(g_botClientAI[2].brain.ps, &g_clients[2].playerState);
  EXPECT_EQ(g_botClientAI[2].brain.cmd, &svs.clients[2].lastCmd);
  EXPECT_EQ(EntHandle_Get(&g_botClientAI[2].head.watches[0].ent), nullptr);
  EXPECT_EQ(EntHandle_Get(&g_agentAI[3].head.watches[0].ent), crate);
  // The sentients point back at their minds; the agents' server records at their entities.
  EXPECT_EQ(g_sentients[10].ai, &g_agentAI[2]);
  EXPECT_EQ(g_sentients[2].ai, &g_botClientAI[2]);
  EXPECT_EQ(g_agentSlots[2].entityNumber, ENTITY_FIRST_AGENT + 2);
  EXPECT_EQ(g_agentSlots[3].entity, &g_entities[ENTITY_FIRST_AGENT + 3]);

  const PlayerState* ps = &g_clients[1].playerState;
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(ps->angleOffsets[i], ps->viewAngles[i]) << i;
  // The module's own state: the AI whose turn it is for expensive work.
  EXPECT_EQ(expensiveAICursor, 21);
}

// A bot still connecting has no mind worth carrying: only active bots are listed.
TEST_F(HistoryStateTest, ABotNotYetActiveIsLeftOutOfTheBotStates) {
  BuildLevel();
  BuildAIs();
  gentity* late = Actor(3, 3, 2);
  late->gameClient = &g_clients[3];
  g_clients[3].session.connectState = 1;
  svs.clients[3].state = CS_CONNECTED;
  svs.clients[3].botKind = CLIENT_BOT;
  AIState* ai = &g_botClientAI[3];
  ai->head.entity = late;
  ai->head.sentient = late->sentientRec;
  late->sentientRec->ai = ai;
  ai->brain.ps = &g_clients[3].playerState;
  ai->brain.cmd = &svs.clients[3].lastCmd;
  ai->brain.goal.position[0] = kBotGoalMarker + 3.0f;
  const std::vector<uint8_t> bytes = WriteBlock();
  ClearGameState();
  for (int32_t n : {2, 3}) {
    svs.clients[n].state = CS_ACTIVE;
    svs.clients[n].botKind = CLIENT_BOT;
  }
  ASSERT_TRUE(ReadBlock(bytes)) << message_;
  EXPECT_EQ(g_botClientAI[2].brain.goal.position[0], kBotGoalMarker);
  EXPECT_NE(g_botClientAI[3].brain.goal.position[0], kBotGoalMarker + 3.0f);
  EXPECT_EQ(g_botClientAI[3].brain.ps, nullptr);
}

// The events an entity listens for (0: none).
uint32_t ListenMask(int32_t entityNumber) {
  for (int32_t i = 0; i < AIEvent_ListenerCount(); ++i)
    if (AIEvent_GetListener(i)->entityNum == entityNumber) return AIEvent_GetListener(i)->mask;
  return 0;
}

// The listener table is no part of the archive: a host that takes the level over starts with an
// empty one, and the restored bot client and bot-brain agent listen again for the events a
// bot's brain listens for; the agent under the agent AI listens for none.
TEST_F(HistoryStateTest, RestoredBotsListenForTheEventsTheyListenedForBefore) {
  BuildLevel();
  BuildAIs();
  const int32_t brainAgent = ENTITY_FIRST_AGENT + 3, animAgent = ENTITY_FIRST_AGENT + 2;
  AIEvent_ClearListeners();
  Bot_SubscribeEvents(&g_botClientAI[2]);  // as the bots' brain resets did
  Bot_SubscribeEvents(&g_agentAI[3]);
  const uint32_t botMask = ListenMask(2), agentMask = ListenMask(brainAgent);
  ASSERT_NE(botMask, 0u);
  ASSERT_EQ(agentMask, botMask);
  const std::vector<uint8_t> bytes = WriteBlock();
  ClearGameState();
  AIEvent_ClearListeners();
  svs.clients[2].state = CS_ACTIVE;
  svs.clients[2].botKind = CLIENT_BOT;
  ASSERT_TRUE(ReadBlock(bytes)) << message_;
  EXPECT_EQ(ListenMask(2), botMask);
  EXPECT_EQ(ListenMask(brainAgent), agentMask);
  EXPECT_EQ(ListenMask(animAgent), 0u);
}

size_t FindBytes(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& what) {
  auto found = std::search(plain.begin(), plain.end(), what.begin(), what.end());
  return found == plain.end() ? std::string::npos : static_cast<size_t>(found - plain.begin());
}

std::vector<uint8_t> FloatBytes(float f) {
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &f, 4);
  return out;
}

// Tampered AI blocks: each is refused as a corrupted archive, and what the running level had
// of that kind stays as it was.
TEST_F(HistoryStateTest, TamperedAIBlocksAreRefusedAndLeaveTheLevelAsItWas) {
  BuildLevel();
  BuildAIs();
  const std::vector<uint8_t> good = WriteBlock();
  const std::vector<uint8_t> plain = Decode(good);
  const size_t agentGoal = FindBytes(plain, FloatBytes(kAgentGoalMarker));
  const size_t botGoal = FindBytes(plain, FloatBytes(kBotGoalMarker));
  const size_t lines = FindBytes(plain, Words({2, 120, 125}));
  const size_t badPlace = FindBytes(plain, Words({kBadPlaceTime + 5000, kBadPlaceTime, 1}));
  ASSERT_NE(agentGoal, std::string::npos);
  ASSERT_NE(botGoal, std::string::npos);
  ASSERT_NE(lines, std::string::npos);
  ASSERT_NE(badPlace, std::string::npos);
  const size_t agentFlag = agentGoal - offsetof(AIState, agentAI.goalPos) - 1;
  ASSERT_EQ(plain[agentFlag], 1);
  // Agent 3's bot brain follows agent 2's agent AI in the list.
  const size_t brainAgentGoal = FindBytes(plain, FloatBytes(kAgentGoalMarker + 1.0f));
  ASSERT_NE(brainAgentGoal, std::string::npos);
  ASSERT_GT(brainAgentGoal, agentGoal);
  const size_t brainAgentPath = brainAgentGoal - offsetof(AIState, brain.goal.position) + offsetof(AIState, head.path.count);

  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;  // written at the offset; empty: the block ends there
  };
  const Case cases[] = {
      {"agent AI flag of 2", agentFlag, {2}},
      {"agent AI flag flipped to the bot brain", agentFlag, {0}},
      {"later agent's path count past its waypoints", brainAgentPath, {40}},
      {"bot AI state cut short", botGoal + 64, {}},
      {"bad-place kind out of range", badPlace + 12, {4}},
      {"sight-line entity past the level's", lines + 8, Words({130})},
      {"sight-line count past its array", lines, Words({33})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearGameState();
    svs.clients[2].state = CS_ACTIVE;
    svs.clients[2].botKind = CLIENT_BOT;
    ASSERT_TRUE(ReadBlock(good)) << message_;
    // Live values the archive does not hold: a refused read that bound any AI state shows.
    g_agentAI[2].agentAI.goalPos[1] = 777.0f;
    g_agentAI[3].brain.goal.position[1] = 778.0f;
    g_botClientAI[2].brain.goal.position[1] = 779.0f;
    static AIState agentBefore, brainAgentBefore, botBefore;
    agentBefore = g_agentAI[2];
    brainAgentBefore = g_agentAI[3];
    botBefore = g_botClientAI[2];
    std::vector<uint8_t> spoiled = plain;
    if (c.bytes.empty()) spoiled.resize(c.at);
    else std::copy(c.bytes.begin(), c.bytes.end(), spoiled.begin() + static_cast<std::ptrdiff_t>(c.at));
    message_.clear();
    EXPECT_FALSE(ReadBlock(Encode(spoiled)));
    // The memory file's own text when the block ends early, the archive's otherwise.
    const char* text = c.bytes.empty() ? "Trying to read corrupted file" : "The save file has become corrupted.\n";
    EXPECT_NE(message_.find(text), std::string::npos) << message_;
    const BadPlace* arc = BadPlace_Get(0);
    ASSERT_NE(arc, nullptr);
    EXPECT_STREQ(ScrStr_ToText(arc->name), "grenade_zone");
    EXPECT_EQ(arc->kind, BAD_PLACE_ARC);
    EXPECT_EQ(AISightLines_Get()->count, 2);
    EXPECT_EQ(AISightLines_Get()->entities[1], 125);
    ExpectSameMind(g_agentAI[2], agentBefore);
    ExpectSameMind(g_agentAI[3], brainAgentBefore);
    ExpectSameMind(g_botClientAI[2], botBefore);
  }
}

// A grenade in flight when the match moves comes back naming its thrower through a live handle:
// once the thrower leaves, the grenade names nobody instead of whoever takes the record next.
TEST_F(HistoryStateTest, AMissilesThrowerComesBackAsAHandleTheThrowersDepartureClears) {
  BuildLevel();
  gentity* thrower = &g_entities[120];
  // The grenade's records as the spawn sets them up (its throw notifies need a script runtime).
  gentity* grenade = G_Spawn();
  G_InitGrenadeEntity(thrower, grenade);
  grenade->nextThinkTime = level.time + 1000;
  const int32_t number = G_EntityNumber(grenade);
  ASSERT_EQ(G_MissileParent(grenade), thrower);
  const std::vector<uint8_t> bytes = WriteBlock();
  ClearGameState();
  ASSERT_TRUE(ReadBlock(bytes)) << message_;
  grenade = &g_entities[number];
  ASSERT_EQ(grenade->isLive, 1);
  EXPECT_EQ(G_MissileParent(grenade), thrower);
  G_ReleaseEntity(thrower);
  EXPECT_EQ(G_MissileParent(grenade), nullptr);
}

}  // namespace
