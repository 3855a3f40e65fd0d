#pragma once
// What the asset database needs of the shared game rules.

// Rebuilds the shared weapon tables from the weapon assets.
void BG_RefreshWeaponAssets();
// Whether the bot zones are added to a map's zone list (BG_ShouldLoadBotData and the rest).
#include "game/shared/bg_rules.h"
