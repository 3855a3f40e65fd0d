// What the real server networks to a playing member, as the test client reads it from its
// snapshots: omnvars a game script sets (global ones, and the player's own in the snapshot's
// list and in the player state's packed area), the entity state it gives the sample arena's
// door (a hint type and a state flag), and the door's motion as the trajectories
// of a script mover, which the client evaluates to the planned move and to the positions the
// server reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;

// The connect callback (#7648) starts the test game's thread on the player, last.
const std::string kStartProbe = "  66 maps/mp/networked_state::onconnect 0\n  105\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string CallbacksWithConnect(const std::string& body) {
  std::string text = ReadFile(fs::path(QZ_SOURCE_DIR) / "content/scripts/callbacks.asm");
  const size_t start = text.find("function #7648\n");
  if (start == std::string::npos) return "";
  size_t next = text.find("\nfunction ", start + 1);
  if (next == std::string::npos) next = text.size();
  const size_t end = text.rfind("\n  52\n", next);
  if (end == std::string::npos || end < start) return "";
  return text.insert(end + 1, body);
}

// The lines of a tool's output that begin with the prefix.
std::vector<std::string> LinesStarting(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

struct MoverLine {
  int entity = -1;
  int time = 0;
  float pos[3] = {};
};

bool ParseMover(const std::string& line, MoverLine* m) {
  return std::sscanf(line.c_str(), "MOVER %d time=%d pos=%f,%f,%f", &m->entity, &m->time, &m->pos[0], &m->pos[1],
                     &m->pos[2]) == 5;
}

struct TrajectoryLine {
  int entity = -1;
  int type = -1;
  int start = 0;
  int duration = 0;
  float base[3] = {};
};

bool ParseTrajectory(const std::string& line, TrajectoryLine* t) {
  return std::sscanf(line.c_str(), "TRAJECTORY %d type=%d start=%d duration=%d base=%f,%f,%f", &t->entity, &t->type,
                     &t->start, &t->duration, &t->base[0], &t->base[1], &t->base[2]) == 7;
}

class NetworkedStateProcess : public ServerProcessFixture {
 protected:
  NetworkedStateProcess() : ServerProcessFixture("qz_netstate_") {}

  // The program with every sample zone; its script zone is assembled again with the test
  // game's script and the callbacks that start it.
  bool MakeProgram(fs::path* binary, std::string* why) {
    const fs::path folder = home_ / "program";
    fs::create_directories(folder);
    const fs::path bin = fs::path(QZ_BINARY_DIR) / "bin";
    std::error_code linkError;
    fs::create_hard_link(bin / "qz_ds", folder / "qz_ds", linkError);
    if (linkError) fs::copy_file(bin / "qz_ds", folder / "qz_ds");
    for (const auto& entry : fs::directory_iterator(bin))
      if (entry.path().extension() == ".ff" && entry.path().filename() != "common_core_mp.ff")
        fs::copy_file(entry.path(), folder / entry.path().filename());
    const std::string callbacks = CallbacksWithConnect(kStartProbe);
    if (callbacks.empty()) {
      *why = "the sample callbacks have no player-connect callback";
      return false;
    }
    std::ofstream(home_ / "callbacks.asm") << callbacks;
    const fs::path scripts = fs::path(QZ_SOURCE_DIR) / "content/scripts";
    const fs::path probe = fs::path(QZ_SOURCE_DIR) / "tests/dedicated/scripts/networked_state.asm";
    const fs::path key = fs::path(QZ_PUBLIC_KEY).parent_path() / "fastfile_private.der";
    ToolProcess asm_;
    if (!asm_.Start("qz_script_asm",
                    {"common_core_mp", folder.string(), "--key", key.string(),
                     "912=" + (scripts / "trigger.asm").string(), "913=" + (scripts / "structs.asm").string(),
                     "1467=" + (home_ / "callbacks.asm").string(),
                     "maps/mp/gametypes/war=" + (scripts / "war.asm").string(),
                     "maps/mp/gametypes/dm=" + (scripts / "dm.asm").string(),
                     "maps/mp/mp_stadium=" + (scripts / "mp_stadium.asm").string(),
                     "maps/mp/networked_state=" + probe.string()},
                    home_) ||
        asm_.WaitExit() != 0) {
      *why = "the script assembler failed: " + asm_.Output();
      return false;
    }
    *binary = folder / "qz_ds";
    return true;
  }

  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Reads the member's output (and the server's) for a while: the caller looks at what came.
  void ReadMember(uint32_t ms) {
    member_.WaitFor(std::string("\n\x01"), ms, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }
  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }

  // Starts the server and acquires it for a lobby host with members in slots 1 and 2.
  void Start() {
    std::string why;
    if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
    fs::path binary;
    ASSERT_TRUE(MakeProgram(&binary, &why)) << why;
    StartProgram(binary.string(), backEnd_.ServerArgs());
    ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
    ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
    server_ = "127.0.0.1:" + std::to_string(gamePort_);
    release_ = (home_ / "release").string();
    ASSERT_TRUE(host_.Start("qz_lobby_host",
                            PeerArgs({"--map", "mp_stadium", "--release-when", release_, "--seconds", "150",
                                      "--member", "0:1001", "--member", "1:1002", "--member", "2:1003"}),
                            home_));
    ASSERT_TRUE(Await(host_, "ACQUIRED 0x", 60000)) << host_.Output() << Output();
    const std::string out = host_.Output();
    const size_t at = out.find("ACQUIRED ") + 9;
    challenge_ = out.substr(at, out.find('\n', at) - at);
    ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  }
  // Brings the member of a lobby slot into the game; the steps are sent to it before it
  // connects.
  void Join(ToolProcess& member, int32_t slot, const std::string& xuid, const std::vector<std::string>& firstSteps) {
    ASSERT_TRUE(member.Start("qz_test_client", PeerArgs({"--seconds", "120", "--info", "xuid=" + xuid}), home_));
    joined_.insert(&member);
    ASSERT_TRUE(Await(member, "READY")) << member.Output();
    for (const std::string& step : firstSteps) member.Send(step);
    member.Send("intro " + challenge_ + " " + std::to_string(slot) + " " + xuid);
    ASSERT_TRUE(Await(member, "LOBBY 8\n")) << member.Output() << Output();
    member.Send("challenge");
    ASSERT_TRUE(Await(member, "CHALLENGE ")) << member.Output();
    if (checksum_.empty()) {
      member.Send("connect");
      const std::string marker = "rejected connect from checksum 0 (should be ";
      ASSERT_TRUE(WaitFor(marker)) << Output();
      const std::string out = Output();
      const size_t c = out.rfind(marker) + marker.size();
      checksum_ = out.substr(c, out.find(')', c) - c);
    }
    member.Send("info checksum=" + checksum_);
    member.Send("connect");
    ASSERT_TRUE(Await(member, "CONNECT_RESPONSE\n")) << member.Output() << Output();
  }
  void Play(const std::vector<std::string>& firstSteps) {
    Start();
    if (IsSkipped() || HasFatalFailure()) return;
    Join(member_, 1, "1002", firstSteps);
  }
  // The door's entity number, from the member's view of the last snapshot.
  std::string DoorEntity() {
    const int32_t n = ++steps_;
    member_.Send("state");
    if (!Await(member_, "ENDSTATE " + std::to_string(n) + "\n")) return "";
    for (const std::string& line : LinesStarting(member_.Output(), "ENTITY "))
      if (line.find(" kind=6 pos=0.0,-900.0,") != std::string::npos) return line.substr(7, line.find(' ', 7) - 7);
    return "";
  }
  // The member's last ENTITYSTATE line for the entity, after asking for it.
  std::string EntityState(const std::string& number) {
    const size_t before = LinesStarting(member_.Output(), "ENTITYSTATE " + number + " ").size();
    member_.Send("entity " + number);
    for (uint32_t waited = 0; waited < 5000; waited += 100) {
      const std::vector<std::string> lines = LinesStarting(member_.Output(), "ENTITYSTATE " + number + " ");
      if (lines.size() > before) return lines.back();
      ReadMember(100);
    }
    return "";
  }
  void Finish() {
    for (ToolProcess* member : {&member_, &other_}) {
      if (!joined_.count(member)) continue;
      member->Send("quit");
      member->WaitExit();
    }
    std::ofstream(release_) << "";
    host_.WaitExit();
    Plat_WriteChildInput(child_, "quit\n");
    WaitExit();
  }

  SampleBackEnd backEnd_;
  std::string id_, key_, server_;
  ToolProcess host_, member_, other_;
  std::string release_, challenge_, checksum_;
  std::set<ToolProcess*> joined_;
  int32_t steps_ = 0;
};

TEST_F(NetworkedStateProcess, OmnvarsAndEntityStateAScriptSetsReachTheMembersSnapshots) {
  Play({});
  if (IsSkipped() || HasFatalFailure()) return;
  // Each value once, as the script set it; the set time travels with the timed one only.
  for (const char* line : {"OMNVAR ui_match_round=7\n", "OMNVAR ui_match_ratio=0.25\n", "OMNVAR ui_player_streak=41\n",
                           "OMNVAR ui_player_marked=1\n", "OMNVAR ui_player_target=5\n"})
    EXPECT_TRUE(Await(member_, line, 30000)) << line << member_.Output() << Output();
  EXPECT_TRUE(Await(member_, "OMNVAR ui_match_clock=30000 time=", 5000)) << member_.Output();
  // The same frame gave the door a hint type (word 21) and state flag 24.
  const std::string door = DoorEntity();
  ASSERT_FALSE(door.empty()) << member_.Output();
  EXPECT_TRUE(EntityState(door).find(" flags=0x1000000 words=2,") != std::string::npos) << member_.Output();
  // The changes a second later are read against the snapshots that carried the first values;
  // a client whose reading had gone astray would have stopped reading snapshots.
  EXPECT_TRUE(Await(member_, "OMNVAR ui_match_round=9\n", 10000)) << member_.Output();
  EXPECT_TRUE(Await(member_, "OMNVAR ui_player_target=-1\n", 10000)) << member_.Output();
  // The flag is cleared again in that frame; the hint stays.
  EXPECT_TRUE(EntityState(door).find(" flags=0x0 words=2,") != std::string::npos) << member_.Output();
  // A second member joins late: it is sent the globals as they stand, and its own streak.
  Join(other_, 2, "1003", {});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(Await(other_, "OMNVAR ui_player_streak=42\n", 30000)) << other_.Output() << Output();
  EXPECT_TRUE(Await(other_, "OMNVAR ui_match_round=9\n", 10000)) << other_.Output();
  const std::string mine = member_.Output();
  const std::string theirs = other_.Output();
  EXPECT_EQ(LinesStarting(mine, "OMNVAR ui_match_round=").size(), 2u) << mine;
  EXPECT_EQ(LinesStarting(mine, "OMNVAR ui_player_streak=").size(), 1u) << mine;
  EXPECT_EQ(LinesStarting(theirs, "OMNVAR ui_match_round=7").size(), 0u) << theirs;
  // Omnvars no script set keep their defaults and are never reported.
  EXPECT_TRUE(LinesStarting(mine, "OMNVAR blur_").empty()) << mine;
  EXPECT_EQ(mine.find("FAIL"), std::string::npos) << mine;
  Finish();
}

// The door moves 112 up or down over 2 s, easing in and out over 0.5 s each: the speed v of the
// middle second is 112 / 1.5, and the distance covered after s seconds follows.
float DoorDistance(float s) {
  const float v = 112.0f / 1.5f;
  if (s <= 0.0f) return 0.0f;
  if (s <= 0.5f) return 0.5f * (v / 0.5f) * s * s;
  if (s <= 1.5f) return 0.25f * v + v * (s - 0.5f);
  if (s <= 2.0f) return 112.0f - 0.5f * (v / 0.5f) * (2.0f - s) * (2.0f - s);
  return 112.0f;
}

TEST_F(NetworkedStateProcess, TheDoorsTrajectoriesPutItWhereTheServerHasIt) {
  Play({"movers on"});
  if (IsSkipped() || HasFatalFailure()) return;
  // A move of the door: accelerating, cruising, decelerating, then at rest.
  std::string out;
  TrajectoryLine first;
  for (uint32_t waited = 0; waited < 45000 && first.type < 0; waited += 100) {
    ReadMember(100);
    out = member_.Output();
    std::vector<TrajectoryLine> door;
    for (const std::string& line : LinesStarting(out, "TRAJECTORY ")) {
      TrajectoryLine t;
      ASSERT_TRUE(ParseTrajectory(line, &t)) << line;
      if (t.base[0] == 0.0f && t.base[1] == -900.0f) door.push_back(t);
    }
    for (size_t i = 0; i + 3 < door.size(); ++i) {
      if (door[i].type != 7) continue;
      EXPECT_EQ(door[i + 1].type, 3) << out;
      EXPECT_EQ(door[i + 2].type, 8) << out;
      EXPECT_EQ(door[i + 3].type, 0) << out;
      // The phases follow each other where the plan puts them, and the move ends in the frame
      // of its last millisecond (the phases' lengths are whole frames).
      EXPECT_EQ(door[i + 1].start, door[i].start + 500) << out;
      EXPECT_EQ(door[i + 2].start, door[i].start + 1500) << out;
      EXPECT_EQ(door[i + 3].start, door[i].start + 2000) << out;
      first = door[i];
      break;
    }
  }
  ASSERT_GE(first.type, 0) << out;
  const float direction = first.base[2] < 56.0f ? 1.0f : -1.0f;
  // Every position the client evaluated during the move lies on the planned curve.
  int32_t during = 0;
  std::map<int, float> clientZ;
  for (const std::string& line : LinesStarting(out, "MOVER ")) {
    MoverLine m;
    ASSERT_TRUE(ParseMover(line, &m)) << line;
    if (m.entity != first.entity) continue;
    clientZ[m.time] = m.pos[2];
    if (m.time < first.start || m.time > first.start + 2000) continue;
    ++during;
    const float expected = first.base[2] + direction * DoorDistance(static_cast<float>(m.time - first.start) * 0.001f);
    EXPECT_NEAR(m.pos[2], expected, 0.05f) << line;
    EXPECT_NEAR(m.pos[0], 0.0f, 0.001f) << line;
    EXPECT_NEAR(m.pos[1], -900.0f, 0.001f) << line;
  }
  EXPECT_GE(during, 20) << out;
  // The server's "movedone" reaches the test game's script in the next frame (a frame runs its
  // script threads before its entities); the script reports where the server has the door
  // then, and the client's evaluation has it there.
  const std::string done = "J \"" + std::to_string(first.start + 2050) + " done (";
  ASSERT_TRUE(Await(member_, done, 10000)) << done << "\n" << member_.Output() << Output();
  out = member_.Output();
  float serverEnd[3] = {};
  const size_t at = out.find(done) + done.size();
  ASSERT_EQ(std::sscanf(out.c_str() + at, "%f, %f, %f)", &serverEnd[0], &serverEnd[1], &serverEnd[2]), 3) << out;
  EXPECT_FLOAT_EQ(serverEnd[2], first.base[2] + direction * 112.0f) << out;
  auto end = clientZ.lower_bound(first.start + 2000);
  ASSERT_NE(end, clientZ.end()) << out;
  EXPECT_NEAR(end->second, serverEnd[2], 0.001f) << out;
  // Mid-move, where the script reads the door at a level time, the previous frame put it: the
  // client's evaluation at that frame's time agrees.
  int32_t compared = 0;
  for (const std::string& line : LinesStarting(out, "SERVERCMD ")) {
    int number = 0, time = 0;
    float x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "SERVERCMD %d J \"%d at (%f, %f, %f)\"", &number, &time, &x, &y, &z) != 5) continue;
    if (time - 50 <= first.start || time - 50 >= first.start + 2000) continue;
    auto it = clientZ.find(time - 50);
    if (it == clientZ.end()) continue;
    ++compared;
    EXPECT_NEAR(it->second, z, 0.01f) << line;
  }
  EXPECT_GE(compared, 2) << out << Output();
  Finish();
}

}  // namespace
