#pragma once
// What the asset database needs of the game world.
void G_InvalidateGameTypeList();
void G_RefreshGameTypeListIfStale();
// Builds the map's scriptable instances from the linked collision map.
void G_ScriptableInitInstances();
// Forgets the client copies of the map's scriptables when the collision map is released.
void CG_FreeScriptables();
