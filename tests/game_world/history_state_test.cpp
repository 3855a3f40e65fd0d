// The history state's game block: a small running level written, the level cleared, read
// back and compared field by field; tampered blocks refused with their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "core/memfile.h"
#include "entity_pool_fixture.h"
#include "game/players/p_game_client.h"
#include "game/world/g_history_state.h"
#include "game/world/g_save.h"
#include "game/world/g_turret.h"
#include "game/world/items/g_hudelem.h"
#include "script/scr_memory_tree.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace {

constexpr size_t kBufferSize = 8u << 20;
// The first word of the sample client's record, to find it in the decoded block.
constexpr int32_t kClientMarker = 0x13572468;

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
    for (int32_t i = 0; i < 4; ++i) SV_SetUserinfo(i, "");
    svs.clientCount = savedClientCount_;
    ClearGameState();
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
    ThreatBias_Init();
    G_ResetEntityPool(0);
    level = {};
    level.maxAgents = AGENT_COUNT;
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

}  // namespace
