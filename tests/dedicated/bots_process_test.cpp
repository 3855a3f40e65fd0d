// Bots in the real server: the match's bot rules decide whether bots fill the open slots of
// the sample free-for-all, with names from the sample names table and the match's difficulty;
// bots and scripted test clients then play the free-for-all to its score limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dedicated/sample_match_fixture.h"

namespace {

// The bot names of the sample names table (its "bot" rows).
std::set<std::string> SampleBotNames() {
  std::set<std::string> names;
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/tables/namesTable.csv");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("bot", 0) == 0 && line.find(',') != std::string::npos) names.insert(line.substr(line.find(',') + 1));
  return names;
}

class BotsProcess : public SampleMatchFixture {
 protected:
  BotsProcess() : SampleMatchFixture("qz_bots_process_") {}

  // The players that came into the free team whose names are sample bot names: client → name.
  std::map<int32_t, std::string> BotsInGame(const std::set<std::string>& names) const {
    std::map<int32_t, std::string> bots;
    const std::string out = Output(), key = "ClientChangedTeam: Client ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
      const size_t open = out.find(" [", at), close = out.find("] changed teams (3->0)", at);
      const size_t end = out.find('\n', at);
      if (open == std::string::npos || close == std::string::npos || close > end) continue;
      const std::string name = out.substr(open + 2, close - open - 2);
      if (names.count(name)) bots[std::atoi(out.c_str() + at + key.size())] = name;
    }
    return bots;
  }

  // The server with six player slots and the bot rules' settings.
  bool StartWithRules(const std::string& connect, const std::string& difficulty, const std::string& scoreLimit,
                      const std::string& timeLimit = "10") {
    return StartServer({"+set", "party_maxplayers", "6", "+set", "bot_AutoConnectDefault", connect, "+set",
                        "bot_DifficultyDefault", difficulty, "+set", "scr_dm_scorelimit", scoreLimit, "+set",
                        "scr_dm_timelimit", timeLimit});
  }
};

// The lobby host names a sample playlist whose rules give the game's bots; the server's bot
// default, when given on its command line, is only what rules without bot settings keep.
struct FillCase {
  const char* name;
  const char* playlist;       // the sample playlist's number
  const char* serverDefault;  // bot_AutoConnectDefault on the server's command line, or none
  int32_t bots;               // the open slots: six less the two the lobby registered
};

class BotFillProcess : public BotsProcess, public ::testing::WithParamInterface<FillCase> {};

TEST_P(BotFillProcess, TheHostsRulesDecideWhetherNamedBotsFillTheOpenSlots) {
  const FillCase& c = GetParam();
  ToolProcess host, member;
  std::vector<std::string> settings = {"+set", "party_maxplayers", "6", "+set", "scr_dm_scorelimit", "50",
                                       "+set", "scr_dm_timelimit", "10"};
  if (c.serverDefault) settings.insert(settings.end(), {"+set", "bot_AutoConnectDefault", c.serverDefault});
  if (!StartServer(settings)) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--playlist", c.playlist, "--rotation", "0", "--until-game-ends", "1", "--seconds",
                              "200", "--member", "0:1001", "--member", "1:1002"}));
  const int32_t client = Join(&member, 1, "1002", "120");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(WaitFor("Client " + std::to_string(client) + " [Member1] changed teams (3->0)")) << Output();

  const std::set<std::string> names = SampleBotNames();
  ASSERT_FALSE(names.empty());
  if (c.bots > 0) {
    // Bots come into the free team one after another until the open slots are taken.
    std::map<int32_t, std::string> bots;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < until && static_cast<int32_t>(bots.size()) < c.bots) {
      WaitFor("\n\n\n\n", 500);
      bots = BotsInGame(names);
    }
    ASSERT_EQ(static_cast<int32_t>(bots.size()), c.bots) << Output();
    std::set<std::string> distinct;
    for (const auto& [client, name] : bots) {
      EXPECT_NE(client, 0) << "a bot took the lobby's registered slot";
      EXPECT_NE(client, 1) << "a bot took the lobby's registered slot";
      distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), bots.size()) << "two bots share a name";
  } else {
    // A while of play (the member's hundredth snapshot): the member stays alone.
    member.Send("wait 6000");
    EXPECT_TRUE(Await(member, "SNAPSHOT 100 ", 60000)) << member.Output();
    EXPECT_TRUE(BotsInGame(names).empty()) << Output();
    EXPECT_EQ(Output().find("Sentient 1 allocated"), std::string::npos) << Output();
  }
  member.Send("quit");
  member.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

INSTANTIATE_TEST_SUITE_P(Rules, BotFillProcess,
                         ::testing::Values(FillCase{"FillOpen", "1", nullptr, 4},
                                           FillCase{"OffOverTheServersDefault", "2", "fill_open", 0}),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// One obituary line of a member's output.
struct Kill {
  int32_t victim, attacker;
};
std::vector<Kill> Obituaries(const std::string& out) {
  std::vector<Kill> kills;
  const std::string key = "OBITUARY victim=";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    Kill k{};
    if (std::sscanf(out.c_str() + at, "OBITUARY victim=%d attacker=%d", &k.victim, &k.attacker) == 2) kills.push_back(k);
  }
  return kills;
}

// The positions of the players and agents in a member's state dumps: entity →
// the first position seen and the farthest distance from it seen since.
struct Travel {
  float first[3];
  float farthest;
};
void ReadTravels(const std::string& out, std::map<int32_t, Travel>* travels, std::set<int32_t>* agents) {
  for (const char* key : {"\nPLAYER ", "\nENTITY "})
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
      int32_t number = 0, kind = 0;
      float p[3];
      if (std::sscanf(out.c_str() + at + 1, "%*s %d kind=%d pos=%f,%f,%f", &number, &kind, &p[0], &p[1], &p[2]) != 5)
        continue;
      if (kind != 1 && kind != 18) continue;
      if (kind == 18) agents->insert(number);
      auto [it, added] = travels->try_emplace(number, Travel{{p[0], p[1], p[2]}, 0.0f});
      if (!added)
        it->second.farthest = std::max(it->second.farthest, std::hypot(p[0] - it->second.first[0],
                                                                        p[1] - it->second.first[1]));
    }
}

// The bots that fill the open slots and the agents the sample script spawns leave the places
// they were first seen at: they walk to goals of their own.
TEST_F(BotsProcess, BotsAndScriptSpawnedAgentsLeaveTheirSpawnPoints) {
  ToolProcess host, member;
  if (!StartServer({"+set", "party_maxplayers", "8", "+set", "bot_AutoConnectDefault", "fill_open", "+set",
                    "bot_DifficultyDefault", "regular", "+set", "scr_dm_scorelimit", "100", "+set", "scr_dm_timelimit",
                    "10", "+set", "scr_dm_maxagents", "4"})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--until-game-ends", "1", "--seconds", "200", "--member", "0:1001", "--member", "1:1002"}));
  const int32_t client = Join(&member, 1, "1002", "180");
  ASSERT_FALSE(HasFailure());

  // The member stands where it spawned and dumps what it sees every second, until the bots and
  // agents it has seen have gone a good way from where it first saw them.
  constexpr float kAway = 200.0f;
  constexpr float kAgentAway = 100.0f;  // agents walk slower and stop to fight or wait
  const std::set<std::string> names = SampleBotNames();
  std::map<int32_t, Travel> travels;
  std::set<int32_t> agents;
  std::map<int32_t, std::string> bots;
  // At least half the bots walk off (others may settle at a corner node and hold it for
  // minutes); so does an agent under the bot brain, which the sample script makes of every other
  // agent (the others walk only towards a player they see; an agent that walks out of the
  // member's view at once is seen only near its start).
  auto walkedOff = [&] {
    if (bots.empty() || agents.empty()) return false;
    size_t botsSeen = 0, botsAway = 0, agentsAway = 0;
    for (const auto& [number, t] : travels) {
      if (number != client && bots.count(number)) {
        ++botsSeen;
        botsAway += t.farthest >= kAway ? 1 : 0;
      }
      agentsAway += agents.count(number) && t.farthest >= kAgentAway ? 1 : 0;
    }
    return botsSeen > 0 && botsAway * 2 >= botsSeen && agentsAway > 0;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int32_t dump = 1; std::chrono::steady_clock::now() < until && !walkedOff(); ++dump) {
    member.Send("wait 1000");
    member.Send("state");
    if (!Await(member, "ENDSTATE " + std::to_string(dump) + "\n", 30000)) break;
    travels.clear();
    agents.clear();
    ReadTravels(member.Output(), &travels, &agents);
    bots = BotsInGame(names);
  }
  std::string seen;
  for (const auto& [number, t] : travels) seen += " " + std::to_string(number) + ":" + std::to_string(t.farthest);
  EXPECT_TRUE(walkedOff()) << "bots " << bots.size() << ", agents " << agents.size() << "; farthest:" << seen << "\n"
                         << member.Output();
  EXPECT_EQ(Output().find("Sentient found without an entity"), std::string::npos) << Output();

  member.Send("quit");
  member.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

// The scores of the last SCORES line of a scripted player's output: client → score.
std::map<int32_t, int32_t> LastScoresSeen(const std::string& out) {
  std::map<int32_t, int32_t> scores;
  const size_t at = out.rfind("\nSCORES ");
  if (at == std::string::npos) return scores;
  std::istringstream in(out.substr(at + 8, out.find('\n', at + 1) - at - 8));
  for (std::string entry; in >> entry;) {
    int32_t client = 0, score = 0, deaths = 0;
    if (std::sscanf(entry.c_str(), "%d:%d/%d", &client, &score, &deaths) == 3) scores[client] = score;
  }
  return scores;
}

// The highest score of the last SCORES line of a scripted player's output (-1 without one).
int32_t BestScoreSeen(const std::string& out) {
  const size_t at = out.rfind("\nSCORES ");
  if (at == std::string::npos) return -1;
  std::istringstream in(out.substr(at + 8, out.find('\n', at + 1) - at - 8));
  int32_t best = -1;
  for (std::string entry; in >> entry;) {
    int32_t client = 0, score = 0, deaths = 0;
    if (std::sscanf(entry.c_str(), "%d:%d/%d", &client, &score, &deaths) == 3) best = std::max(best, score);
  }
  return best;
}

// Two scripted players walk their routes across the arena and fight the bots that fill the
// other open slots, until one player reaches the score limit or the time runs out and the
// game type ends the game.
TEST_F(BotsProcess, ScriptedPlayersAndBotsPlayTheFreeForAllUntilItsScoreLimit) {
  ToolProcess host, members[2];
  // The time limit bounds a match whose kills come slowly (the players wander a large arena);
  // the game type ends it either way. The score limit leaves room for kills of every kind
  // before a fast leader ends the match: the scripted players hit moving bots unevenly (a
  // limit of 15, reached by a bot in about two minutes, once left them no bot kill at all), so
  // most matches run to the time limit.
  constexpr int32_t kScoreLimit = 20;
  if (!StartWithRules("fill_open", "regular", std::to_string(kScoreLimit), "3")) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--until-game-ends", "1", "--seconds", "280", "--member", "0:1001", "--member", "1:1002",
                              "--member", "2:1003"}));
  const char* routes[2] = {"-1200,-1200;0,0;1200,1200;0,0", "1200,-1200;0,0;-1200,1200;0,0"};
  int32_t clients[2];
  for (int32_t i = 0; i < 2; ++i) {
    clients[i] = Join(&members[i], i + 1, std::to_string(1002 + i), "270", {"--route", routes[i]});
    ASSERT_FALSE(HasFailure());
    members[i].Send("play 240000");
  }
  // The lobby host's console plays in the game too (it stands where it spawns): its game
  // traffic is what keeps the lobby host's association alive through a game this long.
  host.Send("console " + checksum_);
  EXPECT_TRUE(Await(host, "CONSOLE JOINED client=0\n")) << host.Output() << Output();

  // The score limit ends the game: the lobby host gets the results.
  // The members' output is read all along: a member whose output is left unread stops once its
  // pipe is full.
  const bool ended = host.WaitFor("GOT ServerGameEndedEvent\n", 240000, [&] {
    Plat_ReadChildOutput(child_, 10, output_.data(), output_.size());
    for (ToolProcess& m : members) m.WaitFor("\x01", 1);
  });
  ASSERT_TRUE(ended) << host.Output() << Output() << members[0].Output() << members[1].Output();
  EXPECT_TRUE(host.WaitFor("RESULT ", 5000)) << host.Output();
  int32_t best = 0;
  const std::string results = host.Output();
  for (size_t at = results.find("RESULT "); at != std::string::npos; at = results.find("RESULT ", at + 1)) {
    int32_t slot = 0, score = 0, deaths = 0;
    if (std::sscanf(results.c_str() + at, "RESULT %d %d %d", &slot, &score, &deaths) == 3) best = std::max(best, score);
  }
  // The results name the lobby's members only; a bot may be the one at the limit.
  EXPECT_GT(best, 0) << results;
  EXPECT_LE(best, kScoreLimit) << results;

  // The members saw the match end and the leader's score at the limit, and the kills of bots
  // by the scripted players, each counted by its killer.
  const std::map<int32_t, std::string> bots = BotsInGame(SampleBotNames());
  ASSERT_FALSE(bots.empty()) << Output();
  int32_t botsKilled = 0, bestSeen = -1;
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(members[i].WaitFor("\"EXE_MATCHENDED\"")) << members[i].Output();
    bestSeen = std::max(bestSeen, BestScoreSeen(members[i].Output()));
    int32_t kills = 0, ofBots = 0;
    for (const Kill& k : Obituaries(members[i].Output())) {
      if (k.attacker != clients[i] || k.victim == clients[i]) continue;
      ++kills;
      ofBots += bots.count(k.victim) ? 1 : 0;
    }
    const std::string out = members[i].Output();
    int32_t counted = 0;
    for (size_t at = out.find("\nKILL victim="); at != std::string::npos; at = out.find("\nKILL victim=", at + 1))
      ++counted;
    EXPECT_EQ(counted, kills) << out;
    botsKilled += ofBots;
  }
  EXPECT_GT(bestSeen, 0);
  EXPECT_LE(bestSeen, kScoreLimit);
  EXPECT_GT(botsKilled, 0) << members[0].Output() << members[1].Output();

  // The bots fight too: each member sees every obituary, so the two outputs together show
  // kills by bots of the members and of one another, and the bots' scores in the table.
  int32_t membersKilledByBots = 0, botsKilledByBots = 0;
  for (const ToolProcess& m : members)
    for (const Kill& k : Obituaries(m.Output())) {
      if (!bots.count(k.attacker) || k.attacker == k.victim) continue;
      membersKilledByBots += k.victim == clients[0] || k.victim == clients[1] ? 1 : 0;
      botsKilledByBots += bots.count(k.victim) ? 1 : 0;
    }
  EXPECT_GT(membersKilledByBots, 0) << members[0].Output() << members[1].Output();
  EXPECT_GT(botsKilledByBots, 0) << members[0].Output() << members[1].Output();
  int32_t botScore = 0;
  for (const ToolProcess& m : members)
    for (const auto& [client, score] : LastScoresSeen(m.Output()))
      if (bots.count(client)) botScore = std::max(botScore, score);
  EXPECT_GT(botScore, 0) << members[0].Output() << members[1].Output();
  EXPECT_EQ(Output().find("Sentient found without an entity"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("when 'not in acquired state'"), std::string::npos) << Output();

  EXPECT_TRUE(Await(host, "RELEASED\n")) << host.Output();
  for (ToolProcess& m : members) m.Release();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

}  // namespace
