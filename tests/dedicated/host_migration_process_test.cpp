// A running match migrates off the real server: the operator shuts the server down during the
// game, the server asks its two members for their rates, tests the better one's bandwidth,
// streams it the match's history state in acknowledged chunks and tells both members to go
// to it, then quits. The chosen member writes what it received into a file, which is then
// checked as a whole, and a fresh game start over the same content resumes the level from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "dedicated/sample_content_game.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "platform/spawn.h"

namespace {

class HostMigrationProcess : public ServerProcessFixture {
 protected:
  HostMigrationProcess() : ServerProcessFixture("qz_host_migration_process_") {}

  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }
  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  static std::string LastValue(const std::string& out, const std::string& key) {
    const size_t at = out.rfind(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return out.substr(from, out.find_first_of(" \n", from) - from);
  }

  bool StartMatch(ToolProcess* host) {
    std::string why;
    if (!backEnd_.Start(home_, &why)) {
      skipped_ = why;
      return false;
    }
    StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", backEnd_.ServerArgs());
    EXPECT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
    EXPECT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
    server_ = "127.0.0.1:" + std::to_string(gamePort_);
    EXPECT_TRUE(host->Start("qz_lobby_host",
                            PeerArgs({"--map", "mp_stadium", "--rotation", "1", "--seconds", "240", "--release-when",
                                      (home_ / "never_released").string(), "--member", "0:1001", "--member",
                                      "1:1002", "--member", "2:1003"}),
                            home_));
    EXPECT_TRUE(Await(*host, "ACQUIRED 0x", 60000)) << host->Output() << Output();
    challenge_ = LastValue(host->Output(), "ACQUIRED ");
    EXPECT_TRUE(WaitFor("Spawn map (mp_stadium, dm) complete.\n")) << Output();
    return !HasFailure();
  }

  // A member of the lobby's slot joins the game, ready to take part in a migration with its
  // rate; returns its client number.
  int32_t Join(ToolProcess* member, int32_t slot, const std::string& xuid, const std::string& rate) {
    EXPECT_TRUE(member->Start("qz_test_client",
                              PeerArgs({"--seconds", "180", "--guid", "guid" + xuid, "--name",
                                        "Member" + std::to_string(slot), "--checksum", checksum_, "--info",
                                        "xuid=" + xuid, "--migration-rate", rate, "--bandwidth-relay",
                                        (home_ / "bandwidth_relay").string()}),
                              home_));
    EXPECT_TRUE(Await(*member, "READY")) << member->Output();
    member->Send("intro " + challenge_ + " " + std::to_string(slot) + " " + xuid);
    EXPECT_TRUE(Await(*member, "LOBBY 8\n")) << member->Output() << Output();
    member->Send("challenge");
    EXPECT_TRUE(Await(*member, "CHALLENGE ")) << member->Output();
    member->Send("connect");
    if (checksum_ == "0") {
      // The first attempt learns the data checksum of this build from its refusal.
      const std::string marker = "rejected connect from checksum 0 (should be ";
      EXPECT_TRUE(WaitFor(marker)) << Output();
      const std::string out = Output();
      const size_t from = out.rfind(marker) + marker.size();
      checksum_ = out.substr(from, out.find(')', from) - from);
      member->Send("info checksum=" + checksum_);
      member->Send("connect");
    }
    EXPECT_TRUE(Await(*member, "GAMESTATE map=mp_stadium gametype=dm client=")) << member->Output() << Output();
    EXPECT_TRUE(Await(*member, "SNAPSHOT 10 ")) << member->Output() << Output();
    return std::atoi(LastValue(member->Output(), "gametype=dm client=").c_str());
  }

  SampleBackEnd backEnd_;
  std::string skipped_;
  std::string id_, key_, server_, challenge_, checksum_ = "0";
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
  better.Send("state");
  ASSERT_TRUE(Await(better, "ENDSTATE 1\n")) << better.Output();
  const std::string spawned = better.Output();
  const size_t line = spawned.find(" pos=", spawned.find("STATE 1 time="));
  float x = 0, y = 0;
  ASSERT_EQ(std::sscanf(spawned.c_str() + line, " pos=%f,%f", &x, &y), 2) << spawned;
  better.Send(std::string("shoot 602 ") + (x > 0 && y < 0 ? "210" : "328") + " 80 20");
  better.Send("state");
  ASSERT_TRUE(Await(better, "GLASS piece=0 state=")) << better.Output() << Output();
  ASSERT_TRUE(Await(better, "ENDSTATE 2\n")) << better.Output();  // the shooting is over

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
  // The arena's one pane, as broken as the members saw it.
  EXPECT_EQ(G_GlassPieceCount(), 1u);
  EXPECT_EQ(static_cast<int32_t>(G_GlassPieceState(0)), glassState);
  G_RunLevelFrame(level.time + 50);
  G_ShutdownGameModule(1);
  game.End();
}

}  // namespace
