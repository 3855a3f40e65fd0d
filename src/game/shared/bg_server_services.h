#pragma once
// What the server needs of the shared game rules.
#include <cstdint>

// Whether the client's player may use the weapon.
bool BG_IsWeaponAvailableForClient(int32_t clientNum, int32_t weapon);
// The data table checksum (BG_DataTablesChecksum) and the bot and agent queries.
#include "game/shared/bg_perks.h"
#include "game/shared/bg_rules.h"
