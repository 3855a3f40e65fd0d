// Level builtins that create entities by classname and turrets, find entities, and test what
// kind of value a script holds.
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_spawn.h"
#include "game/world/g_turret.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// The live game entity an object value names, or null (other classes, removed entities).
gentity* EntityOfValue(const ScrValue* v) {
  if (v->type != SCR_OBJECT || Scr_GetObjectKind(v->u.objectValue) != SCR_KIND_ENTITY) return nullptr;
  const uint32_t ref = Scr_ObjectToEntityRef(v->u.objectValue);
  if ((ref >> 16) != SOC_ENTITY || (ref & 0xFFFF) >= static_cast<uint32_t>(ENTITY_COUNT)) return nullptr;
  return &g_entities[ref & 0xFFFF];
}

// Releases the entity it holds when a builtin unwinds before handing the entity out.
struct SpawnGuard {
  gentity* ent;
  ~SpawnGuard() {
    if (ent) G_ReleaseEntity(ent);
  }
};

}  // namespace

void GScr_SpawnEntity() {
  const ScrStringId classname = Scr_ArgStringId(0);
  float origin[3];
  Scr_ArgVector(1, origin);
  const int32_t count = Scr_ArgCount();
  const int32_t spawnFlags = count >= 3 ? Scr_ArgInt(2) : 0;
  const int32_t notSolid = count >= 4 ? Scr_ArgInt(3) : 0;

  // A spawn function that raises a script error of its own must not leave a half-made entity.
  SpawnGuard taken{G_Spawn()};
  gentity* ent = taken.ent;
  ScrStr_SetField(&ent->classname, classname);
  G_SetEntityOrigin(ent, origin);
  ent->spawnflags = spawnFlags;
  if (!G_SpawnByClassname(ent)) {
    Scr_RaiseError();
    return;
  }
  taken.ent = nullptr;
  if (notSolid == 1) ent->world.contents = 0;
  G_ScriptPushEntity(ent);
}

void GScr_SpawnTurretEntity() {
  const ScrStringId classname = Scr_ArgStringId(0);
  float origin[3];
  Scr_ArgVector(1, origin);
  const char* weaponName = Scr_ArgText(2);
  const int32_t flag = Scr_ArgCount() >= 4 ? Scr_ArgInt(3) : 1;

  // A refused weapon unwinds as a script error; the entity spawned for it goes with it.
  SpawnGuard taken{G_Spawn()};
  gentity* ent = taken.ent;
  ScrStr_SetField(&ent->code_classname, classname);
  ScrStr_SetField(&ent->classname, classname);
  G_SetEntityOrigin(ent, origin);
  G_SpawnTurret(ent, weaponName, flag);
  if (!ent->turretInfo) return;  // refused outside a script call
  taken.ent = nullptr;
  G_ScriptPushEntity(ent);
}

void GScr_HasFreeTurretSlot() { Scr_ReturnInt(G_TurretSlotAvailable() ? 1 : 0); }

void GScr_GetDroppedWeaponItems() {
  Scr_ReturnNewArray();
  for (EntHandle& slot : level.levelEntityHandles) {
    gentity* item = EntHandle_Get(&slot);
    if (!item) continue;
    G_ScriptPushEntity(item);
    Scr_AppendToReturnedArray();
  }
}

void GScr_GetEntityByNumber() {
  const uint32_t number = static_cast<uint32_t>(Scr_ArgInt(0));
  if (number > static_cast<uint32_t>(NoEntityNumber) || !g_entities[number].isLive) return;
  G_ScriptPushEntity(&g_entities[number]);
}

void GScr_GetScriptableEntities() {
  if (Scr_ArgCount() == 0) {
    Scr_ReturnNewArray();
    for (int32_t i = 0; i < level.numEntities; ++i) {
      gentity* ent = &g_entities[i];
      if (!ent->isLive || !G_ScriptableOwnsEntity(ent)) continue;
      G_ScriptPushEntity(ent);
      Scr_AppendToReturnedArray();
    }
    return;
  }
  const ScrStringId value = Scr_ArgLowerStringId(0);
  const int32_t field = Scr_FindClassField(SOC_ENTITY, Scr_ArgText(1));
  if (field < 0) {
    Scr_RaiseError();
    return;
  }
  if (static_cast<uint32_t>(field) & FIELD_CLASS_MASK) return;  // a client or agent field
  G_GetEntArrayByField(field, value, true);
}

void GScr_GetMissileOwner() {
  gentity* missile = G_ScriptArgEntity(0);
  if (!missile) return;
  if (missile->entityState.kind != ET_MISSILE) {
    Scr_RaiseError();
    return;
  }
  G_ScriptPushEntityOrUndefined(EntHandle_Get(&missile->ownerHandle));
}

void GScr_IsValueDefined() {
  const ScrValue* v = Scr_ArgValue(0);
  if (!v) return;
  int32_t defined = v->type != SCR_UNDEFINED;
  if (v->type == SCR_OBJECT) {
    const uint8_t kind = Scr_GetObjectKind(v->u.objectValue);
    defined = kind != SCR_KIND_DEAD_ENTITY && kind <= SCR_KIND_ARRAY;
  }
  Scr_ReturnInt(defined);
}

void GScr_IsMissile() {
  const ScrValue* v = Scr_ArgValue(0);
  if (!v) return;
  const gentity* ent = EntityOfValue(v);
  Scr_ReturnInt(ent && ent->entityState.kind == ET_MISSILE ? 1 : 0);
}

void GScr_IsStringValue() {
  const ScrValue* v = Scr_ArgValue(0);
  if (!v) return;
  Scr_ReturnInt(v->type == SCR_STRING ? 1 : 0);
}

void GScr_IsSentient() {
  const ScrValue* v = Scr_ArgValue(0);
  if (!v) return;
  const gentity* ent = EntityOfValue(v);
  Scr_ReturnInt(ent && ent->sentientRec ? 1 : 0);
}

void GScr_IsArrayValue() {
  const ScrValue* v = Scr_ArgValue(0);
  if (!v) return;
  Scr_ReturnInt(v->type == SCR_OBJECT && Scr_GetObjectKind(v->u.objectValue) == SCR_KIND_ARRAY ? 1 : 0);
}
