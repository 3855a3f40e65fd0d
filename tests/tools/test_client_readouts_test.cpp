// The test client's own reading of snapshot contents: its trajectory evaluation (against the
// closed forms, and against the game's evaluator so the two cannot drift apart unnoticed), its
// omnvar definitions from the data file's rows, and the lines it prints about omnvars and movers.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/shared/bg_trajectory.h"
#include "test_client/test_client_omnvars.h"
#include "test_client/test_client_readouts.h"
#include "test_client/test_client_trajectory.h"

namespace {

using TestClient::EvaluateTrajectory;

Trajectory Traj(int32_t type, int32_t start, int32_t duration, float bx, float by, float bz, float dx, float dy,
                float dz) {
  return Trajectory{type, start, duration, {bx, by, bz}, {dx, dy, dz}};
}

TEST(TestClientTrajectory, EachTypePlacesTheEntityByItsClosedForm) {
  const struct {
    Trajectory tr;
    int32_t time;
    float expected[3];
  } cases[] = {
      {Traj(2, 1000, 0, 1, 2, 3, 10, 20, 30), 1000, {1, 2, 3}},
      {Traj(2, 1000, 0, 1, 2, 3, 10, 20, 30), 2000, {11, 22, 33}},
      {Traj(11, 1000, 0, 0, 0, 0, 10, 0, 0), 1500, {5, 0, 0}},
      // Linear for a duration: not before its start, held at its end.
      {Traj(3, 1000, 500, 0, 0, 0, 10, 0, 0), 900, {0, 0, 0}},
      {Traj(3, 1000, 500, 0, 0, 0, 10, 0, 0), 1250, {2.5f, 0, 0}},
      {Traj(3, 1000, 500, 0, 0, 0, 10, 0, 0), 9000, {5, 0, 0}},
      // Sine: a quarter period is the full amplitude, and it keeps swinging after the duration.
      {Traj(4, 0, 1000, 0, 0, 5, 0, 0, 2), 250, {0, 0, 7}},
      {Traj(4, 0, 1000, 0, 0, 5, 0, 0, 2), 1750, {0, 0, 3}},
      // Gravity pulls z only.
      {Traj(5, 0, 0, 0, 0, 0, 0, 0, 0), 1000, {0, 0, -400}},
      {Traj(12, 0, 0, 0, 0, 100, 10, 0, 400), 1000, {10, 0, 100}},
      // Accelerate and decelerate over 2 s to or from a speed of 100.
      {Traj(7, 0, 2000, 0, 0, 0, 0, 100, 0), 1000, {0, 25, 0}},
      {Traj(7, 0, 2000, 0, 0, 0, 0, 100, 0), 3000, {0, 100, 0}},
      {Traj(8, 0, 2000, 0, 0, 0, 0, 100, 0), 1000, {0, 75, 0}},
      {Traj(8, 0, 2000, 0, 0, 0, 0, 100, 0), 2000, {0, 100, 0}},
      {Traj(7, 0, 0, 4, 5, 6, 0, 100, 0), 1000, {4, 5, 6}},
      {Traj(8, 0, 0, 4, 5, 6, 0, 100, 0), 1000, {4, 5, 6}},
      // Stationary, animated and unknown types stay at base.
      {Traj(0, 0, 0, 4, 5, 6, 9, 9, 9), 1000, {4, 5, 6}},
      {Traj(10, 0, 1000, 4, 5, 6, 9, 9, 9), 500, {4, 5, 6}},
      {Traj(14, 0, 1000, 4, 5, 6, 9, 9, 9), 500, {4, 5, 6}},
      {Traj(-1, 0, 1000, 4, 5, 6, 9, 9, 9), 500, {4, 5, 6}},
  };
  for (const auto& c : cases) {
    float out[3];
    EvaluateTrajectory(c.tr, c.time, out);
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_NEAR(out[i], c.expected[i], 1e-3f) << "type " << c.tr.type << " at " << c.time << " axis " << i;
  }
}

TEST(TestClientTrajectory, AgreesWithTheGamesEvaluatorOnEveryType) {
  for (int32_t type = -1; type <= 14; ++type) {
    if (type == 10) continue;  // the game's animated form needs a model
    const Trajectory tr = Traj(type, 5000, 1750, -3, 8, 120, 37, -52, 64);
    for (int32_t time = 4000; time <= 8000; time += 125) {
      float mine[3], game[3];
      EvaluateTrajectory(tr, time, mine);
      BG_EvaluateTrajectory(&tr, time, game);
      for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(mine[i], game[i], 1e-3f) << "type " << type << " at " << time;
    }
  }
}

const char* kRows =
    "g_round,0,0,g,i,3,2,10\n"
    "c_packed_flag,0,1,c,b,1,,\n"
    "c_score,1,0,c,i,5,,\n"
    ",1,0,c,i,5,,\n"
    "g_ratio,0,0,g,f,0.5,,\n"
    "bad_scope,0,0,x,i,0,,\n"
    "c_target,0,1,c,p,-1,,\n"
    "g_packed_global,0,1,g,t,7,,\n"
    "bad_type,0,0,g,q,0,,\n";

TEST(TestClientOmnvars, RowsTakeTheSnapshotOrderWithTheirWidthsAndDefaults) {
  TestClient::OmnvarTable table;
  std::string why;
  ASSERT_TRUE(table.Load(kRows, &why)) << why;
  // Globals, then unpacked client omnvars, then packed ones, each by row; a packed global is
  // an unpacked one, and rows without a name or with an unknown scope or type are dropped.
  const struct {
    const char* name;
    uint8_t flags;
    int32_t type;
    int32_t bits;
    int32_t storedDefault;
  } expected[] = {
      {"g_round", 0, 3, 4, 1},  {"g_ratio", 0, 2, 0, 0},         {"g_packed_global", 0, 4, 0, 7},
      {"c_score", 3, 3, -32, 5}, {"c_packed_flag", 6, 1, 1, 1}, {"c_target", 6, 3, 5, 0},
  };
  ASSERT_EQ(table.rows().size(), std::size(expected));
  EXPECT_EQ(table.globalCount(), 3);
  EXPECT_EQ(table.clientCount(), 1);
  EXPECT_EQ(table.packedCount(), 2);
  EXPECT_EQ(table.listIndexBits(), 3);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TestClient::OmnvarRow& row = table.rows()[i];
    EXPECT_EQ(row.name, expected[i].name) << i;
    EXPECT_EQ(row.flags, expected[i].flags) << row.name;
    EXPECT_EQ(row.type, expected[i].type) << row.name;
    EXPECT_EQ(row.bits, expected[i].bits) << row.name;
    EXPECT_EQ(table.deltaDefs()[i].bits, expected[i].bits) << row.name;
    if (row.type != 2) {
      int32_t stored = 0;
      std::memcpy(&stored, row.defaultValue, 4);
      EXPECT_EQ(stored, expected[i].storedDefault) << row.name;
    }
  }
  const std::vector<uint8_t> defaults = table.ListDefaults();
  ASSERT_EQ(defaults.size(), 4u * 8u);
  float ratio = 0;
  std::memcpy(&ratio, defaults.data() + 8 + 4, 4);
  EXPECT_EQ(ratio, 0.5f);
}

TEST(TestClientOmnvars, PastFortySevenPackedRowsTheRestAreUnpacked) {
  std::string rows;
  for (int32_t i = 0; i < 49; ++i) rows += "p" + std::to_string(i) + ",0,1,c,b,0,,\n";
  TestClient::OmnvarTable table;
  std::string why;
  ASSERT_TRUE(table.Load(rows, &why)) << why;
  EXPECT_EQ(table.packedCount(), 47);
  EXPECT_EQ(table.clientCount(), 2);
  EXPECT_EQ(table.rows()[0].name, "p47");
  EXPECT_EQ(table.rows()[2].name, "p0");
}

TEST(TestClientOmnvars, AStringRowIsRefusedSinceItsWidthComesFromTheMap) {
  TestClient::OmnvarTable table;
  std::string why;
  EXPECT_FALSE(table.Load("g_round,0,0,g,i,3,2,10\ng_name,0,0,g,s,hello,,\n", &why));
  EXPECT_NE(why.find("g_name"), std::string::npos) << why;
}

void PutEntry(uint8_t* at, int32_t time, uint32_t value) {
  std::memcpy(at, &time, 4);
  std::memcpy(at + 4, &value, 4);
}

TEST(TestClientReadouts, OmnvarsArePrintedWhenTheyDifferFromWhatWasLastPrinted) {
  TestClient::OmnvarTable table;
  std::string why;
  ASSERT_TRUE(table.Load(kRows, &why)) << why;
  TestClient::OmnvarReadout readout;
  TestClient::Snapshot snap;
  snap.omnvars = table.ListDefaults();
  // The server keeps the packed defaults in the player state.
  uint8_t* packed = reinterpret_cast<uint8_t*>(&snap.playerState) + PS_PACKED_OMNVARS_OFFSET;
  PutEntry(packed, 0, 1);
  EXPECT_TRUE(readout.Changes(snap, table).empty());
  // A ranged int shows its value with the minimum added back, a client number one less than
  // it travels, a timed value its set time; the packed ones are read from the player state.
  PutEntry(snap.omnvars.data() + 0, 0, 6);
  PutEntry(snap.omnvars.data() + 24, 1250, 40);
  PutEntry(packed, 0, 0);
  PutEntry(packed + 8, 0, 6);
  const std::vector<std::string> first = readout.Changes(snap, table);
  EXPECT_EQ(first, (std::vector<std::string>{"OMNVAR g_round=8", "OMNVAR c_score=40 time=1250",
                                             "OMNVAR c_packed_flag=0", "OMNVAR c_target=5"}));
  EXPECT_TRUE(readout.Changes(snap, table).empty());
  // Only the time of a timed value changes: printed again.
  PutEntry(snap.omnvars.data() + 24, 1300, 40);
  EXPECT_EQ(readout.Changes(snap, table), (std::vector<std::string>{"OMNVAR c_score=40 time=1300"}));
  // A list of the wrong length (another server's definitions) prints nothing.
  snap.omnvars.resize(8);
  EXPECT_TRUE(readout.Changes(snap, table).empty());
}

TEST(TestClientReadouts, MoversArePrintedWhileTheyMoveAndOnceAtRest) {
  TestClient::MoverReadout readout;
  TestClient::Snapshot snap;
  EntityState door{};
  door.kind = 6;
  door.positionTrajectory = Traj(0, 0, 0, 0, -900, 0, 0, 0, 0);
  EntityState other{};
  other.kind = 1;
  other.positionTrajectory = Traj(2, 0, 0, 0, 0, 0, 1, 0, 0);
  snap.entities = {{40, door}, {3, other}};
  snap.serverTime = 1000;
  EXPECT_EQ(readout.Lines(snap), (std::vector<std::string>{"TRAJECTORY 40 type=0 start=0 duration=0 "
                                                           "base=0.000,-900.000,0.000 delta=0.000,0.000,0.000"}));
  snap.serverTime = 1050;
  EXPECT_TRUE(readout.Lines(snap).empty());
  snap.entities[40].positionTrajectory = Traj(7, 1050, 2000, 0, -900, 0, 0, 0, 100);
  snap.serverTime = 2050;
  EXPECT_EQ(readout.Lines(snap),
            (std::vector<std::string>{"TRAJECTORY 40 type=7 start=1050 duration=2000 base=0.000,-900.000,0.000 "
                                      "delta=0.000,0.000,100.000",
                                      "MOVER 40 time=2050 pos=0.000,-900.000,25.000 angles=0.000,0.000,0.000"}));
  snap.entities[40].positionTrajectory = Traj(0, 3050, 0, 0, -900, 100, 0, 0, 0);
  snap.serverTime = 3100;
  const std::vector<std::string> rest = readout.Lines(snap);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[1], "MOVER 40 time=3100 pos=0.000,-900.000,100.000 angles=0.000,0.000,0.000");
  snap.serverTime = 3150;
  EXPECT_TRUE(readout.Lines(snap).empty());
}

TEST(TestClientReadouts, AnEntityStateShowsItsKindFlagsAndTypeWords) {
  EntityState e{};
  e.kind = 6;
  e.stateFlags = 0x1000000;
  e.typeWords[0] = 2;
  e.typeWords[18] = -1;
  EXPECT_EQ(TestClient::EntityStateLine(e, 63),
            "ENTITYSTATE 63 kind=6 flags=0x1000000 words=2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-1");
}


// A client state as the server sends it: the client number, then the name at byte 64.
ClientState NamedClient(int32_t number, const char* name, size_t length) {
  ClientState c{};
  c.clientIndex = number;
  std::memcpy(reinterpret_cast<char*>(&c) + 64, name, length);
  return c;
}

TEST(TestClientReadouts, ClientNamesArePrintedWhenTheyShowChangeOrLeave) {
  TestClient::ClientNameReadout readout;
  TestClient::Snapshot snap;
  const struct {
    std::map<int32_t, ClientState> clients;
    std::vector<std::string> lines;
  } steps[] = {
      {{{0, NamedClient(0, "Member1", 8)}, {3, NamedClient(3, "Ace", 4)}}, {"CLIENT 0 name=Member1", "CLIENT 3 name=Ace"}},
      // The same names again say nothing.
      {{{0, NamedClient(0, "Member1", 8)}, {3, NamedClient(3, "Ace", 4)}}, {}},
      // A rename, and a client that leaves.
      {{{3, NamedClient(3, "Blitz", 6)}}, {"CLIENT 3 name=Blitz", "CLIENT 0 gone"}},
      // A name filling all 32 bytes without a terminator ends at the record's field; a control
      // byte cannot break the line.
      {{{3, NamedClient(3, "0123456789abcdef0123456789abcdefXYZ", 35)}}, {"CLIENT 3 name=0123456789abcdef0123456789abcdef"}},
      {{{3, NamedClient(3, "a\nb", 4)}}, {"CLIENT 3 name=a?b"}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    snap.clients = steps[i].clients;
    EXPECT_EQ(readout.Lines(snap), steps[i].lines) << "step " << i;
  }
}

}  // namespace
