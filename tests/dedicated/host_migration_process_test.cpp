// A running match migrates off the real server: the operator shuts the server down during the
// game, the server asks its two members for their rates, tests the better one's bandwidth,
// streams it the match's history state in acknowledged chunks and tells both members to go
// to it, then quits. The chosen member writes what it received into a file, which is then
// checked as a whole, and a fresh game start over the same content resumes the level from it,
// with the bots and agents of the match.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "dedicated/sample_content_game.h"
#include "dedicated/sample_match_fixture.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "platform/spawn.h"
#include "ui/match_rules.h"

namespace {

class HostMigrationProcess : public SampleMatchFixture {
 protected:
  HostMigrationProcess() : SampleMatchFixture("qz_host_migration_process_") {}

  bool StartMatch(ToolProcess* host) {
    // Bots fill the open slots and the arena's script spawns agents: the match carries them.
    if (!StartServer({"+set", "party_maxplayers", "6", "+set", "bot_AutoConnectDefault", "fill_open", "+set",
                      "bot_DifficultyDefault", "recruit", "+set", "scr_dm_maxagents", "4"}))
      return false;
    return Acquire(host, {"--seconds", "240", "--release-when", (home_ / "never_released").string(), "--member",
                          "0:1001", "--member", "1:1002", "--member", "2:1003"});
  }

  // A member of the lobby's slot joins the game, ready to take part in a migration with its
  // rate; returns its client number.
  int32_t Join(ToolProcess* member, int32_t slot, const std::string& xuid, const std::string& rate) {
    return SampleMatchFixture::Join(member, slot, xuid, "180",
                                    {"--migration-rate", rate, "--bandwidth-relay", (home_ / "bandwidth_relay").string()});
  }
};

TEST_F(HostMigrationProcess, AShutdownDuringTheGameHandsTheMatchToTheBetterMember) {
  ToolProcess host;
  if (!StartMatch(&host)) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ToolProcess better, other;
  const int32_t betterClient = Join(&better, 1, "1002", "400000");
  const int32_t otherClient = Join(&other, 2, "1003", "200000");
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(betterClient, otherClient);

  // The better member shoots the arena's pane from its spawn point, so that the match has
  // glass state to carry: from the south-east corner low over the ramp to the pane's south end,
  // from the others to its middle.
  // The agents and bots hunt the member: shots fired while it is dead do nothing, and a member
  // just spawned holds no weapon yet. So it shoots only while its state says it is alive with a
  // weapon, and tries again from where it stands then, until the pane breaks.
  int32_t steps = 0;
  for (int32_t look = 0; look < 60 && !better.Has("GLASS piece=0 state="); ++look) {
    better.Send("state");
    const std::string endState = "ENDSTATE " + std::to_string(++steps) + "\n";
    ASSERT_TRUE(Await(better, endState)) << better.Output();
    const std::string seen = better.Output();
    const size_t line = seen.rfind("STATE " + std::to_string(steps) + " time=");
    ASSERT_NE(line, std::string::npos) << seen;
    float x = 0, y = 0;
    ASSERT_EQ(std::sscanf(seen.c_str() + seen.find(" pos=", line), " pos=%f,%f", &x, &y), 2) << seen;
    const int32_t weapon = std::atoi(seen.c_str() + seen.find(" weapon=", line) + 8);
    const int32_t health = std::atoi(seen.c_str() + seen.find(" health=", line) + 8);
    if (health <= 0 || weapon == 0) {
      better.Send("wait 250");  // the member's own frames run on until it has respawned
      continue;
    }
    // One shot a try: a held trigger spreads every later shot, and from a corner of the arena
    // the pane is a small mark.
    better.Send(std::string("shoot 602 ") + (x > 0 && y < 0 ? "210" : "328") + " 80 1");
    better.Send("state");
    ASSERT_TRUE(Await(better, "ENDSTATE " + std::to_string(++steps) + "\n")) << better.Output();  // the shooting is over
    Await(better, "GLASS piece=0 state=", 1000);
  }
  ASSERT_TRUE(better.Has("GLASS piece=0 state=")) << better.Output() << Output();

  Plat_WriteChildInput(child_, "ds_shutdown\n");
  EXPECT_TRUE(WaitFor("Host migration started (1 in a row).\n")) << Output();
  for (ToolProcess* member : {&better, &other}) {
    EXPECT_TRUE(Await(*member, "MIGRATION start backout=0\n")) << member->Output();
  }
  // The better rate is tried first; the other member reports what it received of the test.
  EXPECT_TRUE(Await(better, "MIGRATION bandwidth test generation=1\n")) << better.Output() << Output();
  EXPECT_TRUE(Await(other, "MIGRATION report generation=1 ")) << other.Output();
  EXPECT_TRUE(Await(better, "MIGRATION header version=41 ")) << better.Output() << Output();
  EXPECT_TRUE(Await(better, "MIGRATION data complete ", 60000)) << better.Output() << Output();
  EXPECT_FALSE(other.Has("MIGRATION header")) << other.Output();
  // Both are sent to the new host: its slot and its member's xuid, with the shutdown's reason
  // 1 as the flags.
  const std::string handOver = "newhost=" + std::to_string(betterClient) + " flags=1 bit=1 xuid=1002\n";
  EXPECT_TRUE(Await(better, handOver)) << better.Output() << Output();
  EXPECT_TRUE(Await(other, handOver)) << other.Output() << Output();
  EXPECT_TRUE(better.Has("MIGRATETO index=0 ")) << better.Output();
  // The game stood still from the migration's start: the pane's last state the member saw is
  // the one the match carries.
  const int32_t glassState = std::atoi(LastValue(better.Output(), "GLASS piece=0 state=").c_str());
  EXPECT_GT(glassState, 0);

  // The chosen host's archive: the header's length and checksum hold, and the body is the
  // settings, then segments 1 to 4.
  const std::filesystem::path archive = home_ / "migrated.archive";
  better.Send("archive " + archive.string());
  ASSERT_TRUE(Await(better, "ENDARCHIVE ")) << better.Output();
  const std::string out = better.Output();
  EXPECT_NE(out.find("ENDARCHIVE segments=5\n"), std::string::npos) << out;
  size_t at = out.find("ARCHIVE bytes=");
  ASSERT_NE(at, std::string::npos) << out;
  int32_t last = -1;
  for (size_t seg = out.find("SEGMENT ", at); seg != std::string::npos; seg = out.find("SEGMENT ", seg + 1))
    EXPECT_EQ(std::atoi(out.c_str() + seg + 8), ++last) << out;
  EXPECT_EQ(last, 4) << out;
  const std::string header = LastValue(out, "MIGRATION header version=41 length=");
  EXPECT_EQ(LastValue(out, "ARCHIVE bytes="), header) << out;
  std::ifstream file(archive, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), 1024u + std::strtoull(header.c_str(), nullptr, 10));

  // With the match handed over, the shutdown completes.
  EXPECT_EQ(WaitExit(60000), 0) << Output();
  for (ToolProcess* member : {&better, &other}) {
    member->Send("quit");
    EXPECT_EQ(member->WaitExit(), 0) << member->Output();
  }
  host.Release();

  // The game module starts afresh in this process from the chosen host's file.
  // The member's rules are the lobby's (bots fill the open slots, four agents): the bots'
  // zone and scripts are loaded as on the old host.
  MatchRulesData* rules = MatchRules_GetCurrent();
  ASSERT_NE(rules, nullptr);
  struct KeptRules {
    MatchRulesData* rules;
    uint8_t connect;
    uint8_t agents;
    ~KeptRules() {
      rules->botConnectType = connect;
      rules->maxAgents = agents;
    }
  } kept{rules, rules->botConnectType, rules->maxAgents};
  rules->botConnectType = 1;
  rules->maxAgents = 4;
  SampleContentGame game;
  ASSERT_TRUE(game.Begin("mp_stadium", "war"));
  EXPECT_EQ(game.StartFrom(bytes, 1000), "");
  EXPECT_EQ(level.initializing, 0);
  // The level goes on from the old host's time (the header keeps it; the members played for
  // seconds), not from this start's own.
  int32_t savedTime = 0;
  std::memcpy(&savedTime, bytes.data() + 956, 4);
  EXPECT_EQ(level.time, savedTime);
  EXPECT_GT(level.time, 2000);
  // Both members' players come back in their slots, with the names the server knew.
  for (int32_t client : {betterClient, otherClient}) {
    EXPECT_TRUE(g_entities[client].isLive) << client;
    EXPECT_EQ(svs.clients[client].state, CS_RESERVED) << client;
  }
  EXPECT_STREQ(svs.clients[betterClient].name, "Member1");
  EXPECT_STREQ(svs.clients[otherClient].name, "Member2");
  // The configstrings the members were sent: the weapon count and the members' client info.
  EXPECT_EQ(SampleContentGame::Configstring(3433), LastValue(better.Output(), "CS 3433 "));
  EXPECT_EQ(SampleContentGame::Configstring(268).rfind("1002 ", 0), 0u) << SampleContentGame::Configstring(268);
  EXPECT_EQ(SampleContentGame::Configstring(269).rfind("1003 ", 0), 0u) << SampleContentGame::Configstring(269);
  // The bots and agents come back with their minds bound to their own entities.
  int32_t bots = 0, agents = 0;
  for (int32_t n = 0; n < 18; ++n)
    if (n != betterClient && n != otherClient && g_entities[n].isLive && g_botClientAI[n].head.entity == &g_entities[n]) ++bots;
  for (int32_t a = 0; a < AGENT_COUNT; ++a) {
    const gentity& e = g_entities[ENTITY_FIRST_AGENT + a];
    if (e.isLive && e.agentRec && g_agentAI[a].head.entity == &e && g_agentAI[a].head.sentient == e.sentientRec) ++agents;
  }
  EXPECT_GT(bots, 0);
  EXPECT_EQ(agents, 4);
  // The arena's one pane, as broken as the members saw it.
  EXPECT_EQ(G_GlassPieceCount(), 1u);
  EXPECT_EQ(static_cast<int32_t>(G_GlassPieceState(0)), glassState);
  G_RunLevelFrame(level.time + 50);
  G_ShutdownGameModule(1);
  game.End();
}

}  // namespace
