// Actor sound queues (the ring, its start and stop commands to clients and the callback of
// bots and agents) and entity mark sets (sharing, a full table, connecting clients and the
// mark bits of each client).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "game/shared/anim/bg_player_entity.h"
#include "common/error_trap.h"
#include "common/fixture_resets.h"
#include "game/players/p_game_client.h"
#include "game/world/g_actor_sounds.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_marks.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_level.h"
#include "game/world/g_player_dialog.h"
#include "script/scr_string.h"
#include "server/sv_game_services.h"

namespace {

std::vector<std::string> g_commands;  // "client: text"
std::vector<std::string> g_callbacks;  // "entity value"
bool g_active[18];
bool g_bot[18];

void RecordCommand(int32_t clientNum, const char* text) {
  g_commands.push_back(std::to_string(clientNum) + ": " + text);
}
void RecordCallback(gentity* actor, int32_t value, const float*) {
  g_callbacks.push_back(std::to_string(G_EntityNumber(actor)) + " " + std::to_string(value));
}
bool Active(int32_t n) { return g_active[n]; }
bool Bot(int32_t n) { return g_bot[n]; }

class ActorSounds : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    level = {};
    level.time = 1000;
    G_ClearActorSoundQueues();
    g_commands.clear();
    g_callbacks.clear();
    std::memset(g_active, 0, sizeof(g_active));
    std::memset(g_bot, 0, sizeof(g_bot));
    g_actorSoundCalls = {RecordCommand, RecordCallback, Active, Bot};
  }
  void TearDown() override {
    G_ResetActorSoundCalls();
    G_ClearActorSoundQueues();
    ErrorTrapFixture::TearDown();
  }
  static void Queue(int32_t actor, uint16_t sound, int32_t duration, int32_t key = 0, bool interrupt = false,
                    int32_t value = 0) {
    G_QueueActorSound(&g_entities[actor], value, sound, nullptr, duration, key, interrupt);
  }
  static void Frame(int32_t time) {
    level.time = time;
    for (int32_t a = 0; a < ACTOR_SOUND_QUEUE_COUNT; ++a) G_UpdateActorSoundQueue(a);
  }
};

TEST_F(ActorSounds, SoundsPlayOneAfterAnotherForAnActiveClient) {
  g_active[2] = true;
  Queue(2, 300, 500);
  Queue(2, 301, 200);
  EXPECT_EQ(g_commands, std::vector<std::string>{"2: n 300"});
  Frame(1500);  // still playing until after 1500
  EXPECT_EQ(g_commands.size(), 1u);
  Frame(1501);
  EXPECT_EQ(g_commands, (std::vector<std::string>{"2: n 300", "2: n 301"}));
  Frame(1800);
  EXPECT_EQ(g_actorSoundQueues[2].count, 0);
  EXPECT_TRUE(g_callbacks.empty());
}

TEST_F(ActorSounds, AFullQueueIgnoresTheSeventeenthSound) {
  for (int32_t i = 0; i < 16; ++i) Queue(4, static_cast<uint16_t>(256 + i), 100);
  EXPECT_EQ(g_actorSoundQueues[4].count, 16);
  Queue(4, 999, 100);
  EXPECT_EQ(g_actorSoundQueues[4].count, 16);
  for (const ActorSound& e : g_actorSoundQueues[4].entries) EXPECT_NE(e.soundId, 999);
}

TEST_F(ActorSounds, AKeyedInterruptStopsThePlayingSoundAndItsReplacementStartsNext) {
  g_active[1] = true;
  Queue(1, 300, 1000, 7);
  Queue(1, 301, 100);
  Queue(1, 302, 100, 7, true);  // replaces the playing entry in place
  EXPECT_EQ(g_commands, (std::vector<std::string>{"1: n 300", "1: h 300", "1: n 302"}));
  EXPECT_EQ(g_actorSoundQueues[1].count, 2);
  // An unkeyed sound waits behind the others.
  Queue(1, 303, 100, 0);
  g_commands.clear();
  Frame(1101);
  EXPECT_EQ(g_commands, std::vector<std::string>{"1: n 301"});
  // Interrupting a keyed sound that waits its turn stops nothing: it is replaced where it waits.
  Queue(1, 304, 100, 9);
  g_commands.clear();
  Queue(1, 305, 100, 9, true);
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(g_actorSoundQueues[1].count, 3);
}

TEST_F(ActorSounds, AnnouncerDialogOfAGroupTakesTheQueuedPlaceOfThatGroup) {
  g_active[6] = true;
  // Two script strings, by number: the queue keeps them as they are.
  const ScrStringId status = 41, notify = 57;
  const float origin[3] = {1.0f, 2.0f, 3.0f};
  gentity* player = &g_entities[6];
  G_QueuePlayerDialog(player, notify, 400, origin, 2000, 0, false);
  G_QueuePlayerDialog(player, notify, 401, origin, 500, status, false);
  // Same group, no replace flag: the waiting line is overwritten, nothing is stopped.
  G_QueuePlayerDialog(player, notify, 402, origin, 700, status, false);
  EXPECT_EQ(g_commands, std::vector<std::string>{"6: n 400"});
  const ActorSoundQueue& q = g_actorSoundQueues[6];
  ASSERT_EQ(q.count, 2);
  const ActorSound& waiting = q.entries[(q.head + 1) % ACTOR_SOUND_QUEUE_LENGTH];
  EXPECT_EQ(waiting.soundId, 402);
  EXPECT_EQ(waiting.duration, 700);
  EXPECT_EQ(waiting.value, static_cast<int32_t>(notify));
  EXPECT_FLOAT_EQ(waiting.origin[2], 3.0f);
  Frame(3001);
  EXPECT_EQ(g_commands.back(), "6: n 402");
  // Replacing the group's line while it plays stops it and starts the new one.
  G_QueuePlayerDialog(player, notify, 403, origin, 100, status, true);
  EXPECT_EQ(g_commands, (std::vector<std::string>{"6: n 400", "6: n 402", "6: h 402", "6: n 403"}));
  EXPECT_EQ(q.count, 1);
}

TEST_F(ActorSounds, InactiveClientsGetNoCommandsAndBotsAndAgentsGetTheCallback) {
  Queue(3, 300, 100, 0, false, 11);
  EXPECT_TRUE(g_commands.empty());
  EXPECT_TRUE(g_callbacks.empty());
  g_bot[5] = true;
  g_active[5] = true;
  Queue(5, 301, 100, 0, false, 12);
  Queue(ENTITY_FIRST_AGENT + 2, 302, 100, 0, false, 13);
  EXPECT_EQ(g_callbacks, (std::vector<std::string>{"5 12", "20 13"}));
  EXPECT_EQ(g_commands, std::vector<std::string>{"5: n 301"});
  // A sound of none starts silently.
  g_active[6] = true;
  Queue(6, 0, 100);
  EXPECT_EQ(g_commands.size(), 1u);
  G_ClearActorRecord(&g_entities[5]);
  EXPECT_EQ(g_actorSoundQueues[5].count, 0);
}

class EntityMarks : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    QzTest_FreshScriptStrings();
    level = {};
    G_ResetEntityPool(0);
    std::memset(g_clients, 0, sizeof(g_clients));
    for (int32_t n = 0; n < 4; ++n) {
      g_clients[n].session.connectState = CON_CONNECTED;
      g_entities[n].isLive = 1;
      g_entities[n].gameClient = &g_clients[n];
    }
  }
  void TearDown() override {
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    std::memset(g_clients, 0, sizeof(g_clients));
    QzTest_FreshScriptStrings();
    ErrorTrapFixture::TearDown();
  }
  static int32_t Value(int32_t client, int32_t set) {
    return G_GetMarkValue(G_PlayerMarkBits(&g_clients[client].playerState), set);
  }
  static bool Flag(int32_t client, int32_t set) {
    return G_GetMarkFlag(G_PlayerMarkBits(&g_clients[client].playerState), set);
  }
};

TEST_F(EntityMarks, IdenticalMarksShareOneSet) {
  gentity* a = G_Spawn();
  gentity* b = G_Spawn();
  G_SetEntityMarks(a, 0x3, 4, true);
  G_SetEntityMarks(b, 0x3, 4, true);
  const int32_t k = G_GetEntityMarkSet(a);
  ASSERT_GE(k, 0);
  EXPECT_EQ(G_GetEntityMarkSet(b), k);
  EXPECT_EQ(level.entityMarkSets[k].refCount, 2);
  EXPECT_EQ(Value(0, k), 5);
  EXPECT_TRUE(Flag(1, k));
  EXPECT_EQ(Value(2, k), 0);
  // Changing one moves it to a set of its own.
  G_SetEntityMarks(b, 0x1, 2, false);
  const int32_t kb = G_GetEntityMarkSet(b);
  EXPECT_NE(kb, k);
  EXPECT_EQ(level.entityMarkSets[k].refCount, 1);
  EXPECT_EQ(Value(0, kb), 3);
  EXPECT_FALSE(Flag(0, kb));
  EXPECT_EQ(Value(1, kb), 5);  // client 1 keeps b's old value
  // Releasing frees the set and the client bits.
  G_ReleaseEntity(a);
  EXPECT_EQ(level.entityMarkSets[k].refCount, 0);
  EXPECT_EQ(Value(0, k), 0);
}

TEST_F(EntityMarks, AFullTableLeavesANewEntityWithoutMarks) {
  std::vector<gentity*> marked;
  for (int32_t k = 0; k < LEVEL_MARK_SETS; ++k) {
    gentity* e = G_Spawn();
    G_SetEntityMarks(e, 0x1, k % 7, k >= 7);  // 32 different contents
    G_SetEntityMarks(e, 0x2, k / 7, false);
    ASSERT_GE(G_GetEntityMarkSet(e), 0) << k;
    marked.push_back(e);
  }
  gentity* late = G_Spawn();
  G_SetEntityMarks(late, 0x4, 6, true);
  EXPECT_EQ(G_GetEntityMarkSet(late), -1);
  EXPECT_FALSE(late->entityState.stateFlags & MARK_HAS_SET);
}

TEST_F(EntityMarks, AConnectingClientGetsNoValueAndClearingTheLastClientDropsTheSet) {
  g_clients[3].session.connectState = CON_CONNECTING;
  gentity* e = G_Spawn();
  G_SetEntityMarks(e, 0x9, 6, true);  // clients 0 and 3
  const int32_t k = G_GetEntityMarkSet(e);
  ASSERT_GE(k, 0);
  EXPECT_EQ(level.entityMarkSets[k].clientMask, 0x9u);
  EXPECT_EQ(level.entityMarkSets[k].values[3], 0);
  EXPECT_EQ(Value(0, k), 7);
  EXPECT_EQ(Value(3, k), 0);  // a connecting client's bits are not rebuilt
  G_ClearEntityMarks(e, 0x1);
  EXPECT_EQ(Value(0, G_GetEntityMarkSet(e)), 0);
  G_ClearEntityMarks(e, 0x8);
  EXPECT_EQ(G_GetEntityMarkSet(e), -1);
  for (const EntityMarkSet& set : level.entityMarkSets) EXPECT_EQ(set.refCount, 0);
}

TEST_F(EntityMarks, ADisconnectingClientLeavesEverySetAndPlayersKeepTheirSetInThePlayerState) {
  gentity* player = &g_entities[1];
  gentity* thing = G_Spawn();
  G_SetEntityMarks(player, 0x5, 1, false);
  G_SetEntityMarks(thing, 0x4, 2, false);
  EXPECT_TRUE(g_clients[1].playerState.entityFlags & MARK_HAS_SET);
  EXPECT_FALSE(player->entityState.stateFlags & MARK_HAS_SET);
  const int32_t kt = G_GetEntityMarkSet(thing);
  EXPECT_EQ(Value(2, kt), 3);
  G_RemoveClientFromMarks(2);
  EXPECT_EQ(G_GetEntityMarkSet(thing), -1);
  const int32_t kp = G_GetEntityMarkSet(player);
  ASSERT_GE(kp, 0);
  EXPECT_EQ(level.entityMarkSets[kp].clientMask, 0x1u);
  // A spawning client's bits are rebuilt for it alone.
  std::memset(const_cast<uint8_t*>(G_PlayerMarkBits(&g_clients[0].playerState)), 0, PS_MARK_BITS_BYTES);
  G_UpdateClientMarkBits(&g_entities[0]);
  EXPECT_EQ(Value(0, kp), 2);
}

// A player's entity state is refilled from its player state after every think, and its own
// client reads its hidden parts there: the mask goes into both.
TEST_F(EntityMarks, APlayersHiddenPartsGoIntoItsPlayerStateToo) {
  gentity* player = &g_entities[1];
  const uint32_t hidden[PS_PART_MASK_WORDS] = {0x80000000u, 0, 0x10u, 0, 0, 0, 0, 1u};
  G_SetEntityPartMask(player, hidden);
  uint32_t carried[PS_PART_MASK_WORDS];
  BG_GetPlayerPartMask(&g_clients[1].playerState, carried);
  EXPECT_EQ(std::memcmp(carried, hidden, sizeof(hidden)), 0);
  EXPECT_EQ(std::memcmp(player->entityState.partMask, hidden, sizeof(hidden)), 0);
  const uint32_t none[PS_PART_MASK_WORDS] = {};
  G_SetEntityPartMask(player, none);
  BG_GetPlayerPartMask(&g_clients[1].playerState, carried);
  EXPECT_EQ(std::memcmp(carried, none, sizeof(none)), 0);
  // Other entities have no player state to write.
  gentity* thing = G_Spawn();
  G_SetEntityPartMask(thing, hidden);
  EXPECT_EQ(std::memcmp(thing->entityState.partMask, hidden, sizeof(hidden)), 0);
}

}  // namespace
