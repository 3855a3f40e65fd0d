// Client copies of the map's scriptables. The client's event dispatcher and services are never
// reached on this program, so the copies only exist and keep their active list.
#include "game/world/cg_scriptables.h"

#include <cstring>
#include <memory>

#include "game/world/g_scriptable.h"

// Builds one memory block that holds a row of instance copies per local client, followed by the
// part states, runtime data and instance bytes those copies point into. CG_AllocScriptables frees
// first, so a new map replaces the old copies and empties the lists. CG_LinkActiveScriptable then
// threads copies into a per-row list through clientLink. Pointers from CG_GetScriptable die with
// the block at the next free or alloc.
ClientScriptables cg_scriptables;

namespace {
std::unique_ptr<uint8_t[]> g_block;
// Runtime data holds ints: every piece starts on a 4-byte boundary.
constexpr size_t Aligned4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }
}  // namespace

void CG_FreeScriptables() {
  g_block.reset();
  cg_scriptables = {};
  // Index 0 is a real scriptable, so a zeroed head and tail would read as a list holding it; both
  // need the explicit no-link value.
  for (int32_t r = 0; r < CG_SCRIPTABLE_ROWS; ++r)
    cg_scriptables.head[r] = cg_scriptables.tail[r] = SCRIPTABLE_NO_CLIENT_LINK;
}

void CG_AllocScriptables(const ScriptableMapData* map) {
  CG_FreeScriptables();
  if (!map || !map->instances || !map->clientInstanceCount) return;
  // The copies never reach past the map's own array.
  const int32_t width = static_cast<int32_t>(map->clientInstanceCount < map->instanceCount ? map->clientInstanceCount
                                                                                           : map->instanceCount);
  // This sum must match the steps that at takes below, piece for piece, or the last copies would
  // run past the block.
  size_t data = 0;
  for (int32_t i = 0; i < width; ++i)
    if (const ScriptableDef* def = G_ScriptableTemplate(map, i).def)
      data += static_cast<size_t>(def->partCount) * sizeof(ScriptablePartState) + Aligned4(def->collision57) +
              Aligned4(def->collision58);
  const size_t grid = static_cast<size_t>(width) * CG_SCRIPTABLE_ROWS * sizeof(ScriptableInstance);
  // make_unique zeroes the block, so part states and runtime data start at zero.
  g_block = std::make_unique<uint8_t[]>(grid + data * CG_SCRIPTABLE_ROWS + 8);
  cg_scriptables.grid = reinterpret_cast<ScriptableInstance*>(g_block.get());
  cg_scriptables.width = width;
  uint8_t* at = g_block.get() + grid;
  for (int32_t r = 0; r < CG_SCRIPTABLE_ROWS; ++r) {
    for (int32_t i = 0; i < width; ++i) {
      const ScriptableInstance source = G_ScriptableTemplate(map, i);
      ScriptableInstance* in = &cg_scriptables.grid[r * width + i];
      std::memcpy(static_cast<void*>(in), &source, sizeof(*in));
      // The copied pointers still lead to the template's data; they are cleared so that a copy
      // without a def owns nothing.
      in->partStates = nullptr;
      in->runtimeData = nullptr;
      in->instanceBytes = nullptr;
      in->clientLink = SCRIPTABLE_NO_CLIENT_LINK;
      const ScriptableDef* def = in->def;
      if (!def) continue;
      in->partStates = reinterpret_cast<ScriptablePartState*>(at);
      at += static_cast<size_t>(def->partCount) * sizeof(ScriptablePartState);
      in->runtimeData = at;
      at += Aligned4(def->collision57);
      in->instanceBytes = at;
      if (source.instanceBytes) std::memcpy(at, source.instanceBytes, def->collision58);
      at += Aligned4(def->collision58);
    }
  }
}

ScriptableInstance* CG_GetScriptable(int32_t row, int32_t index) {
  if (row < 0 || row >= CG_SCRIPTABLE_ROWS || index < 0 || index >= cg_scriptables.width) return nullptr;
  return &cg_scriptables.grid[row * cg_scriptables.width + index];
}

void CG_LinkActiveScriptable(int32_t row, int32_t index) {
  ScriptableInstance* in = CG_GetScriptable(row, index);
  // The oldest entry has no link of its own and so looks unlinked; the tail test catches it.
  // Linking 5 then 9 gives head 9, 9 linked to 5 and tail 5; linking 5 again stops here.
  if (!in || cg_scriptables.tail[row] == index || in->clientLink != SCRIPTABLE_NO_CLIENT_LINK) return;
  in->clientLink = cg_scriptables.head[row];
  cg_scriptables.head[row] = static_cast<uint16_t>(index);
  if (cg_scriptables.tail[row] == SCRIPTABLE_NO_CLIENT_LINK) cg_scriptables.tail[row] = static_cast<uint16_t>(index);
}
