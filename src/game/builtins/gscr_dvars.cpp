// Console variables and global omnvars from script. Dvars set here come from the script
// source, so the dvar system's own rules (read-only, protection, domains) still apply.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/omnvars.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_omnvar_storage.h"
#include "game/world/g_script_messages.h"
#include "net/net_const_strings.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

constexpr int32_t kValueBufferSize = 1024;
constexpr int32_t kLuiStringCategory = 21;

// The global omnvar named by argument 0 and its value slot; a script error for unknown names
// and client omnvars (those are set on the player).
bool GlobalOmnvar(const OmnvarDef** def, OmnvarEntry** slot) {
  const int32_t index = Omnvar_FindIndex(Scr_ArgText(0));
  *def = Omnvar_GetDef(index);
  OmnvarEntry* values = G_GetGlobalOmnvarValues();
  if (!*def || ((*def)->flags & OMNVAR_FLAG_CLIENT) || !values || index >= Omnvar_GetGlobalCount()) {
    Scr_RaiseError();
    return false;
  }
  *slot = &values[index];
  return true;
}

bool DvarNameIsWord(const char* name) {
  for (const char* c = name; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  return true;
}

// The current value's text, or the default when there is no such dvar.
const char* DvarTextOr(const char* name, const char* fallback) {
  const Dvar* dvar = Dvar_FindByName(name);
  return dvar ? Dvar_ValueToString(dvar, dvar->current) : fallback;
}

// Reads 1 or 2 arguments: the dvar's text or the default (argument 1, else `fallback`).
bool DvarTextArgs(const char* fallback, const char** text) {
  const int32_t count = Scr_ArgCount();
  if (count < 1 || count > 2) {
    Scr_RaiseError();
    return false;
  }
  const char* name = Scr_ArgText(0);
  const char* byDefault = count == 2 ? Scr_ArgText(1) : fallback;
  *text = DvarTextOr(name, byDefault);
  return true;
}

void SetDvarFromScript() {
  const char* name = Scr_ArgText(0);
  if (!DvarNameIsWord(name)) {
    Scr_RaiseError();
    return;
  }
  char joined[kValueBufferSize];
  const char* value;
  if (Scr_ArgType(1) == SCR_ISTRING) {
    G_BuildMessageFromScriptArgs(1, Scr_ArgCount() - 1, joined, sizeof(joined));
    value = joined;
  } else {
    value = Scr_ArgText(1);
  }
  // Quotes would end the value early when the dvar is written back out as a command.
  char copy[kValueBufferSize];
  int32_t n = 0;
  for (; value[n] && n < kValueBufferSize - 1; ++n)
    copy[n] = (value[n] == '"' || static_cast<unsigned char>(value[n]) == 0x92) ? '\'' : value[n];
  copy[n] = 0;
  Dvar_SetByNameFromSource(name, copy, DVAR_SOURCE_SCRIPT);
}

}  // namespace

void GScr_SetOmnvar() {
  const OmnvarDef* def;
  OmnvarEntry* slot;
  if (!GlobalOmnvar(&def, &slot)) return;
  OmnvarValue value{};
  switch (def->type) {
    case OMNVAR_BOOL: value.enabled = Scr_ArgInt(1) != 0; break;
    case OMNVAR_FLOAT: value.value = Scr_ArgFloat(1); break;
    case OMNVAR_INT: {
      const int32_t n = Scr_ArgInt(1);
      if (n < def->min || n > def->max) {
        Scr_RaiseError();
        return;
      }
      value.integer = n - def->base;
      break;
    }
    case OMNVAR_TIME:
      value.integer = Scr_ArgInt(1);
      if (value.integer < 0) {
        Scr_RaiseError();
        return;
      }
      break;
    case OMNVAR_STRING:
      if (!NCS_FindStringIndex(kLuiStringCategory, Scr_ArgText(1), &value.integer)) {
        Scr_RaiseError();
        return;
      }
      break;
    default: Scr_RaiseError(); return;
  }
  slot->value = value;
  // A change time of 0 marks a default value, which is never sent.
  const int32_t time = G_GetLevelTime();
  slot->time = time > 0 ? time : 1;
}

void GScr_GetOmnvar() {
  const OmnvarDef* def;
  OmnvarEntry* slot;
  if (!GlobalOmnvar(&def, &slot)) return;
  switch (def->type) {
    case OMNVAR_BOOL: Scr_ReturnInt(slot->value.enabled ? 1 : 0); break;
    case OMNVAR_FLOAT: Scr_ReturnFloat(slot->value.value); break;
    case OMNVAR_INT: Scr_ReturnInt(def->base + slot->value.integer); break;
    case OMNVAR_TIME: Scr_ReturnInt(slot->value.integer); break;
    case OMNVAR_STRING: {
      const char* text = "";
      NCS_GetStringByIndex(kLuiStringCategory, slot->value.integer, &text);
      Scr_ReturnText(text ? text : "");
      break;
    }
    default: Scr_RaiseError(); break;
  }
}

void GScr_SetDvar() { SetDvarFromScript(); }
void GScr_SetDvarValue() { SetDvarFromScript(); }

void GScr_SetDvarIfEmpty() {
  if (Scr_ArgCount() != 2) {
    Scr_RaiseError();
    return;
  }
  const char* name = Scr_ArgText(0);
  const char* value = Scr_ArgText(1);
  const char* current = DvarTextOr(name, "");
  if (current[0]) return;
  Dvar_SetByNameFromSource(name, value, DVAR_SOURCE_SCRIPT);
}

void GScr_GetDvarText() {
  const char* text;
  if (DvarTextArgs("", &text)) Scr_ReturnText(text);
}

void GScr_GetDvarInt() {
  const char* text;
  if (DvarTextArgs("", &text)) Scr_ReturnInt(std::atoi(text));
}

void GScr_GetDvarFloat() {
  const char* text;
  if (DvarTextArgs("", &text)) Scr_ReturnFloat(static_cast<float>(std::atof(text)));
}

void GScr_GetDvarVector() {
  const char* text;
  if (!DvarTextArgs("0.0 0.0 0.0", &text)) return;
  float v[3];
  if (std::sscanf(text, "(%f, %f, %f)", &v[0], &v[1], &v[2]) != 3 &&
      std::sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]) != 3) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnVector(v);
}
