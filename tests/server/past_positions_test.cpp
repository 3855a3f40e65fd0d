// The position history: records per send pass, and positions at a past time from the
// records around it.
#include <cmath>

#include "server/sv_past_positions.h"
#include "server_fixture.h"

namespace {

// Sets up three active clients linked into the world and an empty history. Record writes one pass
// of it at a chosen time, and At asks for the positions at a time.
class PastPositionsTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    g_testGame.entityCount = 64;
    SV_ClearClientPositions();
    for (int32_t c = 0; c < 3; ++c) {
      svs.clients[c].state = CS_ACTIVE;
      g_testGame.entities[c].entityNum = c;
      g_testGame.linked[c] = true;
    }
  }
  // A record at time t with client c at x and yaw.
  static void Record(int32_t t, float x0, float yaw0, float x1) {
    // The time is set before the pass is archived, because the record is looked up by this time
    // later. Client 2 keeps its entity values throughout.
    svs.time = t;
    g_testGame.entities[0].positionTrajectory.base[0] = x0;
    g_testGame.entities[0].angleTrajectory.base[0] = 30.0f;  // pitch
    g_testGame.entities[0].angleTrajectory.base[1] = yaw0;
    g_testGame.entities[1].positionTrajectory.base[0] = x1;
    SV_ArchiveClientPositions();
  }
  // The arrays start at zero, so a slot the query does not fill reads as not valid.
  struct Answer {
    int32_t found;
    uint8_t valid[SV_ARCHIVED_SLOTS] = {};
    float origins[SV_ARCHIVED_SLOTS][3] = {};
    float angles[SV_ARCHIVED_SLOTS][3] = {};
  };
  static Answer At(int32_t t) {
    Answer a;
    a.found = SV_GetClientPositionsAtTime(t, a.origins, a.angles, a.valid);
    return a;
  }
};

TEST_F(PastPositionsTest, APastTimeIsInterpolatedBetweenTheRecordsAroundIt) {
  // The yaw runs from 350 to 10, which is 20 degrees the short way. At 1040 the fraction is 40 /
  // 50 = 0.8, giving 350 + 16 = 366, or 6, and x = 80.
  Record(1000, 0, 350, 10);
  Record(1050, 100, 10, 20);
  struct Case {
    int32_t time;
    float x, yaw;
  };
  const Case cases[] = {
      {1025, 50, 0},     // halfway; the yaw goes through 0, not 180
      {1040, 80, 6},
      {1050, 100, 10},
      {2000, 100, 10},   // newer than the newest: the newest alone
  };
  for (const Case& c : cases) {
    Answer a = At(c.time);
    ASSERT_EQ(a.found, 1) << c.time;
    ASSERT_EQ(a.valid[0], 1) << c.time;
    EXPECT_NEAR(a.origins[0][0], c.x, 1e-3) << c.time;
    // Brings the yaw into one turn, so 366 and 6 compare as equal.
    float yaw = std::fmod(a.angles[0][1] + 360.0f, 360.0f);
    EXPECT_NEAR(yaw == 360.0f ? 0.0f : yaw, c.yaw, 1e-3) << c.time;
    EXPECT_EQ(a.angles[0][0], 0.0f) << "pitch is dropped outside the aliens mode";
    EXPECT_EQ(a.valid[2], 1);
    EXPECT_EQ(a.valid[5], 0);
  }
}

TEST_F(PastPositionsTest, ASlotInOnlyOneRecordKeepsThatRecordsValues) {
  Record(1000, 0, 0, 10);
  g_testGame.linked[1] = false;  // client 1 leaves the world
  Record(1050, 100, 0, 99);
  Answer a = At(1025);
  ASSERT_EQ(a.found, 1);
  EXPECT_NEAR(a.origins[0][0], 50.0f, 1e-3);
  ASSERT_EQ(a.valid[1], 1);
  // Exactly 10, the value of the record that has the client; mixing in the 99 would give 54.5.
  EXPECT_EQ(a.origins[1][0], 10.0f);
}

TEST_F(PastPositionsTest, ATimeOlderThanTheOldestRecordGetsTheOldestAndBotsNotYetConnectedAreLeftOut) {
  svs.clients[2].botKind = CLIENT_BOT;
  svs.clients[2].state = CS_ZOMBIE;
  // Writes five records more than the history holds, with x equal to the record's number, so the
  // oldest one left is number 5.
  for (int32_t i = 0; i < SV_ARCHIVED_POSITIONS + 5; ++i) Record(1000 + 50 * i, static_cast<float>(i), 0, 0);
  Answer a = At(0);
  ASSERT_EQ(a.found, 1);
  EXPECT_EQ(a.origins[0][0], 5.0f);  // the five oldest records were overwritten
  EXPECT_EQ(a.valid[2], 0);
}

TEST_F(PastPositionsTest, AnAgentInUseIsRecordedInItsEntitySlot) {
  g_testGame.agentCount = 4;
  // Agents follow the 18 client slots, so agent 2 is entity 18 + 2 = 20, and it must be both in
  // use and linked to be recorded.
  g_testGame.agentInUse[2] = true;
  for (int32_t n : {19, 20, 21}) {
    g_testGame.entities[n].entityNum = n;
    g_testGame.linked[n] = true;
    g_testGame.entities[n].positionTrajectory.base[0] = static_cast<float>(n);
  }
  g_testGame.linked[21] = false;
  Record(1000, 0, 0, 0);
  Answer a = At(1000);
  ASSERT_EQ(a.found, 1);
  EXPECT_EQ(a.valid[20], 1) << "agent slot 2";
  EXPECT_EQ(a.origins[20][0], 20.0f);
  EXPECT_EQ(a.valid[19], 0) << "agent slot 1 is not in use";
  EXPECT_EQ(a.valid[21], 0) << "out of the world";
}

}  // namespace
