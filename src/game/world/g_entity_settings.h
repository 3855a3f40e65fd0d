#pragma once
// Per-client entity settings: a pool of 32 records shared by the entities whose settings are
// identical, and the 4-bit groups each client's player state carries for every record.
#include <cstdint>

struct GameClient;

constexpr int32_t ENTITY_SETTINGS_RECORD_COUNT = 32;
constexpr int32_t ENTITY_SETTINGS_CLIENT_COUNT = 18;
constexpr uint8_t ENTITY_SETTINGS_MAX_VALUE = 6;

struct EntityClientSettings {
  int32_t refCount;  // 0: free
  uint8_t value[ENTITY_SETTINGS_CLIENT_COUNT];  // 0..6 per client number
  uint8_t flag[ENTITY_SETTINGS_CLIENT_COUNT];   // 0 or 1 per client number
  uint32_t clientMask;                          // bit c: the record applies to client c
};
static_assert(sizeof(EntityClientSettings) == 44);

extern EntityClientSettings g_entityClientSettings[ENTITY_SETTINGS_RECORD_COUNT];

// Adds a reference to record k; dropping the last one clears the record so that it applies to
// nobody.
void G_EntitySettingsAddRef(int32_t k);
void G_EntitySettingsRelease(int32_t k);
void G_ClearEntitySettingsPool();

void G_SetEntitySettingBits(GameClient* client, int32_t k, uint8_t value, uint8_t flag);
// Every connected client's groups from the whole pool; clients not yet connected keep theirs.
void G_UpdateAllEntitySettingBits();
void G_UpdateClientEntitySettingBits(int32_t clientNum, GameClient* client);
