// Expression functions over the player data, the match rules and their saved metadata, the
// client match data, the unlock table, player cards and challenges; and the unlock check the
// online integration asks on the server.
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "database/asset_hash.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "core/structured_data.h"
#include "live/live_challenges.h"
#include "live/live_player_cards.h"
#include "live/live_storage.h"
#include "script/scr_string.h"
#include "ui/cg_dvars.h"
#include "ui/match_rules.h"
#include "ui/menus/menus.h"
#include "ui/playlists/class_restrictions.h"
#include "ui/playlists/recipe_files.h"
#include "ui/rank.h"
#include "ui/ui.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"

namespace {

using Stack = ExprOperandStack;

// Column 0 holds the item name and column 1 its category; the functions below compare both with
// exact case.
constexpr const char* kUnlockTable = "mp/unlocktable.csv";

// For functions that take exactly one argument; PopList serves those whose argument count has to
// be checked. Handlers pop before any early return, so that the arguments don't stay on the stack
// beneath the pushed result.
ExprOperand PopOne(Stack* stack) {
  ExprOperand operand;
  Expr_PopOperand(stack, &operand);
  return operand;
}

ExprOperandList PopList(Stack* stack) {
  ExprOperandList list;
  Expr_PopOperandList(stack, &list);
  return list;
}

// A table the zones hold, or null: a missing table reads like the empty default table, and
// the server's unlock checks must not depend on a default table being loaded.
const StringTable* Table(const char* name) { return DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, name, 0).stringTable; }

// Moves the cursor one level down. The operand's type picks the kind of step: integers and floats
// go by index, anything else by its text as a key. The integer 3 and the text "3" therefore take
// different routes, and a caller must choose the one that fits the node it stands on.
void StepByOperand(StructuredDataCursor* cursor, const ExprOperand& key) {
  if (key.type == EXPR_VAL_INT) {
    StructuredData_StepByIndex(cursor, key.value.intVal);
  } else if (key.type == EXPR_VAL_FLOAT) {
    // Flooring comes before the conversion to an integer, so 2.7 steps by 2 and -0.5 by -1, where
    // plain truncation would give 0.
    ExprOperand floored;
    Expr_SetFloatOperand(&floored, std::floor(key.value.floatVal));
    StructuredData_StepByIndex(cursor, Expr_OperandToInt(&floored));
  } else {
    // The key is looked up as a script string. The reference taken here is given back right after
    // the step; without the release, each evaluation of a menu expression would hold one more
    // reference.
    ScrStringId name = ScrStr_FromText(Expr_OperandToString(&key), 0);
    StructuredData_StepByScriptKey(cursor, name);
    ScrStr_Release(name);
  }
}

// Call this only once the cursor stands on a leaf, as PathRead ensures. Booleans and shorts are
// widened to integers, so expressions see just integers, floats and strings; every category not
// named here is read as a string.
void ReadLeaf(const StructuredDataCursor* cursor, const uint8_t* const* buffer, ExprOperand* result) {
  switch (StructuredData_ValueCategory(cursor)) {
    case SD_VALUE_INT:
      Expr_SetIntOperand(result, StructuredData_ReadInt(cursor, buffer));
      break;
    case SD_VALUE_BOOL:
      Expr_SetIntOperand(result, StructuredData_ReadBool(cursor, buffer) ? 1 : 0);
      break;
    case SD_VALUE_FLOAT:
      Expr_SetFloatOperand(result, StructuredData_ReadFloat(cursor, buffer));
      break;
    case SD_VALUE_SHORT:
      Expr_SetIntOperand(result, StructuredData_ReadShort(cursor, buffer));
      break;
    default:
      Expr_SetStringOperand(result, StructuredData_ReadString(cursor, buffer));
      break;
  }
}

// Walks the arguments from `start`; the leaf's value, or integer 0.
void PathRead(StructuredDataCursor* cursor, const uint8_t* const* buffer, const ExprOperandList& list, int32_t start,
              ExprOperand* result, bool allowContainerEnd) {
  // Set before the walk, so that every early return below leaves integer 0 as the answer.
  Expr_SetIntOperand(result, 0);
  int32_t next = start;
  for (;;) {
    // The cursor's error flag is tested first, so a step that failed is never asked for its node
    // kind.
    int32_t kind = cursor->error ? SD_NODE_FAILED : StructuredData_NodeKind(cursor);
    if (kind == SD_NODE_FAILED) return;
    // The leaf test comes before the argument test: a path whose last key reaches a leaf has used
    // up its arguments and must still be read.
    if (kind == SD_NODE_LEAF) break;
    // The arguments ran out above a leaf, so there is no single value to give and the 0 stays.
    if (next >= list.count) {
      if (allowContainerEnd) return;
      return;
    }
    StepByOperand(cursor, list.operands[next++]);
  }
  // Keys left over after the leaf make the path invalid. With three keys where the second already
  // reaches a leaf, the result is 0 and not that leaf's value.
  if (next < list.count) return;
  ReadLeaf(cursor, buffer, result);
}

// Gives the active controller's player data and its definition. On false, the outputs may be
// unset, so callers must test the result before using either one.
bool PlayerDataBuffer(StructuredDataBuffer* buffer, const StructuredDataDef** def) {
  int32_t controller = CL_GetActiveController();
  if (!LiveStorage_IsPlayerDataReady(controller) || !LiveStorage_GetPlayerDataBuffer(controller, buffer)) {
    // Expressions can be evaluated again and again while the data loads; the test for an open menu
    // keeps the popup from being opened anew each time. Note the side effect: merely reading
    // player data can open a menu.
    if (!UI_IsMenuOpenByName(controller, "popup_gettingdata")) UI_OpenMenuByName(controller, "popup_gettingdata");
    return false;
  }
  *def = StructuredData_GetDefChecked("mp/playerdata.def", buffer->size);
  return *def != nullptr;
}

// Common body of the player data getters. `section` is the stats group to open, and `start` is the
// index of the first argument that belongs to the path: 0 normally, 1 when a leading argument has
// to be skipped.
void PlayerDataRead(int32_t lc, Stack* stack, int32_t section, int32_t start) {
  ExprOperandList list = PopList(stack);
  ExprOperand result;
  Expr_SetIntOperand(&result, 0);
  // Leaves before PlayerDataBuffer is called, so a call without its leading argument cannot open
  // the popup.
  if (start == 1 && list.count < 1) return Expr_PushOperand(lc, stack, &result);
  StructuredDataBuffer buffer;
  const StructuredDataDef* def;
  if (PlayerDataBuffer(&buffer, &def)) {
    StructuredDataCursor cursor;
    StructuredData_BeginPath(def, &cursor);
    LiveStorage_OpenStatsGroup(def, &cursor, section);
    // The readers take the address of a byte pointer, hence the local copy, here and in the other
    // functions that read structured data.
    const uint8_t* bytes = buffer.data;
    PathRead(&cursor, &bytes, list, start, &result, false);
  }
  Expr_PushOperand(lc, stack, &result);
}

// In these eight wrappers the first number is the stats group and the second the start of the
// path. The Split forms drop their first argument without looking at it, so they too read the
// active controller's data.
void GetPlayerData(int32_t lc, ExprStatement*, Stack* s) { PlayerDataRead(lc, s, 0, 0); }
void GetPrivatePlayerData(int32_t lc, ExprStatement*, Stack* s) { PlayerDataRead(lc, s, 1, 0); }
void GetCoopPlayerData(int32_t lc, ExprStatement*, Stack* s) { PlayerDataRead(lc, s, 2, 0); }
void GetCommonPlayerData(int32_t lc, ExprStatement*, Stack* s) { PlayerDataRead(lc, s, 3, 0); }
void GetPlayerDataSplit(int32_t lc, ExprStatement*, Stack* s) { PlayerDataRead(lc, s, 0, 1); }
void GetPrivatePlayerDataSplit(int32_t lc, ExprStatement*, Stack* s) { PlayerDataRead(lc, s, 1, 1); }
void GetCoopPlayerDataSplit(int32_t lc, ExprStatement*, Stack* s) { PlayerDataRead(lc, s, 2, 1); }
void GetCommonPlayerDataSplit(int32_t lc, ExprStatement*, Stack* s) { PlayerDataRead(lc, s, 3, 1); }

// Tells whether any bit is set at the node the path leads to. Unlike PathRead, it accepts a path
// that ends on a container, which is how a whole group of flags can be tested with one call.
void AnyBoolTrue(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  int32_t result = 0;
  StructuredDataBuffer buffer;
  const StructuredDataDef* def;
  if (PlayerDataBuffer(&buffer, &def)) {
    StructuredDataCursor cursor;
    StructuredData_BeginPath(def, &cursor);
    LiveStorage_OpenStatsGroup(def, &cursor, 0);
    int32_t next = 0;
    // Stops at the first node that is not a container, even if arguments remain; the check after
    // the loop then rejects the surplus ones.
    while (!cursor.error && StructuredData_NodeKind(&cursor) == SD_NODE_CONTAINER && next < list.count) {
      StepByOperand(&cursor, list.operands[next++]);
    }
    const uint8_t* bytes = buffer.data;
    bool any = false;
    // `next == list.count` means that every argument was used as a step. A path that is too long
    // or that failed on the way gives 0.
    if (!cursor.error && next == list.count && StructuredData_NodeKind(&cursor) != SD_NODE_FAILED &&
        StructuredData_AnyBitSet(&cursor, &bytes, &any)) {
      result = any ? 1 : 0;
    }
  }
  Expr_PushInt(lc, stack, result);
}

// Answers 0 for table rows that have no data behind them here. The argument is still popped to
// keep the stack balanced.
void PopOnePushZero(int32_t lc, ExprStatement*, Stack* stack) {
  PopOne(stack);
  Expr_PushInt(lc, stack, 0);
}
void PopListPushZero(int32_t lc, ExprStatement*, Stack* stack) {
  PopList(stack);
  Expr_PushInt(lc, stack, 0);
}
// Counterpart for a row whose result is a text, so that the expression gets an empty string and
// not the number 0.
void PopListPushEmpty(int32_t lc, ExprStatement*, Stack* stack) {
  PopList(stack);
  Expr_PushString(lc, stack, "");
}
void PushNothing(int32_t, ExprStatement*, Stack*) {}

// Answers 1 if anything in a weapon class is flagged as new. Rows of the stats table with the
// class in column 2 supply the weapon key from column 4, and that key is looked up in three flag
// arrays of the player data. The first flag found set ends the search.
void WeaponClassNew(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand name = PopOne(stack);
  int32_t result = 0;
  StructuredDataBuffer buffer;
  const StructuredDataDef* def;
  // The type is tested first, so an argument that is not a string gives 0 without asking for
  // player data and perhaps opening the popup.
  if (name.type == EXPR_VAL_STRING && PlayerDataBuffer(&buffer, &def)) {
    const StringTable* table = Table("mp/statstable.csv");
    const uint8_t* bytes = buffer.data;
    int32_t rows = table ? StringTable_GetRowCount(table) : 0;
    // `!result` is needed in the condition because the break further down leaves only the loop
    // over the three arrays.
    for (int32_t row = 0; row < rows && !result; ++row) {
      const char* weapon = StringTable_GetCell(table, row, 4);
      if (!weapon[0] || std::strcmp(StringTable_GetCell(table, row, 2), name.value.stringVal) != 0) continue;
      for (const char* array : {"weaponNew", "attachmentNew", "camoNew"}) {
        // Stepping moves the cursor for good, so each array starts again from the root with a
        // fresh one.
        StructuredDataCursor cursor;
        StructuredData_BeginPath(def, &cursor);
        LiveStorage_OpenStatsGroup(def, &cursor, 0);
        ExprOperand key;
        Expr_SetStaticStringOperand(&key, array);
        StepByOperand(&cursor, key);
        // An array name the definition does not know ends the whole search with 0, whereas a
        // weapon missing from one array, tested below, only moves on to the next array.
        if (cursor.error) {
          Expr_PushInt(lc, stack, 0);
          return;
        }
        Expr_SetStaticStringOperand(&key, weapon);
        StepByOperand(&cursor, key);
        if (cursor.error || StructuredData_NodeKind(&cursor) != SD_NODE_LEAF) continue;
        if (StructuredData_ReadBool(&cursor, &bytes)) {
          result = 1;
          break;
        }
      }
    }
  }
  Expr_PushInt(lc, stack, result);
}

// Reads a value by path from the current match rules. The data counts only while a recipe is in
// use; otherwise the answer is integer 0, just as for a path that leads nowhere.
void GetMatchRulesData(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  ExprOperand result;
  Expr_SetIntOperand(&result, 0);
  MatchRulesData* rules = MatchRules_GetCurrent();
  const StructuredDataDef* def = MatchRules_GetDef();
  if (rules && rules->usingRecipe && def) {
    StructuredDataCursor cursor;
    StructuredData_BeginPath(def, &cursor);
    const uint8_t* bytes = rules->data;
    PathRead(&cursor, &bytes, list, 0, &result, false);
  }
  Expr_PushOperand(lc, stack, &result);
}

// The client match data: a definition name and its data.
struct ClientMatchData {
  // An empty name means that there is no match data, and GetClientMatchData then answers 0 without
  // looking up a definition.
  char defName[64];
  uint8_t data[1400];
};
// 64 + 1400 = 1464. Both members are byte arrays, so no padding can hide a changed size; resizing
// either one stops the build here.
static_assert(sizeof(ClientMatchData) == 1464, "client match data size");
ClientMatchData s_clientMatchData;

void GetClientMatchData(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  ExprOperand result;
  Expr_SetIntOperand(&result, 0);
  if (s_clientMatchData.defName[0]) {
    // The definition is asked for with the full 1400 bytes of the array as its size.
    if (const StructuredDataDef* def = StructuredData_GetDefChecked(s_clientMatchData.defName, sizeof(s_clientMatchData.data))) {
      StructuredDataCursor cursor;
      StructuredData_BeginPath(def, &cursor);
      const uint8_t* bytes = s_clientMatchData.data;
      PathRead(&cursor, &bytes, list, 0, &result, false);
    }
  }
  Expr_PushOperand(lc, stack, &result);
}

void GetClientMatchDataDef(int32_t lc, ExprStatement*, Stack* stack) {
  Expr_PushString(lc, stack, s_clientMatchData.defName);
}

// Takes two forms: a file kind with "count", or a file kind, a slot number and the name of a slot
// value. Any other shape leaves `query` at RECIPE_QUERY_NONE and the answer at 0.
void SavedMatchRulesMetadata(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  ExprOperand result;
  Expr_SetIntOperand(&result, 0);
  const ExprOperand* a = list.operands;
  if ((list.count == 2 || list.count == 3) && a[0].type == EXPR_VAL_STRING) {
    int32_t kind = MatchRules_FileKindFromName(a[0].value.stringVal);
    // Slots run from 0 to 9, so 10 stands for no slot and is what the count query passes on.
    int32_t slot = 10;
    int32_t query = RECIPE_QUERY_NONE;
    if (list.count == 2) {
      // The three-argument form casts the slot to unsigned for its range check, so one comparison
      // rejects both ends: -1 becomes 4294967295 and fails `< 10u` just as 10 does.
      if (a[1].type == EXPR_VAL_STRING && I_CompareNoCase(a[1].value.stringVal, "count") == 0) query = RECIPE_QUERY_SLOT_COUNT;
    } else if (a[1].type == EXPR_VAL_INT && static_cast<uint32_t>(a[1].value.intVal) < 10u && a[2].type == EXPR_VAL_STRING) {
      slot = a[1].value.intVal;
      query = MatchRules_SlotQueryFromName(a[2].value.stringVal);
    }
    MatchRulesData* rules = MatchRules_GetCurrent();
    if (kind != RECIPE_FILE_NONE && query != RECIPE_QUERY_NONE && rules && rules->usingRecipe) {
      // Static, so whatever `result` may refer to inside it still exists at the push, after this
      // block has ended. The next call overwrites it.
      static MatchRulesSlotInfo info;
      if (MatchRules_GetFileSlotInfo(kind, slot, query, &info)) {
        if (info.isText) {
          Expr_SetStringOperand(&result, info.text);
        } else {
          Expr_SetIntOperand(&result, info.integer);
        }
      }
    }
  }
  Expr_PushOperand(lc, stack, &result);
}

void IsUsingMatchRules(int32_t lc, ExprStatement*, Stack* stack) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  Expr_PushInt(lc, stack, rules && rules->usingRecipe ? 1 : 0);
}
// Pushes the stored value as it is, where IsUsingMatchRules reduces it to 0 or 1.
void GetUsingMatchRules(int32_t lc, ExprStatement*, Stack* stack) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  Expr_PushInt(lc, stack, rules ? rules->usingRecipe : 0);
}

// The rules say whether a weapon is allowed, so the answer is turned round: allowed gives 0,
// forbidden gives 1. Without a recipe, or with a malformed call, nothing is restricted.
void WeaponIsRestricted(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  MatchRulesData* rules = MatchRules_GetCurrent();
  int32_t result = 0;
  if (list.count == 1 && list.operands[0].type == EXPR_VAL_STRING && rules && rules->usingRecipe) {
    result = MatchRules_IsWeaponAllowed(list.operands[0].value.stringVal) ? 0 : 1;
  }
  Expr_PushInt(lc, stack, result);
}

// One custom class in the player data: the caller's three keys and the class number lead to
// it; classes 6 and above are kept in the extended data.
struct ClassSource {
  // `def` and `data` stay null when no player data was found; ClassLeaf tests both before it
  // walks.
  const StructuredDataDef* def;
  const uint8_t* data;
  int32_t group;
  // Filled in path order: the caller's three keys, then the class number as counted within the
  // data that holds it.
  ExprOperand keys[4];
};

ExprOperand Key(const char* name) {
  ExprOperand key;
  Expr_SetStaticStringOperand(&key, name);
  return key;
}
ExprOperand Key(int32_t index) {
  ExprOperand key;
  Expr_SetIntOperand(&key, index);
  return key;
}

// The leaf below the class; integer 0 when the path leads to none (or no data is loaded).
ExprOperand ClassLeaf(const ClassSource& source, std::initializer_list<ExprOperand> below) {
  ExprOperand result;
  Expr_SetIntOperand(&result, 0);
  if (!source.def || !source.data) return result;
  ExprOperandList list;
  list.count = 0;
  // The class keys must come first, since they lead to the class in which the others are looked
  // up. The longest path built here has eight operands: these four plus "weaponSetups", the
  // weapon, "attachment" and its index.
  for (const ExprOperand& key : source.keys) list.operands[list.count++] = key;
  for (const ExprOperand& key : below) list.operands[list.count++] = key;
  StructuredDataCursor cursor;
  StructuredData_BeginPath(source.def, &cursor);
  LiveStorage_OpenStatsGroup(source.def, &cursor, source.group);
  const uint8_t* bytes = source.data;
  PathRead(&cursor, &bytes, list, 0, &result, false);
  return result;
}

// Texts of one class, kept while the restriction checks read them.
struct ClassTexts {
  // The dimensions mirror the loops in CustomClassRestricted: two weapons with three attachments
  // each, six perks, and three lists of three streaks. Each text has 64 bytes, the size ClassText
  // copies, so the two must change together.
  char weapons[2][64];
  char attachments[2][3][64];
  char perks[6][64];
  char streaks[3][3][64];
};

// Reads one text of the class into `out`, which must have room for 64 bytes, and returns `out` so
// that the pointer can be stored directly. A missing or non-text leaf becomes an empty string, so
// the restriction check never gets a null pointer from here.
const char* ClassText(const ClassSource& source, std::initializer_list<ExprOperand> below, char* out) {
  ExprOperand leaf = ClassLeaf(source, below);
  I_CopyTerminated(out, leaf.type == EXPR_VAL_STRING && leaf.value.stringVal ? leaf.value.stringVal : "", 64);
  return out;
}

// Whether the current match rules forbid the class; a class in extended data that is not
// loaded counts as forbidden.
bool CustomClassRestricted(const char* key1, int32_t key2, const char* key3, int32_t classNumber, int32_t group) {
  const int32_t controller = CL_GetActiveController();
  ClassSource source{};
  source.group = group;
  int32_t number = classNumber;
  // The extended data counts its classes from 0 again, so class 7 is looked up there as number 1.
  if (classNumber >= 6) {
    number = classNumber - 6;
    source.data = LiveStorage_FindPlayerDataEx(controller);
    if (!source.data) return true;
    source.def = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_EX_DEF, LIVE_PLAYER_DATA_EX_SIZE);
  } else {
    StructuredDataBuffer buffer;
    // Asks the storage directly and not through PlayerDataBuffer, so no popup opens here. If the
    // buffer cannot be had, the class reads as empty and the rules decide on that, unlike missing
    // extended data, which returns early.
    if (LiveStorage_GetPlayerDataBuffer(controller, &buffer)) {
      source.data = buffer.data;
      source.def = StructuredData_GetDefChecked("mp/playerdata.def", buffer.size);
    }
  }
  source.keys[0] = Key(key1);
  source.keys[1] = Key(key2);
  source.keys[2] = Key(key3);
  source.keys[3] = Key(number);

  // `custom` holds 23 pointers into this storage, so it has to last until the check at the end.
  // Being static, it is overwritten by the next call, and no pointer into it may be kept beyond
  // this function.
  static ClassTexts texts;
  MatchRulesClass custom{};
  for (int32_t w = 0; w < 2; ++w) {
    custom.weapons[w] = ClassText(source, {Key("weaponSetups"), Key(w), Key("weapon")}, texts.weapons[w]);
    for (int32_t a = 0; a < 3; ++a) {
      custom.attachments[w][a] =
          ClassText(source, {Key("weaponSetups"), Key(w), Key("attachment"), Key(a)}, texts.attachments[w][a]);
    }
  }
  for (int32_t p = 0; p < 6; ++p) custom.perks[p] = ClassText(source, {Key("perks"), Key(p)}, texts.perks[p]);
  const char* const streakLists[3] = {"assaultStreaks", "supportStreaks", "specialistStreaks"};
  // Lets one loop fill the three separate streak arrays: streakSlots[1][2] is
  // custom.supportStreaks[2].
  const char** streakSlots[3] = {custom.assaultStreaks, custom.supportStreaks, custom.specialistStreaks};
  for (int32_t list = 0; list < 3; ++list) {
    for (int32_t k = 0; k < 3; ++k)
      streakSlots[list][k] = ClassText(source, {Key(streakLists[list]), Key(k)}, texts.streaks[list][k]);
  }
  // Both grids have 7 rows of 5 flags. A cell missing from the data reads as 0 and so counts as
  // not picked.
  for (int32_t i = 0; i < 7; ++i) {
    for (int32_t j = 0; j < 5; ++j) {
      ExprOperand picked = ClassLeaf(source, {Key("abilitiesPicked"), Key(i), Key(j)});
      custom.abilitiesPicked[i][j] = Expr_OperandToInt(&picked) != 0;
      ExprOperand bonus = ClassLeaf(source, {Key("specialistBonusStreaks"), Key(i), Key(j)});
      custom.specialistBonus[i][j] = Expr_OperandToInt(&bonus) != 0;
    }
  }
  return !MatchRules_IsClassAllowed(&custom);
}

// Checks the count and the exact type of all four arguments before any class is read; a call that
// doesn't fit, or rules without a recipe, gives 0 for not restricted.
void CustomClassIsRestricted(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  const ExprOperand* a = list.operands;
  MatchRulesData* rules = MatchRules_GetCurrent();
  int32_t result = 0;
  if (list.count == 4 && a[0].type == EXPR_VAL_STRING && a[1].type == EXPR_VAL_INT && a[2].type == EXPR_VAL_STRING &&
      a[3].type == EXPR_VAL_INT && rules && rules->usingRecipe) {
    const int32_t group = Dvar_GetBoolByName("xblive_privatematch") ? 0 : 1;
    result = CustomClassRestricted(a[0].value.stringVal, a[1].value.intVal, a[2].value.stringVal, a[3].value.intVal,
                                   group) ? 1 : 0;
  }
  Expr_PushInt(lc, stack, result);
}

void LevelForXpMp(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  Expr_PushInt(lc, stack, Rank_GetRankForXP(Expr_OperandToInt(&a)));
}
void LevelForXpSo(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  Expr_PushInt(lc, stack, Rank_GetSpRankForXP(Expr_OperandToInt(&a)));
}

// An item counts as unlocked unless the table says otherwise: a private match, a missing table and
// a name without a row all give 1.
void IsItemUnlocked(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  const char* name = Expr_OperandToString(&a);
  if (Dvar_GetBoolByName("xblive_privatematch")) return Expr_PushInt(lc, stack, 1);
  const StringTable* table = Table(kUnlockTable);
  // The column count is tested because the search needs column 0 to exist.
  int32_t row = table && table->columnCount > 0 ? StringTable_FindRow(table, 0, name) : -1;
  Expr_PushInt(lc, stack, row < 0 ? 1 : (LiveStorage_IsUnlockRowUnlocked(table, row) ? 1 : 0));
}

void CardIntArgument(int32_t lc, ExprStatement*, Stack* stack) {
  // The profile query answers no, so every card icon and title reads as 0.
  PopOne(stack);
  Expr_PushInt(lc, stack, 0);
}
void CardSplitArgument(int32_t lc, ExprStatement*, Stack* stack) {
  PopList(stack);
  Expr_PushInt(lc, stack, 0);
}

// Rows of the newly unlocked list whose category (column 1) equals the text exactly.
int32_t CountUnlocked(const char* category, int32_t n, const char** name) {
  // This comes before the state is fetched, so that the list walked below takes in the unlocks
  // this check finds.
  CG_CheckNewUnlocks(CL_GetActiveController());
  const CgUnlockState* state = CG_GetUnlockState();
  const StringTable* table = Table(kUnlockTable);
  int32_t count = 0;
  // Cleared at once, so that a caller can tell by null that there was no such item, whichever way
  // the function returns.
  if (name) *name = nullptr;
  if (!state || !table) return 0;
  // The second bound keeps the index inside the fixed array even if the count is larger than the
  // array.
  for (int32_t i = 0; i < state->newUnlockCount && i < CG_MAX_NEW_UNLOCKS; ++i) {
    int32_t row = state->newUnlocks[i];
    if (std::strcmp(StringTable_GetCell(table, row, 1), category) != 0) continue;
    // `n` counts from 0 within the category only. With new unlocks of categories A, B, A, asking
    // for n = 1 in A passes over B and gives the third entry. Callers that want just the count
    // pass a null `name`, and the loop then runs to the end.
    if (name && count == n) {
      *name = StringTable_GetCell(table, row, 0);
      return count;
    }
    ++count;
  }
  return count;
}

void UnlockedItemCount(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  Expr_PushInt(lc, stack, a.type == EXPR_VAL_STRING ? CountUnlocked(a.value.stringVal, -1, nullptr) : 0);
}
// The category is the second argument here; the first is required but not used.
void UnlockedItemCountSplit(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  if (list.count != 2 || list.operands[1].type != EXPR_VAL_STRING) return Expr_PushInt(lc, stack, 0);
  Expr_PushInt(lc, stack, CountUnlocked(list.operands[1].value.stringVal, -1, nullptr));
}

// Shared by both unlocked item functions. From `start` on, the arguments are the category, the
// index within it and, optionally, the number of a word in the item's name. Any failure gives an
// empty string.
void UnlockedItemFrom(int32_t lc, Stack* stack, const ExprOperandList& list, int32_t start) {
  int32_t path = list.count - start;
  const ExprOperand* a = list.operands + start;
  if (path < 2 || a[0].type != EXPR_VAL_STRING || a[1].type != EXPR_VAL_INT || (path >= 3 && a[2].type != EXPR_VAL_INT)) {
    return Expr_PushString(lc, stack, "");
  }
  const char* name = nullptr;
  CountUnlocked(a[0].value.stringVal, a[1].value.intVal, &name);
  if (!name) return Expr_PushString(lc, stack, "");
  if (path < 3) return Expr_PushString(lc, stack, name);
  // The word of that number; a run of blanks makes the next word keep the extra ones.
  int32_t word = a[2].value.intVal;
  if (word < 0) return Expr_PushString(lc, stack, "");
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char* at = name;
  // With "red  dot" (two blanks), word 0 is "red". The search goes on just after the first blank,
  // so word 1 is " dot" with the second blank kept.
  for (int32_t w = 0;; ++w) {
    // A word runs to the first blank after its first other character.
    const char* end = at;
    while (*end && blank(*end)) ++end;
    while (*end && !blank(*end)) ++end;
    if (w == word) {
      // True only when `at` is already at the end of the name, as for word 1 of "red " with its
      // single trailing blank.
      if (end == at) return Expr_PushString(lc, stack, "");
      return Expr_PushString(lc, stack, Expr_CopySubstring(at, 0, static_cast<int32_t>(end - at)));
    }
    // The name ended before the wanted word. This test also guards the next line, which must not
    // step beyond the terminator.
    if (!*end) return Expr_PushString(lc, stack, "");
    at = end + 1;
  }
}

void UnlockedItem(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  UnlockedItemFrom(lc, stack, list, 0);
}
void UnlockedItemSplit(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  // This one case answers with integer 0; once the leading argument is there, failures give an
  // empty string.
  if (list.count < 1) return Expr_PushInt(lc, stack, 0);
  UnlockedItemFrom(lc, stack, list, 1);
}

// PlayerCardInfo reads the returned card without a null test, so a source or index that matches
// nothing gets the empty card.
const PlayerCardRecord* CardFromSource(int32_t lc, int32_t source, int32_t index) {
  switch (source) {
    case 0:
      return Live_GetListCard(lc, index);
    case 1:
      // Source 1 takes every index up to 0, negative ones included, while source 2 accepts exactly
      // 0.
      return index <= 0 ? Live_GetLocalPlayerCard(0) : Live_GetEmptyCard();
    case 2:
      return index == 0 ? Live_GetLocalPlayerCard(0) : Live_GetEmptyCard();
    case 8:
      return Live_GetLocalPlayerCard(0);
    case 9:
      Live_GetFriendsPageCard(CL_GetActiveController());
      return Live_GetEmptyCard();
    default:
      // 7 is the empty card; 3 to 6 name no card.
      return Live_GetEmptyCard();
  }
}

// The next 42-byte buffer of the card text ring, holding at most 41 characters.
char* NextCardText() {
  static char ring[18][42];
  static int32_t index;
  // The index moves before use, so the first text goes to slot 1, and slot 0 is reached on the
  // 18th call. A text stays intact for 17 further calls and is overwritten by the 18th, so these
  // pointers must not be kept for long.
  index = (index + 1) % 18;
  return ring[index];
}

// The three arguments are the field number, the card source and the index within that source.
// Numeric fields push integers and the text fields push strings, so an expression must treat each
// field by its kind.
void PlayerCardInfo(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  if (list.count != 3) return Expr_PushInt(lc, stack, 0);
  int32_t field = Expr_OperandToInt(&list.operands[0]);
  const PlayerCardRecord* card = CardFromSource(lc, Expr_OperandToInt(&list.operands[1]), Expr_OperandToInt(&list.operands[2]));
  // The cards carry no clan tag, and their name colour flag is 0.
  const char* clanTag = "";
  const char colour = '7';
  switch (field) {
    case 0:
      // Field 0 tells whether the card is in use, judged by its name not being empty.
      return Expr_PushInt(lc, stack, card->name[0] != 0);
    case 4:
      return Expr_PushInt(lc, stack, card->rank);
    case 5:
      return Expr_PushInt(lc, stack, card->prestige);
    case 6:
      return Expr_PushInt(lc, stack, card->coopRank);
    case 7:
      return Expr_PushInt(lc, stack, card->coopPrestige);
    case 8:
      return Expr_PushInt(lc, stack, card->zero);
    case 11:
    case 12:
    case 13: {
      char* text = NextCardText();
      if (field == 11) {
        // A name longer than 41 characters is cut to fit the buffer.
        snprintf(text, 42, "%s", card->name);
      } else if (field == 12) {
        snprintf(text, 42, "%s", clanTag);
      } else if (clanTag[0] && card->name[0]) {
        snprintf(text, 42, "[%s]^%c%s^7", clanTag, colour, card->name);
      } else if (clanTag[0]) {
        snprintf(text, 42, "%s", clanTag);
      } else if (card->name[0]) {
        // The name "Abc" becomes "^7Abc^7". The limit of 32 characters keeps the closing colour
        // code whole: 2 + 32 + 2 = 36 characters, well within the 41 that fit.
        snprintf(text, 42, "^%c%.32s^7", colour, card->name);
      } else {
        text[0] = 0;
      }
      return Expr_PushString(lc, stack, text);
    }
    // These fields are texts, so they answer with an empty string and not with the default 0.
    case 14:
    case 17:
    case 18:
      return Expr_PushString(lc, stack, "");
    default:
      // 1-3, 9, 16 and the bonus times, which only the local player's own card has: 0.
      return Expr_PushInt(lc, stack, 0);
  }
}

// Column 0 of both tables holds the challenge reference. The row number matters too: ChallengeData
// uses it as the index into the player's stored challenge ids.
const char* const kDailyTable = "mp/challenges/challengeTable_Daily.csv";
const char* const kWeeklyTable = "mp/challenges/challengeTable_Weekly.csv";

// Row 0 is a valid answer, so callers must compare with `>= 0`. A missing table and an unknown
// reference both give -1.
int32_t PeriodicRow(const char* table, const char* reference) {
  const StringTable* t = Table(table);
  return t && t->columnCount > 0 ? StringTable_FindRow(t, 0, reference) : -1;
}

void IsChallengePeriodic(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperand a = PopOne(stack);
  const char* reference = Expr_OperandToString(&a);
  Expr_PushInt(lc, stack, PeriodicRow(kDailyTable, reference) >= 0 || PeriodicRow(kWeeklyTable, reference) >= 0);
}

// Reads one integer from stats group 0 by a key and an index. Without player data it returns -1,
// which ChallengeData takes as no row.
int32_t ReadPlayerDataInt(const char* key, int32_t index) {
  StructuredDataBuffer buffer;
  const StructuredDataDef* def;
  if (!PlayerDataBuffer(&buffer, &def)) return -1;
  StructuredDataCursor cursor;
  StructuredData_BeginPath(def, &cursor);
  LiveStorage_OpenStatsGroup(def, &cursor, 0);
  ExprOperandList path;
  Expr_SetStaticStringOperand(&path.operands[0], key);
  char text[16];
  // The index is handed over as text, so 3 is looked up as the key "3" and not as an array
  // position. `text` is declared next to the path and so lasts until the read is done; 16 bytes
  // hold the longest integer, 11 characters with its sign.
  snprintf(text, sizeof(text), "%i", index);
  Expr_SetStaticStringOperand(&path.operands[1], text);
  path.count = 2;
  ExprOperand result;
  const uint8_t* bytes = buffer.data;
  PathRead(&cursor, &bytes, path, 0, &result, false);
  return Expr_OperandToInt(&result);
}

// Finds the challenge's detail row, then gives the one column that `field` names. A periodic
// challenge takes an extra step: if the reference is in row 2 of the daily table and the player
// data holds 14 under "dailyChallengeId" at "2", the details come from row 14 of the daily details
// table.
void ChallengeData(int32_t lc, ExprStatement*, Stack* stack) {
  ExprOperandList list = PopList(stack);
  const ExprOperand* a = list.operands;
  if ((list.count != 2 && list.count != 3) || a[0].type != EXPR_VAL_STRING || a[1].type != EXPR_VAL_STRING) {
    return Expr_PushString(lc, stack, "");
  }
  const char* reference = a[0].value.stringVal;
  const char* field = a[1].value.stringVal;
  const char* detailName = nullptr;
  const char* key = nullptr;
  // The daily table is asked first, so a reference listed in both tables counts as daily. If
  // neither has it, `periodic` stays negative, and the branches below use that to tell the two
  // kinds apart.
  int32_t periodic = PeriodicRow(kDailyTable, reference);
  if (periodic >= 0) {
    detailName = "mp/dailyChallengesTable.csv";
    key = "dailyChallengeId";
  } else if ((periodic = PeriodicRow(kWeeklyTable, reference)) >= 0) {
    detailName = "mp/weeklyChallengesTable.csv";
    key = "weeklyChallengeId";
  }
  const StringTable* detail;
  int32_t row;
  if (periodic >= 0) {
    detail = Table(detailName);
    // Tested before the player data is read, so a missing table cannot lead to the popup.
    if (!detail) return Expr_PushString(lc, stack, "");
    row = ReadPlayerDataInt(key, periodic);
  } else {
    detail = Table("mp/allChallengesTable.csv");
    row = detail && detail->columnCount > 0 ? StringTable_FindRow(detail, 0, reference) : -1;
  }
  // Catches a missing general table, an unknown reference and player data that is not ready.
  if (!detail || row < 0) return Expr_PushString(lc, stack, "");
  // Stays empty for an unknown field, and for "target" or "reward" without the third argument.
  const char* result = "";
  if (I_CompareNoCase(field, "ref") == 0) {
    result = StringTable_GetCell(detail, row, 0);
  } else if (I_CompareNoCase(field, "name") == 0) {
    const char* text = Loc_LocalizeMessage(StringTable_GetCell(detail, row, 1), "ui string", 0);
    result = text ? text : "";
    // The number put into the name counts from 1: row 0 of the daily or weekly table shows as 1.
    if (periodic >= 0) result = UI_LocalizeWithIntArg(result, periodic + 1);
  } else if (I_CompareNoCase(field, "label") == 0) {
    result = StringTable_GetCell(detail, row, 3);
  } else if (I_CompareNoCase(field, "label_nonperiodic") == 0) {
    result = periodic >= 0 ? "CHALLENGE_BLANK" : StringTable_GetCell(detail, row, 3);
  } else if (I_CompareNoCase(field, "desc") == 0) {
    result = StringTable_GetCell(detail, row, 2);
  } else if (list.count == 3 && I_CompareNoCase(field, "target") == 0) {
    // Targets and rewards alternate from column 7 on. Tier 0 has its target in column 7 and its
    // reward in column 8; tier 2 has them in 11 and 12.
    result = StringTable_GetCell(detail, row, 7 + 2 * Expr_OperandToInt(&a[2]));
  } else if (list.count == 3 && I_CompareNoCase(field, "reward") == 0) {
    result = StringTable_GetCell(detail, row, 8 + 2 * Expr_OperandToInt(&a[2]));
  }
  // At most 255 characters are passed on, whichever column the text came from.
  Expr_PushString(lc, stack, Expr_CopySubstring(result ? result : "", 0, 255));
}

}  // namespace

// Zeroing the name as well as the bytes is what marks the data as absent; getclientmatchdata then
// gives 0 and getclientmatchdatadef an empty string.
void UI_ClearClientMatchData() { std::memset(&s_clientMatchData, 0, sizeof(s_clientMatchData)); }

// Both the item and its type must match, so the rows are walked by hand and not found by name
// alone; the first row that fits decides. An item the table doesn't list counts as unlocked, as do
// a missing table and null arguments.
bool UI_IsUnlockTableItemUnlocked(int32_t controller, const char* item, const char* itemType) {
  const StringTable* table = Table(kUnlockTable);
  if (!table || !item || !itemType) return true;
  int32_t rows = StringTable_GetRowCount(table);
  for (int32_t row = 0; row < rows; ++row) {
    if (std::strcmp(StringTable_GetCell(table, row, 0), item) == 0 &&
        std::strcmp(StringTable_GetCell(table, row, 1), itemType) == 0) {
      return LiveStorage_IsUnlockRowUnlocked(table, row);
    }
  }
  return true;
}

// Each row gives a function number, its name in expressions and the handler. Several names may
// share one handler, as "getplayerdata" and "getrankedplayerdata" do. The rows are not in number
// order, so a row's position says nothing about its number, and new rows belong before the closing
// row of nulls.
const ExprFunctionRow g_exprDataFunctions[] = {
    {107, "getplayerdata", GetPlayerData},
    {354, "getrankedplayerdata", GetPlayerData},
    {355, "getprivateplayerdata", GetPrivatePlayerData},
    {356, "getcoopplayerdata", GetCoopPlayerData},
    {357, "getcommonplayerdata", GetCommonPlayerData},
    {108, "getplayerdatasplitscreen", GetPlayerDataSplit},
    {358, "getrankedplayerdatasplitscreen", GetPlayerDataSplit},
    {359, "getprivateplayerdatasplitscreen", GetPrivatePlayerDataSplit},
    {360, "getcoopplayerdatasplitscreen", GetCoopPlayerDataSplit},
    {361, "getcommonplayerdatasplitscreen", GetCommonPlayerDataSplit},
    {128, "getplayerdataanybooltrue", AnyBoolTrue},
    {129, "getprofileanybooltrue", PopOnePushZero},
    {130, "weaponclassnew", WeaponClassNew},
    {109, "getmatchrulesdata", GetMatchRulesData},
    {162, "getclientmatchdata", GetClientMatchData},
    {163, "getclientmatchdatadef", GetClientMatchDataDef},
    {110, "getsavedmatchrulesmetadata", SavedMatchRulesMetadata},
    {244, "isusingmatchrulesdata", IsUsingMatchRules},
    {279, "getusingmatchrulesdata", GetUsingMatchRules},
    {303, "customClassIsRestricted", CustomClassIsRestricted},
    {304, "weaponIsRestricted", WeaponIsRestricted},
    {335, "isRecipeNameValid", PopOnePushZero},
    {336, "recipeExists", PopOnePushZero},
    {111, "levelforexperiencemp", LevelForXpMp},
    {112, "levelforexperienceso", LevelForXpSo},
    {113, "isitemunlocked", IsItemUnlocked},
    {307, "isitemunlockedbyclient", PopListPushZero},
    {114, "isitemunlockedsplitscreen", PushNothing},
    {115, "iscardiconunlocked", CardIntArgument},
    {116, "iscardtitleunlocked", CardIntArgument},
    {117, "iscardiconnew", CardIntArgument},
    {118, "iscardtitlenew", CardIntArgument},
    {119, "iscardiconunlockedsplitscreen", CardSplitArgument},
    {120, "iscardtitleunlockedsplitscreen", CardSplitArgument},
    {121, "iscardiconnewsplitscreen", CardSplitArgument},
    {122, "iscardtitlenewsplitscreen", CardSplitArgument},
    {123, "isprofileitemunlocked", PopOnePushZero},
    {124, "isprofileitemunlockedsplitscreen", PopListPushZero},
    {125, "isprofileitemnew", PopOnePushZero},
    {126, "isprofileitemnewsplitscreen", PopListPushZero},
    {134, "unlockeditemcount", UnlockedItemCount},
    {135, "unlockeditemcountsplitscreen", UnlockedItemCountSplit},
    {136, "unlockeditem", UnlockedItem},
    {137, "unlockeditemsplitscreen", UnlockedItemSplit},
    {168, "getplayercardinfo", PlayerCardInfo},
    {320, "ischallengeperiodic", IsChallengePeriodic},
    {321, "getchallengedata", ChallengeData},
    {202, "getsortedchallengeindex", PopListPushZero},
    {203, "getsortedchallengename", PopListPushEmpty},
    {204, "getsortedchallengecount", PopListPushZero},
    {205, "getfilterchallengecount", PopListPushZero},
    {206, "getfilterchallengelockedcount", PopListPushZero},
    {207, "getfilterchallengecompletecount", PopListPushZero},
    {208, "issortedchallengetiered", PopListPushZero},
    {209, "getchallengefiltercachecount", PopOnePushZero},
    {210, "getchallengefiltercachecompletecount", PopOnePushZero},
    {0, nullptr, nullptr},
};
