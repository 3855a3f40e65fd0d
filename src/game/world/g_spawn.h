#pragma once
// Level spawn: the world from the first block of the entity list, every further block by its
// classname, spawn variables into entity and script fields, and the level's script structs.
#include <cstdint>

struct gentity;

using SpawnFunction = void (*)(gentity* ent);
struct SpawnClassEntry {
  const char* classname;
  SpawnFunction spawn;
};

void SpawnEntities();
void SP_worldspawn();
void G_DispatchSpawnBlock();
void G_ApplySpawnVars(gentity* ent, const char* classname);
// The script field id the key's value was pushed for, or 0 when the key has no key type.
uint32_t G_SpawnVarToScriptField(uint32_t key, const char* value);
int32_t G_SpawnByClassname(gentity* ent);
int32_t G_GetSpawnText(uint32_t key, const char* defaultText, const char** out);
int32_t G_GetSpawnInt(uint32_t key, const char* defaultText, int32_t* out);
int32_t G_GetSpawnFloat(uint32_t key, const char* defaultText, float* out);
void G_CopySpawnFields(gentity* to, const gentity* from);
void G_CopyScriptFields(gentity* to, const gentity* from);
void G_SpawnScriptStructs();
// The row that serves a classname (script-spawnable group first unless scriptOnly), or null.
const SpawnClassEntry* G_FindSpawnClass(const char* classname, bool scriptOnly);
