#pragma once
// What the asset database needs of the game world.
void G_InvalidateGameTypeList();
void G_RefreshGameTypeListIfStale();
// Builds the map's scriptable instances from the linked collision map.
void G_ScriptableInitInstances();
