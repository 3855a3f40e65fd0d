// The entity-settings pool and the 4-bit groups it leaves in each client's player state.
#include <gtest/gtest.h>

#include <cstring>

#include "game/players/p_game_client.h"
#include "game/world/g_entity_settings.h"

namespace {

class EntitySettingBits : public ::testing::Test {
 protected:
  void SetUp() override {
    G_ClearEntitySettingsPool();
    for (GameClient& c : g_clients) {
      std::memset(c.playerState.entitySettingBits, 0, sizeof c.playerState.entitySettingBits);
      c.session.connectState = CON_DISCONNECTED;
    }
  }
  void TearDown() override { SetUp(); }

  static uint32_t Group(const GameClient& c, int32_t k) {
    return (c.playerState.entitySettingBits[k / 8] >> (4 * (k % 8))) & 0xF;
  }
};

TEST_F(EntitySettingBits, GroupsByRecordValueAndFlag) {
  const struct {
    int32_t k;
    uint8_t value;
    uint8_t flag;
    int32_t word;
    uint32_t bits;
  } cases[] = {
      {31, 6, 1, 3, 0xF0000000u},  // the last record, all four bits
      {0, 0, 0, 0, 0x00000001u},   // applies with value 0: group 1, not 0
      {9, 3, 0, 1, 0x00000040u},
      {7, 2, 5, 0, 0xB0000000u},   // any non-zero flag byte sets bit 3
      {12, 255, 0, 1, 0x00000000u},  // value + 1 wraps on the byte: only its low 3 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    GameClient& client = g_clients[0];
    std::memset(client.playerState.entitySettingBits, 0, 16);
    G_SetEntitySettingBits(&client, c.k, c.value, c.flag);
    for (int32_t w = 0; w < 4; ++w) EXPECT_EQ(client.playerState.entitySettingBits[w], w == c.word ? c.bits : 0u);
  }
}

TEST_F(EntitySettingBits, SettingAGroupLeavesTheOthers) {
  GameClient& client = g_clients[0];
  std::memset(client.playerState.entitySettingBits, 0xFF, 16);
  G_SetEntitySettingBits(&client, 10, 1, 0);
  EXPECT_EQ(client.playerState.entitySettingBits[1], 0xFFFFF2FFu);
  EXPECT_EQ(client.playerState.entitySettingBits[0], 0xFFFFFFFFu);
  EXPECT_EQ(client.playerState.entitySettingBits[2], 0xFFFFFFFFu);
}

TEST_F(EntitySettingBits, RebuildAllFollowsMasksAndConnection) {
  EntityClientSettings& a = g_entityClientSettings[3];
  a.refCount = 1;
  a.clientMask = (1u << 0) | (1u << 2) | (1u << 17);
  a.value[0] = 4;
  a.flag[0] = 1;
  a.value[2] = 0;
  a.value[17] = 6;
  // Values for a client outside the mask do not count.
  a.value[1] = 5;
  a.flag[1] = 1;
  EntityClientSettings& b = g_entityClientSettings[20];
  b.clientMask = 1u << 2;  // the count is not consulted
  b.value[2] = 2;

  g_clients[0].session.connectState = CON_CONNECTED;
  g_clients[1].session.connectState = CON_CONNECTED;
  g_clients[2].session.connectState = CON_CONNECTED;
  g_clients[17].session.connectState = CON_CONNECTING;
  g_clients[17].playerState.entitySettingBits[0] = 0x12345678u;
  g_clients[1].playerState.entitySettingBits[3] = 0xFFFFFFFFu;

  G_UpdateAllEntitySettingBits();
  EXPECT_EQ(Group(g_clients[0], 3), 0xDu);
  EXPECT_EQ(Group(g_clients[1], 3), 0u);
  EXPECT_EQ(g_clients[1].playerState.entitySettingBits[3], 0u);  // cleared before the rebuild
  EXPECT_EQ(Group(g_clients[2], 3), 1u);
  EXPECT_EQ(Group(g_clients[2], 20), 3u);
  // A client still connecting keeps its old field; its spawn rebuilds it.
  EXPECT_EQ(g_clients[17].playerState.entitySettingBits[0], 0x12345678u);
  G_UpdateClientEntitySettingBits(17, &g_clients[17]);
  EXPECT_EQ(g_clients[17].playerState.entitySettingBits[0], 0x7000u);
}

TEST_F(EntitySettingBits, LastReleaseClearsTheRecord) {
  EntityClientSettings& r = g_entityClientSettings[5];
  r.clientMask = 1u;
  r.value[0] = 6;
  G_EntitySettingsAddRef(5);
  G_EntitySettingsAddRef(5);
  G_EntitySettingsRelease(5);
  EXPECT_EQ(r.refCount, 1);
  EXPECT_EQ(r.clientMask, 1u);
  G_EntitySettingsRelease(5);
  EXPECT_EQ(r.refCount, 0);
  EXPECT_EQ(r.clientMask, 0u);
  EXPECT_EQ(r.value[0], 0);
  // Releasing a free record or an index outside the pool changes nothing.
  G_EntitySettingsRelease(5);
  G_EntitySettingsRelease(32);
  G_EntitySettingsAddRef(-1);
  EXPECT_EQ(r.refCount, 0);

  g_clients[0].session.connectState = CON_CONNECTED;
  g_clients[0].playerState.entitySettingBits[0] = 0xF00000u;
  G_UpdateAllEntitySettingBits();
  EXPECT_EQ(g_clients[0].playerState.entitySettingBits[0], 0u);
}

}  // namespace
