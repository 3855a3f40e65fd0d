#pragma once
// The client-side copies of the map's scriptables: one row per local client (one here), made
// when the collision map is linked and forgotten when it is released. Only the allocation, the
// active list and the code shared with the server run on this program.
#include <cstdint>

struct ScriptableInstance;
struct ScriptableMapData;

constexpr int32_t CG_SCRIPTABLE_ROWS = 1;

struct ClientScriptables {
  ScriptableInstance* grid;  // rows x width
  int32_t width;
  uint16_t head[CG_SCRIPTABLE_ROWS];
  uint16_t tail[CG_SCRIPTABLE_ROWS];
};
extern ClientScriptables cg_scriptables;

void CG_AllocScriptables(const ScriptableMapData* map);
void CG_FreeScriptables();
void CG_LinkActiveScriptable(int32_t row, int32_t index);
ScriptableInstance* CG_GetScriptable(int32_t row, int32_t index);
