#pragma once
// Calls a script method or function directly with the arguments in script order, as the
// interpreter would, and reports the script errors it raised and what it returned.
#include <string>
#include <vector>

#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace builtintest {

struct CallResult {
  uint32_t errors = 0;
  std::string value = "none";  // SvDescribe of the returned value; "entity N" for an entity
  std::vector<int32_t> entities;  // an array of entities returned, in order
};

template <typename Invoke>
CallResult CallWith(Invoke invoke, std::vector<ScrValue> args) {
  ScrValue* base = g_vm.top;
  for (auto it = args.rbegin(); it != args.rend(); ++it) Scr_PushChecked(*it);
  g_vm.argCount = static_cast<int32_t>(args.size());
  const uint32_t before = Scr_GetScriptErrorCount();
  invoke();
  CallResult r;
  r.errors = Scr_GetScriptErrorCount() - before;
  if (g_vm.argCount == 0 && g_vm.top > base) {
    const ScrValue& v = *g_vm.top;
    r.value = SvDescribe(v);
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY) {
      r.value = "entity " + std::to_string(Scr_ObjectToEntityRef(v.u.objectValue) & 0xFFFF);
    } else if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ARRAY) {
      // By index: the children are not kept in index order.
      const ScrVariableId array = v.u.objectValue;
      for (uint32_t i = 0; i < Scr_GetArraySize(array); ++i) {
        const uint32_t c = Scr_FindArrayIndex(array, static_cast<int32_t>(i));
        const ScrValue e = c ? Scr_GetChildScrValue(Scr_PoolOf(array), c) : Scr_MakeUndefined();
        r.entities.push_back(e.type == SCR_OBJECT ? static_cast<int32_t>(Scr_ObjectToEntityRef(e.u.objectValue) & 0xFFFF)
                                                  : -1);
      }
    }
  }
  while (g_vm.top > base) Scr_Release(*g_vm.top--);
  g_vm.argCount = 0;
  return r;
}

inline CallResult Method(void (*method)(uint32_t), const gentity* self, std::vector<ScrValue> args) {
  return CallWith([&] { method(static_cast<uint32_t>(G_EntityNumber(self))); }, std::move(args));
}

// The entity as an argument. The argument's reference is released after the call; a second
// one stays for the test, as a script variable holding the entity would keep it.
inline ScrValue Ent(const gentity* e) {
  const ScrVariableId object = Scr_GetEntityObject(G_EntityNumber(e), 0);
  Scr_AddRefToObject(object);
  return Scr_MakeObject(Scr_AddRefToObject(object));
}

}  // namespace builtintest
