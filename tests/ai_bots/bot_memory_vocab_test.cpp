// Script vocabularies, button requests and the memory-event ring of a bot.
#include <gtest/gtest.h>

#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_vocab.h"
#include "ai_bots/bot_fixture.h"

namespace {

// Each vocabulary has its own result for a word it does not know, so callers cannot test for one
// shared "not found" number: a path style gives 10, a personality 4, a difficulty 5, a goal
// priority 0. The mixed-case rows pin the case-insensitive match.
TEST(BotVocabulary, WordsAreFoundIgnoringCaseAndUnknownWordsGiveTheirValue) {
  struct Case {
    int32_t (*lookup)(const char*);
    const char* word;
    int32_t value;
  } cases[] = {
      {Bot_PathStyleFromName, "HUNT_TRAFFIC", 5},
      {Bot_PathStyleFromName, "", 10},
      {Bot_PathStyleFromName, "zigzag", 10},
      {Bot_GoalPriorityFromName, "Tactical", 6},
      {Bot_GoalPriorityFromName, "whatever", 0},
      {Bot_PersonalityFromName, "CAMPER", 3},
      {Bot_PersonalityFromName, "coward", 4},
      {Bot_DifficultyFromName, "Veteran", 3},
      {Bot_DifficultyFromName, "godlike", 5},
      {Bot_ButtonFromName, "Tactical", 6},
      {Bot_ButtonFromName, "reload", 7},
      {Bot_FlagFromName, "no_enemy_search", 16},
      {Bot_FlagFromName, "fly", 17},
      {Bot_MemoryFlagFromName, "investigated", 4},
      {Bot_MemoryFlagFromName, "killer_died", 2},
      {Bot_MemoryFlagFromName, "nope", 0},
      {Bot_MemoryEventFromName, "Known_Enemy", 2},
      {Bot_GoalTypeFromName, "script_forced", 6},
      {Bot_GrenadeKindFromName, "LETHAL", 1},
      {Bot_NodeDangerFromName, "path_ally", 4},
      {Bot_ComparisonFromName, "<", 1},
      {Bot_ComparisonFromName, "=", 2},
      {Bot_ComparisonFromName, nullptr, 2},
  };
  // The last row passes a null word, so the failure message needs a substitute text for it.
  for (const Case& c : cases) EXPECT_EQ(c.lookup(c.word), c.value) << (c.word ? c.word : "(null)");
}

// Gives each test one bot on team 1 in client slot 0, plus helpers to fill its event ring and read
// it back as a list of values.
class BotMemory : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    bot = &g_botClientAI[0];
    Client(0, 1, CLIENT_BOT);
  }
  // Bot_AddMemoryEvent takes no time argument; the event is stamped from level.time, so the clock
  // is set first. Tests add in rising time order, which makes ring order and age agree.
  void Add(int32_t time, int32_t kind = 0, int32_t value = 0) {
    level.time = time;
    Bot_AddMemoryEvent(bot, kind, value, nullptr, nullptr, -1);
  }
  // Collects the values in the order the walk returns them. The cursor in w carries the position
  // between calls and must be initialised before the first one; a null event ends the walk. A
  // bound of 0 leaves that side of the window open.
  std::vector<int32_t> Walk(int32_t newest, int32_t oldest) {
    BotMemoryWalk w;
    Bot_InitMemoryWalk(&w);
    std::vector<int32_t> values;
    while (const BotMemoryEvent* e = Bot_NextMemoryEvent(bot, newest, oldest, &w)) values.push_back(e->value);
    return values;
  }
  AIState* bot = nullptr;
};

TEST_F(BotMemory, AFullRingYieldsEveryEventNewestFirstAcrossTheWrap) {
  // The ring has 32 slots, so the 33rd event reuses the slot of event 0 and the walk has to cross
  // the array's end to reach the older ones.
  for (int32_t i = 0; i < 33; ++i) Add(1000 + 10 * i, 0, i);
  const std::vector<int32_t> values = Walk(0, 0);
  ASSERT_EQ(values.size(), 32u);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(values[i], 32 - i);  // event 0 was overwritten
}

// A walk that starts below the newest event of a full ring goes back round to the newest slot
// and stops there: it never returns the events newer than its window.
TEST_F(BotMemory, AWalkBelowTheNewestEventOfAFullRingStopsAtTheNewestSlot) {
  for (int32_t i = 0; i < 33; ++i) Add(1000 + 10 * i, 0, i);  // event i at 1000 + 10 i
  const std::vector<int32_t> values = Walk(1200, 0);
  // Events 1 to 32 survive. Events 21 to 32, at 1210 to 1320, are newer than 1200, which leaves 20
  // down to 1.
  ASSERT_EQ(values.size(), 20u);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(values[i], 20 - i);
}

// Both bounds are inclusive: the window 1300 to 1100 returns event 3 at exactly 1300 and event 1
// at exactly 1100.
TEST_F(BotMemory, TimeWindowsBoundTheWalk) {
  for (int32_t i = 0; i < 5; ++i) Add(1000 + 100 * i, 0, i);  // times 1000..1400
  struct Case {
    int32_t newest, oldest;
    std::vector<int32_t> values;
  } cases[] = {
      {0, 0, {4, 3, 2, 1, 0}},
      {1250, 0, {2, 1, 0}},
      {0, 1150, {4, 3, 2}},
      {1300, 1100, {3, 2, 1}},
      {999, 0, {}},  // every event is newer than the window
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.newest, c.oldest), c.values) << c.newest << " " << c.oldest;
}

TEST_F(BotMemory, FindHasFlagAndCollect) {
  const float a[3] = {0, 0, 0}, b[3] = {1000, 0, 0};
  level.time = 2000;
  Bot_AddMemoryEvent(bot, 1, 7, a, b, 5);
  level.time = 2100;
  Bot_AddMemoryEvent(bot, 3, 8, b, nullptr, -1);
  EXPECT_EQ(Bot_FindMemoryEvent(bot, 1u << 1, 0, 0)->value, 7);
  // Kinds are passed as a bit mask, one bit per kind. With both kinds allowed the newer event
  // wins, so 8 is found before 7.
  EXPECT_EQ(Bot_FindMemoryEvent(bot, (1u << 1) | (1u << 3), 0, 0)->value, 8);
  EXPECT_TRUE(Bot_HasMemoryEvent(bot, 1, 5, a, 0, 0));
  // The event holds a as its first position and b as its second; only the first is compared, so
  // asking at b fails.
  EXPECT_FALSE(Bot_HasMemoryEvent(bot, 1, 5, b, 0, 0));
  EXPECT_FALSE(Bot_HasMemoryEvent(bot, 1, 6, nullptr, 0, 0));
  Bot_FlagMemoryEvents(bot, 0, 0, 1u << 1, 1, a, 10.0f, 4);
  // The third argument names flags an event must carry, the fourth flags it must not. Flag 4 was
  // just set on event 7, so the same search succeeds here and finds nothing below.
  EXPECT_EQ(Bot_FindMemoryEvent(bot, 1u << 1, 4, 0)->value, 7);
  EXPECT_EQ(Bot_FindMemoryEvent(bot, 1u << 1, 0, 4), nullptr);
  float out[4][3];
  int32_t counter = 0;
  // Fills the output with non-zero bytes, so the zeros checked below can only come from the call.
  std::memset(out, 0x7f, sizeof(out));
  // Writing begins at index 1, so the two events land in out[1] and out[2].
  Bot_CollectMemoryPositions(bot, 0, 0, (1u << 1) | (1u << 3), 3, out, 1, 4, &counter, 0);
  EXPECT_EQ(counter, 2);  // an unknown selector writes zeros but still counts
  EXPECT_EQ(out[1][0], 0.0f);
  EXPECT_EQ(out[2][0], 0.0f);
  counter = 0;
  Bot_CollectMemoryPositions(bot, 0, 0, 1u << 1, 2, out, 0, 4, &counter, 4);
  EXPECT_EQ(counter, 0);  // its only event carries the excluded flag
}

TEST_F(BotMemory, TeamWalkMergesTeammatesAndKeepsPrivateEventsToTheirOwner) {
  Client(1, 1, CLIENT_BOT);
  Client(2, 2, CLIENT_BOT);
  AIState* mate = &g_botClientAI[1];
  AIState* enemy = &g_botClientAI[2];
  auto add = [](AIState* ai, int32_t time, int32_t value, uint8_t flags) {
    level.time = time;
    Bot_AddMemoryEvent(ai, 0, value, nullptr, nullptr, -1);
    // The write index points at the next slot, so adding 31 modulo 32 steps back to the event just
    // added; index 0 gives slot 31. Flags are set afterwards because the add call takes none.
    ai->profile.memoryEvents[(ai->profile.memoryWriteIndex + 31) % 32].flags = flags;
  };
  add(bot, 1000, 1, 0);
  add(mate, 1100, 2, 0);
  add(bot, 1200, 3, 0);
  add(mate, 1300, 4, 8);  // private to the mate
  add(enemy, 1400, 5, 0);
  auto walk = [](AIState* ai) {
    BotMemoryWalk w;
    Bot_InitMemoryWalk(&w);
    std::vector<int32_t> values;
    while (const BotMemoryEvent* e = Bot_NextTeamMemoryEvent(ai, 1 << 1, 0, 0, &w)) values.push_back(e->value);
    return values;
  };
  // The two rings are merged by time, not read one after the other. Event 4 is hidden from the bot
  // by flag 8 but shown to its owner, and event 5 of the other team appears in neither walk.
  EXPECT_EQ(walk(bot), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(walk(mate), (std::vector<int32_t>{4, 3, 2, 1}));
}

TEST_F(BotMemory, ButtonPressesAreOneShotsAndUseAndAdsAreHeld) {
  Bot_PressButton(bot, BOT_BUTTON_JUMP, 0);
  Bot_PressButton(bot, BOT_BUTTON_JUMP, 0);
  Bot_PressButton(bot, BOT_BUTTON_LETHAL, 0);
  // Pressing jump twice sets the same bit, so 0x12 is jump (0x10) plus lethal (0x2).
  EXPECT_EQ(bot->brain.pendingPresses, 0x12u);
  Bot_ReleaseButton(bot, BOT_BUTTON_JUMP);
  EXPECT_EQ(bot->brain.pendingPresses, 0x2u);
  Bot_PressButton(bot, BOT_BUTTON_ADS, 500);
  EXPECT_EQ(bot->brain.scriptAdsUntil, level.time + 500);
  Bot_ReleaseButton(bot, BOT_BUTTON_ADS);
  // Releasing ends the hold by pulling its end time back to the present.
  EXPECT_EQ(bot->brain.scriptAdsUntil, level.time);
  // 7 is also what Bot_ButtonFromName gives for an unknown word, so a misspelt button leaves the
  // pending presses unchanged.
  Bot_PressButton(bot, 7, 100);  // not a button
  EXPECT_EQ(bot->brain.pendingPresses, 0x2u);
}

TEST_F(BotMemory, SearchPointsClusterRepeatedDeathsToOneCampingKiller) {
  Client(1, 1, CLIENT_BOT);
  gentity* killer = Client(5, 2, CLIENT_HUMAN);
  gentity* other = Client(6, 2, CLIENT_HUMAN);
  const int32_t k = static_cast<int32_t>(killer - g_entities);
  const int32_t o = static_cast<int32_t>(other - g_entities);
  auto death = [](AIState* ai, int32_t time, float x, int32_t e, uint8_t flags) {
    level.time = time;
    const float p[3] = {x, 0, 0};
    Bot_AddMemoryEvent(ai, 1, 0, p, nullptr, e);
    ai->profile.memoryEvents[(ai->profile.memoryWriteIndex + 31) % 32].flags = flags;
  };
  // Flag 1 marks a killer who stood still. These two deaths to the same killer, one from each
  // teammate, together make the single expected point.
  death(bot, 20000, 0, k, 1);
  death(&g_botClientAI[1], 21000, 200, k, 1);  // a teammate, 200 units away
  death(bot, 22000, 5000, o, 1);               // alone: no point
  death(bot, 23000, 5100, o, 1 | 2);           // the killer has died since
  level.time = 25000;
  float out[9][3];
  ASSERT_EQ(Bot_CollectSearchPoints(bot, false, out, 9), 1);
  EXPECT_EQ(out[0][0], 200.0f);  // the cluster sits where its newest death opened it
  aiTeamModeFFA = 1;
  // In free-for-all the teammate's death no longer counts, leaving the bot one lone death to each
  // killer and so no point.
  EXPECT_EQ(Bot_CollectSearchPoints(bot, false, out, 9), 0);
}

// Newest first, eighteen lone deaths to eighteen campers fill every cluster, so the two older
// deaths to one more camper open none and give no point; with humans only, deaths to a camping
// bot are not counted at all.
TEST_F(BotMemory, SearchPointsStopOpeningClustersAtEighteenAndHumansOnlySkipsBotKillers) {
  gentity* camperBot = Client(7, 2, CLIENT_BOT);
  const int32_t b = static_cast<int32_t>(camperBot - g_entities);
  auto death = [this](int32_t time, float x, int32_t e) {
    level.time = time;
    const float p[3] = {x, 0, 0};
    Bot_AddMemoryEvent(bot, 1, 0, p, nullptr, e);
    bot->profile.memoryEvents[(bot->profile.memoryWriteIndex + 31) % 32].flags = 1;
  };
  float out[9][3];
  death(20000, 0, b);
  death(20100, 100, b);
  level.time = 21000;
  EXPECT_EQ(Bot_CollectSearchPoints(bot, false, out, 9), 1);
  // The same two deaths gave a point just above; only the humans-only argument differs.
  EXPECT_EQ(Bot_CollectSearchPoints(bot, true, out, 9), 0);
  // Entities 20 to 37 die out at 1000-unit steps, one death each. With the first two that makes 20
  // events, which fit the 32 slots, so the result of 0 comes from the cluster limit and not from
  // overwritten events.
  for (int32_t i = 0; i < 18; ++i) death(22000 + i * 100, 1000.0f * static_cast<float>(i + 1), 20 + i);
  level.time = 25000;
  EXPECT_EQ(Bot_CollectSearchPoints(bot, false, out, 9), 0);
}

}  // namespace
