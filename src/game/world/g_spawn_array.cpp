// The level builtin that hands scripts the map's spawn points of one classname, each adjusted
// by the spawn modifier table and dropped to the floor.
#include <cstring>

#include "collision/cm_map.h"
#include "core/dvar.h"
#include "core/parse.h"
#include "core/string_table.h"
#include "database/asset_link.h"
#include "game/shared/bg_spawn_mod.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "script/scr_vm.h"

namespace {

// Field names of the structs, as the compiled scripts address them.
constexpr uint32_t kFieldClassname = 97;
constexpr uint32_t kFieldTarget = 640;
constexpr uint32_t kFieldNoteworthy = 506;
constexpr uint32_t kFieldOrigin = 430;
constexpr uint32_t kFieldAngles = 47;
constexpr uint32_t kFieldIndex = 17545;

constexpr int32_t kSpawnDropMask = 0x2814011;
constexpr float kSpawnRise = 128.0f;
constexpr float kSpawnFall = 262144.0f;

void SetStringField(uint32_t field, ScrStringId value) {
  // A zero id leaves the field off the struct.
  if (!value) return;
  Scr_ReturnStringId(value);
  Scr_SetReturnedObjectField(field);
}

void SetVectorField(uint32_t field, const float* value) {
  Scr_ReturnVector(value);
  Scr_SetReturnedObjectField(field);
}

}  // namespace

void G_DropSpawnPointToFloor(float* origin) {
  // The box is 30 units wide and 70 high, with the origin at its feet.
  const Bounds player = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
  TraceResult tr;
  // Rising first, at most to a ceiling, lets the drop begin well above a point set close to the
  // floor. From z 10 with free space the drop starts at 138 and ends on the first surface below.
  const float up[3] = {origin[0], origin[1], origin[2] + kSpawnRise};
  G_TraceWorld(&tr, origin, up, &player, NoEntityNumber, kSpawnDropMask);
  float top[3];
  for (int32_t i = 0; i < 3; ++i) top[i] = origin[i] + tr.fraction * (up[i] - origin[i]);
  const float down[3] = {top[0], top[1], top[2] - kSpawnFall};
  G_TraceWorld(&tr, top, down, &player, NoEntityNumber, kSpawnDropMask);
  for (int32_t i = 0; i < 3; ++i) origin[i] = top[i] + tr.fraction * (down[i] - top[i]);
}

void GetSpawnArray() {
  if (Scr_ArgCount() == 0) {
    Com_ParseWarning("GetSpawnArray requires a spawn entity's name.");
    return;
  }
  const ScrStringId classname = Scr_ArgStringId(0);
  // A zero name returns no value, while a name without points returns an empty array.
  if (!classname) return;
  const StringTable* table = nullptr;
  if (DB_AssetExists(ASSET_TYPE_STRINGTABLE, "mp/spawnMod.csv")) StringTable_Lookup("mp/spawnMod.csv", &table);
  const char* mapName = Dvar_GetStringByName("mapname");
  // The array is pushed first and stays beneath the struct being built, which is finished before
  // the append.
  Scr_ReturnNewArray();
  const uint32_t count = CM_GetSpawnPointCount();
  for (uint32_t n = 0; n < count; ++n) {
    const MapSpawnPoint* point = CM_GetSpawnPoint(n);
    // Both are string ids, so names are compared as numbers.
    if (point->classname != classname) continue;
    float origin[3], angles[3];
    // The modifier and the drop change these copies, so the map's points stay as they were for the
    // next call.
    std::memcpy(origin, point->origin, sizeof(origin));
    std::memcpy(angles, point->angles, sizeof(angles));
    // A false result leaves the point out of the array.
    if (!BG_ApplySpawnMod(table, mapName, point->index, origin, angles)) continue;
    G_DropSpawnPointToFloor(origin);
    // The fields below go into this struct one by one: a value is pushed, then stored before the
    // next push.
    Scr_ReturnNewStruct();
    SetStringField(kFieldClassname, point->classname);
    SetStringField(kFieldTarget, point->target);
    SetStringField(kFieldNoteworthy, point->noteworthy);
    SetVectorField(kFieldOrigin, origin);
    SetVectorField(kFieldAngles, angles);
    Scr_ReturnInt(point->index);
    Scr_SetReturnedObjectField(kFieldIndex);
    Scr_AppendToReturnedArray();
  }
}
