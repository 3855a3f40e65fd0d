// Placeholders for the script builtins and their helpers, which are not built yet.
#include <cmath>

#include "game/builtins/gscr_field_setters.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "script/scr_fields.h"
#include "script/scr_builtin.h"

namespace {

// A vector of finite numbers, else a script error.
bool FiniteVector(const ScrValue* value, float* out) {
  if (value->type != SCR_VECTOR) {
    Scr_RaiseError();
    return false;
  }
  for (int32_t i = 0; i < 3; ++i) {
    out[i] = value->u.vectorValue[i];
    if (!std::isfinite(out[i])) {
      Scr_RaiseError();
      return false;
    }
  }
  return true;
}

}  // namespace

// not built yet: without the animated-trajectory, scriptable and sentient checks; sets the
// origin and relinks a linked entity.
void G_SetEntityOriginField(void* record, int32_t, const ScrValue* value) {
  auto* ent = static_cast<gentity*>(record);
  float v[3];
  if (!FiniteVector(value, v)) return;
  G_SetEntityOrigin(ent, v);
  if (ent->world.linked) SV_LinkWorldEntity(&ent->world);
}
// not built yet: without the animated-trajectory and scriptable checks.
void G_SetEntityAnglesField(void* record, int32_t, const ScrValue* value) {
  auto* ent = static_cast<gentity*>(record);
  float v[3];
  if (!FiniteVector(value, v)) return;
  G_SetEntityAngles(ent, v);
  if (ent->world.linked) SV_LinkWorldEntity(&ent->world);
}
// not built yet: no entity slides, so the field cannot be written.
void G_SetSlideVelocityField(void*, int32_t, const ScrValue*) { Scr_RaiseError(); }
// not built yet: no entity slides, so it reads (0, 0, 0).
void G_GetSlideVelocityField(void*, int32_t, ScrValue* out) { *out = Scr_MakeVectorValue(Scr_AllocVector(0, 0, 0)); }
// not built yet: the class maps and the entity fields only, without the other records' field
// tables.
void G_CreateScriptClassMaps() {
  for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_CreateClassMaps(c);
  G_RegisterEntityFields();
}
// not built yet: script movers are not spawned; the entity keeps its fields.
void SP_ScriptModel(gentity*) {}
// not built yet
void SP_ScriptOrigin(gentity*) {}
// not built yet
void SP_ScriptBrushModel(gentity*) {}
