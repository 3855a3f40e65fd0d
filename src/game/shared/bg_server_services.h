#pragma once
// What the server needs of the shared game rules.
#include <cstdint>

// Whether the client's player may use the weapon.
bool BG_IsWeaponAvailableForClient(int32_t clientNum, int32_t weapon);
// The data checksum over the shared string tables.
uint32_t BG_ComputeDataChecksum();
bool BG_BotsEnabled();
bool BG_AgentsEnabled();
