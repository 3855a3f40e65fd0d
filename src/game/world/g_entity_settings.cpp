/*
 * Holds the reference counts of the shared setting records and packs what they say into each
 * client's player state. The records are the source and the packed groups a derived copy, so a
 * change to a record reaches a client only when one of the update functions next runs. Reference
 * calls with an index outside the pool do nothing, and neither does a release of a free record.
 */
#include "game/world/g_entity_settings.h"

#include <cstring>

#include "game/players/p_game_client.h"

EntityClientSettings g_entityClientSettings[ENTITY_SETTINGS_RECORD_COUNT];

void G_EntitySettingsAddRef(int32_t k) {
  if (k < 0 || k >= ENTITY_SETTINGS_RECORD_COUNT) return;
  ++g_entityClientSettings[k].refCount;
}

void G_EntitySettingsRelease(int32_t k) {
  if (k < 0 || k >= ENTITY_SETTINGS_RECORD_COUNT) return;
  EntityClientSettings& record = g_entityClientSettings[k];
  if (record.refCount <= 0) return;
  if (--record.refCount == 0) std::memset(&record, 0, sizeof record);
}

void G_ClearEntitySettingsPool() { std::memset(g_entityClientSettings, 0, sizeof g_entityClientSettings); }

void G_SetEntitySettingBits(GameClient* client, int32_t k, uint8_t value, uint8_t flag) {
  uint32_t* words = client->playerState.entitySettingBits;
  // The value is stored plus one, so a group of 0 is left to mean that the record does not apply.
  // Value 6 with the flag set gives 7 | 8 = 15; for record 10 it lands in word 1 at shift 8.
  const uint32_t n = static_cast<uint8_t>(value + 1u) & 7u;
  const uint32_t group = n | (flag ? 8u : 0u);
  uint32_t& word = words[k / 8];
  const uint32_t shift = 4u * static_cast<uint32_t>(k % 8);
  word = (word & ~(0xFu << shift)) | (group << shift);
}

void G_UpdateClientEntitySettingBits(int32_t clientNum, GameClient* client) {
  // Records whose mask lacks this client are skipped below, so their old groups must be zeroed
  // first.
  std::memset(client->playerState.entitySettingBits, 0, sizeof client->playerState.entitySettingBits);
  const uint32_t bit = 1u << clientNum;
  for (int32_t k = 0; k < ENTITY_SETTINGS_RECORD_COUNT; ++k) {
    const EntityClientSettings& record = g_entityClientSettings[k];
    if (record.clientMask & bit) G_SetEntitySettingBits(client, k, record.value[clientNum], record.flag[clientNum]);
  }
}

void G_UpdateAllEntitySettingBits() {
  for (int32_t c = 0; c < GAME_CLIENT_COUNT; ++c) {
    GameClient* client = &g_clients[c];
    if (client->session.connectState != CON_CONNECTED) continue;
    G_UpdateClientEntitySettingBits(c, client);
  }
}
