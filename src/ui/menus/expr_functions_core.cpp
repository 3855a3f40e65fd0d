// Expression functions: casts, arithmetic helpers, dvar reads, local variables, composed
// localised strings, string helpers, string tables, time formatting and text metrics.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "database/asset_hash.h"
#include "core/error.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "ui/client/key_bindings.h"
#include "ui/menus/menus.h"
#include "ui/ui_localization.h"

namespace {

using Stack = ExprOperandStack;

// Hands the operand back by value, so a handler can finish popping its arguments before it pushes
// a result onto the same stack.
ExprOperand PopOne(Stack* stack) {
  ExprOperand operand;
  Expr_PopOperand(stack, &operand);
  return operand;
}

// Takes a whole argument list off the stack in one pop. Handlers that use it must check count
// themselves before they index operands.
ExprOperandList PopList(Stack* stack) {
  ExprOperandList list;
  Expr_PopOperandList(stack, &list);
  return list;
}

// A copy of a text in the conversion ring (at most 255 characters).
const char* RingCopy(const char* text) {
  char* buffer = Expr_NextConversionBuffer();
  // The size is given by hand, so the conversion buffer must hold at least 256 bytes. Longer text
  // is cut to 255 characters plus the terminator, and null becomes an empty string.
  snprintf(buffer, 256, "%s", text ? text : "");
  return buffer;
}

// The operand is a position in the statement's own static dvar list, not a name. The returned
// record can still have a null dvar when the record has no name or the lookup finds nothing, so
// callers test both the record and its dvar.
const ExprStaticDvar* StaticDvar(ExprStatement* statement, ExprOperandStack* stack) {
  // Popped before any check, so the index leaves the stack even when the statement has no
  // supporting data.
  ExprOperand index = PopOne(stack);
  ExprSupportingData* data = statement ? statement->supportingData : nullptr;
  int32_t i = Expr_OperandToInt(&index);
  // An index outside the list gives the neutral result.
  if (!data || !data->staticDvars || i < 0 || i >= data->staticDvarCount || !data->staticDvars[i]) return nullptr;
  ExprStaticDvar* record = data->staticDvars[i];
  // Looked up by name each time: the record's pointer word comes from zone bytes and is only
  // ever written here, never trusted.
  record->dvar = record->name ? Dvar_FindByName(record->name) : nullptr;
  return record;
}

// Needs a non-null dvar, because dvar->current is read at once. A null result from the conversion
// becomes an empty string, so the text parsers get a real string.
const char* CurrentText(const Dvar* dvar) {
  const char* text = Dvar_ValueToString(dvar, dvar->current);
  return text ? text : "";
}

// Reads the value according to the dvar's stored type and falls back to parsing its text for the
// remaining types. A missing record or dvar leaves the value at 0, and that 0 is still pushed, so
// the expression gets its operand either way.
void StaticDvarInt(int32_t lc, ExprStatement* st, Stack* stack) {
  const ExprStaticDvar* record = StaticDvar(st, stack);
  const Dvar* dvar = record ? record->dvar : nullptr;
  int32_t value = 0;
  if (dvar) {
    switch (dvar->type) {
      case DVAR_TYPE_BOOL:
        value = dvar->current.enabled;
        break;
      case DVAR_TYPE_INT:
        value = dvar->current.integer;
        break;
      case DVAR_TYPE_FLOAT: {
        ExprOperand f;
        // Adding a half and taking the floor rounds to the nearest whole number, with halves going
        // up: 2.5 gives 3 and -2.5 gives -2. The whole float then goes through the shared operand
        // conversion instead of a bare cast.
        Expr_SetFloatOperand(&f, std::floor(dvar->current.value + 0.5f));
        value = Expr_OperandToInt(&f);
        break;
      }
      default:
        value = Expr_TextToInt(CurrentText(dvar));
        break;
    }
  }
  Expr_PushInt(lc, stack, value);
}

void StaticDvarBool(int32_t lc, ExprStatement* st, Stack* stack) {
  const ExprStaticDvar* record = StaticDvar(st, stack);
  const Dvar* dvar = record ? record->dvar : nullptr;
  int32_t value = 0;
  if (dvar) {
    switch (dvar->type) {
      case DVAR_TYPE_BOOL:
        value = dvar->current.enabled;
        break;
      // The integer is passed on as it is, so a dvar holding 5 pushes 5. Only the float and text
      // cases reduce the value to 0 or 1.
      case DVAR_TYPE_INT:
        value = dvar->current.integer;
        break;
      case DVAR_TYPE_FLOAT:
        // A float counts as set from a magnitude of 0.01 upwards, whatever its sign: 0.005 gives
        // 0, while -0.5 gives 1.
        value = std::fabs(dvar->current.value) >= 0.01f;
        break;
      default:
        value = Expr_TextToInt(CurrentText(dvar)) != 0;
        break;
    }
  }
  Expr_PushInt(lc, stack, value);
}

// Follows the same type switch as StaticDvarInt but keeps fractions, so a float dvar of 0.75 is
// pushed as 0.75 and not rounded to 1.
void StaticDvarFloat(int32_t lc, ExprStatement* st, Stack* stack) {
  const ExprStaticDvar* record = StaticDvar(st, stack);
  const Dvar* dvar = record ? record->dvar : nullptr;
  float value = 0.0f;
  if (dvar) {
    switch (dvar->type) {
      case DVAR_TYPE_BOOL:
        value = dvar->current.enabled;
        break;
      case DVAR_TYPE_INT:
        value = static_cast<float>(dvar->current.integer);
        break;
      case DVAR_TYPE_FLOAT:
        value = dvar->current.value;
        break;
      default:
        value = Expr_TextToFloat(CurrentText(dvar));
        break;
    }
  }
  Expr_PushFloat(lc, stack, value);
}

// String dvars are read straight from their current value, the other types through their text
// form. Either way a ring copy is pushed, so the operand does not point into the dvar's own
// string, which may change later.
void StaticDvarString(int32_t lc, ExprStatement* st, Stack* stack) {
  const ExprStaticDvar* record = StaticDvar(st, stack);
  const Dvar* dvar = record ? record->dvar : nullptr;
  if (!dvar) return Expr_PushString(lc, stack, "");
  if (dvar->type == DVAR_TYPE_STRING) return Expr_PushString(lc, stack, RingCopy(dvar->current.string));
  Expr_PushString(lc, stack, RingCopy(CurrentText(dvar)));
}

void CastInt(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  Expr_PushInt(lc, stack, Expr_OperandToInt(&a));
}
void CastString(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  Expr_PushString(lc, stack, Expr_OperandToString(&a));
}
void CastFloat(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  Expr_PushFloat(lc, stack, Expr_OperandToFloat(&a));
}
// The operand is used as radians, as std::sin expects, and Cos does the same. A menu working in
// degrees must convert first.
void Sin(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  Expr_PushFloat(lc, stack, std::sin(Expr_OperandToFloat(&a)));
}
void Cos(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  Expr_PushFloat(lc, stack, std::cos(Expr_OperandToFloat(&a)));
}

// Shared by Min and Max. The first operand is the starting value and the later ones replace it
// only when strictly smaller or larger. Everything is compared and pushed as float, so min(3, 1,
// 2) gives 1.0, and an empty list gives 0.0.
void MinMax(int32_t lc, Stack* stack, bool wantMin) {
  ExprOperandList list = PopList(stack);
  if (list.count < 1) return Expr_PushFloat(lc, stack, 0.0f);
  float value = Expr_OperandToFloat(&list.operands[0]);
  for (int32_t i = 1; i < list.count; ++i) {
    float next = Expr_OperandToFloat(&list.operands[i]);
    if (wantMin ? next < value : next > value) value = next;
  }
  Expr_PushFloat(lc, stack, value);
}
void Min(int32_t lc, ExprStatement*, Stack* stack) { MinMax(lc, stack, true); }
void Max(int32_t lc, ExprStatement*, Stack* stack) { MinMax(lc, stack, false); }

// This and UiMilliseconds read two separate time sources, the menu time stamp here and the UI real
// time there, so values from the two should not be subtracted from each other.
void Milliseconds(int32_t lc, ExprStatement*, Stack* stack) { Expr_PushInt(lc, stack, UI_GetMenuTimeStamp()); }
void UiMilliseconds(int32_t lc, ExprStatement*, Stack* stack) { Expr_PushInt(lc, stack, UI_GetRealTime()); }

// Null means that the name operand was not a string, while an empty string means that the lookup
// had no text to give. DvarInt and DvarFloat skip parsing on null and push zero.
const char* DvarDisplayText(const ExprOperand& name) {
  if (name.type != EXPR_VAL_STRING) return nullptr;
  const char* text = Dvar_GetDisplayStringByName(name.value.stringVal);
  return text ? text : "";
}

// Works from the display text of a dvar named at run time, unlike StaticDvarInt, which switches on
// the stored type. The table uses this handler for both "dvarint" and "dvarbool".
void DvarInt(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand name = PopOne(stack);
  const char* text = DvarDisplayText(name);
  Expr_PushInt(lc, stack, text ? Expr_TextToInt(text) : 0);
}
void DvarFloat(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand name = PopOne(stack);
  const char* text = DvarDisplayText(name);
  Expr_PushFloat(lc, stack, text ? Expr_TextToFloat(text) : 0.0f);
}
void DvarString(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand name = PopOne(stack);
  if (name.type != EXPR_VAL_STRING) return Expr_PushString(lc, stack, "");
  // The dvar itself is looked up first because its type decides the source: a string dvar gives
  // its current string, any other type its display text.
  const Dvar* dvar = Dvar_FindByName(name.value.stringVal);
  if (!dvar) return Expr_PushString(lc, stack, "");
  if (dvar->type == DVAR_TYPE_STRING) return Expr_PushString(lc, stack, RingCopy(dvar->current.string));
  const char* text = Dvar_GetDisplayStringByName(name.value.stringVal);
  Expr_PushString(lc, stack, RingCopy(text ? text : ""));
}

// Null covers both an operand that is not a string and a name that finds no variable. The four
// LocalVar handlers turn it into 0, 0.0 or an empty string instead of raising an error.
MenuLocalVar* LocalVarArgument(Stack* stack) {
  ExprOperand name = PopOne(stack);
  if (name.type != EXPR_VAL_STRING) return nullptr;
  return Menu_FindLocalVar(UI_GetLocalVariables(), name.value.stringVal);
}

void LocalVarInt(int32_t lc, ExprStatement*, Stack* stack) {
  MenuLocalVar* var = LocalVarArgument(stack);
  Expr_PushInt(lc, stack, var ? Menu_LocalVarGetInt(var) : 0);
}
void LocalVarBool(int32_t lc, ExprStatement*, Stack* stack) {
  MenuLocalVar* var = LocalVarArgument(stack);
  Expr_PushInt(lc, stack, var ? Menu_LocalVarGetBool(var) : 0);
}
void LocalVarFloat(int32_t lc, ExprStatement*, Stack* stack) {
  MenuLocalVar* var = LocalVarArgument(stack);
  Expr_PushFloat(lc, stack, var ? Menu_LocalVarGetFloat(var) : 0.0f);
}
void LocalVarString(int32_t lc, ExprStatement*, Stack* stack) {
  MenuLocalVar* var = LocalVarArgument(stack);
  Expr_PushString(lc, stack, var ? Menu_LocalVarGetString(var) : "");
}

// Joins all arguments into one message for Loc_LocalizeMessage. String arguments count as
// references and lose their first character, other types are added as literal text. With
// "@MENU_A", 5 and "@MENU_B" the message is MENU_A, byte 0x1f, 5, byte 0x1e, MENU_B.
void LocString(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  char text[LOC_TEXT_SIZE];
  size_t length = 0;
  text[0] = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    const ExprOperand& argument = list.operands[i];
    const char* piece;
    char marker;
    if (argument.type == EXPR_VAL_STRING) {
      const char* reference = argument.value.stringVal ? argument.value.stringVal : "";
      // With the first character skipped, a string of one character or none has nothing left to
      // add. Passing over it here also avoids a marker with no text behind it.
      if (std::strlen(reference) < 2) continue;
      piece = reference + 1;
      // The first reference in an empty message needs no marker. A literal gets its 0x1f even in
      // first place, since otherwise it would read as a reference.
      marker = length ? '\x1e' : 0;
    } else {
      piece = Expr_OperandToString(&argument);
      if (!piece[0]) continue;
      marker = '\x1f';
    }
    size_t pieceLength = std::strlen(piece);
    // Counts the marker as well as the piece. Because equality also fails, at least one byte is
    // left for the terminator written after the copy loop.
    if (length + (marker ? 1 : 0) + pieceLength >= static_cast<size_t>(LOC_TEXT_SIZE)) {
      Com_RaiseError(ERR_DROP_6, "Error: menuDef{%s} itemDef{%s} %s is too long. Max length is %i\n", "", "", piece,
                     LOC_TEXT_SIZE);
      return;
    }
    if (marker) text[length++] = marker;
    for (size_t j = 0; j < pieceLength; ++j) {
      char c = piece[j];
      // A piece can never start a segment of its own.
      text[length++] = (c == '\x16' || c == '\x1e' || c == '\x1f') ? '.' : c;
    }
    text[length] = 0;
  }
  const char* composed = Loc_LocalizeMessage(text, "ui string", 0);
  Expr_PushString(lc, stack, composed ? composed : "");
}

// Rounds the seconds to whole minutes and splits those into days, hours and minutes. 90061 seconds
// become 1501 minutes: 1501 / 1440 is 1 day, the remaining 61 minutes give 1 hour, and 1501 % 60
// leaves 1 minute.
void SecondsAsTime(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  ExprOperand minutesOperand;
  // The division is done in float so that half minutes survive to be rounded: 89 seconds give 1
  // minute and 90 seconds give 2. Integer division would drop the remainder before the rounding.
  Expr_SetFloatOperand(&minutesOperand, std::floor(static_cast<float>(Expr_OperandToInt(&a)) / 60.0f + 0.5f));
  int32_t minutes = Expr_OperandToInt(&minutesOperand);
  // Each lookup may reuse the localisation's buffer: keep copies.
  char days[64];
  char hours[64];
  char mins[64];
  I_CopyTerminated(days, UI_GetLocalizedOrRawText("MENU_DAYS_ABBREVIATION"), sizeof(days));
  I_CopyTerminated(hours, UI_GetLocalizedOrRawText("MENU_HOURS_ABBREVIATION"), sizeof(hours));
  I_CopyTerminated(mins, UI_GetLocalizedOrRawText("MENU_MINUTES_ABBREVIATION"), sizeof(mins));
  // Large enough for the longest case: three labels of 63 characters, three numbers of up to 11
  // and two spaces make 224. The result is then shortened to fit the 128-byte static buffer.
  char full[256];
  snprintf(full, sizeof(full), "%i%s %i%s %i%s", minutes / 1440, days, (minutes % 1440) / 60, hours, minutes % 60, mins);
  // Static so that the pushed pointer stays valid after the return. The next call overwrites the
  // same bytes.
  static char buffer[128];
  I_CopyTerminated(buffer, full, sizeof(buffer));
  Expr_PushString(lc, stack, buffer);
}

// Minutes are padded to two places with a space and seconds with a zero, so 125 gives " 2:05".
// Hours are not split off: 3725 gives "62:05".
void SecondsAsCountdown(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  int32_t seconds = Expr_OperandToInt(&a);
  static char buffer[128];
  // Cleared first because the static buffer still holds the previous result. A negative time skips
  // the formatting and so pushes an empty string.
  buffer[0] = 0;
  if (seconds >= 0) snprintf(buffer, sizeof(buffer), "%2i:%02i", seconds / 60, seconds % 60);
  Expr_PushString(lc, stack, buffer);
}

// The text with "&&1".."&&n" filled in.
void SubstituteArgs(const char* text, const char* const* args, int32_t count, char* out, size_t size) {
  size_t length = 0;
  // One byte is held back for the terminator here and in the inner loop, so long text or arguments
  // are cut instead of overrunning. The size must be at least 1.
  for (const char* p = text; *p && length + 1 < size; ++p) {
    // The tests run left to right and stop at the terminator, so p[2] is read only after two
    // ampersands. A number beyond count is copied as plain text: with three arguments, "&&4" stays
    // "&&4".
    if (p[0] == '&' && p[1] == '&' && p[2] >= '1' && p[2] <= '9' && p[2] - '1' < count) {
      const char* arg = args[p[2] - '1'];
      for (; *arg && length + 1 < size; ++arg) out[length++] = *arg;
      // Skips two characters and the loop's own step skips the third, which together pass the
      // whole "&&1".
      p += 2;
      continue;
    }
    out[length++] = *p;
  }
  out[length] = 0;
}

// Pushes a zero time in the form chosen by the second argument. The unit names give the integer 0,
// "hms" and "dhms" give a translated pattern filled with zeros, and anything else gives
// "0:00:00:00:00". The result type therefore depends on the argument.
void TimePlayed(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  static char hms[128];
  static char dhms[128];
  static char plain[128];
  if (list.count >= 2 && list.operands[1].type == EXPR_VAL_STRING) {
    const char* unit = list.operands[1].value.stringVal;
    for (const char* name : {"days", "hours", "minutes", "seconds", "centiseconds"}) {
      if (I_CompareNoCase(unit, name) == 0) return Expr_PushInt(lc, stack, 0);
    }
    if (I_CompareNoCase(unit, "hms") == 0 || I_CompareNoCase(unit, "dhms") == 0) {
      bool days = I_CompareNoCase(unit, "dhms") == 0;
      const char* key = days ? "MENU_SP_TIME_PLAYED_DHMS" : "MENU_SP_TIME_PLAYED_HMS";
      const char* text = Loc_Translate(key);
      char* buffer = days ? dhms : hms;
      // Cleared so that a key with no translation pushes an empty string.
      buffer[0] = 0;
      if (text) {
        static const char* const kHms[] = {"00", "00", "00"};
        static const char* const kDhms[] = {"0", "00", "00", "00"};
        // The count must match the chosen array, four entries for days and three without, because
        // SubstituteArgs relies on it to stay inside args. The size 128 repeats the length of both
        // static buffers.
        SubstituteArgs(text, days ? kDhms : kHms, days ? 4 : 3, buffer, 128);
      }
      return Expr_PushString(lc, stack, buffer);
    }
  }
  snprintf(plain, sizeof(plain), "%i:%02d:%02d:%02d:%02d", 0, 0, 0, 0, 0);
  Expr_PushString(lc, stack, plain);
}

// A table the zones hold, or null (which reads like the empty default table): a menu naming a
// missing table must not depend on a default table being loaded.
const StringTable* FindTable(const ExprOperand& name) {
  // The operand is converted to text, so a name of another type is looked up by its text form
  // instead of being rejected.
  return DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, Expr_OperandToString(&name), 0).stringTable;
}

// Takes exactly four arguments: table name, search column, text to search for, and a number handed
// on to StringTable_LookupCell. A wrong count, a missing table or a null cell all push an empty
// string.
void TableLookup(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  if (list.count != 4) return Expr_PushString(lc, stack, "");
  const StringTable* table = FindTable(list.operands[0]);
  int32_t column = Expr_OperandToInt(&list.operands[1]);
  // A search column outside the table finds nothing (the table search would raise).
  const char* cell = table && column >= 0 && column < table->columnCount
                         ? StringTable_LookupCell(table, column, Expr_OperandToString(&list.operands[2]),
                                                  Expr_OperandToInt(&list.operands[3]))
                         : "";
  Expr_PushString(lc, stack, cell ? cell : "");
}

void TableLookupByRow(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  if (list.count != 3) return Expr_PushString(lc, stack, "");
  const StringTable* table = FindTable(list.operands[0]);
  const char* cell = table ? StringTable_GetCell(table, Expr_OperandToInt(&list.operands[1]), Expr_OperandToInt(&list.operands[2]))
                           : "";
  Expr_PushString(lc, stack, cell ? cell : "");
}

void TableGetRowNum(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  if (list.count != 3) return Expr_PushString(lc, stack, "");
  const StringTable* table = FindTable(list.operands[0]);
  int32_t column = Expr_OperandToInt(&list.operands[1]);
  // Stays -1 when the table is missing or the column lies outside it, so a menu can tell this from
  // row 0.
  int32_t row = -1;
  if (table && column >= 0 && column < table->columnCount) row = StringTable_FindRow(table, column, Expr_OperandToString(&list.operands[2]));
  Expr_PushInt(lc, stack, row);
}

void KeyBinding(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  static char buffer[256];
  // Cleared before the argument check, because that early return pushes this same buffer and would
  // otherwise show the text of an earlier call.
  buffer[0] = 0;
  if (list.count < 1 || list.operands[0].type != EXPR_VAL_STRING) return Expr_PushString(lc, stack, buffer);
  const char* command = list.operands[0].value.stringVal;
  // Both commands are looked up as the combined "+usereload", so prompts for "+activate" and
  // "+reload" show the same binding text.
  if (I_CompareNoCase(command, "+activate") == 0 || I_CompareNoCase(command, "+reload") == 0) command = "+usereload";
  UI_GetKeyBindingText(lc, command, buffer, sizeof(buffer), true);
  Expr_PushString(lc, stack, buffer);
}

// Prints nothing. The arguments still have to come off and a 0 has to go on, so that the
// surrounding expression finds the stack as it would after any other call.
void DebugPrint(int32_t lc, ExprStatement*, Stack* stack) {
  PopList(stack);
  Expr_PushInt(lc, stack, 0);
}

void CharByIndex(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  static char buffer[2];
  buffer[0] = 0;
  // The types must match exactly, with no conversion: an index given as a float yields an empty
  // string.
  if (list.count == 2 && list.operands[0].type == EXPR_VAL_STRING && list.operands[1].type == EXPR_VAL_INT) {
    const char* text = list.operands[0].value.stringVal ? list.operands[0].value.stringVal : "";
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is past
    // the end of the text. For "abc", index 1 gives "b" and index 3 gives an empty string.
    uint32_t index = static_cast<uint32_t>(list.operands[1].value.intVal);
    if (index < std::strlen(text)) {
      buffer[0] = text[index];
      buffer[1] = 0;
    }
  }
  Expr_PushString(lc, stack, buffer);
}

const Font* FontFor(int32_t style, float scale) { return UI_GetFontForStyle(UI_GetContext(), style, scale); }

void TextWidth(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  const ExprOperand* a = list.operands;
  // Types are checked, not converted, so a scale given as an integer pushes 0. A fourth argument
  // is accepted but not read, and the table uses this handler for "getTextWidthModCase" too.
  if ((list.count != 3 && list.count != 4) || a[0].type != EXPR_VAL_STRING || a[1].type != EXPR_VAL_INT ||
      a[2].type != EXPR_VAL_FLOAT) {
    return Expr_PushInt(lc, stack, 0);
  }
  const Font* font = FontFor(a[1].value.intVal, a[2].value.floatVal);
  Expr_PushInt(lc, stack, UI_TextWidth(a[0].value.stringVal, 0, font, a[2].value.floatVal));
}

void TextHeight(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  const ExprOperand* a = list.operands;
  if (list.count != 2 || a[0].type != EXPR_VAL_INT || a[1].type != EXPR_VAL_FLOAT) return Expr_PushInt(lc, stack, 0);
  // The scale is used twice, once to pick the font for the style and once to size that font. Both
  // uses must get the same value.
  Expr_PushInt(lc, stack, UI_FontScaledSize(FontFor(a[0].value.intVal, a[1].value.floatVal), a[1].value.floatVal));
}

// Both choices are already values on the stack when this runs, so neither is skipped. The chosen
// operand is pushed whole and is not converted to a common type.
void Select(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  if (list.count != 3) return Expr_PushInt(lc, stack, 0);
  Expr_PushOperand(lc, stack, Expr_OperandToInt(&list.operands[0]) != 0 ? &list.operands[1] : &list.operands[2]);
}

void TruncateWithEllipsis(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  const ExprOperand* a = list.operands;
  if (list.count != 4 || a[0].type != EXPR_VAL_STRING || a[1].type != EXPR_VAL_INT || a[2].type != EXPR_VAL_FLOAT ||
      a[3].type != EXPR_VAL_INT) {
    return Expr_PushString(lc, stack, "");
  }
  const Font* font = FontFor(a[1].value.intVal, a[2].value.floatVal);
  // The font is chosen with the same scale that the truncation measures with. The shortened text
  // is then copied to the ring, which limits it to 255 characters.
  Expr_PushString(lc, stack, RingCopy(UI_TruncateToWidth(a[0].value.stringVal, font, a[2].value.floatVal, a[3].value.intVal)));
}

// The number after the last underscore, or nothing.
bool IndexSuffix(const char* text, int32_t* value, const char** underscore) {
  *underscore = std::strrchr(text, '_');
  // The value is left unset on this path, so callers must test the result before they read it.
  // Both do so by putting this call first in their condition.
  if (!*underscore) return false;
  *value = Expr_TextToInt(*underscore + 1);
  return true;
}

// Gives 1 when there is no underscore or the number after the last one is above 10: "slot_7" gives
// 7, "a_b_3" gives 3, "slot_12" gives 1 and "slot" gives 1.
void IndexFromString(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  const char* text = Expr_OperandToString(&a);
  int32_t result = 1;
  int32_t value;
  const char* underscore;
  if (IndexSuffix(text, &value, &underscore) && value <= 10) result = value;
  Expr_PushInt(lc, stack, result);
}

void StringWithoutIndex(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  const char* text = Expr_OperandToString(&a);
  int32_t value;
  const char* underscore;
  // A suffix that reads as 0 or is above 10 counts as part of the name, so "slot_0" and "slot_12"
  // come back whole.
  if (IndexSuffix(text, &value, &underscore) && value != 0 && value <= 10) {
    // The pointer difference is the number of characters before the underscore: 4 for "slot_7",
    // which leaves "slot".
    return Expr_PushString(lc, stack, Expr_CopySubstring(text, 0, static_cast<int32_t>(underscore - text)));
  }
  Expr_PushString(lc, stack, text);
}

void WrappedTextHeight(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  const ExprOperand* a = list.operands;
  // The expected types in order: text, width, font style, scale, and two integers. An argument of
  // any other type pushes 0.0, so the value reads below can use the union members directly.
  static const int32_t kTypes[6] = {EXPR_VAL_STRING, EXPR_VAL_FLOAT, EXPR_VAL_INT, EXPR_VAL_FLOAT, EXPR_VAL_INT, EXPR_VAL_INT};
  if (list.count != 6) return Expr_PushFloat(lc, stack, 0.0f);
  for (int32_t i = 0; i < 6; ++i) {
    if (a[i].type != kTypes[i]) return Expr_PushFloat(lc, stack, 0.0f);
  }
  const char* text = a[0].value.stringVal ? a[0].value.stringVal : "";
  if (text[0] == '@') {
    const char* composed = Loc_LocalizeMessage(text + 1, "ui string", 0);
    // When localisation returns null, the original text is measured instead, with its leading "@"
    // still in place.
    if (composed) text = composed;
  }
  const Font* font = FontFor(a[2].value.intVal, a[3].value.floatVal);
  // Only the low two bits of the fifth argument are passed on, so 7 becomes 3 and 4 becomes 0. The
  // sixth must be present and an integer, but its value is not read.
  Expr_PushFloat(lc, stack, UI_GetWrappedTextHeightForWidth(text, a[1].value.floatVal, font, a[3].value.floatVal, a[4].value.intVal & 3));
}

void StripColors(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  // The colour codes are removed in place, so the work is done on the formatted copy from va,
  // leaving the operand's own text unchanged. The cast is needed because va returns a const
  // pointer.
  char* buffer = const_cast<char*>(va("%s", Expr_OperandToString(&a)));
  I_StripColorCodes(buffer);
  Expr_PushString(lc, stack, buffer);
}

// Leaves the stack alone: nothing is popped and nothing is pushed, unlike DebugPrint.
void Deprecated(int32_t, ExprStatement*, Stack*) {}

}  // namespace

// Binds each function number and name to its handler. The numbers have gaps, such as 39 to 74, so
// a number is not an index into this array. The row with a null name and handler closes the list,
// so new rows go above it.
const ExprFunctionRow g_exprCoreFunctions[] = {
    {23, "dvarint(static)\x01\x02", StaticDvarInt},
    {24, "dvarbool(static)\x01\x03", StaticDvarBool},
    {25, "dvarfloat(static)\x01\x04", StaticDvarFloat},
    {26, "dvarstring(static)\x01\x05", StaticDvarString},
    {27, "int", CastInt},
    {28, "string", CastString},
    {29, "float", CastFloat},
    {30, "sin", Sin},
    {31, "cos", Cos},
    {32, "min", Min},
    {33, "max", Max},
    {34, "milliseconds", Milliseconds},
    {35, "localclientuimilliseconds", UiMilliseconds},
    {36, "dvarint", DvarInt},
    {37, "dvarbool", DvarInt},
    {38, "dvarfloat", DvarFloat},
    {39, "dvarstring", DvarString},
    {74, "secondsastime", SecondsAsTime},
    {75, "tablelookup", TableLookup},
    {76, "tablelookupbyrow", TableLookupByRow},
    {77, "tablegetrownum", TableGetRowNum},
    {78, "locstring", LocString},
    {79, "localvarint", LocalVarInt},
    {80, "localvarbool", LocalVarBool},
    {81, "localvarfloat", LocalVarFloat},
    {82, "localvarstring", LocalVarString},
    {84, "secondsascountdown", SecondsAsCountdown},
    {92, "keybinding", KeyBinding},
    {127, "debugprint", DebugPrint},
    {174, "gettimeplayed", TimePlayed},
    {176, "getcharbyindex", CharByIndex},
    {215, "getTextWidth", TextWidth},
    {216, "getTextHeight", TextHeight},
    {227, "select", Select},
    {251, "getTextWidthModCase", TextWidth},
    {265, "truncateTextWithEllipsis", TruncateWithEllipsis},
    {290, "getIndexFromString", IndexFromString},
    {291, "getStringWithoutIndex", StringWithoutIndex},
    {313, "getwrappedtextheight", WrappedTextHeight},
    {318, "stripColorsFromString", StripColors},
    {319, "DEPRECATED", Deprecated},
    {0, nullptr, nullptr},
};
