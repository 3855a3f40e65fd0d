// AI state records: lookup, brain set-up keeping the profile, and the archive blocks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ai_bots/bot_fixture.h"

namespace {

// Checks which entities own an AI state record, what setting up a brain clears or keeps, and how a
// record survives being written to two byte blocks and read back. The tests make a client in a
// numbered slot and work directly on the global record of the same slot. The archive tests write
// good blocks first, then change the live record, so that what they check afterwards shows what
// reading did. Damaged blocks are copies of the good ones, and a sentinel in the live record shows
// whether a refused read changed it.
class AIStateTest : public BotFixture {};

TEST_F(AIStateTest, OnlyBotClientsAndAgentsHaveAnAIState) {
  gentity* bot = Client(1, 1, CLIENT_BOT);
  gentity* human = Client(2, 2, CLIENT_HUMAN);
  EXPECT_EQ(Bot_GetAIState(bot), &g_botClientAI[1]);
  EXPECT_EQ(Bot_GetAIState(human), nullptr);
  EXPECT_EQ(Bot_GetAIState(&g_entities[100]), nullptr);
  EXPECT_TRUE(SV_IsBotEntity(bot));
  EXPECT_FALSE(Bot_IsBotEntity(human));
  EXPECT_EQ(Bot_GetClientAIState(&svs.clients[1]), &g_botClientAI[1]);
}

TEST_F(AIStateTest, InitBrainClearsTheMindButKeepsTheProfile) {
  gentity* ent = Client(1, 1, CLIENT_BOT);
  AIState* ai = &g_botClientAI[1];
  ai->profile.difficulty = 3;
  ai->profile.memoryEvents[4].time = 777;
  ai->profile.params.values[7] = 1.5f;
  ai->brain.brainFlags = 0xff;
  // Nonzero values go in on both sides of the divide, profile and mind, so a set-up that clears
  // too much or too little fails.
  ai->head.sentientInfo[3].lastNoticeTime = 55;
  ai->agentAIMark = 9;
  Bot_InitBrain(ai, ent);
  EXPECT_EQ(ai->profile.difficulty, 3);
  EXPECT_EQ(ai->profile.memoryEvents[4].time, 777);
  EXPECT_EQ(ai->profile.params.values[7], 1.5f);
  EXPECT_EQ(ai->brain.brainFlags, 0u);
  EXPECT_EQ(ai->head.sentientInfo[3].lastNoticeTime, 0);
  EXPECT_EQ(ai->head.sentientInfo[3].noticeKind, AI_NOTICE_NONE);
  EXPECT_EQ(ai->agentAIMark, 0);
  EXPECT_EQ(ai->head.sentient, ent->sentientRec);
  EXPECT_EQ(ent->sentientRec->ai, ai);
  EXPECT_EQ(ai->brain.ps, &g_clients[1].playerState);
  EXPECT_EQ(ai->brain.cmd, &svs.clients[1].lastCmd);
  // 8192 x 8192 = 67108864, a power of two that a float holds exactly, so the exact comparison is
  // sound. This and the next two start values are not zero: clearing the record alone would not
  // produce them.
  EXPECT_EQ(ai->head.maxSightDistSq, 67108864.0f);
  EXPECT_EQ(ai->brain.pathEnemyEntity, 2047);
  EXPECT_EQ(ai->brain.weaponWishTime, -1000);
}

TEST_F(AIStateTest, ArchiveRoundTripRebuildsReferencesAndHandles) {
  gentity* ent = Client(1, 1, CLIENT_BOT);
  gentity* other = Client(2, 2, CLIENT_HUMAN);
  AIState* ai = &g_botClientAI[1];
  ai->brain.brainFlags = 0x1234;
  ai->profile.memoryWriteIndex = 5;
  ai->profile.memoryEvents[4].value = 99;
  ai->head.sentientInfo[1].lastNoticeTime = 4321;
  EntHandle_Set(&ai->head.watches[0].ent, other);
  EntHandle_SetSentient(&ai->head.watchedSentient, Sentient_GetIndex(other->sentientRec));
  std::vector<uint8_t> brain(AI_BRAIN_BLOCK), profile(AI_PROFILE_BLOCK);
  // The size is a literal, so a change to the archived layout shows up here, before anything is
  // written into the buffers.
  ASSERT_EQ(Bot_ArchiveBrainSize(ai), 15016);
  Bot_WriteArchive(ai, brain.data(), profile.data());
  // No process address reaches the block.
  void* entityField;
  // The block keeps the record's own field offsets, so offsetof finds the field; memcpy reads it
  // without relying on the buffer's alignment.
  std::memcpy(&entityField, brain.data() + offsetof(AIState, head.entity), sizeof(void*));
  // The reference is stored as a small number, 2 for entity 1, which still means something when
  // the process runs at other addresses.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(entityField), 2u);
  PlayerState* ps = ai->brain.ps;
  // Setting up for entity 5 clears the flags and notices and points the head at the wrong entity,
  // so the checks on those can pass only if reading restores them. The player state pointer is put
  // back by hand because set-up replaces it too.
  Bot_InitBrain(ai, &g_entities[5]);
  ai->brain.ps = ps;
  Bot_ReadArchive(ai, brain.data(), static_cast<int32_t>(brain.size()), profile.data());
  EXPECT_EQ(ai->head.entity, ent);
  EXPECT_EQ(ai->head.sentient, ent->sentientRec);
  EXPECT_EQ(ai->brain.ps, ps);
  EXPECT_EQ(ai->brain.brainFlags, 0x1234u);
  EXPECT_EQ(ai->profile.memoryEvents[4].value, 99);
  EXPECT_EQ(ai->head.sentientInfo[1].lastNoticeTime, 4321);
  EXPECT_EQ(EntHandle_Get(&ai->head.watches[0].ent), other);
  EXPECT_EQ(EntHandle_GetSentientIndex(&ai->head.watchedSentient), Sentient_GetIndex(other->sentientRec));
}

TEST_F(AIStateTest, MalformedArchiveBlocksAreRefused) {
  Client(1, 1, CLIENT_BOT);
  AIState* ai = &g_botClientAI[1];
  std::vector<uint8_t> brain(AI_BRAIN_BLOCK), profile(AI_PROFILE_BLOCK);
  Bot_WriteArchive(ai, brain.data(), profile.data());
  struct Case {
    const char* name;
    // Takes both blocks, since the last case damages the profile and the others the brain.
    std::function<void(std::vector<uint8_t>&, std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"entity", [](auto& b, auto&) { int64_t v = 4000; std::memcpy(b.data() + offsetof(AIState, head.entity), &v, 8); }},
      {"sentient", [](auto& b, auto&) { int64_t v = 67; std::memcpy(b.data() + offsetof(AIState, head.sentient), &v, 8); }},
      {"node", [](auto& b, auto&) { int64_t v = 5; std::memcpy(b.data() + offsetof(AIState, brain.goal.node), &v, 8); }},
      {"waypoints", [](auto& b, auto&) { b[offsetof(AIState, head.path.count)] = 33; }},
      {"more waypoints than built", [](auto& b, auto&) {
         // Neither count is large; only their relation is wrong, 3 waypoints where 2 were built.
         b[offsetof(AIState, head.path.count)] = 3;
         b[offsetof(AIState, head.path.builtCount)] = 2;
       }},
      {"visible enemies", [](auto& b, auto&) { int32_t v = 65; std::memcpy(b.data() + offsetof(AIState, brain.visibleEnemyCount), &v, 4); }},
      {"memory index", [](auto&, auto& p) { int32_t v = 32; std::memcpy(p.data() + offsetof(BotProfile, memoryWriteIndex), &v, 4); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = brain, p = profile;
    c.spoil(b, p);
    // Set after the good blocks were written, so a read that copied the flags before refusing
    // would overwrite it.
    ai->brain.brainFlags = 0x77;
    EXPECT_TRUE(QzTest_Unwound([&] { Bot_ReadArchive(ai, b.data(), static_cast<int32_t>(b.size()), p.data()); }))
        << c.name;
    EXPECT_EQ(ai->brain.brainFlags, 0x77u) << c.name;  // the live record is untouched
    Com_ResetErrorStateForTest();
  }
}

// An animation-class agent's driver words travel in the shorter block: its goal and look
// entities come back as live handles, and damaged modes or references are refused.
TEST_F(AIStateTest, TheAgentDriverBlockRoundTripsAndRefusesDamage) {
  gentity* ent = Client(1, 1, CLIENT_BOT);
  gentity* other = Client(2, 2, CLIENT_HUMAN);
  AIState* ai = &g_botClientAI[1];
  // Must come before the fields below are filled, as it wipes the whole record.
  std::memset(static_cast<void*>(ai), 0, sizeof(*ai));
  // The mark selects the block: with it set, the archive size is the agent block's instead of the
  // full brain's 15016.
  ai->agentAIMark = 1;
  ai->head.entity = ent;
  // A reference into the live record, so the checks after reading see the restored values.
  AgentAIFields& f = ai->agentAI;
  f.aiState = AGENT_AI_MOVE;
  f.animMode = AGENT_ANIM_JUMP;
  f.goalNode = -1;
  f.goalRadius = 24.0f;
  f.stateThread = 77;
  EntHandle_Set(&f.goalEntity, other);
  EntHandle_Set(&f.lookTarget, ent);
  std::vector<uint8_t> brain(AI_AGENT_AI_BLOCK), profile(AI_PROFILE_BLOCK);
  ASSERT_EQ(Bot_ArchiveBrainSize(ai), static_cast<int32_t>(AI_AGENT_AI_BLOCK));
  Bot_WriteArchive(ai, brain.data(), profile.data());
  // The handles and radius are emptied so that only reading can bring them back. The thread stays
  // at 77, so finding 0 later shows it was dropped, not merely left alone.
  EntHandle_Set(&f.goalEntity, nullptr);
  EntHandle_Set(&f.lookTarget, nullptr);
  f.goalRadius = 0.0f;
  Bot_ReadArchive(ai, brain.data(), static_cast<int32_t>(brain.size()), profile.data());
  EXPECT_EQ(ai->agentAIMark, 1);
  EXPECT_EQ(EntHandle_Get(&f.goalEntity), other);
  EXPECT_EQ(EntHandle_Get(&f.lookTarget), ent);
  EXPECT_FLOAT_EQ(f.goalRadius, 24.0f);
  EXPECT_EQ(f.stateThread, 0);  // threads belong to the running scripts
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"goal node", [](auto& b) { int32_t v = 9999; std::memcpy(b.data() + offsetof(AIState, agentAI.goalNode), &v, 4); }},
      {"anim mode", [](auto& b) { int32_t v = 7; std::memcpy(b.data() + offsetof(AIState, agentAI.animMode), &v, 4); }},
      {"state", [](auto& b) { int32_t v = -1; std::memcpy(b.data() + offsetof(AIState, agentAI.aiState), &v, 4); }},
      {"goal entity", [](auto& b) { uint32_t v = 5000; std::memcpy(b.data() + offsetof(AIState, agentAI.goalEntity), &v, 4); }},
      {"history", [](auto& b) { int32_t v = 10; std::memcpy(b.data() + offsetof(AIState, agentAI.moveHistoryIndex), &v, 4); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = brain;
    c.spoil(b);
    // Differs from the 24 held in the block, so even a partly applied read would show.
    f.goalRadius = 5.0f;
    EXPECT_TRUE(QzTest_Unwound([&] { Bot_ReadArchive(ai, b.data(), static_cast<int32_t>(b.size()), profile.data()); }))
        << c.name;
    EXPECT_FLOAT_EQ(f.goalRadius, 5.0f) << c.name;
    Com_ResetErrorStateForTest();
  }
  // The record is global and outlives the test, so its handles are let go and it stops being
  // marked as an agent's.
  EntHandle_Set(&f.goalEntity, nullptr);
  EntHandle_Set(&f.lookTarget, nullptr);
  ai->agentAIMark = 0;
}

}  // namespace
