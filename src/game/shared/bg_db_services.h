#pragma once
// What the asset database needs of the shared game rules.

// Rebuilds the shared weapon tables from the weapon assets.
void BG_RefreshWeaponAssets();
// Whether the bot zones are added to a map's zone list.
bool BG_ShouldLoadBotData();
bool BG_BotsFireteamMode();
bool BG_BotsOrAgentsEnabled();
