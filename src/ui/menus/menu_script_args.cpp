// Argument readers of the menu script commands: tokens, numbers, local-variable references,
// slot arguments, table lookups and the path-and-value form of the structured-data writers.
#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/parse.h"
#include "core/strings.h"
#include "core/structured_data.h"
#include "game/players/g_string_table.h"
#include "live/live_storage.h"
#include "script/scr_string.h"
#include "ui/client/cl_state.h"
#include "ui/menus/menus.h"
#include "ui/ui.h"
#include "ui/ui_localization.h"

namespace {

// Result codes index the table directly, so its order must follow the SD_WRITE_ values. Code 2,
// for example, gives "Incorrect data type". A code outside 0 to 5 gives an empty text instead of
// reading past the table.
const char* WriteResultText(int32_t result) {
  static const char* const kTexts[] = {"Value changed",
                                       "Value set, no change",
                                       "Incorrect data type",
                                       "Given int value is too large to fit in a byte",
                                       "String is too long",
                                       "String is not an entry of the required enum"};
  return result >= 0 && result < 6 ? kTexts[result] : "";
}

// Indexed by the cursor's error code in the same way. Entry 0 is empty because it stands for no
// error, and codes outside 0 to 4 also give an empty text.
const char* CursorErrorText(int32_t error) {
  static const char* const kTexts[] = {"", "Incorrect data type", "Index is outside array bounds",
                                       "Name is not a property of the current struct",
                                       "String is not an entry of the required enum"};
  return error >= 0 && error < 5 ? kTexts[error] : "";
}

// Case is ignored, so "LocalVarInt" is accepted as well. The bool literals in
// Menu_WriteStructuredData are compared exactly instead.
bool IsLocalVarKeyword(const char* token, const char* keyword) { return I_CompareNoCase(token, keyword) == 0; }

// The cursor steps by script string id, not by text. The id is held only for the step and released
// at once. A failed step is not reported here: the caller finds it in the cursor's error.
void StepByName(StructuredDataCursor* cursor, const char* name) {
  ScrStringId key = ScrStr_FromText(name, 0);
  StructuredData_StepByScriptKey(cursor, key);
  ScrStr_Release(key);
}

// A plain range test, which unlike isdigit is also defined for negative char values and does not
// depend on the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Every reader here takes its tokens through this one, and args moves forward as they are read.
// False means that no token was left. A quoted empty text returns true with an empty buffer, so
// callers that need content must test the first character too.
bool Menu_ReadToken(const char** args, char* buffer, int32_t size) {
  // Cleared before any early return, so a caller that ignores the result sees an empty text and
  // not its previous token.
  if (size > 0) buffer[0] = 0;
  if (!args || !*args) return false;
  // The start position is kept because an empty token alone is ambiguous: it ends the script only
  // if the parser gave up the text or did not move.
  const char* before = *args;
  const char* token = Com_ParseOnLine(args);
  // A quoted empty text is a token; only the end of the text or of its line leaves none.
  if (!token[0] && (!*args || *args == before)) {
    // The script is one line: what follows a line end is not run.
    *args = nullptr;
    return false;
  }
  // A leading '@' marks a localization key, looked up without the '@'. If there is no translation,
  // the token stays as written, '@' included.
  if (token[0] == '@') {
    const char* translated = Loc_Translate(token + 1);
    if (translated) token = translated;
  }
  I_CopyTerminated(buffer, token, static_cast<size_t>(size));
  return true;
}

// On failure out is left untouched, so the caller's earlier value stays.
bool Menu_ReadFloat(const char** args, float* out) {
  char token[1024];
  if (!Menu_ReadToken(args, token, sizeof(token))) return false;
  bool negative = false;
  // The minus sign may arrive as a token of its own: "-" followed by "2.5" gives -2.5.
  if (std::strcmp(token, "-") == 0) {
    negative = true;
    if (!Menu_ReadToken(args, token, sizeof(token))) return false;
  }
  if (!token[0]) return false;
  float value = Expr_TextToFloat(token);
  *out = negative ? -value : value;
  return true;
}

// A quoted empty text counts as a failure, not as 0, and out is then left untouched.
bool Menu_ReadInt(const char** args, int32_t* out) {
  char token[1024];
  if (!Menu_ReadToken(args, token, sizeof(token)) || !token[0]) return false;
  *out = Expr_TextToInt(token);
  return true;
}

// Reads the "( name )" that follows a localvar keyword, which the caller has already consumed. The
// argumentIndex counts from zero and is used only in the messages, where index 1 is shown as
// argument 2. Null follows a raised error, and the callers here then substitute 0, false or an
// empty text.
MenuLocalVar* Menu_ReadLocalVarRef(UiContext* ctx, const char** args, int32_t argumentIndex) {
  char token[1024];
  if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, "(") != 0) {
    Com_RaiseError(ERR_DROP, "SetPlayerData: Error at argument %d: no opening parenthesis found after \"localvar\"\n",
                   argumentIndex + 1);
    return nullptr;
  }
  Menu_ReadToken(args, token, sizeof(token));
  // Only finds the variable, so an unknown name is an error. Menu_ReadLocalVarName creates it
  // instead.
  MenuLocalVar* var = Menu_FindLocalVar(&ctx->localVars, token);
  if (!var) {
    Com_RaiseError(ERR_DROP, "SetPlayerData: Error at argument %d: \"%s\" is not the name of a localvar\n",
                   argumentIndex + 1, token);
    return nullptr;
  }
  if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, ")") != 0) {
    Com_RaiseError(ERR_DROP, "SetPlayerData: Error at argument %d: no closing parenthesis found after localvar\n",
                   argumentIndex + 1);
    return nullptr;
  }
  return var;
}

MenuLocalVar* Menu_ReadLocalVarName(UiContext* ctx, const char** args) {
  char token[256];
  if (!Menu_ReadToken(args, token, sizeof(token))) return nullptr;
  return Menu_FindOrCreateLocalVar(&ctx->localVars, token);
}

// Reads "( slot )", where slot is a number or a localvarint reference. The controller is set
// before any parsing, but slot is written only once its range has been checked, so callers should
// give it a value beforehand.
void Menu_ReadSlotArgument(UiContext* ctx, const char** args, int32_t* controller, int32_t* slot, const char* command) {
  char token[1024];
  *controller = CL_GetActiveController();
  if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, "(") != 0) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "%s: no opening parenthesis found\n", command);
    return;
  }
  Menu_ReadToken(args, token, sizeof(token));
  int32_t value;
  if (IsLocalVarKeyword(token, "localvarint")) {
    // The reference has parentheses of its own, so "( localvarint ( x ) )" needs two closing ones:
    // the first is read here, the second at the end of the function.
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    value = var ? Menu_LocalVarGetInt(var) : 0;
  } else {
    value = Expr_TextToInt(token);
  }
  // The recipe files have ten slots.
  if (static_cast<uint32_t>(value) > 9u) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "Slot index is not within bounds.");
    return;
  }
  *slot = value;
  if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, ")") != 0) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "%s: no closing parenthesis found\n", command);
  }
}

// Turns one argument into text. False means only that there was no token; a reference that cannot
// be resolved still returns true, with "0", "0.0000" or an empty text in the buffer.
bool Menu_ReadResponseValue(UiContext* ctx, const char** args, char* buffer, int32_t size) {
  char token[1024];
  if (!Menu_ReadToken(args, token, sizeof(token))) return false;
  if (IsLocalVarKeyword(token, "localvarint")) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    snprintf(buffer, static_cast<size_t>(size), "%i", var ? Menu_LocalVarGetInt(var) : 0);
  } else if (IsLocalVarKeyword(token, "localvarfloat")) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    // Always four decimals: 0.5 becomes "0.5000".
    snprintf(buffer, static_cast<size_t>(size), "%.4f", var ? static_cast<double>(Menu_LocalVarGetFloat(var)) : 0.0);
  } else if (IsLocalVarKeyword(token, "localvarbool")) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    snprintf(buffer, static_cast<size_t>(size), "%i", var ? static_cast<int32_t>(Menu_LocalVarGetBool(var)) : 0);
  } else if (IsLocalVarKeyword(token, "localvarstring")) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    snprintf(buffer, static_cast<size_t>(size), "%s", var ? Menu_LocalVarGetString(var) : "");
  } else {
    // Copied through "%s" so that a percent sign in the token is not taken as a format.
    snprintf(buffer, static_cast<size_t>(size), "%s", token);
  }
  return true;
}

// Reads "tablelookup ( table , keyColumn , key , resultColumn )", whose first word the caller has
// already read into token. False with a null out covers both another word and a call that could
// not be read. For another word nothing is consumed from args, so the caller can go on to treat
// token as a plain name.
bool Script_ParseTableLookup(UiContext* ctx, const char* token, const char** args, int32_t argumentIndex,
                             const char** out) {
  *out = nullptr;
  if (I_CompareNoCase(token, "tablelookup") != 0) return false;
  char word[1024];
  if (!Menu_ReadToken(args, word, sizeof(word)) || std::strcmp(word, "(") != 0) {
    Com_RaiseError(ERR_DROP, "Script_ParseTableLookup: no opening parenthesis found\n");
    return false;
  }
  char table[1024];
  if (!Menu_ReadToken(args, table, sizeof(table))) return false;
  // Shares word with the parenthesis checks, so its earlier content is lost at each comma.
  auto comma = [&]() {
    if (!Menu_ReadToken(args, word, sizeof(word)) || std::strcmp(word, ",") != 0) {
      Com_RaiseError(ERR_DROP, "Script_ParseTableLookup: no separating comma found\n");
    }
  };
  comma();
  int32_t keyColumn;
  if (!Menu_ReadInt(args, &keyColumn)) return false;
  comma();
  char key[1024];
  if (!Menu_ReadToken(args, key, sizeof(key))) return false;
  // Only the key may come from a local variable; its text replaces the keyword in the same buffer.
  // The table name and both columns are taken literally.
  if (IsLocalVarKeyword(key, "localvarstring")) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, argumentIndex);
    I_CopyTerminated(key, var ? Menu_LocalVarGetString(var) : "", sizeof(key));
  }
  comma();
  int32_t resultColumn;
  if (!Menu_ReadInt(args, &resultColumn)) return false;
  if (!Menu_ReadToken(args, word, sizeof(word)) || std::strcmp(word, ")") != 0) {
    Com_RaiseError(ERR_DROP, "Script_ParseTableLookup: no closing parenthesi found\n");
    return false;
  }
  *out = G_StringTableLookup(table, keyColumn, key, resultColumn);
  // A lookup without a result still counts as parsed, and callers can use the text without a null
  // test.
  if (!*out) *out = "";
  return true;
}

// Walks "( step , step , ... , value )" through the definition. While the cursor is on a
// container, each argument is a step followed by a comma; once it reaches a value, the next
// argument is written and the call ends. With "( a , 3 , 1 )", a and 3 select the place and 1 is
// stored, provided element 3 is a value. Set parenRead when the caller has already consumed the
// opening parenthesis. Parse failures return SD_WRITE_UNCHANGED, so a caller that acts on
// SD_WRITE_CHANGED does nothing.
int32_t Menu_WriteStructuredData(const StructuredDataDef* def, uint8_t* const* buffer, UiContext* ctx,
                                 const char** args, const char* command, bool parenRead, int32_t statsGroupKind) {
  char token[1024];
  if (!parenRead && (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, "(") != 0)) {
    Com_RaiseError(ERR_DROP, "%s: no opening parenthesi found\n", command);
    return SD_WRITE_UNCHANGED;
  }
  StructuredDataCursor cursor;
  StructuredData_BeginPath(def, &cursor);
  // Kind 5 opens no group, so the path then starts where StructuredData_BeginPath left the cursor.
  if (LiveStorage_UsesStatsGroups() && statsGroupKind != 5) LiveStorage_OpenStatsGroup(def, &cursor, statsGroupKind);
  int32_t result = SD_WRITE_UNCHANGED;
  for (int32_t argument = 1;; ++argument) {
    // Tests the step made in the previous round, hence argument - 1: if argument 2 names a wrong
    // member, the counter is already 3 here.
    if (cursor.error != SD_ERROR_NONE || StructuredData_NodeKind(&cursor) == SD_NODE_FAILED) {
      Com_RaiseError(ERR_DROP, "SetPlayerData: Error at argument %d: %s\n", argument - 1, CursorErrorText(cursor.error));
      return SD_WRITE_UNCHANGED;
    }
    if (!Menu_ReadToken(args, token, sizeof(token))) return SD_WRITE_UNCHANGED;
    if (StructuredData_NodeKind(&cursor) == SD_NODE_CONTAINER) {
      const char* looked = nullptr;
      // A leading digit always means an index. A member whose name starts with a digit can still
      // be reached through localvarstring, which steps by name.
      if (IsDigit(token[0])) {
        StructuredData_StepByIndex(&cursor, Expr_TextToInt(token));
      } else if (IsLocalVarKeyword(token, "localvarint")) {
        MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, argument - 1);
        StructuredData_StepByIndex(&cursor, var ? Menu_LocalVarGetInt(var) : 0);
      } else if (IsLocalVarKeyword(token, "localvarstring")) {
        MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, argument - 1);
        StepByName(&cursor, var ? Menu_LocalVarGetString(var) : "");
      } else if (Script_ParseTableLookup(ctx, token, args, argument - 1, &looked)) {
        StepByName(&cursor, looked);
      } else {
        StepByName(&cursor, token);
      }
      if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, ",") != 0) {
        Com_RaiseError(ERR_DROP, "%s: no comma found after argument %d\n", command, argument);
        return SD_WRITE_UNCHANGED;
      }
      continue;
    }
    int32_t category = StructuredData_ValueCategory(&cursor);
    // For local variables the keyword picks the setter, not the category of the target. Only
    // localvarint looks at the category, to choose between the short and int setters.
    if (IsLocalVarKeyword(token, "localvarint")) {
      MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, argument - 1);
      int32_t value = var ? Menu_LocalVarGetInt(var) : 0;
      result = category == SD_VALUE_SHORT ? StructuredData_SetShort(&cursor, buffer, value)
                                          : StructuredData_SetInt(&cursor, buffer, value);
    } else if (IsLocalVarKeyword(token, "localvarfloat")) {
      MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, argument - 1);
      result = StructuredData_SetFloat(&cursor, buffer, var ? Menu_LocalVarGetFloat(var) : 0.0f);
    } else if (IsLocalVarKeyword(token, "localvarstring")) {
      MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, argument - 1);
      result = StructuredData_SetString(&cursor, buffer, var ? Menu_LocalVarGetString(var) : "");
    } else if (IsLocalVarKeyword(token, "localvarbool")) {
      MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, argument - 1);
      result = StructuredData_SetBool(&cursor, buffer, var && Menu_LocalVarGetBool(var));
    } else if (category == SD_VALUE_BOOL) {
      bool value;
      if (std::strcmp(token, "true") == 0 || std::strcmp(token, "1") == 0) {
        value = true;
      } else if (std::strcmp(token, "false") == 0 || std::strcmp(token, "0") == 0) {
        value = false;
      } else {
        Com_RaiseError(ERR_DROP, "%s: Error at argument %d: expected bool, found \"%s\"\n", command, argument, token);
        return SD_WRITE_UNCHANGED;
      }
      result = StructuredData_SetBool(&cursor, buffer, value);
    } else if (category == SD_VALUE_INT || category == SD_VALUE_SHORT) {
      // Only the first character is checked, so "-5" passes and "+5" is refused.
      if (!IsDigit(token[0]) && token[0] != '-') {
        Com_RaiseError(ERR_DROP, "%s: Error at argument %d: expected int, found \"%s\"\n", command, argument, token);
        return SD_WRITE_UNCHANGED;
      }
      int32_t value = Expr_TextToInt(token);
      result = category == SD_VALUE_SHORT ? StructuredData_SetShort(&cursor, buffer, value)
                                          : StructuredData_SetInt(&cursor, buffer, value);
    } else if (category == SD_VALUE_FLOAT) {
      // A leading point is allowed as well, so ".5" is a valid float.
      if (!IsDigit(token[0]) && token[0] != '-' && token[0] != '.') {
        Com_RaiseError(ERR_DROP, "%s: Error at argument %d: expected float, found \"%s\"\n", command, argument, token);
        return SD_WRITE_UNCHANGED;
      }
      result = StructuredData_SetFloat(&cursor, buffer, Expr_TextToFloat(token));
    } else {
      // Every remaining category takes the token as text.
      result = StructuredData_SetString(&cursor, buffer, token);
    }
    // Results above SD_WRITE_UNCHANGED are failures; the two success results pass on to the
    // closing parenthesis.
    if (result > SD_WRITE_UNCHANGED) {
      Com_RaiseError(ERR_DROP, "%s: Error at argument %d: %s\n", command, argument, WriteResultText(result));
      return result;
    }
    // The value is already written at this point, so result is returned even after this error and
    // a change is not lost to the caller.
    if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, ")") != 0) {
      Com_RaiseError(ERR_DROP, "%s: no closing paren found\n", command);
    }
    return result;
  }
}

// Consumes the opening parenthesis itself, for both paths below: the write, which is told so
// through parenRead, and the skipping of the arguments.
void Menu_SetPlayerData(UiContext* ctx, const char** args) {
  char token[1024];
  if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, "(") != 0) {
    Com_RaiseError(ERR_DROP, "SetPlayerData: no opening parenthesi found\n");
    return;
  }
  if (CL_GetConnectionState() < 3) {
    int32_t controller = CL_GetActiveController();
    StructuredDataBuffer data;
    if (!LiveStorage_GetPlayerDataBuffer(controller, &data)) return;
    // The definition is requested for the size of the loaded data, and without a match nothing is
    // written.
    const StructuredDataDef* def = StructuredData_GetDefChecked("mp/playerdata.def", data.size);
    if (!def) return;
    uint8_t* bytes = data.data;
    // Storing an equal value does not mark the data as changed.
    if (Menu_WriteStructuredData(def, &bytes, ctx, args, "SetPlayerData", true, 0) == SD_WRITE_CHANGED) {
      LiveStorage_MarkPlayerDataChanged(controller);
    }
    return;
  }
  // From connection state 3 on nothing is written, but the arguments must still be consumed so the
  // script continues after the command. The opening parenthesis already read counts as depth 1. In
  // "( a , localvarint ( b ) )" the depth goes to 2 at the inner parenthesis, back to 1, and
  // reaches 0 at the last one.
  int32_t depth = 1;
  while (depth > 0 && Menu_ReadToken(args, token, sizeof(token))) {
    if (std::strcmp(token, "(") == 0) ++depth;
    if (std::strcmp(token, ")") == 0) --depth;
  }
}
