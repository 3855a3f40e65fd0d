// Menu-local variables: 512 open-addressed slots keyed by script-string names.
#include <cstdio>
#include <cstring>

#include "core/threads.h"
#include "script/scr_string.h"
#include "ui/menus/menus.h"
#include "ui/ui_command_time.h"

namespace {

// Milliseconds of the latest variable set or noted command execution, 0 before the first. The
// setters below stamp it; creating a variable or clearing the table does not.
int32_t s_menuTimeStamp;

// Only the string kind owns a script-string reference. The kind is tested because the union shares
// its bits: an integer 5 must not be released as string 5.
void ReleaseValue(MenuLocalVar* var) {
  if (var->kind == UILOCALVAR_STRING && var->u.string) ScrStr_Release(var->u.string);
  var->u.string = 0;
}

}  // namespace

int32_t UI_GetMenuTimeStamp() { return s_menuTimeStamp; }
void UI_NoteLocalVarChange() { s_menuTimeStamp = Sys_Milliseconds(); }
void UI_NoteCommandExecution() { s_menuTimeStamp = Sys_Milliseconds(); }

// Case counts, as it does in the strcmp of Probe. For "ab" the sum is 97 * 119 + 98 * 120 = 23303;
// adding 23303 / 256 = 91 gives 23394, which modulo 512 is slot 354.
uint32_t Menu_LocalVarHomeSlot(const char* name) {
  uint32_t sum = 0;
  for (uint32_t position = 0; name[position]; ++position) {
    sum += static_cast<uint32_t>(static_cast<unsigned char>(name[position])) * (position + 119u);
  }
  return (sum + sum / 256u) % static_cast<uint32_t>(UI_LOCAL_VAR_SLOTS);
}

namespace {

// The slot holding the name, or the first empty slot met (found false); -1 when the table is
// full and lacks the name.
int32_t Probe(MenuLocalVarTable* table, const char* name, bool* found) {
  *found = false;
  uint32_t slot = Menu_LocalVarHomeSlot(name);
  for (int32_t step = 0; step < UI_LOCAL_VAR_SLOTS; ++step) {
    MenuLocalVar& var = table->vars[slot];
    // An empty slot proves the name absent, because names are not removed one by one: a takeover
    // refills its slot and Menu_ClearLocalVars empties the whole table. A single removal would cut
    // off names stored further along the probe.
    if (var.name == 0) return static_cast<int32_t>(slot);
    const char* text = ScrStr_ToText(var.name);
    if (text && std::strcmp(text, name) == 0) {
      *found = true;
      return static_cast<int32_t>(slot);
    }
    slot = (slot + 1) % UI_LOCAL_VAR_SLOTS;
  }
  return -1;
}

}  // namespace

MenuLocalVar* Menu_FindLocalVar(MenuLocalVarTable* table, const char* name) {
  if (!table || !name) return nullptr;
  bool found;
  int32_t slot = Probe(table, name, &found);
  return found ? &table->vars[slot] : nullptr;
}

// A found variable keeps its kind and value; a new one starts as integer 0. The pointer refers to
// a slot, which can hold another variable after a takeover or a clear.
MenuLocalVar* Menu_FindOrCreateLocalVar(MenuLocalVarTable* table, const char* name) {
  if (!table || !name) return nullptr;
  bool found;
  int32_t slot = Probe(table, name, &found);
  if (found) return &table->vars[slot];
  if (slot < 0) {
    // Full: the new name takes over its home slot.
    slot = static_cast<int32_t>(Menu_LocalVarHomeSlot(name));
    MenuLocalVar& old = table->vars[slot];
    ReleaseValue(&old);
    ScrStr_Release(old.name);
    old.name = 0;
  }
  MenuLocalVar& var = table->vars[slot];
  var.name = ScrStr_FromText(name, 0);
  var.kind = UILOCALVAR_INT;
  var.u.integer = 0;
  return &var;
}

bool Menu_LocalVarGetBool(const MenuLocalVar* var) {
  switch (var->kind) {
    case UILOCALVAR_INT:
      return var->u.integer != 0;
    case UILOCALVAR_FLOAT:
      return var->u.value != 0.0f;
    case UILOCALVAR_STRING:
      // Text is true when it converts to a nonzero integer; being non-empty is not enough.
      return Expr_TextToInt(ScrStr_ToText(var->u.string)) != 0;
    default:
      return false;
  }
}

int32_t Menu_LocalVarGetInt(const MenuLocalVar* var) {
  switch (var->kind) {
    case UILOCALVAR_INT:
      return var->u.integer;
    case UILOCALVAR_FLOAT: {
      ExprOperand operand;
      Expr_SetFloatOperand(&operand, var->u.value);
      return Expr_OperandToInt(&operand);
    }
    case UILOCALVAR_STRING:
      return Expr_TextToInt(ScrStr_ToText(var->u.string));
    default:
      return 0;
  }
}

float Menu_LocalVarGetFloat(const MenuLocalVar* var) {
  switch (var->kind) {
    case UILOCALVAR_INT:
      return static_cast<float>(var->u.integer);
    case UILOCALVAR_FLOAT:
      return var->u.value;
    case UILOCALVAR_STRING:
      return Expr_TextToFloat(ScrStr_ToText(var->u.string));
    default:
      return 0.0f;
  }
}

const char* Menu_LocalVarGetString(const MenuLocalVar* var) {
  if (var->kind == UILOCALVAR_STRING) {
    const char* text = ScrStr_ToText(var->u.string);
    return text ? text : "";
  }
  // The number's text sits in a buffer lent by Expr_NextConversionBuffer, not in the variable. 32
  // bytes suffice: the longest integer, -2147483648, takes 12 with its terminator.
  char* buffer = Expr_NextConversionBuffer();
  if (var->kind == UILOCALVAR_INT) {
    snprintf(buffer, 32, "%i", var->u.integer);
  } else {
    snprintf(buffer, 32, "%g", static_cast<double>(var->u.value));
  }
  return buffer;
}

void Menu_LocalVarSetBool(MenuLocalVar* var, bool value) { Menu_LocalVarSetInt(var, value ? 1 : 0); }

void Menu_LocalVarSetInt(MenuLocalVar* var, int32_t value) {
  // Must come before the kind changes, since the old kind decides whether there is a string to
  // release.
  ReleaseValue(var);
  var->kind = UILOCALVAR_INT;
  var->u.integer = value;
  UI_NoteLocalVarChange();
}

void Menu_LocalVarSetFloat(MenuLocalVar* var, float value) {
  ReleaseValue(var);
  var->kind = UILOCALVAR_FLOAT;
  var->u.value = value;
  UI_NoteLocalVarChange();
}

void Menu_LocalVarSetString(MenuLocalVar* var, const char* value) {
  // The new string is taken before the old one is released, because value may point into the text
  // this variable holds now. Null is stored as empty text.
  uint32_t text = ScrStr_FromText(value ? value : "", 0);
  ReleaseValue(var);
  var->kind = UILOCALVAR_STRING;
  var->u.string = text;
  UI_NoteLocalVarChange();
}

void Menu_ClearLocalVars(MenuLocalVarTable* table) {
  for (MenuLocalVar& var : table->vars) {
    if (var.name == 0) continue;
    ReleaseValue(&var);
    ScrStr_Release(var.name);
    var = MenuLocalVar{};
  }
}
