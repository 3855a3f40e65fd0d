// The player animation script's files, sections and blocks: defines, aim and lean sets,
// transition move types, sync groups, and the items and transitions of every move type and
// event. Both passes enforce every structural rule; pass 2 also writes animation properties.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/error.h"
#include "core/parse.h"
#include "core/startup.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "database/db_rawfile.h"
#include "game/shared/anim/bg_anim_parse_local.h"
#include "script/scr_animtree.h"

// Parses the player animation script into items, transitions and name tables.
// BG_AnimParseAnimScript prepares one pass and feeds it four texts in a fixed order; ParseText
// picks the section, and for the two block sections HandleBracket tracks the nesting while the
// depth decides whether a word starts a script, an item, a command or a transition. Results go
// into AnimScriptData; names and the current block are kept in g_animParse and g_work. Both last
// for the whole pass, so names from one text are known in the next, but must come before their
// use. Script errors unwind through BG_AnimScriptError.
AnimParseState g_animParse;

namespace {

constexpr int32_t kScriptFileSize = 98304;
// Holds the names of defines, aim and lean sets, transition move types and sync groups of one
// pass, terminators included.
constexpr int32_t kNamePoolSize = 2000;
constexpr int32_t kDefinesPerCondition = 5;
constexpr int32_t kValueNameSize = 64;

// ParseText and HandleBracket use these positions as numbers, 0 for defines to 6 for events, so
// the order cannot change alone.
AnimStringItem kSections[] = {{"defines", 0},     {"aim_sets", 0},  {"lean_sets", 0}, {"transition_movetypes", 0},
                              {"sync_groups", 0}, {"animations", 0}, {"events", 0},   {nullptr, 0}};
AnimStringItem kStates[] = {{"COMBAT", 0}, {nullptr, 0}};
// The position is the move type number, which other code compares with the shared move type
// constants. Entry 0 takes the place of no move type.
AnimStringItem kMoveTypes[] = {
    {"** UNUSED **", 0}, {"IDLE", 0},          {"IDLECR", 0},         {"IDLEPRONE", 0},
    {"WALK", 0},         {"WALKBK", 0},        {"WALKCR", 0},         {"WALKCRBK", 0},
    {"WALKPRONE", 0},    {"WALKPRONEBK", 0},   {"RUN", 0},            {"RUNBK", 0},
    {"RUNCR", 0},        {"RUNCRBK", 0},       {"CLIMBUP", 0},        {"CLIMBDOWN", 0},
    {"SPRINT", 0},       {"MANTLE", 0},        {"IDLELASTSTAND", 0},  {"CRAWLLASTSTAND", 0},
    {"CRAWLLASTSTANDBK", 0}, {"SLIDE_MOVE", 0}, {nullptr, 0}};
// The position is the event number. DEATH is 0, which is why no event is written as -1 and not as
// 0.
AnimStringItem kEvents[] = {{"DEATH", 0},
                            {"FIREWEAPON", 0},
                            {"JUMP", 0},
                            {"JUMPBK", 0},
                            {"LAND", 0},
                            {"DROPWEAPON", 0},
                            {"RAISEWEAPON", 0},
                            {"CLIMBMOUNT", 0},
                            {"CLIMBDISMOUNT", 0},
                            {"RELOAD", 0},
                            {"MELEEATTACK", 0},
                            {"KNIFE_MELEE", 0},
                            {"KNIFE_MELEE_CHARGE_HIGH", 0},
                            {"KNIFE_MELEE_CHARGE_LOW", 0},
                            {"SHELLSHOCK", 0},
                            {"STUNNED", 0},
                            {"ROCKET_CORPSE", 0},
                            {"FLINCH", 0},
                            {"PREPARE_GRENADE", 0},
                            {"PREPARE_THROWINGKNIFE", 0},
                            {"THROW_GRENADE", 0},
                            {"THROW_THROWINGKNIFE", 0},
                            {"DETONATE", 0},
                            {"PULLOUT_TROPHYSYSTEM", 0},
                            {nullptr, 0}};
// Runs parallel to kConditions; a name here and its descriptor there must keep the same position.
AnimStringItem kConditionNames[] = {
    {"PLAYERANIMTYPE", 0}, {"WEAPONCLASS", 0}, {"MOUNTED", 0},      {"MOVETYPE", 0},          {"CROUCHING", 0},
    {"FIRING", 0},         {"WEAPON_POSITION", 0}, {"STRAFING", 0}, {"DAMAGETYPE", 0},        {"HITLOCATION", 0},
    {"HITDIRECTION", 0},   {"AKIMBO", 0},      {"NEXTWEAPON", 0},   {"NEXTWEAPON_AKIMBO", 0}, {"PLAYERANIMTYPEPRIMARY", 0},
    {"MANTLE_STATE", 0},   {"FEMALE", 0},      {nullptr, 0}};
AnimStringItem kWeaponClasses[] = {{"RIFLE", 0},   {"SNIPER", 0},         {"MG", 0},        {"SMG", 0},
                                   {"SPREAD", 0},  {"PISTOL", 0},         {"GRENADE", 0},   {"ROCKETLAUNCHER", 0},
                                   {"TURRET", 0},  {"THROWINGKNIFE", 0},  {"NON-PLAYER", 0}, {"ITEM", 0},
                                   {nullptr, 0}};
AnimStringItem kMounted[] = {{"** UNUSED **", 0}, {"MG42", 0}, {"REMOTE", 0}, {nullptr, 0}};
AnimStringItem kWeaponPositions[] = {{"HIP", 0}, {"ADS", 0}, {nullptr, 0}};
// ApplyBlockProperties tests 1 and 2 for left and right, so this order is part of its logic.
AnimStringItem kStrafing[] = {{"NOT", 0}, {"LEFT", 0}, {"RIGHT", 0}, {nullptr, 0}};
AnimStringItem kDamageTypes[] = {{"DAMAGE_BULLET", 0},     {"DAMAGE_EXPLOSION_LIGHT", 0}, {"DAMAGE_EXPLOSION", 0},
                                 {"DAMAGE_MELEE", 0},      {"DAMAGE_MELEE_DOG", 0},       {"DAMAGE_MELEE_ALIEN", 0},
                                 {nullptr, 0}};
AnimStringItem kHitLocations[] = {{"HIT_TORSO", 0}, {"HIT_HEAD", 0}, {"HIT_NECK", 0}, {"HIT_LEGS", 0}, {nullptr, 0}};
AnimStringItem kHitDirections[] = {{"HIT_FRONT", 0}, {"HIT_LEFT", 0}, {"HIT_RIGHT", 0}, {"HIT_BACK", 0}, {nullptr, 0}};
AnimStringItem kMantleStates[] = {{"NONE", 0},           {"mantle_64_UP", 0},   {"mantle_56_UP", 0},
                                  {"mantle_48_UP", 0},   {"mantle_40_UP", 0},   {"mantle_32_UP", 0},
                                  {"mantle_24_UP", 0},   {"mantle_16_UP", 0},   {"mantle_64_OVER", 0},
                                  {"mantle_56_OVER", 0}, {"mantle_48_OVER", 0}, {"mantle_40_OVER", 0},
                                  {"mantle_32_OVER", 0}, {"mantle_24_OVER", 0}, {"mantle_16_OVER", 0},
                                  {nullptr, 0}};
// The spare entry stays null and ends the search. A null name in the middle would end it too, so
// the slots must be filled from 0 without gaps.
AnimStringItem g_playerAnimTypeNames[PLAYER_ANIM_TYPE_SLOTS + 1];

// kBitSet conditions accept a list and store a 64-bit mask; kValue conditions store one number,
// which is the position in the value table, or 1 when the condition has no table.
enum ConditionKind { kBitSet, kValue };
struct ConditionDescriptor {
  ConditionKind kind;
  AnimStringItem* values;
};
const ConditionDescriptor kConditions[ANIM_CONDITION_COUNT] = {
    {kBitSet, g_playerAnimTypeNames}, {kBitSet, kWeaponClasses}, {kValue, kMounted},
    {kBitSet, nullptr},  // move types, through BG_MoveTypeIndexForString
    {kValue, nullptr},   {kValue, nullptr},      {kValue, kWeaponPositions}, {kValue, kStrafing},
    {kValue, kDamageTypes}, {kValue, kHitLocations}, {kValue, kHitDirections}, {kValue, nullptr},
    {kBitSet, g_playerAnimTypeNames}, {kValue, nullptr}, {kBitSet, g_playerAnimTypeNames},
    {kBitSet, kMantleStates}, {kValue, nullptr}};

// The working tables of one pass.
struct Working {
  char namePool[kNamePoolSize];
  int32_t namePoolUsed;
  // The extra entry leaves room for the null name that ends each list.
  AnimStringItem defineNames[ANIM_CONDITION_COUNT][kDefinesPerCondition + 1];
  uint64_t defineValues[ANIM_CONDITION_COUNT][kDefinesPerCondition];
  int32_t numDefines[ANIM_CONDITION_COUNT];
  AnimStringItem transitionNames[MAX_TRANSITION_MOVETYPES + 1];
  int32_t numTransitionMoveTypes;
  int32_t section;
  // Number of open brackets. In the animations section 1 is inside a state, 2 a move type, 3 an
  // item or the transitions block and 4 a single transition; events have no state level, so 1 is
  // the event and 2 an item.
  int32_t depth;
  // For each depth, whether a header has been read there and its opening bracket is due.
  bool started[5];
  bool inTransitions;
  AnimScript* script;
  AnimScriptItem* item;
  // Transitions of the trigger line being read, kept so the block after it can set their target
  // together.
  AnimTransition* lineTransitions[MAX_ANIMSCRIPT_TRANSITIONS_PER_SCRIPT];
  int32_t numLineTransitions;
};
Working g_work;

char g_scriptPath[256];
// Tells BG_AnimScriptError whether a parse session is open, and so whether there is a line number
// to ask for and a session to close.
bool g_inSession;
BgRawFileReader g_reader;
// One buffer serves the database reads, so a text is valid until the next one is read.
char g_fileBuffer[kScriptFileSize];

bool Is(const char* token, const char* word) { return strcasecmp(token, word) == 0; }

// The limit test keeps one byte spare. The pool is cleared at the start of a pass, together with
// the name tables that point into it.
const char* CopyIntoPool(const char* name) {
  const int32_t n = static_cast<int32_t>(std::strlen(name));
  if (g_work.namePoolUsed + n + 1 >= kNamePoolSize) BG_AnimScriptError("BG_CopyStringIntoBuffer: out of buffer space");
  char* out = g_work.namePool + g_work.namePoolUsed;
  std::memcpy(out, name, static_cast<size_t>(n) + 1);
  g_work.namePoolUsed += n + 1;
  return out;
}

// Writes the null name behind the new entry, so tables need one slot more than their limit and
// callers must check the limit first.
void AddName(AnimStringItem* table, int32_t* count, const char* name) {
  table[*count].name = CopyIntoPool(name);
  table[*count].hash = BG_StringHashValue(name);
  ++*count;
  table[*count].name = nullptr;
}

const char* OnLine(const char** cursor) { return Com_ParseOnLine(cursor); }
const char* Across(const char** cursor) { return Com_ParseAcrossLines(cursor); }

void ExpectEquals(const char** cursor) {
  const char* token = OnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_AnimParseAnimScript: expected '=', found end of line");
  if (std::strcmp(token, "=") != 0) BG_AnimScriptError("BG_AnimParseAnimScript: expected '=', found '%s'", token);
}

// ---- Value lists ----

uint64_t ResolveValueName(int32_t condition, const char* name) {
  // The order matters: 'all' wins over a define, and a define wins over a table name spelled the
  // same. Defines are tried without failing, while an unknown name in the last lookup raises an
  // error.
  if (Is(name, "all")) return ~0ull;
  const int32_t define = BG_IndexForString(name, g_work.defineNames[condition], true);
  if (define >= 0) return g_work.defineValues[condition][define];
  const int32_t index = condition == ANIM_COND_MOVETYPE ? BG_MoveTypeIndexForString(name, false)
                                                        : BG_IndexForString(name, kConditions[condition].values, false);
  // WALK is 4 and gives 16. A position of 64 or more adds no bit, as the shift would be undefined.
  return index < 64 ? 1ull << index : 0;
}

// Collects words into a name until AND, MINUS, NOT, none, a comma or the line's end closes it, so
// names of several words work. RIFLE AND SMG gives bits 0 and 3, or 9. MINUS stays in force: all
// MINUS RIFLE AND SMG clears both. An opening bracket is not recognised here, so it belongs on the
// next line or behind a comma.
uint64_t ParseConditionBits(const char** cursor, int32_t condition) {
  uint64_t result = 0;
  bool minus = false;
  bool named = false;
  char name[kValueNameSize] = "";
  auto apply = [&]() {
    if (!name[0]) return;
    const uint64_t set = ResolveValueName(condition, name);
    if (minus) {
      // A list that begins with MINUS starts from the full set, so MINUS PISTOL means everything
      // except bit 5.
      if (!result) result = ~0ull;
      result &= ~set;
    } else {
      result |= set;
    }
    name[0] = 0;
    named = true;
  };
  for (;;) {
    const char* token = OnLine(cursor);
    if (!token[0] || std::strcmp(token, ",") == 0) {
      apply();
      if (!named) BG_AnimScriptError("BG_ParseConditionBits: unexpected end of condition");
      return result;
    }
    char word[PARSE_MAX_TOKEN];
    const size_t length = std::strlen(token);
    const bool endsList = token[length - 1] == ',';
    BG_AnimStripComma(token, word, sizeof(word));
    if (Is(word, "AND")) {
      if (!name[0]) BG_AnimScriptError("BG_ParseConditionBits: unexpected '%s'", word);
      apply();
    } else if (Is(word, "MINUS") || Is(word, "NOT")) {
      apply();
      minus = true;
    } else if (Is(word, "none")) {
      apply();
      // 'none' is bit 0 whatever the condition, the place of NONE among the mantle states.
      result |= 1;
      named = true;
    } else {
      const size_t used = std::strlen(name);
      const size_t add = std::strlen(word) + (used ? 1 : 0);
      if (used + add + 1 > sizeof(name))
        BG_AnimScriptError("BG_ParseConditionBits: condition value '%s' exceeds limit of %d characters", word,
                           kValueNameSize - 1);
      if (used) std::strcat(name, " ");
      std::strcat(name, word);
    }
    if (endsList) {
      apply();
      if (!named) BG_AnimScriptError("BG_ParseConditionBits: unexpected end of condition");
      return result;
    }
  }
}

// ---- Items and transitions ----

void ParseConditions(const char** cursor, AnimScriptItem* item) {
  // Reads condition and value pairs until the line ends or a bracket opens. The bracket is given
  // back, because HandleBracket has to see it to raise the depth.
  item->numConditions = 0;
  bool sawDefault = false;
  for (;;) {
    const char* token = OnLine(cursor);
    if (!token[0]) break;
    if (std::strcmp(token, "{") == 0) {
      BG_AnimGiveBack(cursor, token);
      break;
    }
    char name[PARSE_MAX_TOKEN];
    BG_AnimStripComma(token, name, sizeof(name));
    if (!name[0]) continue;
    if (Is(name, "default")) {
      // 'default' lets an item exist without conditions; conditions read before it are kept.
      sawDefault = true;
      // The rest of the line is ignored, up to an opening bracket.
      for (;;) {
        const char* rest = OnLine(cursor);
        if (!rest[0]) break;
        if (std::strcmp(rest, "{") == 0) {
          BG_AnimGiveBack(cursor, rest);
          break;
        }
      }
      break;
    }
    if (item->numConditions >= MAX_ITEM_CONDITIONS)
      BG_AnimScriptError("BG_ParseConditions: number of conditions exceeds limit of %d", MAX_ITEM_CONDITIONS);
    const int32_t condition = BG_IndexForString(name, kConditionNames, false);
    AnimScriptCondition* c = &item->conditions[item->numConditions];
    c->index = condition;
    uint64_t value;
    if (kConditions[condition].kind == kBitSet) {
      value = ParseConditionBits(cursor, condition);
    } else if (kConditions[condition].values) {
      const char* v = OnLine(cursor);
      if (!v[0]) BG_AnimScriptError("BG_ParseConditions: expected condition value, found end of line");
      char valueName[PARSE_MAX_TOKEN];
      BG_AnimStripComma(v, valueName, sizeof(valueName));
      value = static_cast<uint64_t>(BG_IndexForString(valueName, kConditions[condition].values, false));
    } else {
      // Conditions without a value table take no word after them; their name alone stores 1.
      value = 1;
    }
    // The low half goes first, which is the layout HasBit reads: bit 40 is bit 8 of value[1].
    c->value[0] = static_cast<uint32_t>(value);
    c->value[1] = static_cast<uint32_t>(value >> 32);
    ++item->numConditions;
  }
  if (!item->numConditions && !sawDefault) BG_AnimScriptError("BG_ParseConditions: no conditions found");
}

// Items live in one shared array and scripts hold pointers into it, so the script limit and the
// global limit are tested separately, both before anything is counted.
AnimScriptItem* NewItem(AnimScriptData* data, AnimScript* script) {
  if (script->numItems >= MAX_ANIMSCRIPT_ITEMS_PER_SCRIPT)
    BG_AnimScriptError("BG_AnimParseAnimScript: exceeded maximum items per script (%i)", MAX_ANIMSCRIPT_ITEMS_PER_SCRIPT);
  if (data->numItems >= MAX_ANIMSCRIPT_ITEMS)
    BG_AnimScriptError("BG_AnimParseAnimScript: exceeded maximum global items (%i)", MAX_ANIMSCRIPT_ITEMS);
  AnimScriptItem* item = &data->items[data->numItems++];
  std::memset(item, 0, sizeof(*item));
  script->items[script->numItems++] = item;
  return item;
}

// Registers the transition in the data, in the current script and in the line's list. Its target
// stays 0 until ParseTransition reads the block.
void AddTransition(AnimScriptData* data, int32_t trigger, int32_t moveType) {
  if (g_work.numLineTransitions >= MAX_ANIMSCRIPT_TRANSITIONS_PER_SCRIPT)
    BG_AnimScriptError("BG_ParseTransitionTrigger: exceeded maximum script transitions (%i)",
                       MAX_ANIMSCRIPT_TRANSITIONS_PER_SCRIPT);
  AnimScript* script = g_work.script;
  if (script->numTransitions >= MAX_ANIMSCRIPT_TRANSITIONS_PER_SCRIPT)
    BG_AnimScriptError("BG_AnimParseAnimScript: exceeded maximum transitions per script (%i)",
                       MAX_ANIMSCRIPT_TRANSITIONS_PER_SCRIPT);
  if (data->numTransitions >= MAX_ANIMSCRIPT_TRANSITIONS)
    BG_AnimScriptError("BG_AnimParseAnimScript: exceeded maximum global transitions (%i)", MAX_ANIMSCRIPT_TRANSITIONS);
  AnimTransition* t = &data->transitions[data->numTransitions++];
  t->trigger = trigger;
  t->moveType = moveType;
  t->target = 0;
  script->transitions[script->numTransitions++] = t;
  g_work.lineTransitions[g_work.numLineTransitions++] = t;
}

void ParseTransitionTrigger(const char** cursor, AnimScriptData* data) {
  g_work.numLineTransitions = 0;
  const char* token = OnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_ParseTransitionTrigger: expected transition type, found end of line");
  if (Is(token, "movetype")) {
    int32_t trigger = ANIM_TRANS_MOVETYPE;
    token = OnLine(cursor);
    if (!token[0])
      BG_AnimScriptError("BG_ParseTransitionTrigger: expected movetype or not_strafing, found end of line");
    if (Is(token, "not_strafing")) {
      trigger = ANIM_TRANS_MOVETYPE_NOT_STRAFING;
      token = OnLine(cursor);
      if (!token[0]) BG_AnimScriptError("BG_ParseTransitionTrigger: expected movetype, found end of line");
    }
    // Each move type on the line makes a transition of its own: movetype RUN, WALK adds two, for
    // 10 and 4, which then share the target given in the block.
    for (; token[0]; token = OnLine(cursor)) {
      if (std::strcmp(token, ",") == 0) continue;
      char name[PARSE_MAX_TOKEN];
      BG_AnimStripComma(token, name, sizeof(name));
      AddTransition(data, trigger, BG_MoveTypeIndexForString(name, false));
    }
  } else if (Is(token, "anim_complete")) {
    AddTransition(data, ANIM_TRANS_ANIM_COMPLETE, 0);
  } else if (Is(token, "anim_change")) {
    AddTransition(data, ANIM_TRANS_ANIM_CHANGE, 0);
  } else {
    BG_AnimScriptError("BG_ParseTransitionTrigger: unknown transition type '%s'", token);
  }
}

void ParseTransition(const char** cursor) {
  const char* token = OnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_ParseTransition: expected transition type, found end of line");
  int32_t target;
  if (Is(token, "goto")) {
    token = OnLine(cursor);
    if (!token[0]) BG_AnimScriptError("BG_ParseTransition: expected movetype after goto, found end of line");
    target = BG_MoveTypeIndexForString(token, false);
  } else if (Is(token, "exit")) {
    target = 0;
  } else if (Is(token, "ignore")) {
    // 'ignore' sets the target to the block's own move type, and is refused if the line's trigger
    // is another kind, not_strafing included.
    for (int32_t i = 0; i < g_work.numLineTransitions; ++i)
      if (g_work.lineTransitions[i]->trigger != ANIM_TRANS_MOVETYPE)
        BG_AnimScriptError("BG_ParseTransition: 'ignore' can only be used with 'movetype' transition triggers");
    target = g_animParse.moveType;
  } else {
    BG_AnimScriptError("BG_ParseTransition: unexpected '%s'", token);
  }
  // A second statement in the same block overwrites the target of the first.
  for (int32_t i = 0; i < g_work.numLineTransitions; ++i) g_work.lineTransitions[i]->target = target;
}

void ClearScript(AnimScript* script) { std::memset(script, 0, sizeof(*script)); }

void ExpectOpen(const char** cursor) {
  const char* token = Across(cursor);
  if (std::strcmp(token, "{") != 0) BG_AnimScriptError("BG_AnimParseAnimScript: expected '{'");
}

[[noreturn]] void Unexpected(const char* token) { BG_AnimScriptError("BG_AnimParseAnimScript: unexpected '%s'", token); }

// ---- Sections ----

void ParseDefine(const char** cursor) {
  const char* token = OnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_AnimParseAnimScript: expected condition type string");
  char typeName[PARSE_MAX_TOKEN];
  I_CopyTerminated(typeName, token, sizeof(typeName));
  const int32_t condition = BG_IndexForString(typeName, kConditionNames, false);
  // A define stands for a mask, so conditions that hold a single value cannot have one.
  if (kConditions[condition].kind != kBitSet)
    BG_AnimScriptError("BG_AnimParseAnimScript: can not make a define of type '%s'", typeName);
  if (g_work.numDefines[condition] >= kDefinesPerCondition)
    BG_AnimScriptError("BG_AnimParseAnimScript: number of defines of type '%s' exceeds limit of %d", typeName,
                       kDefinesPerCondition);
  token = OnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_AnimParseAnimScript: expected condition define string");
  const int32_t n = g_work.numDefines[condition];
  AnimStringItem* slot = &g_work.defineNames[condition][n];
  const char* name = CopyIntoPool(token);
  ExpectEquals(cursor);
  const uint64_t value = ParseConditionBits(cursor, condition);
  // The define becomes visible once its own list is read.
  slot->name = name;
  slot->hash = BG_StringHashValue(name);
  g_work.defineNames[condition][n + 1].name = nullptr;
  g_work.defineValues[condition][n] = value;
  g_work.numDefines[condition] = n + 1;
}

void ParseSetAnims(const char** cursor, int16_t* out, int32_t count, bool aimSet) {
  AnimParseState& ps = g_animParse;
  // The names must all be on the set's line, eight for an aim set and two for a lean set. They are
  // marked as unused, so this mention gives them no compact index.
  for (int32_t i = 0; i < count; ++i) {
    const char* token = OnLine(cursor);
    if (!token[0])
      BG_AnimScriptError(aimSet && i >= 3 ? "BG_ParseCommands: expected animation" : "BGParseCommands: expected animation");
    out[i] = static_cast<int16_t>(BG_AnimationIndexForString(token, 0, ps.markers, ANIM_BP_UNUSED));
  }
}

void ParseAimSet(const char** cursor, AnimScriptData* data) {
  AnimParseState& ps = g_animParse;
  const char* token = OnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_AnimParseAnimScript: expected aim set name string");
  // Tested before AddName, which writes at the current count and one entry behind it.
  if (ps.numAimSets >= MAX_AIM_SETS)
    BG_AnimScriptError("BG_AnimParseAnimScript: number of aimsets exceeds limit of %d", MAX_AIM_SETS);
  AddName(ps.aimSetNames, &ps.numAimSets, token);
  ExpectEquals(cursor);
  ParseSetAnims(cursor, data->aimSets[ps.numAimSets - 1], 8, true);
}

void ParseLeanSet(const char** cursor, AnimScriptData* data) {
  AnimParseState& ps = g_animParse;
  const char* token = OnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_AnimParseAnimScript: expected lean set name string");
  if (ps.numLeanSets >= MAX_LEAN_SETS)
    BG_AnimScriptError("BG_AnimParseAnimScript: number of leansets exceeds limit of %d", MAX_LEAN_SETS);
  AddName(ps.leanSetNames, &ps.numLeanSets, token);
  ExpectEquals(cursor);
  ParseSetAnims(cursor, data->leanSets[ps.numLeanSets - 1], 2, false);
}

void EnterScript(AnimScript* script) {
  // A second block for the same move type or event replaces the first: the script forgets its
  // items, though they stay counted in the shared array. Sync group and pitch setting are reset so
  // they do not carry over from the block before.
  ClearScript(script);
  g_work.script = script;
  g_animParse.syncGroup = 0;
  g_animParse.noPitchAiming = false;
}

void ParseMoveTypeLine(const char** cursor, AnimScriptData* data, const char* token) {
  AnimParseState& ps = g_animParse;
  const int32_t moveType = BG_MoveTypeIndexForString(token, false);
  EnterScript(&data->scripts[0][moveType]);
  ps.moveType = moveType;
  // Options are for transition move types. After a fixed one the next word has to be the opening
  // bracket.
  if (moveType < ANIM_MOVETYPE_FIXED) return;
  for (;;) {
    const char* option = OnLine(cursor);
    if (!option[0]) break;
    char word[PARSE_MAX_TOKEN];
    BG_AnimStripComma(option, word, sizeof(word));
    if (!word[0]) continue;
    if (Is(word, "sync")) {
      const char* group = OnLine(cursor);
      if (!group[0]) BG_AnimScriptError("BG_AnimParseAnimScript: expected sync group");
      char groupName[PARSE_MAX_TOKEN];
      BG_AnimStripComma(group, groupName, sizeof(groupName));
      // Kept one higher than the position, so 0 means no sync group: the first group is 1.
      ps.syncGroup = BG_IndexForString(groupName, ps.syncGroupNames, false) + 1;
    } else if (Is(word, "choose_once")) {
      g_work.script->flags |= ANIMSCRIPT_CHOOSE_ONCE;
    } else if (Is(word, "prone_transition")) {
      g_work.script->flags |= ANIMSCRIPT_PRONE_TRANSITION;
    } else if (Is(word, "interrupt_torso")) {
      g_work.script->flags |= ANIMSCRIPT_INTERRUPT_TORSO;
    } else if (Is(word, "no_pitch_aiming")) {
      ps.noPitchAiming = true;
    } else {
      BG_AnimScriptError(
          "BG_AnimParseAnimScript: expected 'sync', 'choose_once', 'prone_transition', 'interrupt_torso', or "
          "'no_pitch_aiming'");
    }
  }
}

void ParseEventLine(const char** cursor, AnimScriptData* data, const char* token) {
  AnimParseState& ps = g_animParse;
  const int32_t event = BG_IndexForString(token, kEvents, false);
  EnterScript(&data->eventScripts[event]);
  // The event stays set until its closing bracket; the commands in between depend on it for flags
  // and checks.
  ps.event = event;
  const char* next = OnLine(cursor);
  if (!next[0]) return;
  if (!Is(next, "sync")) BG_AnimScriptError("BG_AnimParseAnimScript: expected 'sync'");
  const char* group = OnLine(cursor);
  if (!group[0]) BG_AnimScriptError("BG_AnimParseAnimScript: expected sync group");
  ps.syncGroup = BG_IndexForString(group, ps.syncGroupNames, false) + 1;
}

// A bracket of the block sections; false when the token is no bracket.
bool HandleBracket(const char* token) {
  Working& w = g_work;
  AnimParseState& ps = g_animParse;
  if (std::strcmp(token, "{") == 0) {
    // A bracket may open only after a header at this depth. Four is the deepest level, the last
    // index of started.
    if (w.depth >= 4 || !w.started[w.depth]) Unexpected(token);
    ++w.depth;
    w.started[w.depth] = false;
    return true;
  }
  if (std::strcmp(token, "}") == 0) {
    if (w.depth <= 0) Unexpected(token);
    --w.depth;
    // The header at the outer level is used up, so another one may follow.
    w.started[w.depth] = false;
    const bool animations = w.section == 5;
    // Leaving the transitions block, 3 to 2, ends its mode. Leaving a single transition, 4 to 3,
    // does not, so more triggers can follow.
    if (animations && w.depth == 2) w.inTransitions = false;
    // The bracket closed a move type or an event. Setting the event back to -1 matters: commands
    // would otherwise still take their properties from it.
    if ((animations && w.depth == 1) || (!animations && w.depth == 0)) {
      w.script = nullptr;
      ps.moveType = 0;
      ps.event = -1;
    }
    return true;
  }
  return false;
}

void ParseAnimationsToken(const char** cursor, AnimScriptData* data, const char* token) {
  Working& w = g_work;
  AnimParseState& ps = g_animParse;
  if (HandleBracket(token)) return;
  switch (w.depth) {
    case 0: {
      if (!Is(token, "state")) BG_AnimScriptError("BG_AnimParseAnimScript: expected 'state'");
      const char* state = OnLine(cursor);
      if (!state[0]) BG_AnimScriptError("BG_AnimParseAnimScript: expected state type");
      // The lookup is made for its error; scripts are stored under state 0 whatever it returns.
      BG_IndexForString(state, kStates, false);
      ExpectOpen(cursor);
      // The bracket was read by ExpectOpen, not by HandleBracket, so depth and header flag are set
      // by hand.
      w.depth = 1;
      w.started[1] = false;
      return;
    }
    case 1:
      if (w.started[1]) Unexpected(token);
      ParseMoveTypeLine(cursor, data, token);
      w.started[1] = true;
      return;
    case 2:
      if (w.started[2]) Unexpected(token);
      if (Is(token, "transitions")) {
        ExpectOpen(cursor);
        w.depth = 3;
        w.started[3] = false;
        w.inTransitions = true;
        return;
      }
      BG_AnimGiveBack(cursor, token);
      w.item = NewItem(data, w.script);
      ParseConditions(cursor, w.item);
      w.inTransitions = false;
      w.started[2] = true;
      return;
    case 3:
      if (w.inTransitions) {
        if (w.started[3]) Unexpected(token);
        BG_AnimGiveBack(cursor, token);
        ParseTransitionTrigger(cursor, data);
        ExpectOpen(cursor);
        w.depth = 4;
        w.started[4] = false;
        return;
      }
      // A word here opens a command, and BG_ParseCommands reads it again from the body part on.
      BG_AnimGiveBack(cursor, token);
      BG_ParseCommands(cursor, w.item, data, ps.markers);
      return;
    default:
      BG_AnimGiveBack(cursor, token);
      ParseTransition(cursor);
      return;
  }
}

void ParseEventsToken(const char** cursor, AnimScriptData* data, const char* token) {
  Working& w = g_work;
  AnimParseState& ps = g_animParse;
  if (HandleBracket(token)) return;
  // Same steps as ParseAnimationsToken without state and transitions, so each level sits one
  // lower.
  switch (w.depth) {
    case 0:
      if (w.started[0]) Unexpected(token);
      ParseEventLine(cursor, data, token);
      w.started[0] = true;
      return;
    case 1:
      if (w.started[1]) Unexpected(token);
      BG_AnimGiveBack(cursor, token);
      w.item = NewItem(data, w.script);
      ParseConditions(cursor, w.item);
      w.started[1] = true;
      return;
    default:
      if (!w.item || !w.script) Unexpected(token);
      BG_AnimGiveBack(cursor, token);
      BG_ParseCommands(cursor, w.item, data, ps.markers);
      return;
  }
}

void ParseText(const char* text, AnimScriptData* data) {
  Working& w = g_work;
  AnimParseState& ps = g_animParse;
  const char* cursor = text;
  for (;;) {
    const char* token = Across(&cursor);
    if (!token[0]) break;
    // Words that reach this loop are tried as section names first; one inside an open block is an
    // error. The section carries over into the next text until a new name appears.
    const int32_t section = BG_IndexForString(token, kSections, true);
    if (section >= 0) {
      if (w.depth != 0) Unexpected(token);
      w.section = section;
      ps.moveType = 0;
      ps.event = -1;
      continue;
    }
    switch (w.section) {
      case 0:
        // In the first three sections words other than the keyword are skipped one at a time.
        if (Is(token, "set")) ParseDefine(&cursor);
        break;
      case 1:
        if (Is(token, "aimset")) ParseAimSet(&cursor, data);
        break;
      case 2:
        if (Is(token, "leanset")) ParseLeanSet(&cursor, data);
        break;
      case 3:
        if (w.numTransitionMoveTypes >= MAX_TRANSITION_MOVETYPES)
          BG_AnimScriptError("BG_AnimParseAnimScript: number of transition_movetypes exceeds limit of %d",
                             MAX_TRANSITION_MOVETYPES);
        // Here each word is a name. Its position, added to ANIM_MOVETYPE_FIXED, becomes the move
        // type number.
        AddName(w.transitionNames, &w.numTransitionMoveTypes, token);
        break;
      case 4:
        if (ps.numSyncGroups >= MAX_SYNC_GROUPS)
          BG_AnimScriptError("BG_AnimParseAnimScript: number of sync_groups exceeds limit of %d", MAX_SYNC_GROUPS);
        AddName(ps.syncGroupNames, &ps.numSyncGroups, token);
        break;
      case 5:
        ParseAnimationsToken(&cursor, data, token);
        break;
      default:
        ParseEventsToken(&cursor, data, token);
        break;
    }
  }
  // Brackets must balance within each text; a block cannot continue in the next one.
  if (w.depth != 0) BG_AnimScriptError("BG_AnimParseAnimScript: unexpected end of file");
}

const char* ReadFile(const char* path) {
  // A reader that was set replaces the database completely, for the existence test as well.
  if (g_reader) return g_reader(path);
  return DB_CopyRawFileByName(path, g_fileBuffer, kScriptFileSize);
}

bool FileExists(const char* path) {
  if (g_reader) return g_reader(path) != nullptr;
  return DB_AssetExists(ASSET_TYPE_RAWFILE, path);
}

void ScriptPath(const char* base, const char* mapName, char* out, size_t size) {
  // For base playeranim_mp_events and map mp_x this tries mp/playeranim_mp_events_mp_x.script and
  // falls back to mp/playeranim_mp_events.script if the first does not exist.
  std::snprintf(out, size, "mp/%s_%s.script", base, mapName ? mapName : "");
  if (!FileExists(out)) std::snprintf(out, size, "mp/%s.script", base);
}

}  // namespace

int32_t BG_StringHashValue(const char* text) {
  // Letters are lowered first and weighted with 119 plus their position: "ab" gives 97 x 119 + 98
  // x 120 = 23303. Different texts can share a sum, so the lookups compare the strings too.
  int32_t hash = 0;
  for (int32_t i = 0; text[i]; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash += static_cast<int32_t>(static_cast<signed char>(c)) * (119 + i);
  }
  return hash == -1 ? 0 : hash;
}

int32_t BG_IndexForString(const char* token, AnimStringItem* table, bool allowFail) {
  const int32_t hash = BG_StringHashValue(token);
  for (int32_t i = 0; table[i].name; ++i) {
    // Hashes of the static tables are worked out on first use; 0 means not done yet.
    if (!table[i].hash) table[i].hash = BG_StringHashValue(table[i].name);
    if (table[i].hash == hash && strcasecmp(table[i].name, token) == 0) return i;
  }
  if (!allowFail) BG_AnimScriptError("BG_IndexForString: unknown token '%s'", token);
  return -1;
}

int32_t BG_MoveTypeIndexForString(const char* token, bool allowFail) {
  // Fixed names come first, so a transition move type spelled like one of them cannot be reached.
  // The second transition name gets ANIM_MOVETYPE_FIXED + 1. Transition names are those read so
  // far in this pass.
  const int32_t fixed = BG_IndexForString(token, kMoveTypes, true);
  if (fixed >= 0) return fixed;
  const int32_t index = BG_IndexForString(token, g_work.transitionNames, allowFail);
  return index < 0 ? -1 : index + ANIM_MOVETYPE_FIXED;
}

// The result depends on the pass: a position in the animation table in pass 2, where an unknown
// name is an error, and a position in the name list in pass 1, where a new name is added and
// registered with the tree.
int32_t BG_AnimationIndexForString(const char* name, int32_t, uint8_t* markers, uint8_t marker) {
  AnimParseState& ps = g_animParse;
  const int32_t hash = BG_StringHashValue(name);
  if (ps.pass2) {
    AnimScriptData* data = ps.data;
    for (uint32_t i = 0; i < data->numAnimations; ++i) {
      const PlayerAnimation& a = data->animations[i];
      if (a.nameHash == hash && a.name && strcasecmp(a.name, name) == 0) {
        if (markers) markers[i] = marker;
        return static_cast<int32_t>(i);
      }
    }
    BG_AnimScriptError("BG_AnimationIndexForString: unknown player animation '%s'", name);
  }
  // Tested so the copy below cannot shorten the name; pass 2 compares full names.
  const int32_t length = static_cast<int32_t>(std::strlen(name));
  if (length > PLAYER_ANIM_NAME_MAX)
    BG_AnimScriptError("BG_AnimationIndexForString: length (%d) of anim name '%s' exceeds limit of %d", length, name,
                       PLAYER_ANIM_NAME_MAX);
  for (uint32_t i = 0; i < *ps.nameCount; ++i) {
    const AnimNameListEntry& e = ps.nameList[i];
    if (e.nameHash == hash && strcasecmp(e.name, name) == 0) return static_cast<int32_t>(i);
  }
  if (*ps.nameCount >= MAX_PLAYER_ANIMATIONS)
    BG_AnimScriptError("BG_AnimationIndexForString: number of player animations exceeds limit of %d",
                       MAX_PLAYER_ANIMATIONS);
  AnimNameListEntry& e = ps.nameList[(*ps.nameCount)++];
  std::memset(&e, 0, sizeof(e));
  I_CopyTerminated(e.name, name, sizeof(e.name));
  e.nameHash = hash;
  const BgContext* context = BG_GetContext();
  // The slot is inside the list entry, so the list must stay in place until the table builder has
  // read it.
  Scr_AddAnimReference("multiplayer", e.name, e.slot, context ? context->animUser : 0);
  return static_cast<int32_t>(*ps.nameCount - 1);
}

void BG_AnimGiveBack(const char** cursor, const char* token) {
  const size_t length = std::strlen(token);
  // Works for the word just read, in its raw form. After "RIFLE," the stripped "RIFLE" would point
  // at "IFLE," and raise the error.
  if (!*cursor || std::strncmp(*cursor - length, token, length) != 0)
    BG_AnimScriptError("BG_AnimParseAnimScript: internal error");
  *cursor -= length;
}

const char* BG_AnimStripComma(const char* token, char* buffer, int32_t size) {
  I_CopyTerminated(buffer, token, static_cast<size_t>(size));
  const size_t length = std::strlen(buffer);
  if (length && buffer[length - 1] == ',') buffer[length - 1] = 0;
  return buffer;
}

void BG_AnimScriptError(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  // The line is asked for before the session is closed, because it belongs to the session.
  const int32_t line = g_inSession ? Com_GetCurrentParseLine() : 0;
  if (g_inSession) {
    g_inSession = false;
    Com_EndParseSession();
  }
  Com_RaiseError(ERR_DROP, ERR_LITERAL "%s: (%s, line %i)", message, g_scriptPath, line);
  // A drop error always unwinds; nothing below runs.
  throw ComErrorUnwind{-1};
}

void BG_SetAnimScriptFileReader(BgRawFileReader reader) { g_reader = reader; }

const char* BG_AnimReadRawFile(const char* path) { return ReadFile(path); }

void BG_ResetPlayerAnimTypeNames() {
  // Clearing first means a shorter list leaves no old names behind; BG_FillPlayerAnimTypeNames
  // then calls back to set each slot.
  std::memset(g_playerAnimTypeNames, 0, sizeof(g_playerAnimTypeNames));
  BG_FillPlayerAnimTypeNames();
}

void BG_SetPlayerAnimTypeName(int32_t slot, const char* name) {
  if (slot < 0 || slot >= PLAYER_ANIM_TYPE_SLOTS) return;
  // The pointer is stored, not the text, so the string has to outlive the table's use.
  g_playerAnimTypeNames[slot].name = name;
  g_playerAnimTypeNames[slot].hash = BG_StringHashValue(name);
}

// Runs one pass. A null nameList selects pass 2, which looks names up in finished animation
// records and fills the markers; otherwise nameList and nameCount collect the names of pass 1.
void BG_AnimParseAnimScript(AnimScriptData* data, const char* mapName, AnimNameListEntry* nameList,
                            uint32_t* nameCount, uint8_t* markers) {
  AnimParseState& ps = g_animParse;
  std::memset(&ps, 0, sizeof(ps));
  std::memset(&g_work, 0, sizeof(g_work));
  ps.data = data;
  ps.nameList = nameList;
  ps.nameCount = nameCount;
  ps.pass2 = nameList == nullptr;
  ps.markers = ps.pass2 ? markers : nullptr;
  // Zero from the clearing above would mean DEATH.
  ps.event = -1;
  BG_ResetPlayerAnimTypeNames();
  // The counts restart, so pass 2 rewrites the slots used by pass 1 with its own indexes.
  data->numItems = 0;
  data->numTransitions = 0;
  data->numTurnSets = 0;
  data->numTwitchSets = 0;
  std::memset(data->scripts, 0, sizeof(data->scripts));
  std::memset(data->eventScripts, 0, sizeof(data->eventScripts));

  static const char* const kMpFiles[] = {"playeranim_mp_defines", "playeranim_mp_states_0", "playeranim_mp_states_1",
                                         "playeranim_mp_events"};
  static const char* const kAlienFiles[] = {"playeranim_al_defines", "playeranim_al_states_0",
                                            "playeranim_al_states_1", "playeranim_al_events"};
  const char* const* files = Com_GetGameMode() == GAME_MODE_ALIENS ? kAlienFiles : kMpFiles;
  for (int32_t f = 0; f < 4; ++f) {
    ScriptPath(files[f], mapName, g_scriptPath, sizeof(g_scriptPath));
    const char* text = ReadFile(g_scriptPath);
    if (!text) Com_RaiseError(ERR_DROP, ERR_LITERAL "Couldn't load player animation script %s\n", g_scriptPath);
    Com_BeginParseSession(g_scriptPath);
    g_inSession = true;
    ParseText(text, data);
    g_inSession = false;
    Com_EndParseSession();
  }
}
