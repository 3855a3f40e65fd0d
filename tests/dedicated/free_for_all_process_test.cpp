// A free-for-all on the sample arena in the real server: the lobby host starts the sample game
// type, two members join and spawn at the arena's free-for-all points, and the game ends on its
// time limit and is reported to the lobby host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dedicated/sample_match_fixture.h"
#include "platform/spawn.h"

namespace {

class FreeForAllProcess : public SampleMatchFixture {
 protected:
  FreeForAllProcess() : SampleMatchFixture("qz_free_for_all_process_") {}

  // A member of the lobby's slot connects and plays; returns its client number.
  int32_t Join(ToolProcess* member, int32_t slot, const std::string& xuid) {
    return SampleMatchFixture::Join(member, slot, xuid, "120");
  }

  // The member's view of the last snapshot: its state line and the players it sees.
  std::string State(ToolProcess& member) {
    const int32_t n = ++states_[&member];
    member.Send("state");
    const std::string begin = "STATE " + std::to_string(n) + " ", end = "ENDSTATE " + std::to_string(n) + "\n";
    if (!Await(member, end)) return "";
    const std::string out = member.Output();
    const size_t from = out.find(begin);
    return out.substr(from, out.find(end) - from);
  }

  // Starts the server with the sample back end and the game's limits, and has the lobby host
  // acquire it and start the free-for-all with four lobby slots (the host's console first).
  bool StartMatch(const std::string& scoreLimit, const std::string& timeLimit, ToolProcess* host) {
    if (!StartServer({"+set", "scr_dm_scorelimit", scoreLimit, "+set", "scr_dm_timelimit", timeLimit})) return false;
    EXPECT_TRUE(Acquire(host));
    return !HasFailure();
  }
  bool Acquire(ToolProcess* host) {
    return SampleMatchFixture::Acquire(host, {"--until-game-ends", "1", "--seconds", "240", "--member", "0:1001",
                                              "--member", "1:1002", "--member", "2:1003", "--member", "3:1004"});
  }

  // The query port's player lines: the server's own record of teams, scores and deaths.
  std::string QueryPlayers() {
    std::vector<std::string> store = {std::string(QZ_BINARY_DIR) + "/bin/qz_query", "--server",
                                      "127.0.0.1:" + std::to_string(queryPort_), "--timeout", "1500", "--word-file",
                                      (home_ / "query_word.txt").string(), "players"};
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
      std::vector<const char*> argv;
      for (auto& a : store) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      PlatChild* tool = Plat_SpawnChild(argv.data(), home_.c_str());
      if (!tool) return "";
      std::string text(1 << 16, '\0');
      int32_t code = -1000;
      bool ended = false;
      for (int32_t waited = 0; waited < 30000 && !ended; waited += 50) {
        ended = Plat_WaitChild(tool, 50, text.data(), text.size(), &code);
        Plat_ReadChildOutput(child_, 0, output_.data(), output_.size());
      }
      Plat_ReleaseChild(tool);
      if (ended && code == 0) return text.c_str();
    }
    return "";
  }

  std::map<const ToolProcess*, int32_t> states_;
};

// Whether a state line's origin is one of the arena's free-for-all spawn points (dropped to
// the floor).
bool AtSpawnPoint(const std::string& state) {
  for (const char* point : {"pos=-1200.0,-1200.0,", "pos=1200.0,1200.0,", "pos=-1200.0,1200.0,", "pos=1200.0,-1200.0,"})
    if (state.find(point) != std::string::npos) return true;
  return false;
}

TEST_F(FreeForAllProcess, MembersSpawnAtFreeForAllPointsAndTheGameEndsOnTheTimeLimit) {
  std::string why;
  if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
  std::vector<std::string> args = backEnd_.ServerArgs();
  // A quarter of a minute: time for both members to join.
  args.insert(args.end(), {"+set", "scr_dm_scorelimit", "1", "+set", "scr_dm_timelimit", "0.25"});
  StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", args);
  ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
  ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
  server_ = "127.0.0.1:" + std::to_string(gamePort_);

  // The sample playlist's second rotation entry is the free-for-all on the sample arena.
  ToolProcess host;
  ASSERT_TRUE(host.Start("qz_lobby_host",
                         PeerArgs({"--map", "mp_stadium", "--rotation", "1", "--until-game-ends", "1", "--seconds",
                                   "150", "--member", "0:1001", "--member", "1:1002", "--member", "2:1003"}),
                         home_));
  ASSERT_TRUE(Await(host, "ACQUIRED 0x", 60000)) << host.Output() << Output();
  challenge_ = LastValue(host.Output(), "ACQUIRED ");
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, dm) complete.\n")) << Output();

  ToolProcess first, second;
  const int32_t firstClient = Join(&first, 1, "1002");
  ASSERT_FALSE(HasFailure());
  const int32_t secondClient = Join(&second, 2, "1003");
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(firstClient, secondClient);
  // Both joined the free team (team 0) at their begin.
  EXPECT_TRUE(WaitFor("Client " + std::to_string(secondClient) + " [Member2] changed teams (3->0)")) << Output();

  // Each is spawned at one of the free-for-all points, as its own player entity.
  for (ToolProcess* member : {&first, &second}) {
    const std::string state = State(*member);
    EXPECT_TRUE(AtSpawnPoint(state)) << state;
  }
  const std::string before = State(first);
  EXPECT_EQ(LastValue(before, " entity="), std::to_string(firstClient)) << before;

  // No-one scores; the time limit ends the game, the lobby host gets the results (slot, score,
  // deaths) and releases the server.
  EXPECT_TRUE(Await(host, "GOT ServerGameEndedEvent\n", 60000)) << host.Output() << Output();
  EXPECT_TRUE(Await(host, "RELEASED\n")) << host.Output();
  EXPECT_TRUE(host.Has("RESULT 1 0 0\n")) << host.Output();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();

  first.Send("quit");
  second.Send("quit");
  first.WaitExit();
  second.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A member who leaves during the game is let go by the host, which frees its slot: the game
// goes on for the member who stayed, and the results the lobby host gets at its end name only
// the slots still held.
TEST_F(FreeForAllProcess, AMemberWhoLeavesIsDroppedFromTheResultsTheLobbyHostGets) {
  ToolProcess host;
  // A minute: time for both members to join and one to leave before the game ends.
  if (!StartMatch("1", "1", &host)) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ToolProcess stays, leaves;
  ASSERT_EQ(Join(&stays, 1, "1002"), 1);
  ASSERT_EQ(Join(&leaves, 2, "1003"), 2);
  ASSERT_TRUE(Await(host, "CONNECTED 2\n")) << host.Output();
  ASSERT_TRUE(WaitFor("Client 1 joined server game (Member1)\n")) << Output();

  leaves.Send("quit");
  EXPECT_EQ(leaves.WaitExit(), 0) << leaves.Output();
  EXPECT_TRUE(WaitFor("Client 2 disconnected from server\n")) << Output();
  EXPECT_TRUE(WaitFor("Removing client 2 at address '127.0.0.1:")) << Output();
  EXPECT_EQ(host.Output().find("GOT ServerGameEndedEvent"), std::string::npos) << "the game ended too early";
  const std::string still = State(stays);
  EXPECT_EQ(LastValue(still, " entity="), "1") << still;

  ASSERT_TRUE(Await(host, "GOT ServerGameEndedEvent\n", 90000)) << host.Output() << Output();
  EXPECT_TRUE(Await(host, "RELEASED\n")) << host.Output();
  EXPECT_TRUE(host.Has("RESULT 1 0 0\n")) << host.Output();
  EXPECT_FALSE(host.Has("RESULT 2 ")) << host.Output();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  stays.Send("quit");
  stays.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A player as a state line shows it: its entity number, origin, clip and health.
struct Seen {
  int32_t entity = -1;
  float x = 0, y = 0, z = 0;
  int32_t clip = -1, health = -1;
};

Seen Own(const std::string& state) {
  Seen s;
  const size_t at = state.find(" entity=");
  if (at == std::string::npos) return s;
  std::sscanf(state.c_str() + at, " entity=%d pos=%f,%f,%f", &s.entity, &s.x, &s.y, &s.z);
  const size_t clip = state.find(" clip=");
  if (clip != std::string::npos) std::sscanf(state.c_str() + clip, " clip=%d health=%d", &s.clip, &s.health);
  return s;
}

// The position another member's state line shows of a player entity; false when unseen.
bool Other(const std::string& state, int32_t entity, Seen* out) {
  const std::string key = "\nPLAYER " + std::to_string(entity) + " kind=1 pos=";
  const size_t at = state.find(key);
  if (at == std::string::npos) return false;
  out->entity = entity;
  return std::sscanf(state.c_str() + at + key.size(), "%f,%f,%f", &out->x, &out->y, &out->z) == 3;
}

// The arena's corner points see each other along the south, west and north walls; the two
// diagonals cross the crates and the turned block, and the east side has the ledge.
bool ClearShot(const Seen& a, const Seen& b) {
  auto near = [](float v, float w) { return std::fabs(v - w) < 150.0f; };
  if (near(a.x, -1200.0f) && near(b.x, -1200.0f)) return true;
  return near(a.y, b.y) && near(std::fabs(a.y), 1200.0f);
}

// The query reply's score and deaths of the player with that name; false when not listed.
bool ScoreOf(const std::string& players, const std::string& name, int32_t* score, int32_t* deaths) {
  const size_t at = players.find("name=\"" + name + "\"");
  if (at == std::string::npos) return false;
  const size_t line = players.rfind("  player team=", at);
  if (line == std::string::npos) return false;
  int32_t team = 0, ping = 0;
  return std::sscanf(players.c_str() + line, "  player team=%d score=%d deaths=%d ping=%d", &team, score, deaths,
                     &ping) == 4;
}

// Three members spawn at distinct points with full health and a full clip, move with real
// commands and are seen where they are by the others; one shoots another, its clip falls and the
// target's health falls; the server's query record lists them; the time limit ends the game,
// the lobby host gets the results and releases the server, which advertises itself again and
// takes a new acquire.
TEST_F(FreeForAllProcess, ThreeMembersMoveAndShootAndTheServerIsAdvertisedAgainAfterTheGame) {
  ToolProcess host;
  if (!StartMatch("2", "1", &host)) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ToolProcess members[3];
  int32_t clients[3];
  for (int32_t i = 0; i < 3; ++i) {
    clients[i] = Join(&members[i], i + 1, std::to_string(1002 + i));
    ASSERT_FALSE(HasFailure());
  }
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_TRUE(WaitFor("Client " + std::to_string(clients[i]) + " [Member" + std::to_string(i + 1) + "] changed teams (3->0)"))
        << Output();

  // Each at its own free-for-all point, in hand the rifle with a full clip and full health.
  Seen at[3];
  for (int32_t i = 0; i < 3; ++i) {
    const std::string state = State(members[i]);
    EXPECT_TRUE(AtSpawnPoint(state)) << state;
    at[i] = Own(state);
    EXPECT_EQ(at[i].entity, clients[i]) << state;
    EXPECT_EQ(at[i].clip, 30) << state;
    EXPECT_EQ(at[i].health, 100) << state;
  }
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = i + 1; j < 3; ++j)
      EXPECT_GT(std::hypot(at[i].x - at[j].x, at[i].y - at[j].y), 1000.0f) << i << " and " << j;

  // Each steps sideways: its own snapshots show it moving, and the others see it where it
  // is; then it steps back.
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t n = 0; n < 6; ++n) members[i].Send("input 0 127 0 0 0");
    members[i].Send("wait 600");
    const Seen moved = Own(State(members[i]));
    EXPECT_GT(std::hypot(moved.x - at[i].x, moved.y - at[i].y), 20.0f) << i;
    for (int32_t j = 0; j < 3; ++j) {
      if (j == i) continue;
      members[j].Send("wait 300");
      Seen seen;
      const std::string view = State(members[j]);
      ASSERT_TRUE(Other(view, clients[i], &seen)) << view;
      EXPECT_NEAR(seen.x, moved.x, 2.0f) << view;
      EXPECT_NEAR(seen.y, moved.y, 2.0f) << view;
    }
    for (int32_t n = 0; n < 6; ++n) members[i].Send("input 0 -127 0 0 0");
    members[i].Send("wait 600");
  }

  // A member with a clear line fires at another: each shot takes a round from its clip and
  // each hit takes health from the target, which every member sees as the same player.
  int32_t shooter = -1, target = -1;
  for (int32_t a : {0, 1, 2})
    for (int32_t b : {0, 1, 2})
      if (a != b && shooter < 0 && ClearShot(at[a], at[b])) {
        shooter = a;
        target = b;
      }
  ASSERT_GE(shooter, 0) << "no clear line between the members";
  at[shooter] = Own(State(members[shooter]));
  at[target] = Own(State(members[target]));
  members[shooter].Send("fire " + std::to_string(clients[target]) + " 3");
  members[shooter].Send("wait 300");
  const Seen fired = Own(State(members[shooter]));
  EXPECT_LT(fired.clip, at[shooter].clip);
  members[target].Send("wait 300");
  const Seen hurt = Own(State(members[target]));
  EXPECT_LT(hurt.health, at[target].health);
  EXPECT_GT(hurt.health, 0);

  // The server's own record during the match: the three members in the free team, no score
  // yet.
  const std::string players = QueryPlayers();
  for (int32_t i = 0; i < 3; ++i) {
    int32_t score = -1, died = -1;
    EXPECT_TRUE(ScoreOf(players, "Member" + std::to_string(i + 1), &score, &died)) << players;
    EXPECT_EQ(score, 0) << players;
    EXPECT_EQ(died, 0) << players;
  }

  // The time limit ends the game: the lobby host gets each slot's score and deaths and
  // releases the server, which advertises itself again and takes a new acquire.
  ASSERT_TRUE(Await(host, "GOT ServerGameEndedEvent\n", 90000)) << host.Output() << Output();
  EXPECT_TRUE(Await(host, "RELEASED\n")) << host.Output();
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_TRUE(host.Has("RESULT " + std::to_string(i + 1) + " 0 0\n")) << i << host.Output();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  for (ToolProcess& m : members) {
    m.Send("quit");
    m.WaitExit();
  }
  const std::string created = "Host called vlCreateSessionComplete and got sessionId ";
  auto advertised = [&] {
    int32_t n = 0;
    const std::string out = Output();
    for (size_t at = out.find(created); at != std::string::npos; at = out.find(created, at + 1)) ++n;
    return n;
  };
  for (int32_t waited = 0; waited < 30000 && advertised() < 2; waited += 200) WaitFor("\n\n\n\n", 200);
  ASSERT_EQ(advertised(), 2) << Output();
  ToolProcess again;
  ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
  EXPECT_TRUE(Acquire(&again));
  again.Release();

  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A state line's score and deaths of a client, from the snapshot's client table; false when
// the line has none for it.
bool ScoreLine(const std::string& state, int32_t client, int32_t* score, int32_t* deaths) {
  const std::string key = "\nSCORE " + std::to_string(client) + " ";
  const size_t at = state.find(key);
  return at != std::string::npos &&
         std::sscanf(state.c_str() + at + key.size(), "score=%d deaths=%d", score, deaths) == 2;
}

// Members fire at each other until kills reach the score limit: every kill is seen by every
// member, raises the killer's score and the victim's deaths by one, and the victim comes back
// at a spawn point with full health; the limit ends the game, and the lobby host's results
// are the scores and deaths the members saw.
TEST_F(FreeForAllProcess, KillsScoreUntilTheScoreLimitEndsTheGame) {
  ToolProcess host;
  if (!StartMatch("2", "10", &host)) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ToolProcess members[3];
  int32_t clients[3];
  for (int32_t i = 0; i < 3; ++i) {
    clients[i] = Join(&members[i], i + 1, std::to_string(1002 + i));
    ASSERT_FALSE(HasFailure());
  }
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_TRUE(WaitFor("Client " + std::to_string(clients[i]) + " [Member" + std::to_string(i + 1) + "] changed teams (3->0)"))
        << Output();

  int32_t score[3] = {0, 0, 0}, deaths[3] = {0, 0, 0};
  bool ended = false;
  for (int32_t kill = 0; kill < 8 && !ended; ++kill) {
    // The leader shoots when it has a clear line, so that one member reaches the limit.
    Seen at[3];
    for (int32_t i = 0; i < 3; ++i) at[i] = Own(State(members[i]));
    int32_t order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int32_t a, int32_t b) { return score[a] > score[b]; });
    int32_t shooter = -1, target = -1;
    for (int32_t a : order)
      for (int32_t b : {0, 1, 2})
        if (a != b && shooter < 0 && ClearShot(at[a], at[b])) {
          shooter = a;
          target = b;
        }
    ASSERT_GE(shooter, 0) << "no clear line between the members";
    const std::string obituary = "OBITUARY victim=" + std::to_string(clients[target]) +
                                 " attacker=" + std::to_string(clients[shooter]) + "\n";
    size_t seenFrom[3];
    for (int32_t i = 0; i < 3; ++i) seenFrom[i] = members[i].Output().size();
    auto sawKill = [&](int32_t i) { return members[i].Output().find(obituary, seenFrom[i]) != std::string::npos; };
    for (int32_t burst = 0; burst < 12 && !sawKill(shooter); ++burst) {
      members[shooter].Send("fire " + std::to_string(clients[target]) + " 10");
      members[shooter].Send("wait 200");
      State(members[shooter]);
    }
    ASSERT_TRUE(sawKill(shooter)) << members[shooter].Output();
    ++score[shooter];
    ++deaths[target];
    // Every member sees the kill.
    for (int32_t i = 0; i < 3; ++i) {
      for (int32_t waited = 0; waited < 10000 && !sawKill(i); waited += 300) {
        members[i].Send("wait 300");
        State(members[i]);
      }
      EXPECT_TRUE(sawKill(i)) << i << members[i].Output();
    }
    ended = score[shooter] >= 2;
    if (ended) break;
    // The snapshot's client table carries the new score and deaths to everyone.
    for (int32_t i = 0; i < 3; ++i) {
      members[i].Send("wait 300");
      const std::string state = State(members[i]);
      int32_t s = -1, d = -1;
      EXPECT_TRUE(ScoreLine(state, clients[shooter], &s, &d)) << state;
      EXPECT_EQ(s, score[shooter]) << state;
      EXPECT_TRUE(ScoreLine(state, clients[target], &s, &d)) << state;
      EXPECT_EQ(d, deaths[target]) << state;
    }
    // The victim comes back after its delay: full health at a spawn point, the rifle's full clip.
    Seen back;
    for (int32_t waited = 0; waited < 10000; waited += 500) {
      members[target].Send("wait 500");
      const std::string state = State(members[target]);
      back = Own(state);
      if (back.health == 100 && AtSpawnPoint(state)) break;
    }
    EXPECT_EQ(back.health, 100);
    EXPECT_EQ(back.clip, 30);
  }
  ASSERT_TRUE(ended) << "no member reached the score limit";

  // The limit ends the game: the lobby host's results are what the members saw.
  ASSERT_TRUE(Await(host, "GOT ServerGameEndedEvent\n", 60000)) << host.Output() << Output();
  EXPECT_TRUE(Await(host, "RELEASED\n")) << host.Output();
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_TRUE(host.Has("RESULT " + std::to_string(i + 1) + " " + std::to_string(score[i]) + " " +
                         std::to_string(deaths[i]) + "\n"))
        << i << " " << score[i] << " " << deaths[i] << host.Output();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  for (ToolProcess& m : members) {
    m.Send("quit");
    m.WaitExit();
  }
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
