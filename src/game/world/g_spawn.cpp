// Level spawn: the entity list's blocks become the world, entities by classname and script
// structs; spawn values fill the entity's fields and its script fields.
#include "game/world/g_spawn.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ai/nav/ai_services.h"
#include "collision/cm_map.h"
#include "core/error.h"
#include "core/strings.h"
#include "game/world/g_configstrings.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_local.h"
#include "server/sv_world.h"
#include "vehicles/veh_services.h"

// Turns the entity list's blocks into the world, entities and script structs. g_spawnVars holds
// one block at a time: a parse refills it, and the lookups and field writers here read from it
// until the next parse. SpawnEntities takes the first block as the world and dispatches the rest
// by classname, while G_SpawnScriptStructs walks the same list for script structs alone. Both
// rewind the parser when they finish, so either walk can begin at the first block.
// G_SpawnByClassname instead serves an entity that already exists and carries its classname.
SpawnVarStore g_spawnVars;

namespace {

// Spawn keys are canonical string ids, the numbers the parser stores as a variable's key, so they
// are compared without text.
constexpr uint32_t kKeyClassname = 97;
constexpr uint32_t kKeySpawnflags = 542;
constexpr uint32_t kKeyLevelIndex = 509;
constexpr uint32_t kKeyMusic1 = 738;
constexpr uint32_t kKeyMusic2 = 739;
constexpr uint32_t kKeyNorthYaw = 748;
constexpr int32_t kCsMusic1 = 1053;
constexpr int32_t kCsMusic1Tail = 1054;
constexpr int32_t kCsMusic2 = 1055;
constexpr int32_t kCsNorthYaw = 1088;

// The script-spawnable group, then the level group.
const SpawnClassEntry kScriptSpawnable[] = {
    {"info_notnull", SP_InfoNotNull},     {"trigger_radius", G_SpawnTriggerRadius},
    {"script_model", SP_ScriptModel},     {"script_origin", SP_ScriptOrigin},
    {"script_vehicle_collmap", VEH_SpawnCollmap},
};
// Also serves as a marker: G_DispatchSpawnBlock compares a row's function with it and leaves
// before an entity is taken, as G_SpawnScriptStructs makes the structs.
void ReleaseStruct(gentity* ent) { G_ReleaseEntity(ent); }
const SpawnClassEntry kLevelOnly[] = {
    {"trigger_use_touch", G_SpawnTriggerUse}, {"trigger_use", G_SpawnTriggerUse},
    {"trigger_multiple", G_SpawnTriggerMultiple}, {"trigger_disk", G_SpawnTriggerDisk},
    {"trigger_hurt", G_SpawnTriggerHurt},     {"trigger_once", G_SpawnTriggerOnce},
    {"trigger_damage", G_SpawnTriggerDamage}, {"light", SP_Light},
    {"light_spot", SP_Light},                 {"light_omni", SP_Light},
    {"misc_mg42", G_SpawnMiscTurret},         {"misc_turret", G_SpawnMiscTurret},
    {"script_brushmodel", SP_ScriptBrushModel}, {"script_struct", ReleaseStruct},
    {"script_vehicle", VEH_SpawnVehicle},
};

const SpawnClassEntry* Search(const SpawnClassEntry* rows, size_t count, const char* classname) {
  for (size_t i = 0; i < count; ++i)
    if (I_MatchesPrefixWord(classname, rows[i].classname)) return &rows[i];
  return nullptr;
}

const char* SpawnText(uint32_t key, const char* defaultText) {
  const char* text = defaultText;
  G_GetSpawnText(key, defaultText, &text);
  return text;
}

// The leading number of a text; 0 when there is none.
int32_t ParseInt(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }
float ParseFloat(const char* text) {
  // Texts such as "inf" and "nan" parse as numbers, so they are turned into 0 here.
  const float v = std::strtof(text, nullptr);
  return std::isfinite(v) ? v : 0.0f;
}
void ParseVector(const char* text, float* out) {
  // sscanf leaves components it cannot read untouched, so they are zeroed first: "10 20" gives 10,
  // 20, 0.
  out[0] = out[1] = out[2] = 0.0f;
  std::sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]);
  for (int32_t i = 0; i < 3; ++i)
    if (!std::isfinite(out[i])) out[i] = 0.0f;
}

// "*N" and "?N" name brush and trigger models; a number that is no 16-bit value gives 0.
uint16_t ModelNumber(const char* text) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  // "12" gives 12, while "12a", an empty text and "70000" give 0.
  return end != text && *end == 0 && n >= 0 && n <= 0xFFFF ? static_cast<uint16_t>(n) : 0;
}

void ParseModel(gentity* ent, const char* text) {
  // The brush number goes to clients in the state's model word; the collision reads its copy.
  if (text[0] == '*') {
    ent->world.shape = WORLD_SHAPE_INLINE;
    ent->world.modelIndex = ModelNumber(text + 1);
    ent->entityState.typeWords[ES_MODEL_WORD] = ent->world.modelIndex;
  } else if (text[0] == '?') {
    ent->world.shape = WORLD_SHAPE_TRIGGER;
    ent->world.modelIndex = ModelNumber(text + 1);
    ent->entityState.typeWords[ES_MODEL_WORD] = ent->world.modelIndex;
  } else {
    G_SetEntityModelName(ent, text);
  }
}

void ParseField(gentity* ent, const ScriptFieldDef& row, const char* text) {
  // The row's offset is in bytes from the start of the entity, and the row's type must match the
  // member there, as the value is written straight over it.
  uint8_t* at = reinterpret_cast<uint8_t*>(ent) + row.offset;
  switch (row.type) {
    case SF_INT: {
      const int32_t v = ParseInt(text);
      std::memcpy(at, &v, sizeof(v));
      break;
    }
    case SF_FLOAT: {
      const float v = ParseFloat(text);
      std::memcpy(at, &v, sizeof(v));
      break;
    }
    case SF_SCRIPT_STRING: G_SetStringField(reinterpret_cast<ScrStringId*>(at), text); break;
    case SF_VECTOR: {
      float v[3];
      ParseVector(text, v);
      std::memcpy(at, v, sizeof(v));
      break;
    }
    case SF_MODEL: ParseModel(ent, text); break;
    default: break;
  }
}

// Pushes the value by its key type; false when the type is none the spawn values take.
bool PushByType(int32_t type, const char* text) {
  switch (type) {
    case SCR_STRING: Scr_ReturnText(text); return true;
    case SCR_VECTOR: {
      float v[3];
      ParseVector(text, v);
      Scr_ReturnVector(v);
      return true;
    }
    case SCR_FLOAT: Scr_ReturnFloat(ParseFloat(text)); return true;
    case SCR_INTEGER: Scr_ReturnInt(ParseInt(text)); return true;
    // Nothing has been pushed here, so the caller must not store a field from the stack.
    default: return false;
  }
}

void SetMusicConfigstring(int32_t index, uint32_t key) {
  const char* music = SpawnText(key, "");
  // Without a music key the configstring is emptied rather than left as it was.
  if (*music) SV_SetConfigstring(index, va("n\\%s\\t\\%i\\v\\%i\\e\\%i", music, 0, 1000, 1));
  else SV_SetConfigstring(index, "");
}

}  // namespace

const SpawnClassEntry* G_FindSpawnClass(const char* classname, bool scriptOnly) {
  if (!classname) return nullptr;
  if (const SpawnClassEntry* row = Search(kScriptSpawnable, std::size(kScriptSpawnable), classname)) return row;
  return scriptOnly ? nullptr : Search(kLevelOnly, std::size(kLevelOnly), classname);
}

int32_t G_GetSpawnText(uint32_t key, const char* defaultText, const char** out) {
  // The first variable with the key wins, and its text stays valid until the next parse, as it
  // lies in the store.
  for (int32_t i = 0; i < g_spawnVars.count; ++i) {
    if (g_spawnVars.vars[i].key == key) {
      *out = g_spawnVars.vars[i].value;
      return 1;
    }
  }
  *out = defaultText;
  return 0;
}

// The return value tells a key that is present with 0 from one that fell back to the default.
int32_t G_GetSpawnInt(uint32_t key, const char* defaultText, int32_t* out) {
  const char* text = nullptr;
  const int32_t present = G_GetSpawnText(key, defaultText, &text);
  *out = text ? ParseInt(text) : 0;
  return present;
}

int32_t G_GetSpawnFloat(uint32_t key, const char* defaultText, float* out) {
  const char* text = nullptr;
  const int32_t present = G_GetSpawnText(key, defaultText, &text);
  *out = text ? ParseFloat(text) : 0.0f;
  return present;
}

uint32_t G_SpawnVarToScriptField(uint32_t key, const char* value) {
  int32_t type = 0;
  const uint32_t field = Scr_LookupFieldType(key, &type);
  if (!field) return 0;
  // A nonzero result leaves one value on the script stack, which the caller must consume; 0 leaves
  // nothing there.
  return PushByType(type, value) ? field : 0;
}

void G_ApplySpawnVars(gentity* ent, const char* classname) {
  // Variables are applied in list order, so a repeated key ends with its last value, unlike in the
  // lookups.
  for (int32_t i = 0; i < g_spawnVars.count; ++i) {
    const SpawnVar& var = g_spawnVars.vars[i];
    const ScriptFieldDef* row = nullptr;
    for (int32_t r = 0; g_entityFields[r].name; ++r)
      if (g_entityFields[r].canonicalId == var.key) row = &g_entityFields[r];
    if (row) {
      ParseField(ent, *row, var.value);
    } else if (const uint32_t field = G_SpawnVarToScriptField(var.key, var.value)) {
      Scr_SetEntityFieldFromStack(G_EntityNumber(ent), SCR_CLASS_ENTITY, field);
    }
  }
  // The setters run on the final values even when the block named neither, and the copies keep
  // their input apart from the entity they change.
  const float origin[3] = {ent->world.origin[0], ent->world.origin[1], ent->world.origin[2]};
  const float angles[3] = {ent->world.angles[0], ent->world.angles[1], ent->world.angles[2]};
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  if (classname) G_SetStringField(&ent->code_classname, classname);
}

void SP_worldspawn() {
  if (I_CompareNoCase(SpawnText(kKeyClassname, ""), "worldspawn") != 0)
    Com_RaiseError(ERR_DROP, "SP_worldspawn: The first entity isn't 'worldspawn'");
  SetMusicConfigstring(kCsMusic1, kKeyMusic1);
  SV_SetConfigstring(kCsMusic1Tail, "");
  SetMusicConfigstring(kCsMusic2, kKeyMusic2);
  const char* north = SpawnText(kKeyNorthYaw, "");
  // The yaw is in degrees: 90 gives a cosine of about 0 and a sine of 1. Without the key the pair
  // matches yaw 0.
  if (*north) {
    SV_SetConfigstring(kCsNorthYaw, north);
    const float a = ParseFloat(north) * 0.017453292f;
    level.northCos = std::cos(a);
    level.northSin = std::sin(a);
  } else {
    SV_SetConfigstring(kCsNorthYaw, "0");
    level.northCos = 1.0f;
    level.northSin = 0.0f;
  }
  gentity* world = &g_entities[WorldEntityNumber];
  world->spawnflags = ParseInt(SpawnText(kKeySpawnflags, "0"));
  world->entityState.entityNum = WorldEntityNumber;
  world->world.number = WorldEntityNumber;
  G_SetStringField(&world->code_classname, "worldspawn");
  G_SetStringField(&world->classname, "worldspawn");
  // G_GetSnapshotEntity refuses an entity without this mark.
  world->isLive = 1;
}

void G_DispatchSpawnBlock() {
  const char* classname = SpawnText(kKeyClassname, "");
  // The checks run from special names to the class table, and both kinds of node leave before
  // G_Spawn is reached here.
  if (std::strncmp(classname, "node_", 5) == 0) {
    PathNode_SpawnNode();
    return;
  }
  if (I_MatchesPrefixWord(classname, "info_vehicle_node")) {
    VEH_SpawnVehicleNode();
    return;
  }
  if (I_HasActorPrefix(classname)) return;
  if (std::strncmp(classname, "weapon_", 7) == 0) {
    const uint32_t weapon = G_WeaponIndexFromName(classname + 7);
    // A low byte of 0 means the name gave no weapon; the block then falls through to the class
    // table.
    if (weapon & 0xFF) {
      gentity* ent = G_Spawn();
      G_ApplySpawnVars(ent, classname);
      G_SetupWeaponItem(ent, weapon);
      return;
    }
  }
  const SpawnClassEntry* row = G_FindSpawnClass(classname, false);
  if (row && row->spawn == ReleaseStruct) return;
  gentity* ent = nullptr;
  const char* indexName = "";
  if (CM_GetReservedEntityNameCount() > 0 && G_GetSpawnText(kKeyLevelIndex, "", &indexName) && *indexName) {
    const int32_t i = CM_FindReservedEntityName(indexName);
    // A reserved name fixes the entity's number: index 3 gives ENTITY_FIRST_GENERAL + 3. An
    // unknown name or a number past the limit falls back to G_Spawn.
    if (i >= 0 && ENTITY_FIRST_GENERAL + i < ENTITY_SPAWN_LIMIT) {
      ent = &g_entities[ENTITY_FIRST_GENERAL + i];
      // This slot did not come from G_Spawn, so its state is set up here.
      G_InitEntityState(ent);
    }
  }
  if (!ent) ent = G_Spawn();
  // A block without a row still becomes an entity with its fields. The variables come before the
  // spawn function, which can then read them from the entity.
  G_ApplySpawnVars(ent, row ? row->classname : nullptr);
  if (row) row->spawn(ent);
}

void SpawnEntities() {
  if (!G_ParseSpawnVars(&g_spawnVars)) {
    Com_RaiseError(ERR_DROP, "SpawnEntities: no entities");
    return;
  }
  SP_worldspawn();
  while (G_ParseSpawnVars(&g_spawnVars)) G_DispatchSpawnBlock();
  // Without the rewind the next walk would start at the end of the text.
  G_ResetSpawnVarParser();
}

int32_t G_SpawnByClassname(gentity* ent) {
  const char* classname = ScrStr_ToText(ent->classname);
  if (!classname) return 0;
  if (std::strncmp(classname, "weapon_", 7) == 0) {
    const uint32_t weapon = G_WeaponIndexFromName(classname + 7);
    if (weapon & 0xFF) {
      G_SetStringField(&ent->code_classname, classname);
      G_SetupWeaponItem(ent, weapon);
      return 1;
    }
  }
  // This path searches the script-spawnable group alone, so a level-only class such as
  // trigger_hurt returns 0.
  const SpawnClassEntry* row = G_FindSpawnClass(classname, true);
  if (!row) return 0;
  G_SetStringField(&ent->code_classname, row->classname);
  row->spawn(ent);
  return 1;
}

void G_CopySpawnFields(gentity* to, const gentity* from) {
  for (int32_t r = 0; g_entityFields[r].name; ++r) {
    const ScriptFieldDef& row = g_entityFields[r];
    const uint8_t* src = reinterpret_cast<const uint8_t*>(from) + row.offset;
    uint8_t* dst = reinterpret_cast<uint8_t*>(to) + row.offset;
    // The row's type sets the width: 4 bytes for a number, 12 for a vector, 2 for a model number.
    // Strings go through their own setter, and other types leave the target as it was.
    switch (row.type) {
      case SF_INT:
      case SF_FLOAT: std::memcpy(dst, src, 4); break;
      case SF_SCRIPT_STRING:
        ScrStr_SetField(reinterpret_cast<ScrStringId*>(dst), *reinterpret_cast<const ScrStringId*>(src));
        break;
      case SF_VECTOR: std::memcpy(dst, src, 12); break;
      case SF_MODEL: std::memcpy(dst, src, 2); break;
      default: break;
    }
  }
}

void G_CopyScriptFields(gentity* to, const gentity* from) {
  // The callee takes the source first, the reverse of this function's order.
  Scr_CopyEntityFields(G_EntityNumber(from), G_EntityNumber(to), SCR_CLASS_ENTITY);
}

void G_SpawnScriptStructs() {
  // The preparation script is started before the first struct is created, and its thread handle is
  // released at once.
  if (g_scriptCallbacks.structPreparation)
    Scr_ReleaseThread(Scr_StartLevelThread(g_scriptCallbacks.structPreparation, 0));
  while (G_ParseSpawnVars(&g_spawnVars)) {
    if (!I_MatchesPrefixWord(SpawnText(kKeyClassname, ""), "script_struct") || !g_scriptCallbacks.structCreation)
      continue;
    // The callback's return value is read as argument 0 and must be fetched before the pending
    // values are cleared.
    Scr_RunLevelFunction(g_scriptCallbacks.structCreation, 0);
    const ScrVariableId object = Scr_ArgObject(0);
    // The first pushed value drops the returned one; a struct that nothing else holds would
    // go with it, so it is held until its fields are set.
    if (object) Scr_AddRefToObject(object);
    Scr_ClearPendingArgs();
    if (object) {
      for (int32_t i = 0; i < g_spawnVars.count; ++i) {
        int32_t type = 0;
        const uint32_t field = Scr_LookupFieldType(g_spawnVars.vars[i].key, &type);
        // The push and the store belong together: a key without a type pushes nothing, so no store
        // may follow.
        if (field && PushByType(type, g_spawnVars.vars[i].value)) Scr_SetObjectFieldFromStack(object, field);
      }
      Scr_RemoveRefToObject(object);
    }
  }
  G_ResetSpawnVarParser();
}
