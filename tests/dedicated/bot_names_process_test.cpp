// Bots that fill the open slots of the sample free-for-all are seen by a joined player under
// the names the server gave them: the snapshots' client states carry each client's name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "dedicated/sample_match_fixture.h"

namespace {

std::set<std::string> SampleBotNames() {
  std::set<std::string> names;
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/tables/namesTable.csv");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("bot", 0) == 0 && line.find(',') != std::string::npos) names.insert(line.substr(line.find(',') + 1));
  return names;
}

// The last name each client had in the "CLIENT <n> name=<name>" lines of a test client.
std::map<int32_t, std::string> NamesSeen(const std::string& out) {
  std::map<int32_t, std::string> names;
  const std::string key = "\nCLIENT ";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    const size_t end = out.find('\n', at + 1);
    if (end == std::string::npos) break;  // a line still being written
    const std::string line = out.substr(at + key.size(), end - at - key.size());
    const size_t eq = line.find(" name=");
    const int32_t client = std::atoi(line.c_str());
    if (eq != std::string::npos) names[client] = line.substr(eq + 6);
    else if (line.find(" gone") != std::string::npos) names.erase(client);
  }
  return names;
}

class BotNamesProcess : public SampleMatchFixture {
 protected:
  BotNamesProcess() : SampleMatchFixture("qz_bot_names_process_") {}
};

TEST_F(BotNamesProcess, AJoinedPlayerSeesTheBotsUnderTheirNames) {
  ToolProcess host, member;
  if (!StartServer({"+set", "party_maxplayers", "6", "+set", "bot_AutoConnectDefault", "fill_open", "+set",
                    "bot_DifficultyDefault", "regular", "+set", "scr_dm_scorelimit", "50", "+set", "scr_dm_timelimit",
                    "10"})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--until-game-ends", "1", "--seconds", "200", "--member", "0:1001", "--member", "1:1002"}));
  const int32_t self = Join(&member, 1, "1002", "150");
  ASSERT_FALSE(HasFailure());

  // Four open slots (six less the two the lobby registered) fill with bots; the member
  // learns each one's name from the snapshots.
  const std::set<std::string> botNames = SampleBotNames();
  ASSERT_FALSE(botNames.empty());
  std::map<int32_t, std::string> bots;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && bots.size() < 4) {
    Await(member, "\x01", 500);
    bots.clear();
    for (const auto& [client, name] : NamesSeen(member.Output()))
      if (client != self && botNames.count(name)) bots[client] = name;
  }
  ASSERT_EQ(bots.size(), 4u) << member.Output() << Output();
  EXPECT_EQ(NamesSeen(member.Output())[self], "Member1");
  std::set<std::string> distinct;
  for (const auto& [client, name] : bots) {
    distinct.insert(name);
    // The server connected that client under the same name.
    EXPECT_TRUE(WaitFor("Client " + std::to_string(client) + " [" + name + "] changed teams"))
        << client << " " << name << "\n" << Output();
  }
  EXPECT_EQ(distinct.size(), bots.size()) << "two bots share a name";

  member.Send("quit");
  member.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
