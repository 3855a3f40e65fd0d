// Difficulty parameters from the table, the per-match draws, names and the userinfo.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_names.h"
#include "ai_bots/bot_fixture.h"
#include "core/info_string.h"
#include "game/shared/bg_rules.h"
#include "common/empty_match_rules_env.h"
#include "ui/match_rules.h"

namespace {

// Each test works on client 0, set up as a bot, through its AI state in bot. The base SetUp runs
// first, before the client is added to what it prepares.
class BotProfileTest : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    Client(0, 1, CLIENT_BOT);
    bot = &g_botClientAI[0];
  }
  AIState* bot = nullptr;
};

TEST_F(BotProfileTest, LoadsTheColumnOfTheDifficultyAndDefaultReadsRegular) {
  // After the name, a row holds one column per difficulty, 0 to 3. YAWSPEED is read back as
  // yawSpeed, so case does not matter in names. For the flag, 0.5 counts as on, while 0.0 and the
  // non-numeric x count as off.
  TextTable t("mp/botDifficultyTable.csv",
              "reactionTime,800,500,300,150\n"
              "allowGrenades,0,0.5,0.0,x\n"
              "YAWSPEED,6,9,12,16\n");
  Link(&t);
  // Difficulties 4 and 9 have no column of their own and read that of difficulty 1, hence 500 and
  // 9 again.
  struct Case {
    int32_t difficulty;
    float reaction, yaw;
    bool grenades;
  } cases[] = {{0, 800, 6, false}, {1, 500, 9, true}, {2, 300, 12, false}, {3, 150, 16, false},
               {4, 500, 9, true},  {9, 500, 9, true}};
  for (const Case& c : cases) {
    Bot_LoadDifficulty(bot, c.difficulty);
    EXPECT_EQ(Bot_GetDifficultyParam(bot, "reactionTime"), c.reaction) << c.difficulty;
    EXPECT_EQ(Bot_GetDifficultyParam(bot, "yawSpeed"), c.yaw) << c.difficulty;
    EXPECT_EQ(Bot_GetDifficultyParam(bot, "allowGrenades") != 0.0f, c.grenades) << c.difficulty;
  }
}

TEST_F(BotProfileTest, AMisspeltNameStopsTheLoadAndKeepsEarlierValues) {
  TextTable t("mp/botDifficultyTable.csv",
              "meleeDist,64,80,96,96\n"
              "meleDist,1,1,1,1\n"
              "goalRadius,128,128,96,64\n");
  Link(&t);
  // The seeded 42 shows where the load stops. Difficulty 1 would put 128 here if the goalRadius
  // row were reached, but the unknown name before it ends the load, after meleeDist has already
  // taken its 80.
  bot->profile.params.values[27] = 42.0f;  // goalRadius from an earlier load
  Bot_LoadDifficulty(bot, 1);
  EXPECT_EQ(Bot_GetDifficultyParam(bot, "meleeDist"), 80.0f);
  EXPECT_EQ(Bot_GetDifficultyParam(bot, "goalRadius"), 42.0f);
  EXPECT_EQ(Bot_FindDifficultyParam("meleDist"), nullptr);
  EXPECT_EQ(Bot_FindDifficultyParam("GOALRADIUS")->position, 27);
}

TEST_F(BotProfileTest, AnEmptyTableLoadsNothing) {
  TextTable t("mp/botDifficultyTable.csv", "");
  Link(&t);
  // Flags and floats start out dirty because a load treats them differently: the flag word is
  // cleared even when no row follows, while floats keep their values until a row overwrites them.
  bot->profile.params.flags = 0xff;
  bot->profile.params.values[0] = 3.0f;
  Bot_LoadDifficulty(bot, 0);
  EXPECT_EQ(bot->profile.params.flags, 0u);
  EXPECT_EQ(bot->profile.params.values[0], 3.0f);
}

TEST_F(BotProfileTest, EveryFloatRowOwnsItsOwnPlaceInTheBlock) {
  std::set<int32_t> places;
  std::set<uint32_t> masks;
  for (int32_t r = 0; r < BOT_DIFFICULTY_PARAM_ROWS; ++r) {
    const BotDifficultyParamRow* row = Bot_GetDifficultyParamRow(r);
    if (row->kind == BOT_PARAM_FLAG) masks.insert(row->mask);
    else places.insert(row->position);
    // Comparing row pointers also catches two rows sharing a name, since the lookup can return
    // just one of them.
    EXPECT_EQ(Bot_FindDifficultyParam(row->name), row);
  }
  // Float rows use places in the value array and flag rows use bits, so they are counted apart. A
  // new row in the difficulty table changes the counts expected here.
  EXPECT_EQ(places.size(), 52u);
  EXPECT_EQ(*places.rbegin(), 51);
  EXPECT_EQ(masks.size(), 8u);
}

// Every row read through its compiled-in place, as the bot code reads it, against the row the
// name lookup finds, over every difficulty and after a script sets a value.
template <size_t... I>
void ExpectResolvedReadsMatchTheLookup(const AIState* bot, std::index_sequence<I...>) {
  // The pack expands in table order, so resolved[r] belongs to row r, which the loop below relies
  // on.
  const float resolved[] = {Bot_GetDifficultyParam(bot, BotDifficultyParamName(BOT_DIFFICULTY_PARAM_TABLE[I].name))...};
  for (int32_t r = 0; r < BOT_DIFFICULTY_PARAM_ROWS; ++r) {
    const BotDifficultyParamRow* row = Bot_FindDifficultyParam(Bot_GetDifficultyParamRow(r)->name);
    // A fatal failure leaves just this helper, before the null row would be dereferenced; the
    // calling test carries on.
    ASSERT_NE(row, nullptr);
    const BotDifficultyParams& p = bot->profile.params;
    // A flag reads as 1 or 0 whatever its mask, to match the float that the parameter read
    // returns.
    const float looked = row->kind == BOT_PARAM_FLAG ? ((p.flags & row->mask) ? 1.0f : 0.0f) : p.values[row->position];
    EXPECT_EQ(resolved[r], looked) << row->name;
  }
}

TEST_F(BotProfileTest, ResolvedParametersReadWhatTheNameLookupReadsForEveryRowAndDifficulty) {
  std::string csv;
  for (int32_t r = 0; r < BOT_DIFFICULTY_PARAM_ROWS; ++r) {
    const BotDifficultyParamRow* row = Bot_GetDifficultyParamRow(r);
    csv += row->name;
    for (int32_t d = 0; d < 4; ++d) {
      csv += ',';
      // Float cells differ by row and by column, so a read from the wrong place shows up: row 33
      // at difficulty 2 holds 3303. Flags can only alternate between 0 and 1.
      csv += std::to_string(row->kind == BOT_PARAM_FLAG ? (r + d) % 2 : 100 * r + d + 1);
    }
    csv += "\n";
  }
  TextTable t("mp/botDifficultyTable.csv", csv.c_str());
  Link(&t);
  for (int32_t d : {0, 3, 1, 4, 2}) {
    Bot_LoadDifficulty(bot, d);
    ExpectResolvedReadsMatchTheLookup(bot, std::make_index_sequence<BOT_DIFFICULTY_PARAM_ROWS>());
    // goalRadius is row 33 of the table although its place among the values is 27. Difficulty 3
    // gives 3304, and difficulty 4 gives 3302, the same as difficulty 1.
    EXPECT_EQ(Bot_GetDifficultyParam(bot, "GoalRadius"), static_cast<float>(100 * 33 + (d == 4 ? 1 : d) + 1));
  }
  bot->profile.params.values[14] = 7.0f;  // reactionTime, as a script sets it
  // Flipping one bit changes a flag as well as a float after the load, so a resolved read must
  // fetch the current value and not one remembered from loading.
  bot->profile.params.flags ^= 0x20;
  ExpectResolvedReadsMatchTheLookup(bot, std::make_index_sequence<BOT_DIFFICULTY_PARAM_ROWS>());
  EXPECT_EQ(Bot_GetDifficultyParam(bot, "reactionTime"), 7.0f);
}

TEST_F(BotProfileTest, PersonalitiesFollowAdvancedPersonalityAndTheDifficultyChangeClearsTheCard) {
  TextTable t("mp/botDifficultyTable.csv", "advancedPersonality,0,0,1,1\n");
  Link(&t);
  std::set<int32_t> seen;
  // The personality is drawn anew on each call, so many calls are needed to see the whole range.
  // With advancedPersonality off that range is 0 and 1.
  for (int32_t i = 0; i < 200; ++i) {
    Bot_ApplyMatchDifficulty(bot);
    seen.insert(bot->profile.personality);
    const int32_t style = bot->brain.pathStyle;
    EXPECT_TRUE(style == 5 || style == 6);
  }
  EXPECT_EQ(seen, (std::set<int32_t>{0, 1}));
  bot->profile.playerCard[0] = 3;
  Bot_ApplyMatchDifficulty(bot);  // same difficulty: the card stays
  EXPECT_EQ(bot->profile.playerCard[0], 3);
  // Column 2 of the table turns advancedPersonality on. Moving to this difficulty is also what
  // clears the card value 3 set above.
  MatchRules_GetCurrent()->botDifficulty[0] = 2;
  Bot_ApplyMatchDifficulty(bot);
  EXPECT_EQ(bot->profile.difficulty, 2);
  EXPECT_EQ(bot->profile.playerCard[0], 0);
  // The set still holds 0 and 1 from the first loop, so these draws have to add 2 and 3 and
  // nothing beyond them.
  for (int32_t i = 0; i < 200; ++i) {
    Bot_ApplyMatchDifficulty(bot);
    seen.insert(bot->profile.personality);
  }
  EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3}));
}

TEST_F(BotProfileTest, NamesCycleThroughTheBotRowsAndSkipNamesHumansUse) {
  TextTable t("mp/namesTable.csv", "tag,name\nplayer,Nobody\nbot0,Ace\nbot1,Blitz\nbot2,Cobalt\n");
  Link(&t);
  std::set<std::string> first;
  std::vector<std::string> order;
  // Three rows name bots, so the fourth pick comes round to the first again. The starting name is
  // left open, and the checks compare picks with each other only.
  for (int32_t i = 0; i < 4; ++i) order.push_back(Bot_PickName());
  for (int32_t i = 0; i < 3; ++i) first.insert(order[i]);
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(order[3], order[0]);
  // A human using the next name (in another case) makes the picker skip it.
  Client(3, 2, CLIENT_HUMAN);
  // The last pick was order[0] again, so order[1] would come next if nobody used it.
  const std::string next = order[1];
  std::string upper = next;
  // The cast to unsigned char is needed because toupper is undefined for negative char values
  // other than EOF.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::snprintf(svs.clients[3].name, sizeof(svs.clients[3].name), "%s", upper.c_str());
  EXPECT_TRUE(Bot_IsNameInUse(next.c_str()));
  EXPECT_NE(std::string(Bot_PickName()), next);
}

// Only rows whose tag starts with "bot" in lower case name bots.
TEST_F(BotProfileTest, OnlyLowerCaseBotRowsNameBots) {
  TextTable t("mp/namesTable.csv", "tag,name\nbot0,Ace\nbot1,Blitz\nBot2,Zed\nBOT3,Yves\n");
  Link(&t);
  std::set<std::string> names;
  // Eight picks go round the two names several times, and would reach Zed and Yves too if their
  // tags counted.
  for (int32_t i = 0; i < 8; ++i) names.insert(Bot_PickName());
  EXPECT_EQ(names, (std::set<std::string>{"Ace", "Blitz"}));
}

TEST_F(BotProfileTest, WithoutBotRowsEveryBotIsBotPlayer) {
  TextTable t("mp/namesTable.csv", "tag,name\nplayer,Nobody\n");
  Link(&t);
  EXPECT_STREQ(Bot_PickName(), "BotPlayer");
}

TEST_F(BotProfileTest, NameAndClanGoIntoTheUserinfoWithoutSeparators) {
  SV_SetUserinfo(0, "\\name\\old\\rate\\5000");
  // Backslash separates keys and values in the userinfo, so one left inside a name would split it
  // into a bogus pair. Backslashes, quotes and semicolons are dropped and the rest closes up:
  // C\L;N becomes CLN.
  Bot_SetNameAndClan(bot, "Ev\\il\"Na;me", "C\\L;N");
  char info[1024];
  SV_GetUserinfo(0, info, sizeof(info));
  EXPECT_STREQ(Info_ValueForKey(info, "name"), "EvilName");
  EXPECT_STREQ(Info_ValueForKey(info, "clanAbbrev"), "CLN");
  // Only the name and clan keys are replaced; the rate that was already there survives.
  EXPECT_STREQ(Info_ValueForKey(info, "rate"), "5000");
  // The session's copy must carry the same cleaned strings as the userinfo.
  EXPECT_STREQ(g_clients[0].session.netInfo.name, "EvilName");
  EXPECT_STREQ(g_clients[0].session.netInfo.clanAbbrev, "CLN");
}

}  // namespace
