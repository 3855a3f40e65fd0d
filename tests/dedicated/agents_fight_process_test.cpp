// Agents in the real server: the agents the sample script spawns beside the bots and a scripted
// test-client player notice the players and fight them; the obituaries the member sees name
// agents as killers of players and as victims.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dedicated/sample_match_fixture.h"

namespace {

// Agent slots use the entity numbers right after the 18 client slots.
constexpr int32_t kFirstAgent = 18, kAgentCount = 24, kClientCount = 18;

bool IsAgent(int32_t n) { return n >= kFirstAgent && n < kFirstAgent + kAgentCount; }
bool IsClient(int32_t n) { return n >= 0 && n < kClientCount; }

struct Obituary {
  int32_t victim, attacker;
};

std::vector<Obituary> Obituaries(const std::string& out) {
  std::vector<Obituary> all;
  const std::string key = "OBITUARY victim=";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    Obituary o{};
    if (std::sscanf(out.c_str() + at, "OBITUARY victim=%d attacker=%d", &o.victim, &o.attacker) == 2) all.push_back(o);
  }
  return all;
}

class AgentsFightProcess : public SampleMatchFixture {
 protected:
  AgentsFightProcess() : SampleMatchFixture("qz_agents_fight_process_") {}
};

// Bots take the open slots, the sample script spawns agents of both drivers, and a scripted
// player walks across the arena. Each obituary is broadcast, so the member's output holds them
// all: some name an agent as the killer of a player (the agent saw a player, turned and shot or
// closed in) and some an agent as the victim (players and bots take the agents for enemies).
TEST_F(AgentsFightProcess, ScriptSpawnedAgentsKillPlayersAndAreKilled) {
  ToolProcess host, member;
  if (!StartServer({"+set", "party_maxplayers", "4", "+set", "bot_AutoConnectDefault", "fill_open", "+set",
                    "bot_DifficultyDefault", "regular", "+set", "scr_dm_scorelimit", "100", "+set", "scr_dm_timelimit",
                    "10", "+set", "scr_dm_maxagents", "6"})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--until-game-ends", "1", "--seconds", "280", "--member", "0:1001", "--member", "1:1002"}));
  Join(&member, 1, "1002", "270", {"--route", "-1200,-1200;0,0;1200,1200;0,0"});
  ASSERT_FALSE(HasFailure());
  member.Send("play 240000");

  bool agentKilledPlayer = false, agentKilled = false;
  auto fought = [&] {
    agentKilledPlayer = agentKilled = false;
    for (const Obituary& o : Obituaries(member.Output())) {
      agentKilledPlayer |= IsAgent(o.attacker) && IsClient(o.victim);
      agentKilled |= IsAgent(o.victim) && o.attacker != o.victim;
    }
    return agentKilledPlayer && agentKilled;
  };
  // Reads the server's and the member's output all along (a pipe left unread stops its writer),
  // until both kinds of obituary are in or the bound runs out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
  while (std::chrono::steady_clock::now() < until && !fought()) {
    member.WaitFor("\x01", 1000, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
    if (member.Output().find("\nPLAYED ") != std::string::npos) break;
  }
  EXPECT_TRUE(agentKilledPlayer) << "no agent killed a player\n" << member.Output();
  EXPECT_TRUE(agentKilled) << "no agent was killed\n" << member.Output();
  EXPECT_EQ(Output().find("Sentient found without an entity"), std::string::npos) << Output();

  member.Send("quit");
  member.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

// Agents without bots: the game's agent count decides, as its bots do, that the map's bot data
// loads, so a game whose playlist has no bots spawns its map and its agents all the same (with
// seventeen members registered beside the script's twenty-four agents).
TEST_F(AgentsFightProcess, AGameWithAgentsAndNoBotsSpawnsItsMapAndItsAgents) {
  ToolProcess host, member;
  if (!StartServer({"+set", "scr_dm_scorelimit", "100", "+set", "scr_dm_timelimit", "10", "+set", "scr_dm_maxagents",
                    "24"})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  std::vector<std::string> args = {"--playlist", "2", "--rotation", "0", "--until-game-ends", "1", "--seconds", "200"};
  for (int32_t slot = 0; slot < 17; ++slot)
    args.insert(args.end(), {"--member", std::to_string(slot) + ":" + std::to_string(1001 + slot)});
  ASSERT_TRUE(Acquire(&host, args)) << Output();
  Join(&member, 1, "1002", "120");
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(WaitFor("allocated for agent ", 60000)) << Output();
  EXPECT_EQ(Output().find("ERROR: "), std::string::npos) << Output();
  member.Send("quit");
  member.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

}  // namespace
