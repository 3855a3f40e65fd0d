// The sway ring of a player: offsets at past moments against the latest sample, the 50 ms
// spacing, the eight-sample reach, and the entities that keep no ring.
#include "client_fixture.h"
#include "game/players/p_weapon_sway.h"

namespace {

class WeaponSway : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    for (int32_t n = 0; n < 2; ++n) {
      g_entities[n].gameClient = &g_clients[n];
      G_ClearWeaponSwayRing(n);
    }
  }
  static void Put(int32_t client, int32_t time, float x, float yaw) {
    const float p[3] = {x, -x, 0.5f * x};
    G_RecordWeaponSwaySample(client, time, p, yaw);
  }
  static void At(int32_t ent, int32_t time, float* x, float* yaw) {
    float p[3];
    G_GetWeaponSwayOffset(&g_entities[ent], time, p, yaw);
    *x = p[0];
    EXPECT_FLOAT_EQ(p[1], -p[0]);
    EXPECT_FLOAT_EQ(p[2], 0.5f * p[0]);
  }
};

TEST_F(WeaponSway, PastMomentsAgainstTheLatestSample) {
  Put(0, 1000, 0.0f, 0.0f);
  Put(0, 1050, 10.0f, 2.0f);
  Put(0, 1100, 20.0f, 4.0f);
  struct Case {
    int32_t time;
    float x, yaw;
  } cases[] = {
      {1100, 0.0f, 0.0f},   {1200, 0.0f, 0.0f},  // now and later: no offset
      {1075, -5.0f, -1.0f}, {1050, -10.0f, -2.0f}, {1010, -18.0f, -3.6f},
      {900, -20.0f, -4.0f},  // before the oldest: the oldest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    float x, yaw;
    At(0, c.time, &x, &yaw);
    EXPECT_NEAR(x, c.x, 1e-4f);
    EXPECT_NEAR(yaw, c.yaw, 1e-4f);
  }
}

TEST_F(WeaponSway, SamplesAreFiftyMillisecondsApartAndEightDeep) {
  Put(0, 1000, 0.0f, 0.0f);
  Put(0, 1050, 10.0f, 0.0f);
  Put(0, 1080, 30.0f, 0.0f);  // replaces the 1050 values, at its time
  float x, yaw;
  At(0, 1000, &x, &yaw);
  EXPECT_FLOAT_EQ(x, -30.0f);
  At(0, 1050, &x, &yaw);
  EXPECT_FLOAT_EQ(x, 0.0f);
  // Nine more samples: the first ones fall out, and the oldest left is 350 ms back.
  for (int32_t i = 1; i <= 9; ++i) Put(0, 1050 + 50 * i, static_cast<float>(100 * i), 0.0f);
  At(0, 1000, &x, &yaw);
  EXPECT_FLOAT_EQ(x, 200.0f - 900.0f);
}

TEST_F(WeaponSway, OthersHaveNoSway) {
  Put(0, 1000, 5.0f, 1.0f);
  Put(0, 1050, 10.0f, 2.0f);
  float x, yaw;
  At(1, 1000, &x, &yaw);  // a client without samples
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(yaw, 0.0f);
  At(30, 1000, &x, &yaw);  // an agent's number
  EXPECT_EQ(x, 0.0f);
  G_ClearWeaponSwayRing(0);
  At(0, 1000, &x, &yaw);
  EXPECT_EQ(x, 0.0f);
  // A clock that went back (a new map) starts the ring over.
  Put(0, 5000, 1.0f, 0.0f);
  Put(0, 5050, 2.0f, 0.0f);
  Put(0, 100, 7.0f, 0.0f);
  At(0, 50, &x, &yaw);
  EXPECT_EQ(x, 0.0f);
}

}  // namespace
