#pragma once
// The character customisation's refresh for a new map's zones.
void CC_ArmMapRefresh();
void CC_RefreshForMap(const char* mapName);
